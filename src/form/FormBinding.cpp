/*
 * Maps the name of each control and menu item to the FormBehaviour handlers its events run. The
 * built-in rows are constant data holding member-function pointers, so a caller needs a
 * FormBehaviour object to run one. Lookups go through controlBindings(), which puts an installed
 * table ahead of the built-in one, and bindingOf() searches whichever is in force. Nothing here
 * runs a handler or changes a row.
 */
#include "form/FormBinding.h"

#include "form/FormBehaviour.h"
#include "form/FormIdentity.h"
#include "lines/Unicode.h"

#include <algorithm>

namespace korvan::form {
namespace {

using B = FormBehaviour;

// The label fields: stored when left, a click only places the caret. In
// every entry field Page Down and Page Up are the spin button's arrows,
// which store the field first.
constexpr ControlBinding labelField(const char* name, bool covered)
{
    // Only the name and the hex-panel flag differ between these rows; events not named here stay
    // nullptr. The name pointer is kept, not copied, so it must outlive the table, as a string
    // literal does.
    return {.name = name,
            .leave = &B::JustifyLbl,
            .click = &B::LSelectAll,
            .pageDown = &B::NaechsteZeile,
            .pageUp = &B::VorigeZeile,
            .coveredByHexPanel = covered,
            .feedsPreview = true,
            .windows1252Only = true};
}

// clang-format off
const ControlBinding Bindings[] = {
    labelField("Lbl1", false),
    labelField("Lbl2", true),
    labelField("Lbl3", true),
    labelField("Lbl4", true),
    labelField("Lbl5", true),
    labelField("Lbl6", true),
    labelField("Lbl7", true),
    labelField("Lbl8", true),
    labelField("Lbl9", false),
    labelField("Lbl10", false),
    // Ctrl+L: into the line number, its text selected.
    {.name = "LblZeile", .leave = &B::UpdateZeilenZaehler, .click = &B::MarkLblZeile,
     .enter = &B::lineNumberEntered, .pageDown = &B::NaechsteZeile, .pageUp = &B::VorigeZeile,
     .key = "Ctrl+L", .keyRuns = &B::GoToLineNumber, .windows1252Only = true},
    {.name = "SpinButton1", .up = &B::NaechsteZeile, .down = &B::VorigeZeile},
    {.name = "Lbl11", .leave = &B::JustifyLbl, .click = &B::LSelectAll,
     .pageDown = &B::NaechsteZeile, .pageUp = &B::VorigeZeile, .windows1252Only = true},
    {.name = "CHex", .change = &B::ToggleHex},
    {.name = "Button1", .click = &B::LoadTextFile},
    {.name = "B_SaveTextFile", .click = &B::SaveTextFile},
    {.name = "B_SendText", .click = &B::SendTextToMIDI},
    {.name = "Button2", .click = &B::ExitProgram},
    {.name = "cmbOutput", .change = &B::cmbOutputChange},
    {.name = "LblHex", .leave = &B::JustifyLbl, .click = &B::LSelectAll,
     .pageDown = &B::NaechsteZeile, .pageUp = &B::VorigeZeile, .windows1252Only = true},

    {.name = "Open1", .click = &B::Open1Click, .key = "Ctrl+O"},
    {.name = "ImportSysEx1", .click = &B::ImportSysEx1Click},
    {.name = "Save1", .click = &B::Save1Click, .key = "Ctrl+S"},
    {.name = "SaveAs1", .click = &B::SaveAs1Click, .key = "Ctrl+Shift+S"},
    {.name = "ExportSysEx1", .click = &B::ExportSysEx1Click},
    {.name = "Exit1", .click = &B::Exit1Click, .key = "Ctrl+Q"},
    {.name = "SendMIDI1", .click = &B::SendMIDI1Click, .key = "Ctrl+Return"},
    {.name = "Help1", .click = &B::Help1Click, .key = "F1"},
    {.name = "About1", .click = &B::About1Click},
};
// clang-format on

} // namespace

std::span<const ControlBinding> controlBindings()
{
    const auto installed = installedFormTables().bindings;
    // An installed table replaces the built-in rows as a whole; the two are never merged, so a row
    // it lacks has no binding.
    return installed.empty() ? std::span<const ControlBinding>(Bindings) : installed;
}

const ControlBinding* bindingOf(std::string_view name)
{
    const auto bindings = controlBindings();
    // The match is exact and case-sensitive: "lbl1" does not find "Lbl1". With duplicate names the
    // first row wins. Every row needs a non-null name, since the comparison reads it as a C
    // string.
    const auto it = std::find_if(bindings.begin(), bindings.end(),
                                 [name](const ControlBinding& b) { return name == b.name; });
    // The pointer leads into the table itself, not into the local span, so it stays usable after
    // the return for as long as that table lives.
    return it == bindings.end() ? nullptr : &*it;
}

std::string refusedHint(char32_t refused)
{
    // The quotes are narrow literals, so the execution character set must be UTF-8 for them to
    // match the bytes appendUtf8 adds.
    std::string hint = "\u201C";
    appendUtf8(hint, refused);
    hint += "\u201D cannot be stored: a line holds only the characters of the Windows-1252 "
            "code page.";
    return hint;
}

} // namespace korvan::form
