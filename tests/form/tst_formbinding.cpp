// The window's binding table against the layout and the menu it binds: every
// row names a control or a menu item that exists, each event is one that
// its kind delivers, and the flags agree with what the layout shows.

#include "form/FormBinding.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "form/FormView.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace korvan::form;

namespace {

const ControlEntry* layoutEntry(const std::string& name)
{
    for (const ControlEntry& entry : formControls()) {
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

const MenuEntry* menuEntry(const std::string& name)
{
    for (const MenuEntry& entry : MainMenu) {
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

// The events a binding sets, by their names.
std::set<std::string> eventsOf(const ControlBinding& b)
{
    std::set<std::string> events;
    const std::pair<const char*, Handler> all[] = {{"leave", b.leave},   {"click", b.click},
                                                   {"change", b.change}, {"enter", b.enter},
                                                   {"up", b.up},         {"down", b.down}};
    for (const auto& [name, handler] : all) {
        if (handler)
            events.insert(name);
    }
    return events;
}

// The events that each kind of control delivers, in every front end.
const std::map<Kind, std::set<std::string>> Delivered{
    {Kind::Edit, {"leave", "click", "enter"}},
    {Kind::Button, {"click"}},
    {Kind::CheckBox, {"change"}},
    {Kind::ComboBox, {"change"}},
    {Kind::SpinButton, {"up", "down"}},
};

// Does `inner` lie within `outer`, both in the window's client area?
bool within(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(FormBinding, EveryRowNamesOneControlOrMenuItemAndOnlyEventsItsKindDelivers)
{
    std::set<std::string> seen;
    for (const ControlBinding& binding : controlBindings()) {
        const std::string name = binding.name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second) << "bound twice";
        EXPECT_EQ(bindingOf(name), &binding);
        const std::set<std::string> events = eventsOf(binding);
        EXPECT_FALSE(events.empty()) << "a row that binds nothing";
        if (const MenuEntry* item = menuEntry(name)) {
            EXPECT_FALSE(item->submenu);
            EXPECT_TRUE(*item->caption) << "a separator is never chosen";
            EXPECT_EQ(events, std::set<std::string>{"click"});
            EXPECT_FALSE(binding.coveredByHexPanel || binding.feedsPreview ||
                         binding.windows1252Only);
            continue;
        }
        const ControlEntry* entry = layoutEntry(name);
        ASSERT_NE(entry, nullptr) << "no such control or menu item";
        ASSERT_TRUE(Delivered.count(entry->kind)) << "a kind that delivers no event";
        for (const std::string& event : events)
            EXPECT_TRUE(Delivered.at(entry->kind).count(event)) << event;
    }
    EXPECT_EQ(bindingOf("Panel3"), nullptr);
    EXPECT_EQ(bindingOf("no such control"), nullptr);
}

TEST(FormBinding, EveryChosenMenuItemButtonAndFieldRunsAHandler)
{
    for (const MenuEntry& item : MainMenu) {
        SCOPED_TRACE(item.name);
        const ControlBinding* binding = bindingOf(item.name);
        if (item.submenu || !*item.caption)
            EXPECT_EQ(binding, nullptr);
        else
            EXPECT_TRUE(binding && binding->click);
    }
    for (const ControlEntry& entry : formControls()) {
        SCOPED_TRACE(entry.name);
        const ControlBinding* binding = bindingOf(entry.name);
        switch (entry.kind) {
        case Kind::Button:
            EXPECT_TRUE(binding && binding->click);
            break;
        case Kind::Edit:
            // Every field holds bytes of the line table: one left without a
            // store would lose what was typed, one taking any character
            // would show what a store cannot keep.
            ASSERT_NE(binding, nullptr);
            EXPECT_TRUE(binding->leave);
            EXPECT_TRUE(binding->windows1252Only);
            break;
        case Kind::SpinButton:
            EXPECT_TRUE(binding && binding->up && binding->down);
            break;
        case Kind::CheckBox:
        case Kind::ComboBox:
            EXPECT_TRUE(binding && binding->change);
            break;
        default:
            // Pictures, panels, labels and the help panel run nothing.
            EXPECT_EQ(binding, nullptr);
            break;
        }
    }
}

TEST(FormBinding, TheHexPanelCoversTheShownFieldsThatLieWithinIt)
{
    const ControlEntry* panel = layoutEntry("Panel3");
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> covered;
    for (const ControlEntry& entry : formControls()) {
        const ControlBinding* binding = bindingOf(entry.name);
        const bool lies = entry.kind == Kind::Edit && entry.parent == nullptr && entry.shown &&
                          within(entry.geometry, panel->geometry);
        EXPECT_EQ(binding && binding->coveredByHexPanel, lies) << entry.name;
        if (lies)
            covered.push_back(entry.name);
    }
    EXPECT_EQ(covered,
              (std::vector<std::string>{"Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7", "Lbl8"}));
}

TEST(FormBinding, TheTenLabelFieldsAndNothingElseFeedThePreview)
{
    std::vector<std::string> feeding;
    for (const ControlBinding& binding : controlBindings()) {
        if (binding.feedsPreview)
            feeding.push_back(binding.name);
    }
    EXPECT_EQ(feeding, (std::vector<std::string>{"Lbl1", "Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6",
                                                 "Lbl7", "Lbl8", "Lbl9", "Lbl10"}));
}

TEST(FormBinding, TheRefusalHintQuotesTheCharacterInUtf8)
{
    struct Case {
        char32_t refused;
        const char* quoted;
    };
    const Case cases[] = {
        {U'\u03A9', "\u201C\u03A9\u201D"},         // two bytes
        {U'\u4E2D', "\u201C\u4E2D\u201D"},         // three
        {U'\U0001F600', "\u201C\U0001F600\u201D"}, // four: beyond the 16-bit units
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusedHint(c.refused), std::string(c.quoted) +
                                              " cannot be stored: a line holds only the characters "
                                              "of the Windows-1252 code page.");
    }
}

} // namespace

// The help panel names every key of the table, and the entry fields' Page
// Down and Page Up, so that what the help lists is what the window answers.
TEST(FormBinding, HelpNamesEveryKey)
{
    std::string help;
    for (const std::string& line : helpLines())
        help += line + "\n";
    bool paging = false;
    for (const ControlBinding& b : controlBindings()) {
        if (b.key) {
            EXPECT_NE(help.find(std::string(" ") + b.key + " "), std::string::npos)
                << b.name << ": " << b.key;
        }
        paging = paging || b.pageDown || b.pageUp;
    }
    ASSERT_TRUE(paging);
    EXPECT_NE(help.find("Page Down"), std::string::npos);
    EXPECT_NE(help.find("Page Up"), std::string::npos);
}

// Where Tab stops in each view: the fields under the hex panel are no tab
// stop in the hex view, every other control of the order is one in both;
// a control without a tab stop or a menu item is none.
TEST(FormTabOrder, TabStopsOfEachView)
{
    const std::set<std::string> covered{"Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7", "Lbl8"};
    for (const char* name : tabOrder()) {
        EXPECT_TRUE(tabStopInView(name, false)) << name;
        EXPECT_EQ(tabStopInView(name, true), !covered.contains(name)) << name;
    }
    for (const char* name : {"Memo1", "LblZeile", "Panel3", "Open1", "NoSuchControl"}) {
        EXPECT_FALSE(tabStopInView(name, false)) << name;
        EXPECT_FALSE(tabStopInView(name, true)) << name;
    }
}

TEST(FormTabOrder, NextGoesRoundPastWhatCannotTakeTheFocus)
{
    const auto hex = [](const char* name) { return tabStopInView(name, true); };
    const auto all = [](const char*) { return true; };
    const auto none = [](const char*) { return false; };
    const auto only = [](const char* name) { return std::string_view(name) == "CHex"; };
    const struct {
        const char* from;
        bool backwards;
        std::function<bool(const char*)> usable;
        const char* to; // nullptr: none
    } cases[] = {
        {"Button1", false, all, "Lbl1"},
        {"Lbl1", true, all, "Button1"},
        {"LblHex", false, all, "Button1"},
        {"Button1", true, all, "LblHex"},
        // The hex view: from Lbl1 past the covered fields to Lbl9, and back.
        {"Lbl1", false, hex, "Lbl9"},
        {"Lbl9", true, hex, "Lbl1"},
        // From a covered field (the hex panel came over it): on from there.
        {"Lbl4", false, hex, "Lbl9"},
        {"Lbl4", true, hex, "Lbl1"},
        // From outside the order: the first or the last.
        {"", false, hex, "Button1"},
        {"Memo1", true, hex, "LblHex"},
        {"CHex", false, only, "CHex"},
        {"Lbl1", false, none, nullptr},
    };
    for (const auto& c : cases) {
        const char* next = nextInTabOrder(c.from, c.backwards, c.usable);
        EXPECT_EQ(next ? std::string(next) : "none", c.to ? std::string(c.to) : "none")
            << c.from << (c.backwards ? " back" : " on");
    }
}

// The looks as the front ends paint them: a panel has a fill of its own (the
// controls on it stand on that), a field black text on a colour of its own,
// so that no front end falls back on its toolkit's colours for them; the
// hex field stands out from the other fields, and a look that names a
// colour of the table gives that colour.
TEST(FormLooks, PanelsAndFieldsHaveTheirOwnColours)
{
    for (const ControlEntry& entry : formControls()) {
        const LookStyle style = lookStyle(entry.look);
        if (entry.kind == Kind::Panel) {
            EXPECT_TRUE(style.fill == Fill::Fixed || style.fill == Fill::ButtonFace) << entry.name;
            EXPECT_NE(style.bevel, Bevel::Sunken) << entry.name;
        }
        if (entry.kind == Kind::Edit) {
            EXPECT_EQ(style.fill, Fill::Fixed) << entry.name;
            EXPECT_TRUE(style.blackText) << entry.name;
        }
    }
    const auto same = [](const Colour& a, const Colour& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    EXPECT_TRUE(same(lookStyle(Look::HexField).colour, HexFieldYellow));
    EXPECT_TRUE(same(lookStyle(Look::NumberField).colour, NumberFieldSilver));
    EXPECT_FALSE(same(lookStyle(Look::HexField).colour, lookStyle(Look::LabelField).colour));
    EXPECT_TRUE(same(lookStyle(Look::HexPanel).colour, HexPanelRed));
    EXPECT_EQ(lookStyle(Look::HexPanel).bevel, Bevel::Raised);
    EXPECT_TRUE(same(lookStyle(Look::PicturePanel).colour, Teal));
    EXPECT_TRUE(same(lookStyle(Look::LogoPanel).colour, DesktopColour));
    EXPECT_EQ(lookStyle(Look::MdiClient).bevel, Bevel::Sunken);
    EXPECT_EQ(lookStyle(Look::WindowFont).fill, Fill::Toolkit);
}
