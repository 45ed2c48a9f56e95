/*
 * Keeps a ring around whichever control inside the area has the keyboard focus. A focus change
 * reaches follow, which moves the event filter to the new target and calls place; the filter calls
 * place again when that target moves, resizes, shows or hides. The target is a QPointer, so a
 * destroyed control reads as null.
 */
#include "ui/FocusFrame.h"

#include "form/FormFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace korvan::ui {

namespace {

QColor qtColour(form::Colour colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

} // namespace

FocusFrame::FocusFrame(QWidget* area) : QWidget(area)
{
    setObjectName(QStringLiteral("FocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusFrame::follow(QWidget* focus)
{
    if (m_target)
        m_target->removeEventFilter(this);
    // isAncestorOf also holds for the widget itself, hence the separate test for the area. Focus
    // there, outside it or nowhere leaves no target, and place hides the frame.
    m_target =
        focus && focus != parentWidget() && parentWidget()->isAncestorOf(focus) ? focus : nullptr;
    if (m_target)
        m_target->installEventFilter(this);
    place();
}

void FocusFrame::place()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    const int width = form::FocusFrameWidth;
    // The target may sit inside a panel, so its corner is mapped to the area. With a width of 3,
    // an 80 by 20 control at (10, 10) would get a frame of 86 by 26 at (7, 7).
    const QRect inner(m_target->mapTo(parentWidget(), QPoint(0, 0)), m_target->size());
    setGeometry(inner.adjusted(-width, -width, width, width));
    // Only the ring: the control beneath shows and takes its clicks.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(width, width, -width, -width))));
    raise();
    show();
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent*)
{
    // The mask leaves the ring: bright outside, the dark line next to the
    // control.
    QPainter painter(this);
    const int outer = form::FocusFrameOuterWidth;
    painter.fillRect(rect(), qtColour(form::FocusFrameOuter));
    painter.fillRect(rect().adjusted(outer, outer, -outer, -outer),
                     qtColour(form::FocusFrameInner));
}

} // namespace korvan::ui
