// Writes the Qt window's four pictures as PNG files into the folder given,
// as the window draws them (text-view.png, hex-view.png, product-logo.png,
// maker-banner.png), and the text view with the preview of `Labels` over it
// (text-view-labels.png), so that another painter's drawing can be
// compared with them pixel by pixel.
//   korvan-write-pictures FOLDER

#include "lines/TextLine.h"
#include "ui/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <array>
#include <cstdio>
#include <string>

namespace {

// Labels of every kind of cell but the block (which no one types): full
// and short fields, inner and trailing blanks, ASCII, and a byte above 0x7F
// (Windows-1252 e acute).
const std::array<std::string, korvan::LabelCount> Labels{
    "Volume", "Cut off", "Res ", "Attack", "Decay", "Sus", "Rel\xE9", "Pan", "Mix~", "Tempo"};

QImage withLabels()
{
    QImage image = korvan::ui::textViewPicture();
    QPainter painter(&image);
    korvan::ui::drawLabelPreview(painter, korvan::ComposeFromTextView(Labels, {}));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvan-write-pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"text-view.png", korvan::ui::textViewPicture()},
        {"hex-view.png", korvan::ui::hexViewPicture()},
        {"product-logo.png", korvan::ui::productLogo()},
        {"maker-banner.png", korvan::ui::makerBanner()},
        {"text-view-labels.png", withLabels()},
    };
    for (const auto& picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "korvan-write-pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
