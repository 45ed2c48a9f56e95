/*
 * Supplies the editor's desktop name and icon from what is compiled in, a macro and the picture
 * resources.
 */
#include "ui/DesktopIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace korvan::ui {

QString desktopEntryName()
{
    return QStringLiteral(KORVAN_APP_ID);
}

QIcon editorIcon()
{
    // One folder per size, named like "16x16", as installed.
    QIcon icon;
    for (const QFileInfo& size : QDir(QStringLiteral(":/icons")).entryInfoList())
        icon.addFile(size.filePath() + QStringLiteral("/korvan-editor.png"));
    return icon;
}

void setEditorIconLater(QWidget& window)
{
    // The window is also the timer's context object: if it is destroyed first, the call is dropped
    // and the captured reference is never used.
    QTimer::singleShot(0, &window, [&window] { window.setWindowIcon(editorIcon()); });
}

} // namespace korvan::ui
