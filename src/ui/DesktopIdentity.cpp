#include "ui/DesktopIdentity.h"

#include <QTimer>
#include <QWidget>

namespace korvan::ui {

QString desktopEntryName()
{
    return QStringLiteral(KORVAN_APP_ID);
}

QIcon editorIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/korvan-editor.png").arg(size),
                     QSize(size, size));
    return icon;
}

void setEditorIconLater(QWidget& window)
{
    QTimer::singleShot(0, &window, [&window] { window.setWindowIcon(editorIcon()); });
}

} // namespace korvan::ui
