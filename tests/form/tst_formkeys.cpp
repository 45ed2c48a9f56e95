// The window's keys read once from the binding table's texts: the value that
// every front end maps to its own key codes.

#include "form/FormBinding.h"
#include "form/FormKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace korvan::form;

namespace {

KeyChord character(char c, bool ctrl = false, bool alt = false, bool shift = false)
{
    return {.name = KeyName::Character, .character = c, .ctrl = ctrl, .alt = alt, .shift = shift};
}

KeyChord named(KeyName name, bool ctrl = false, bool alt = false, bool shift = false)
{
    return {.name = name, .ctrl = ctrl, .alt = alt, .shift = shift};
}

KeyChord function(int number, bool ctrl = false, bool alt = false, bool shift = false)
{
    return {
        .name = KeyName::Function, .function = number, .ctrl = ctrl, .alt = alt, .shift = shift};
}

TEST(FormKeys, TextsBecomeTheirKeys)
{
    const struct {
        const char* text;
        KeyChord key;
    } cases[] = {
        // The binding table's own keys.
        {"Ctrl+L", character('L', true)},
        {"Ctrl+O", character('O', true)},
        {"Ctrl+S", character('S', true)},
        {"Ctrl+Shift+S", character('S', true, false, true)},
        {"Ctrl+Q", character('Q', true)},
        {"Ctrl+Return", named(KeyName::Return, true)},
        {"F1", function(1)},
        // The rest of what a row may write.
        {"Alt+F4", function(4, false, true)},
        {"Alt+X", character('X', false, true)},
        {"Ctrl+Alt+Shift+9", character('9', true, true, true)},
        {"Shift+s", character('S', false, false, true)},
        {"Ctrl+PgDown", named(KeyName::PageDown, true)},
        {"PgUp", named(KeyName::PageUp)},
        {"Return", named(KeyName::Return)},
        {"Esc", named(KeyName::Escape)},
        {"Shift+Del", named(KeyName::Delete, false, false, true)},
        {"Ins", named(KeyName::Insert)},
        {"F10", function(10)},
        {"Ctrl+F24", function(24, true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseKey(c.text), c.key) << c.text;
}

TEST(FormKeys, TextsThatAreNoKeyGiveNone)
{
    for (const char* text :
         {"", "+", "Ctrl+", "Ctrl", "Hyper+O", "ctrl+O", "Ctrl++", "Ctrl+OO", "F0", "F25", "F01",
          "F1x", "Fx", "PageDown", "Enter", "Ctrl+ä", "Ctrl+ O", "Ctrl+-"}) {
        EXPECT_EQ(parseKey(text), KeyChord{}) << '"' << text << '"';
        EXPECT_FALSE(parseKey(text).isKey()) << text;
    }
}

// A row whose key no front end could bind would be a key that does nothing
// in every window; two rows with one key, a key that runs only one of them.
TEST(FormKeys, EveryKeyOfTheBindingTableIsOneKeyOfItsOwn)
{
    std::set<std::string> seen;
    for (const ControlBinding& binding : controlBindings()) {
        if (!binding.key)
            continue;
        const KeyChord key = parseKey(binding.key);
        EXPECT_TRUE(key.isKey()) << binding.name << ": " << binding.key;
        const std::string id = std::to_string(static_cast<int>(key.name)) + key.character +
                               std::to_string(key.function) + (key.ctrl ? "c" : "") +
                               (key.alt ? "a" : "") + (key.shift ? "s" : "");
        EXPECT_TRUE(seen.insert(id).second) << binding.name << " repeats " << binding.key;
    }
    EXPECT_FALSE(seen.empty());
}

} // namespace
