#pragma once

#include <QLineEdit>

namespace korvan::ui {

// An entry field that reports the two events the line logic listens to.
//
// `focusLeft` fires when the keyboard focus moves from this field to another
// control of the same window: by Tab, by a click on a control that takes the
// focus, or by the program moving it. It does not fire when another window
// or program becomes active, or when a menu opens.
//
// `clicked` fires on release of the left mouse button inside the field.
class EditField : public QLineEdit {
    Q_OBJECT
public:
    explicit EditField(QWidget* parent = nullptr);

signals:
    void focusLeft();
    void clicked();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace korvan::ui
