#include "ui/EditField.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace korvan::ui {

EditField::EditField(QWidget* parent) : QLineEdit(parent) {}

void EditField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        emit focusLeft();
        break;
    default:
        // ActiveWindowFocusReason, PopupFocusReason, MenuBarFocusReason:
        // the focus stays with this field within the window.
        break;
    }
}

void EditField::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace korvan::ui
