// What the access rules tell a screen reader: the names and descriptions of
// the controls, and which shown controls the user cannot see in each view.

#include "form/FormAccess.h"
#include "form/FormLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvan::form;

namespace {

const ControlEntry& entryNamed(const std::string& name)
{
    for (const ControlEntry& entry : formControls())
        if (name == entry.name)
            return entry;
    throw std::invalid_argument(name);
}

TEST(FormAccess, NamesAndDescriptionsAsTheyAreRead)
{
    const struct {
        const char* control;
        const char* name;
        const char* description;
    } cases[] = {
        // The line number's field and its arrows are one thing to the user.
        {"LblZeile", "Line number", "Line #"},
        {"SpinButton1", "Line number", "Change line #"},
        // The hint keeps its blank for the tooltip; the reader gets none.
        {"CHex", "Hex", "Toggle text or hex interpretation"},
        {"Lbl5", "Label 5", "The label of knob 5, up to 6 characters"},
        {"Button1", "Load Text from File", "Load text lines from selectable file"},
        {"Panel1", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(accessibleName(entryNamed(c.control)), c.name);
        EXPECT_EQ(accessibleDescription(entryNamed(c.control)), c.description);
    }
    for (const ControlEntry& entry : formControls()) {
        const std::string description = accessibleDescription(entry);
        if (description.empty())
            continue;
        EXPECT_NE(description.front(), ' ') << entry.name;
        EXPECT_NE(description.back(), ' ') << entry.name;
    }
}

// Each view by what it shows: the controls of the table shown at start, with
// those named taken away or added.
struct View {
    const char* name;
    std::set<std::string> hidden;
    std::set<std::string> shown;
    std::set<std::string> covered; // what the user cannot see of the shown
};

TEST(FormAccess, ShownControlsBeneathAnotherAreCoveredFromView)
{
    const View views[] = {
        {"text view", {}, {}, {"Label2", "Image_Hex"}},
        {"hex view",
         {"Image_Text", "Lbl1", "Lbl9", "Lbl10"},
         {"Panel3", "LblHex"},
         {"Label2", "Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7", "Lbl8"}},
        {"text view with help", {}, {"Memo1"}, {"Label2", "Image_Hex", "Panel2"}},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        auto isShown = [&](const ControlEntry& entry) {
            return view.shown.count(entry.name) || (entry.shown && !view.hidden.count(entry.name));
        };
        std::set<std::string> covered;
        for (const ControlEntry& entry : formControls())
            if (isShown(entry) && coveredFromView(entry, isShown))
                covered.insert(entry.name);
        EXPECT_EQ(covered, view.covered);
    }
}

} // namespace
