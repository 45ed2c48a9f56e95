#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace korvan::ui {

// The name of the editor's desktop entry, without ".desktop": what the
// application tells the desktop, so that its windows are grouped under that
// entry.
QString desktopEntryName();

// The editor's icon in every size that is installed for the desktop, from
// the pictures built into the program, so that it shows also where the
// editor is not installed.
QIcon editorIcon();

// Gives `window` the editor's icon once the event loop runs: reading the
// icon's pictures then costs start-up nothing.
void setEditorIconLater(QWidget& window);

} // namespace korvan::ui
