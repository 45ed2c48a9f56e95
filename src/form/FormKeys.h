#pragma once

#include <string_view>

namespace korvan::form {

// A key of the window as the binding table writes it ("Ctrl+O", "F1",
// "Ctrl+Return", "Ctrl+Shift+S", "Alt+PgDown"), read once into a value that
// names no toolkit. Each front end maps it to its own key codes.
enum class KeyName {
    None,      // a text that is no key this window knows
    Character, // a letter (upper case) or a digit: KeyChord::character
    Function,  // F1 to F24: KeyChord::function
    Return,
    PageDown,
    PageUp,
    Escape,
    Delete,
    Insert,
};

struct KeyChord {
    KeyName name = KeyName::None;
    char character = 0; // 'A'..'Z' or '0'..'9'
    int function = 0;   // 1..24
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool isKey() const { return name != KeyName::None; }
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Modifiers "Ctrl", "Alt" and "Shift", each followed by "+", then the key:
// a letter (either case) or a digit, "F1".."F24", "Return", "PgDown",
// "PgUp", "Esc", "Del" or "Ins". Any other text gives KeyName::None with no
// modifiers.
KeyChord parseKey(std::string_view text);

} // namespace korvan::form
