#include "ui/EditField.h"

#include "ui/Windows1252.h"

#include "form/FormBinding.h"

#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QValidator>

#include <utility>

namespace korvan::ui {

namespace {

// Refuses any text with a character outside the code page and keeps the
// latest such character for the hint.
class CodePageValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        const std::optional<char32_t> outside = firstOutsideWindows1252(input);
        if (!outside)
            return Acceptable;
        m_refused = *outside;
        return Invalid;
    }

    // The character refused since the last call, or 0.
    char32_t takeRefused() const { return std::exchange(m_refused, 0); }

private:
    mutable char32_t m_refused = 0;
};

} // namespace

EditField::EditField(QWidget* parent) : QLineEdit(parent) {}

void EditField::setWindows1252Only(bool only)
{
    if (only == (dynamic_cast<const CodePageValidator*>(validator()) != nullptr))
        return;
    if (!only) {
        delete validator();
        setValidator(nullptr);
        return;
    }
    auto* codePage = new CodePageValidator(this);
    setValidator(codePage);
    connect(this, &QLineEdit::inputRejected, codePage, [this, codePage] {
        // A key refused for the field's length needs no word.
        if (const char32_t refused = codePage->takeRefused())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), refusedHint(refused), this);
    });
}

QString EditField::refusedHint(char32_t refused)
{
    return QString::fromStdString(form::refusedHint(refused));
}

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

void EditField::keyPressEvent(QKeyEvent* event)
{
    bool taken = false;
    emit keyPressed(event->keyCombination(), taken);
    if (taken)
        event->accept();
    else
        QLineEdit::keyPressEvent(event);
}

void EditField::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void EditField::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace korvan::ui
