#include "ui/QtPrompts.h"

#include "ui/ApplicationTitle.h"
#include "ui/LocalFileNames.h"

#include "form/FormPlace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLayout>

#include <QScreen>

#include <algorithm>
#include <memory>

namespace korvan::ui {

namespace {

// Qt sizes a message box for its caption in a font of its own, narrower than
// the bold title fonts that desktops draw, which then cut the caption
// ("Ostrel-midi ... ditor V1.0a"): this box is at least as wide as its
// caption needs (form::captionRoom), however Qt sized it.
class CaptionedBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        widenForCaption();
    }
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        // Qt sizes the box again on each of these.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange)
            widenForCaption();
        return handled;
    }

private:
    void widenForCaption()
    {
        if (!isVisible())
            return;
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int needed =
            form::captionRoom(metrics.horizontalAdvance(windowTitle()), metrics.height());
        const int limit = screen() ? screen()->availableGeometry().width() : needed;
        const int width = std::min(needed, limit);
        if (this->width() >= width)
            return;
        const int height = layout() && layout()->hasHeightForWidth()
                               ? layout()->totalHeightForWidth(width)
                               : this->height();
        // Grown on both sides the first time, so that it stays centred where
        // Qt put it; Qt keeps the top left corner when it sizes it again.
        const int grown = width - this->width();
        setFixedSize(width, std::max(height, minimumSizeHint().height()));
        if (!m_centred) {
            m_centred = true;
            move(x() - grown / 2, y());
        }
    }

    bool m_centred = false;
};

} // namespace

QMessageBox* QtPrompts::makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                const QString& text)
{
    auto* box = new CaptionedBox(parent);
    box->setIcon(icon);
    box->setWindowTitle(caption);
    // Port names, file names and error texts come from outside: never rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(displayLines(text));
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

QString QtPrompts::displayLines(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    return lines;
}

void QtPrompts::show(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    std::unique_ptr<QMessageBox> box(makeBox(m_parent, icon, caption, text));
    box->exec();
}

void QtPrompts::information(const std::string& text)
{
    show(QMessageBox::Information, QStringLiteral("Information"), QString::fromStdString(text));
}

void QtPrompts::warning(const std::string& text)
{
    show(QMessageBox::Warning, QStringLiteral("Warnung"), QString::fromStdString(text));
}

void QtPrompts::defaultError(const std::string& message)
{
    show(QMessageBox::Critical, ApplicationTitle,
         QString::fromStdString(defaultErrorText(message)));
}

QString QtPrompts::qtNameFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Shown as given: Qt takes the patterns from the last parenthesised
        // group, and the dialog hides that group (HideNameFilterDetails).
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // Some platforms' dialogs match patterns case-sensitively: "*.TXT"
        // alone would hide "lines.txt" there.
        QStringList all = patterns.simplified().split(u' ', Qt::SkipEmptyParts);
        for (const QString& pattern : QStringList(all))
            if (!all.contains(pattern.toLower()))
                all << pattern.toLower();
        filters << QStringLiteral("%1 (%2)").arg(description, all.join(u' '));
    }
    if (filters.isEmpty() && !filter.isEmpty())
        filters << filter;
    return filters.join(QStringLiteral(";;"));
}

namespace {

std::string runFileDialog(QWidget* parent, const FileDialogRequest& request,
                          QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, QString::fromStdString(request.title));
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist too: the load then
    // says why it cannot open it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The description is shown as given, its own patterns included; the
    // dialog matches the patterns of the hidden group behind it.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(QtPrompts::qtNameFilter(QString::fromStdString(request.filter)));
    // The caller adds the default extension and asks before overwriting:
    // here the extension would be added in one case only.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Its own bytes, for a name that is not UTF-8 too (the file last loaded
    // or saved, offered again).
    return localFileName(dialog.selectedFiles().constFirst());
}

} // namespace

std::string QtPrompts::openFileName(const FileDialogRequest& request)
{
    return runFileDialog(m_parent, request, QFileDialog::AcceptOpen);
}

std::string QtPrompts::saveFileName(const FileDialogRequest& request)
{
    return runFileDialog(m_parent, request, QFileDialog::AcceptSave);
}

bool QtPrompts::confirmOverwrite(const FileDialogRequest& request, const std::string& fileName)
{
    std::unique_ptr<QMessageBox> box(
        makeBox(m_parent, QMessageBox::Warning, QString::fromStdString(request.title),
                QStringLiteral("%1 already exists.\nDo you want to replace it?")
                    .arg(QString::fromStdString(fileName))));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box->exec() == QMessageBox::Yes;
}

QMessageBox* QtPrompts::makeQuestionBox(QWidget* parent, const QString& text)
{
    QMessageBox* box = makeBox(parent, QMessageBox::Question, ApplicationTitle, text);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The captions with their access keys, whatever the language of Qt's own.
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

Answer QtPrompts::askYesNoCancel(const std::string& text)
{
    std::unique_ptr<QMessageBox> box(makeQuestionBox(m_parent, QString::fromStdString(text)));
    box->exec();
    const auto* clicked = box->clickedButton();
    if (clicked == box->button(QMessageBox::Yes))
        return Answer::Yes;
    if (clicked == box->button(QMessageBox::No))
        return Answer::No;
    return Answer::Cancel;
}

} // namespace korvan::ui
