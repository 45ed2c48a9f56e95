#pragma once

class QWidget;

namespace korvan::ui {

// Builds the window's client area from the layout table (FormLayout.h): every
// control of its kind, with its object name, place, look, focus behaviour,
// visibility and hint, stacked as the table lists them; the MDI client area
// fills the client area whatever its size. The window then finds its
// controls by name.
QWidget* buildClientArea(QWidget* parent);

} // namespace korvan::ui
