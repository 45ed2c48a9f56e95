/*
 * Reads a key text from left to right: modifiers are cut off one by one up to the last plus sign,
 * then the rest is tried as a single character, a function key and a named key. A failure returns
 * a fresh KeyChord, so modifiers already read are dropped.
 */
#include "form/FormKeys.h"

#include <array>
#include <utility>

namespace korvan::form {

KeyChord parseKey(std::string_view text)
{
    KeyChord chord;
    for (;;) {
        const std::size_t plus = text.find('+');
        if (plus == std::string_view::npos)
            break;
        // "Ctrl++" leaves "+", whose empty modifier is refused, so the plus sign itself cannot be
        // the key.
        const std::string_view modifier = text.substr(0, plus);
        if (modifier == "Ctrl")
            chord.ctrl = true;
        else if (modifier == "Alt")
            chord.alt = true;
        else if (modifier == "Shift")
            chord.shift = true;
        else
            return {};
        text.remove_prefix(plus + 1);
    }
    static constexpr std::array<std::pair<std::string_view, KeyName>, 6> Named{{
        {"Return", KeyName::Return},
        {"PgDown", KeyName::PageDown},
        {"PgUp", KeyName::PageUp},
        {"Esc", KeyName::Escape},
        {"Del", KeyName::Delete},
        {"Ins", KeyName::Insert},
    }};
    if (text.size() == 1) {
        const char c = text[0];
        if (c >= 'a' && c <= 'z')
            chord.character = static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            chord.character = c;
        else
            return {};
        chord.name = KeyName::Character;
        return chord;
    }
    // A lone "F" has been taken as a letter above; at most two characters follow here, so the
    // number stays small.
    if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F') {
        int number = 0;
        for (const char digit : text.substr(1)) {
            if (digit < '0' || digit > '9')
                return {};
            number = number * 10 + (digit - '0');
        }
        // "F24" gives 2 * 10 + 4 = 24; "F25" and "F05" are refused.
        if (text[1] == '0' || number < 1 || number > 24)
            return {};
        chord.name = KeyName::Function;
        chord.function = number;
        return chord;
    }
    for (const auto& [name, key] : Named) {
        if (text == name) {
            chord.name = key;
            return chord;
        }
    }
    return {};
}

} // namespace korvan::form
