/*
 * Draws a pair of mouse-driven arrows and turns presses into upClick and downClick. A press
 * records its arrow and starts the timer, moves update whether the mouse is still over that arrow,
 * and the timer's callback and the release both end in fire(). Timer, pressed arrow and hover flag
 * form one state, which cancel() puts back to idle after a release, a hide or a disable.
 */
#include "ui/SpinButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace korvan::ui {

SpinButton::SpinButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setRepeatTimer(std::make_unique<QtRepeatTimer>());
}

SpinButton::~SpinButton() = default;

// The new timer must not be null, since its callback is set at once; it calls into this widget,
// which owns it.
void SpinButton::setRepeatTimer(std::unique_ptr<RepeatTimer> timer)
{
    m_timer = std::move(timer);
    m_timer->onTimeout = [this] { repeat(); };
}

QImage SpinButton::arrowGlyph(bool up)
{
    QImage glyph(9, 6, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    // Rows of a solid triangle: 9, 7, 5, 3, 1 pixels wide, with one blank row
    // on the side of the point.
    for (int row = 0; row < 5; ++row) {
        // Up: the 9-pixel row lands on y = 5 and the tip on y = 1; down: they land on 0 and 4.
        const int y = up ? 5 - row : row;
        for (int x = row; x < 9 - row; ++x)
            glyph.setPixelColor(x, y, Qt::black);
    }
    return glyph;
}

QRect SpinButton::arrowRect(Arrow arrow) const
{
    // An odd height gives the spare row to the lower arrow: 15 splits into 7 and 8.
    const int upperHeight = height() / 2;
    if (arrow == Arrow::Up)
        return QRect(0, 0, width(), upperHeight);
    if (arrow == Arrow::Down)
        return QRect(0, upperHeight, width(), height() - upperHeight);
    return {};
}

SpinButton::Arrow SpinButton::arrowAt(const QPoint& pos) const
{
    if (arrowRect(Arrow::Up).contains(pos))
        return Arrow::Up;
    if (arrowRect(Arrow::Down).contains(pos))
        return Arrow::Down;
    return Arrow::None;
}

void SpinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (Arrow arrow : {Arrow::Up, Arrow::Down}) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = arrowRect(arrow);
        const bool down = arrow == m_pressed && m_over;
        option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        const QImage glyph = arrowGlyph(arrow == Arrow::Up);
        QPoint origin = option.rect.center() - QPoint(glyph.width() / 2, glyph.height() / 2 - 1);
        if (down)
            origin += QPoint(1, 1);
        painter.drawImage(origin, glyph);
    }
}

void SpinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pressed != Arrow::None) {
        event->ignore();
        return;
    }
    m_pressed = arrowAt(event->position().toPoint());
    if (m_pressed == Arrow::None)
        return;
    m_over = true;
    m_timer->start(FirstRepeatDelay);
    update();
}

void SpinButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed == Arrow::None)
        return;
    const bool over = arrowAt(event->position().toPoint()) == m_pressed;
    if (over != m_over) {
        m_over = over;
        update();
    }
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pressed == Arrow::None)
        return;
    // Copied because cancel() clears m_pressed; cancelling first leaves the widget idle when a
    // slot opens a box or hides it.
    const Arrow pressed = m_pressed;
    const bool over = arrowAt(event->position().toPoint()) == pressed;
    cancel();
    if (over)
        fire(pressed);
}

void SpinButton::repeat()
{
    // A modal box (an error shown by a step) takes the mouse: the release
    // would never arrive here, so the repetition ends instead of stacking
    // up boxes.
    if (m_pressed == Arrow::None || QApplication::activeModalWidget()) {
        cancel();
        return;
    }
    // Restarted before the signal, so that a slot which hides or disables the widget can still
    // stop the timer through cancel().
    m_timer->start(RepeatInterval);
    if (m_over)
        fire(m_pressed);
}

void SpinButton::fire(Arrow arrow)
{
    if (arrow == Arrow::Up)
        emit upClick();
    else if (arrow == Arrow::Down)
        emit downClick();
}

void SpinButton::cancel()
{
    m_timer->stop();
    m_pressed = Arrow::None;
    m_over = false;
    update();
}

void SpinButton::hideEvent(QHideEvent* event)
{
    cancel();
    QWidget::hideEvent(event);
}

void SpinButton::changeEvent(QEvent* event)
{
    // A disabled widget gets no release, so the press ends here.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancel();
    QWidget::changeEvent(event);
}

} // namespace korvan::ui
