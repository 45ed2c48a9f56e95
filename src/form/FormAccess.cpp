/*
 * Works out what a screen reader is told of a control, and whether the control is hidden beneath a
 * sibling. Name and description both look the control up in one fixed table, but with opposite
 * priority: the table's name wins over the control's text, while the layout's hint wins over the
 * table's description. The covering test uses only the layout's order, parents and rectangles, and
 * asks the caller what is shown.
 */
#include "form/FormAccess.h"

#include <cstring>
#include <string_view>

namespace korvan::form {

namespace {

struct AccessEntry {
    const char* control;
    const char* name;
    const char* description; // used where the layout gives no hint
};

// clang-format off
constexpr AccessEntry AccessTable[] = {
    {"Lbl1", "Label 1", "The label of knob 1, up to 7 characters"},
    {"Lbl2", "Label 2", "The label of knob 2, up to 7 characters"},
    {"Lbl3", "Label 3", "The label of knob 3, up to 7 characters"},
    {"Lbl4", "Label 4", "The label of knob 4, up to 7 characters"},
    {"Lbl5", "Label 5", "The label of knob 5, up to 6 characters"},
    {"Lbl6", "Label 6", "The label of knob 6, up to 7 characters"},
    {"Lbl7", "Label 7", "The label of knob 7, up to 7 characters"},
    {"Lbl8", "Label 8", "The label of knob 8, up to 7 characters"},
    {"Lbl9", "Label 9", "The label of knob 9, up to 7 characters"},
    {"Lbl10", "Label 10", "The label of knob 10, up to 7 characters"},
    {"Lbl11", "Tag", "The line's tag column"},
    {"LblHex", "Hex line", "The line's bytes as pairs of hex digits"},
    {"LblZeile", "Line number", ""},
    {"SpinButton1", "Line number", ""},
    {"cmbOutput", "MIDI Out Device", "The MIDI output port the lines are sent to"},
    {"Memo1", "Help", "How to use the editor"},
    {"Image3", "Product logo", ""},
    {"Image1", "Maker banner", ""},
    {"Image_Text", "Text view", "The active line as the unit shows its labels"},
    {"Image_Hex", "Hex view", "The active line as hex bytes"},
};
// clang-format on

const AccessEntry* accessEntryOf(const ControlEntry& control)
{
    // Made a string_view, the name is compared by its characters; two plain char pointers would
    // compare addresses.
    for (const AccessEntry& entry : AccessTable)
        if (std::string_view(entry.control) == control.name)
            return &entry;
    // Null sends the callers to their fallback: the control's text for a name, an empty
    // description otherwise.
    return nullptr;
}

} // namespace

std::string accessibleName(const ControlEntry& control)
{
    if (const AccessEntry* entry = accessEntryOf(control))
        return entry->name;
    return control.text;
}

std::string accessibleDescription(const ControlEntry& control)
{
    std::string_view description;
    // The hint is dereferenced, so it must not be null; an empty string means no hint. A hint of
    // blanks alone still counts as one and ends as an empty description, without a look at the
    // table.
    if (*control.hint)
        description = control.hint;
    else if (const AccessEntry* entry = accessEntryOf(control))
        description = entry->description;
    // A hint may end in a blank that the tooltip shows; read aloud it is noise.
    const auto first = description.find_first_not_of(" \t");
    // Empty or all blanks: without this return, substr would throw on npos.
    if (first == std::string_view::npos)
        return {};
    const auto last = description.find_last_not_of(" \t");
    // For " Save " first is 1 and last is 4, which gives 4 characters from 1 on: "Save".
    return std::string(description.substr(first, last - first + 1));
}

bool coveredFromView(const ControlEntry& control,
                     const std::function<bool(const ControlEntry&)>& isShown)
{
    // A parent may be null. Two nulls match by the pointer test, and strcmp runs only when neither
    // is null.
    const auto sameParent = [](const char* a, const char* b) {
        return a == b || (a && b && std::strcmp(a, b) == 0);
    };
    // Shared edges count as within, so a sibling of exactly the same rectangle covers the control.
    const auto within = [](const Rect& inner, const Rect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + inner.width <= outer.x + outer.width &&
               inner.y + inner.height <= outer.y + outer.height;
    };
    // The table lists the controls in stacking order, lowest first.
    bool above = false;
    // The control is found by its address, so the caller must pass the table's own entry; for a
    // copy `above` would stay false and so would the result.
    for (const ControlEntry& entry : formControls()) {
        if (&entry == &control) {
            above = true;
            continue;
        }
        // One sibling must cover the control alone; two that cover half each do not count. isShown
        // comes last and is asked only of siblings that would cover it.
        if (above && sameParent(entry.parent, control.parent) &&
            within(control.geometry, entry.geometry) && isShown(entry))
            return true;
    }
    return false;
}

} // namespace korvan::form
