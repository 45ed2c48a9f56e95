#pragma once

#include "form/FormBinding.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "lines/EntryView.h"

#include <span>
#include <string_view>
#include <vector>

namespace korvan::form {

// Every control of the layout and every entry of the menu as one identity:
// its name, its kind and what the behaviour uses it for. A front end finds
// its widgets from these and from nothing of its own: a row added to the
// layout, binding or menu table reaches every window with no edit there,
// unless the control is of a kind that no window builds yet.

// What an entry of the menu table is.
enum class MenuKind {
    None,      // not a menu entry: a control of the layout
    Menu,      // a menu of the bar (MenuEntry::submenu)
    Item,      // an item that can be chosen
    Separator, // a line between items (no caption)
};

// What the behaviour addresses a control or menu item as, through EntryView
// and FormView; most have no such use beyond their binding row.
enum class Role {
    None,
    // Read, written or shown by the line logic as `Identity::entry`.
    Entry,
    // The port list: setPortList, selectedPort, setPortListEnabled.
    PortList,
    // The Hex box: hexState, setHexState.
    HexBox,
    // The send controls, enabled only while a port is open.
    Send,
    // The help panel, shown and hidden by setHelpShown, focused by focusHelp.
    HelpPanel,
    // Its check mark follows the help panel.
    HelpToggle,
};

struct Identity {
    const char* name;
    // A control of the layout: its row there, and its kind.
    const ControlEntry* control = nullptr;
    Kind kind = Kind::Edit;
    // An entry of the menu: its row there.
    const MenuEntry* menuEntry = nullptr;
    MenuKind menu = MenuKind::None;
    // Its row of the binding table; nullptr when it has none.
    const ControlBinding* binding = nullptr;
    Role role = Role::None;
    // The line logic's name of it, for Role::Entry.
    Control entry = Control::Lbl1;

    bool isMenuEntry() const { return menuEntry != nullptr; }
};

// The layout's controls in their order, then the menu's entries in theirs.
std::span<const Identity> identities();
// nullptr when neither table has a row of that name.
const Identity* identityOf(std::string_view name);
// The identity that the line logic calls `control`.
const Identity& identityOf(Control control);
// Every identity with that role, in table order.
std::vector<const Identity*> identitiesFor(Role role);

// The menu table that the windows build their menus from: MainMenu, or the
// menu of the tables installed below.
std::span<const MenuEntry> mainMenu();

// The tables every window is built from. A test program may install others
// before it makes a window (the program's own with a row added, to show
// that every window carries the row); an empty span keeps that table as the
// program has it. The spans must outlive every window made while they stand.
struct FormTables {
    std::span<const ControlEntry> controls;
    std::span<const ControlBinding> bindings;
    std::span<const MenuEntry> menu;
};
void installFormTables(const FormTables& tables);
// The tables installed, all empty when none are.
const FormTables& installedFormTables();

} // namespace korvan::form
