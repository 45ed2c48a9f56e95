#include "ui/Keys.h"

#include <utility>

namespace korvan::ui {

namespace {

using form::KeyName;

// Qt's codes of the keys that have a name of their own.
constexpr std::pair<KeyName, Qt::Key> Named[] = {
    {KeyName::Return, Qt::Key_Return}, {KeyName::PageDown, Qt::Key_PageDown},
    {KeyName::PageUp, Qt::Key_PageUp}, {KeyName::Escape, Qt::Key_Escape},
    {KeyName::Delete, Qt::Key_Delete}, {KeyName::Insert, Qt::Key_Insert},
};

int keyCode(const form::KeyChord& key)
{
    if (key.name == KeyName::Character)
        return key.character; // Qt's codes of the letters and digits are their ASCII codes
    if (key.name == KeyName::Function)
        return Qt::Key_F1 + key.function - 1;
    for (const auto& [name, code] : Named) {
        if (name == key.name)
            return code;
    }
    return 0;
}

} // namespace

QKeySequence keySequence(const form::KeyChord& key)
{
    const int code = keyCode(key);
    if (!code)
        return {};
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
