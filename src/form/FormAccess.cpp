#include "form/FormAccess.h"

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
    {"SpinButton1", "Line", ""},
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
    for (const AccessEntry& entry : AccessTable)
        if (std::string_view(entry.control) == control.name)
            return &entry;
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
    if (*control.hint)
        return control.hint;
    if (const AccessEntry* entry = accessEntryOf(control))
        return entry->description;
    return {};
}

} // namespace korvan::form
