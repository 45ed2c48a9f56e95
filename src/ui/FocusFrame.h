#pragma once

#include <QPointer>
#include <QWidget>

namespace korvan::ui {

// The frame around the control of `area` that has the keyboard focus
// (form/FormFocus.h): a widget over the area's controls that follows the
// focus, takes no mouse input and covers nothing but its ring.
class FocusFrame : public QWidget {
    Q_OBJECT
public:
    explicit FocusFrame(QWidget* area);

    // The control framed now, or null while none is.
    QWidget* target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);
    void place();

    QPointer<QWidget> m_target;
};

} // namespace korvan::ui
