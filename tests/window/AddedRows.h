#pragma once

#include "form/FormBehaviour.h"
#include "form/FormIdentity.h"

#include <algorithm>
#include <vector>

namespace korvan::test {

// The window's own tables with one row added to each, as a developer adds a
// button and a menu command: a button "Added" below Exit that shows and
// hides the help, and an item "Added item" at the end of the Help menu
// that shows the About box, also on Ctrl+B. No front end names them.
struct AddedRows {
    std::vector<form::ControlEntry> controls;
    std::vector<form::ControlBinding> bindings;
    std::vector<form::MenuEntry> menu;

    AddedRows()
        : controls(form::formControls().begin(), form::formControls().end()),
          bindings(form::controlBindings().begin(), form::controlBindings().end()),
          menu(form::mainMenu().begin(), form::mainMenu().end())
    {
        controls.push_back({.name = "Added1",
                            .kind = form::Kind::Button,
                            .parent = nullptr,
                            .geometry = {688, 416, 93, 33},
                            .text = "Added",
                            .hint = "An added button"});
        menu.push_back({"AddedItem1", "A&dded item"});
        // The binding table lists the layout's rows first, then the menu's.
        const auto firstMenuRow =
            std::find_if(bindings.begin(), bindings.end(), [](const form::ControlBinding& b) {
                return form::identityOf(b.name) && form::identityOf(b.name)->isMenuEntry();
            });
        bindings.insert(firstMenuRow,
                        {.name = "Added1", .click = &form::FormBehaviour::Help1Click});
        bindings.push_back(
            {.name = "AddedItem1", .click = &form::FormBehaviour::About1Click, .key = "Ctrl+B"});
    }

    void install() const { form::installFormTables({controls, bindings, menu}); }
};

// The program's own tables again when it goes.
struct InstalledAddedRows {
    InstalledAddedRows() { rows.install(); }
    ~InstalledAddedRows() { form::installFormTables({}); }
    InstalledAddedRows(const InstalledAddedRows&) = delete;
    InstalledAddedRows& operator=(const InstalledAddedRows&) = delete;
    AddedRows rows;
};

} // namespace korvan::test
