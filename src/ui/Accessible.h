#pragma once

#include <QFrame>

namespace korvan::ui {

// The client area and each panel of the layout: a frame of its own class,
// so that a screen reader is given its children as the window's rules say
// (below).
class Panel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};

// What a screen reader is told of the window beyond each control's name and
// description: the spin button is a spin button with its up and down
// actions, and a control that lies wholly beneath another (form/FormAccess.h)
// is left out of its parent's children, announced as hidden when it becomes
// covered and as shown when it comes out. Called before the client area is
// made, and again once it holds every control of the table.
void describeForAssistiveTechnology(QWidget* clientArea = nullptr);

} // namespace korvan::ui
