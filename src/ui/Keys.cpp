#include "ui/Keys.h"

namespace korvan::ui {

QKeySequence keySequence(const form::KeyChord& key)
{
    using form::KeyName;
    int code = 0;
    switch (key.name) {
    case KeyName::None:
        return {};
    case KeyName::Character:
        // Qt's codes of the letters and digits are their ASCII codes.
        code = key.character;
        break;
    case KeyName::Function:
        code = Qt::Key_F1 + key.function - 1;
        break;
    case KeyName::Return:
        code = Qt::Key_Return;
        break;
    case KeyName::PageDown:
        code = Qt::Key_PageDown;
        break;
    case KeyName::PageUp:
        code = Qt::Key_PageUp;
        break;
    case KeyName::Escape:
        code = Qt::Key_Escape;
        break;
    case KeyName::Delete:
        code = Qt::Key_Delete;
        break;
    case KeyName::Insert:
        code = Qt::Key_Insert;
        break;
    }
    Qt::KeyboardModifiers modifiers;
    if (key.ctrl)
        modifiers |= Qt::ControlModifier;
    if (key.alt)
        modifiers |= Qt::AltModifier;
    if (key.shift)
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(code)));
}

} // namespace korvan::ui
