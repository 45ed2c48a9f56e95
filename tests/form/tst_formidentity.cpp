// Each control and menu item as one identity: the names the windows find
// their widgets by are unique across the layout and the menu, every control
// that the line logic addresses and every use the behaviour makes of the
// window has its control, and tables installed by a test replace the
// program's until taken back.

#include "form/FormIdentity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace korvan;
using namespace korvan::form;

namespace {

TEST(FormIdentity, NamesAreUniqueAcrossTheLayoutAndTheMenu)
{
    std::set<std::string> seen;
    for (const Identity& identity : identities())
        EXPECT_TRUE(seen.insert(identity.name).second) << identity.name << " twice";
    // The set holds distinct names, so the sum is reached only if each row of both tables has its
    // identity: a dropped row makes the count too small even when no name repeats.
    EXPECT_EQ(seen.size(), formControls().size() + MainMenu.size());
}

TEST(FormIdentity, EveryControlOfTheLineLogicHasItsOwnControl)
{
    std::set<const Identity*> found;
    // The cast walks the enumeration by number from 0 to Panel3, so its values must stay without
    // gaps, and a control numbered after Panel3 would not be reached here.
    for (int value = 0; value <= static_cast<int>(Control::Panel3); ++value) {
        const Identity& identity = identityOf(static_cast<Control>(value));
        ASSERT_NE(identity.control, nullptr) << identity.name << " is no control of the layout";
        // Addresses are compared, not names: two control values that resolve to the same identity
        // fail on the second insert.
        EXPECT_TRUE(found.insert(&identity).second) << identity.name << " stands for two";
    }
    EXPECT_EQ(std::string(identityOf(Control::LblZeile).name), "LblZeile");
    // labelControl counts from 0 while the names count from 1, so index 9 is Lbl10.
    EXPECT_EQ(std::string(identityOf(labelControl(9)).name), "Lbl10");
}

TEST(FormIdentity, EachUseOfTheWindowNamesControlsOfTheRightKind)
{
    struct Case {
        Role role;
        std::vector<std::string> names;
        bool menuItems;
        // Looked at only where menuItems is false; the Kind::Edit of the Help1 row is not
        // compared, since a menu item is told by its MenuKind instead.
        Kind kind;
    };
    const Case cases[] = {
        {Role::PortList, {"cmbOutput"}, false, Kind::ComboBox},
        {Role::HexBox, {"CHex"}, false, Kind::CheckBox},
        {Role::HelpPanel, {"Memo1"}, false, Kind::Memo},
        {Role::HelpToggle, {"Help1"}, true, Kind::Edit},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const Identity* identity : identitiesFor(c.role)) {
            names.push_back(identity->name);
            EXPECT_EQ(identity->isMenuEntry(), c.menuItems) << identity->name;
            if (!c.menuItems)
                EXPECT_EQ(identity->kind, c.kind) << identity->name;
            else
                EXPECT_EQ(identity->menu, MenuKind::Item) << identity->name;
        }
        // Compares the order and the number of the names too, so a second control given one of
        // these roles fails here.
        EXPECT_EQ(names, c.names);
    }
    // The send controls: the button and the menu item.
    std::vector<std::string> send;
    for (const Identity* identity : identitiesFor(Role::Send))
        send.push_back(identity->name);
    EXPECT_EQ(send, (std::vector<std::string>{"B_SendText", "SendMIDI1"}));
}

TEST(FormIdentity, KindsComeFromTheLayoutAndTheMenu)
{
    struct Case {
        const char* name;
        MenuKind menu;
        bool bound;
    };
    const Case cases[] = {
        {"Button1", MenuKind::None, true}, {"Panel1", MenuKind::None, false},
        {"File1", MenuKind::Menu, false},  {"N1", MenuKind::Separator, false},
        {"Open1", MenuKind::Item, true},
    };
    for (const Case& c : cases) {
        const Identity* identity = identityOf(c.name);
        ASSERT_NE(identity, nullptr) << c.name;
        EXPECT_EQ(identity->menu, c.menu) << c.name;
        EXPECT_EQ(identity->binding != nullptr, c.bound) << c.name;
    }
    EXPECT_EQ(identityOf("Button1")->kind, Kind::Button);
    EXPECT_EQ(identityOf("NoSuchRow"), nullptr);
}

TEST(FormIdentity, InstalledTablesStandInForTheProgramsUntilTakenBack)
{
    // The tables must outlive their installation: the address checks on bindings and menu below
    // show that identities point into these vectors, not into copies.
    const std::vector<ControlEntry> controls{
        {.name = "Lbl1", .kind = Kind::Edit, .parent = nullptr, .geometry = {0, 0, 10, 10}},
        {.name = "Extra1", .kind = Kind::Button, .parent = nullptr, .geometry = {0, 0, 10, 10}},
    };
    const std::vector<ControlBinding> bindings{{.name = "Extra1"}, {.name = "ExtraItem1"}};
    const std::vector<MenuEntry> menu{{"ExtraMenu", "&Extra", true}, {"ExtraItem1", "&Item"}};
    installFormTables({controls, bindings, menu});
    // Two controls and two menu rows make four; the bindings attach to those by name and add no
    // identities of their own.
    EXPECT_EQ(identities().size(), 4u);
    ASSERT_NE(identityOf("Extra1"), nullptr);
    EXPECT_EQ(identityOf("Extra1")->binding, &bindings[0]);
    EXPECT_EQ(identityOf("ExtraItem1")->menuEntry, &menu[1]);
    EXPECT_EQ(bindingOf("Button1"), nullptr);
    EXPECT_EQ(mainMenu().size(), 2u);

    // Empty tables bring the program's own back. This has to run before the vectors above go out
    // of scope, and later tests in the same process rely on it.
    installFormTables({});
    EXPECT_EQ(identityOf("Extra1"), nullptr);
    ASSERT_NE(identityOf("Button1"), nullptr);
    EXPECT_NE(identityOf("Button1")->binding, nullptr);
    EXPECT_EQ(mainMenu().size(), MainMenu.size());
}

} // namespace
