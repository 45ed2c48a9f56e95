#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace korvan::form {

class FormBehaviour;

// The window's binding as data, for every front end: for each control of
// the layout (formControls) and each item of the menu (MainMenu) the handler
// that each of its events runs, and what the front end does for it besides.
// A front end loops over this table; it writes out no binding of its own. A
// new control is one row here and one handler in FormBehaviour.

using Handler = void (FormBehaviour::*)();

struct ControlBinding {
    const char* name;
    // The handler of each event; nullptr: the event runs nothing.
    // The keyboard focus moved from the field to another control of the
    // window (not to another program's window, a box or a menu).
    Handler leave = nullptr;
    // A field: the left button released inside it. A button: its click (the
    // mouse, Space or Enter). A menu item: chosen.
    Handler click = nullptr;
    // A check box: its state changed, by the user or by the program. A list:
    // the user picked an entry (the program's selections fire nothing).
    Handler change = nullptr;
    // Enter pressed while the field has the focus.
    Handler enter = nullptr;
    // A spin button's up and down arrow: once on a click, and on repeat while
    // held (SpinFirstRepeat, SpinRepeatInterval).
    Handler up = nullptr;
    Handler down = nullptr;

    // Lies under the hex panel (Panel3) in the hex view, still shown: while
    // the panel covers it, Tab skips it and it takes no focus.
    bool coveredByHexPanel = false;
    // Its text shows in the text view's picture (the label preview): each
    // change of its text repaints that picture.
    bool feedsPreview = false;
    // Takes only characters of the Windows-1252 code page: a key or a paste
    // bringing another one changes nothing and shows refusedHint at the field.
    bool windows1252Only = false;
};

// In the layout's order, then the menu's.
std::span<const ControlBinding> controlBindings();
// The row of the control or menu item of that name; nullptr when it has none.
const ControlBinding* bindingOf(std::string_view name);

// A held spin-button arrow fires again this long after the press, and then
// at every interval while it stays held.
inline constexpr std::chrono::milliseconds SpinFirstRepeat{400};
inline constexpr std::chrono::milliseconds SpinRepeatInterval{100};

// The hint shown at a field that refused `refused` (UTF-8).
std::string refusedHint(char32_t refused);

} // namespace korvan::form
