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
//
// Made Windows-1252 only, the field takes only characters that the line
// table can hold: a key or a paste bringing another one changes nothing, and
// a hint at the field says why, so what the field shows is what a store
// keeps.
class EditField : public QLineEdit {
    Q_OBJECT
public:
    explicit EditField(QWidget* parent = nullptr);

    void setWindows1252Only(bool only);

    // The hint shown when the field refused a character.
    static QString refusedHint(char32_t refused);

signals:
    void focusLeft();
    void clicked();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace korvan::ui
