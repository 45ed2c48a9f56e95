// Writes the Qt window's four pictures as PNG files into the folder given,
// as the window draws them (text-view.png, hex-view.png, product-logo.png,
// maker-banner.png), so that another painter's drawing can be compared with
// them pixel by pixel.
//   korvan-write-pictures FOLDER

#include "ui/Pictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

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
