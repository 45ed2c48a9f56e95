#pragma once

#include <array>

namespace korvan::form {

// The main menu as data, for every front end: each item's name, its caption
// with "&" before its access key, and whether it carries a check mark. An
// entry without a caption is a separator; `submenu` marks the start of a
// menu of the bar, whose items follow it up to the next one. The windows
// read it through mainMenu() (FormIdentity.h), where a test program may
// have installed another.
struct MenuEntry {
    const char* name;
    const char* caption;
    bool submenu = false;
    bool checkable = false;
};

// clang-format off
inline constexpr std::array<MenuEntry, 14> MainMenu{{
    {"File1", "&File", true},
    {"Open1", "&Open"},
    {"ImportSysEx1", "&Import SysEx File..."},
    {"N1", ""},
    {"Save1", "&Save"},
    {"SaveAs1", "Save &As..."},
    {"ExportSysEx1", "&Export as SysEx File..."},
    {"N2", ""},
    {"Exit1", "E&xit"},
    {"MMIDI", "&MIDI", true},
    {"SendMIDI1", "&Send now"},
    {"MHelp", "&Help", true},
    // Chosen, it inverts its own check mark; the help panel follows it.
    {"Help1", "&Help", false, true},
    {"About1", "&About"},
}};
// clang-format on

} // namespace korvan::form
