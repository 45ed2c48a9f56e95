#pragma once

#include "ui/RepeatTimer.h"

#include "form/FormBinding.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace korvan::ui {

// Two arrow buttons, up above down, that never take the keyboard focus and
// work with the mouse alone. A click fires its arrow's signal once, on
// release over the arrow. A held arrow fires again 400 ms after the press and
// then every 100 ms while the mouse stays over it (moving off pauses, moving
// back resumes), and once more on release over it.
class SpinButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstRepeatDelay = int(form::SpinFirstRepeat.count());
    static constexpr int RepeatInterval = int(form::SpinRepeatInterval.count());

    explicit SpinButton(QWidget* parent = nullptr);
    ~SpinButton() override;

    // Replaces the clock; tests pass one they can step by hand.
    void setRepeatTimer(std::unique_ptr<RepeatTimer> timer);

    // The two arrow glyphs, 9 x 6, black on a transparent background.
    static QImage arrowGlyph(bool up);

    // An arrow pressed by other means than the mouse (a screen reader's
    // action): its signal, once.
    void step(bool up) { fire(up ? Arrow::Up : Arrow::Down); }

signals:
    void upClick();
    void downClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Arrow { None, Up, Down };

    Arrow arrowAt(const QPoint& pos) const;
    QRect arrowRect(Arrow arrow) const;
    void fire(Arrow arrow);
    void repeat();
    void cancel();

    std::unique_ptr<RepeatTimer> m_timer;
    Arrow m_pressed = Arrow::None;
    bool m_over = false;
};

} // namespace korvan::ui
