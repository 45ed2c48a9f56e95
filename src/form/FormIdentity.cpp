/*
 * Joins the rows of the layout, menu and binding tables by name into one list of identities, and
 * answers lookups by name, role or line logic control. The list is made on the first lookup and
 * kept in one static State that the functions here share. installFormTables() only marks it stale;
 * the next lookup makes it anew, and pointers into the old list must not be used after that.
 */
#include "form/FormIdentity.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace korvan::form {
namespace {

struct Use {
    const char* name;
    Role role;
    // Counts only with Role::Entry; rows of other roles leave it at Lbl1, so test the role first.
    Control entry = Control::Lbl1;
};

// What the behaviour uses controls and menu items for, by their names in the
// layout and menu tables. A row of those tables that is not named here is
// reached through its binding row alone.
// clang-format off
constexpr Use Uses[] = {
    {"Lbl1", Role::Entry, Control::Lbl1},
    {"Lbl2", Role::Entry, Control::Lbl2},
    {"Lbl3", Role::Entry, Control::Lbl3},
    {"Lbl4", Role::Entry, Control::Lbl4},
    {"Lbl5", Role::Entry, Control::Lbl5},
    {"Lbl6", Role::Entry, Control::Lbl6},
    {"Lbl7", Role::Entry, Control::Lbl7},
    {"Lbl8", Role::Entry, Control::Lbl8},
    {"Lbl9", Role::Entry, Control::Lbl9},
    {"Lbl10", Role::Entry, Control::Lbl10},
    {"Lbl11", Role::Entry, Control::Lbl11},
    {"LblHex", Role::Entry, Control::LblHex},
    {"LblZeile", Role::Entry, Control::LblZeile},
    {"Image_Text", Role::Entry, Control::Image_Text},
    {"Panel3", Role::Entry, Control::Panel3},
    {"CHex", Role::HexBox},
    {"cmbOutput", Role::PortList},
    {"B_SendText", Role::Send},
    {"SendMIDI1", Role::Send},
    {"Memo1", Role::HelpPanel},
    {"Help1", Role::HelpToggle},
};
// clang-format on

struct State {
    FormTables installed;
    std::vector<Identity> identities;
    bool built = false;
};

State& state()
{
    static State s;
    return s;
}

void give(Identity& identity)
{
    identity.binding = bindingOf(identity.name);
    // string_view compares the characters; two const char* would compare addresses.
    const auto use = std::find_if(std::begin(Uses), std::end(Uses), [&identity](const Use& u) {
        return std::string_view(u.name) == identity.name;
    });
    if (use != std::end(Uses)) {
        identity.role = use->role;
        identity.entry = use->entry;
    }
}

const std::vector<Identity>& built()
{
    State& s = state();
    if (s.built)
        return s.identities;
    s.identities.clear();
    for (const ControlEntry& control : formControls()) {
        Identity identity{.name = control.name, .control = &control, .kind = control.kind};
        give(identity);
        s.identities.push_back(identity);
    }
    for (const MenuEntry& entry : mainMenu()) {
        // A submenu row is a Menu whatever its caption; of the rest, an empty caption makes a
        // Separator: File1 is a Menu, Open1 an Item, N1 a Separator. The caption is dereferenced
        // there, so it must not be null.
        Identity identity{.name = entry.name,
                          .menuEntry = &entry,
                          .menu = entry.submenu    ? MenuKind::Menu
                                  : *entry.caption ? MenuKind::Item
                                                   : MenuKind::Separator};
        give(identity);
        s.identities.push_back(identity);
    }
    // Set last, so that an exception on the way leaves the flag false and the next call starts
    // over from clear().
    s.built = true;
    return s.identities;
}

} // namespace

std::span<const Identity> identities()
{
    return built();
}

const Identity* identityOf(std::string_view name)
{
    const std::vector<Identity>& all = built();
    // The first match wins, so a control hides a menu entry of the same name.
    const auto it = std::find_if(
        all.begin(), all.end(), [name](const Identity& identity) { return name == identity.name; });
    return it == all.end() ? nullptr : &*it;
}

const Identity& identityOf(Control control)
{
    for (const Identity& identity : built()) {
        // The role test matters: Label2, the first row of the program's own layout, has no role
        // but carries the default entry Lbl1, and would otherwise be returned for Control::Lbl1.
        if (identity.role == Role::Entry && identity.entry == control)
            return identity;
    }
    throw std::logic_error("the layout has no control for the line logic's control " +
                           std::to_string(static_cast<int>(control)));
}

std::vector<const Identity*> identitiesFor(Role role)
{
    std::vector<const Identity*> found;
    for (const Identity& identity : built()) {
        if (identity.role == role)
            found.push_back(&identity);
    }
    return found;
}

std::span<const MenuEntry> mainMenu()
{
    const FormTables& installed = state().installed;
    return installed.menu.empty() ? std::span<const MenuEntry>(MainMenu) : installed.menu;
}

void installFormTables(const FormTables& tables)
{
    State& s = state();
    // Copies the three spans, not the rows behind them.
    s.installed = tables;
    s.built = false;
}

const FormTables& installedFormTables()
{
    return state().installed;
}

} // namespace korvan::form
