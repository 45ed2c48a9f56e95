#pragma once

#include "form/FormBehaviour.h"

#include <array>

namespace korvan::form {

// The keys of the window beyond its controls' own, for every front end. Keys
// are written as "Ctrl+O", "PgDown", "F1", "Ctrl+Return".

// Keys pressed in any entry field (the label fields, LblHex, LblZeile).
struct FieldKey {
    const char* keys;
    void (FormBehaviour::*handler)();
};
// Page Down and Page Up are the spin button's arrows; each stores the field
// first, as the arrows do.
inline constexpr std::array<FieldKey, 2> FieldKeys{{
    {"PgDown", &FormBehaviour::NaechsteZeile},
    {"PgUp", &FormBehaviour::VorigeZeile},
}};

// Keys anywhere in the window.
struct WindowKey {
    const char* keys;
    void (FormBehaviour::*handler)();
};
inline constexpr std::array<WindowKey, 1> WindowKeys{{
    {"Ctrl+L", &FormBehaviour::GoToLineNumber},
}};

// The shortcut of a menu item, shown beside its caption (the caption itself
// stays as it is); the key chooses the item.
struct MenuShortcut {
    const char* item;
    const char* keys;
};
inline constexpr std::array<MenuShortcut, 5> MenuShortcuts{{
    {"Open1", "Ctrl+O"},
    {"SaveAs1", "Ctrl+S"},
    {"Exit1", "Ctrl+Q"},
    {"SendMIDI1", "Ctrl+Return"},
    {"Help1", "F1"},
}};

// The unsaved-changes question, asked before Exit (every way) and Load.
inline constexpr const char* SaveChangesQuestion = "Save changes to the lines?";
// Send with no port open.
inline constexpr const char* NoPortOpenText = "No MIDI output port is open. Pick a port in the list.";

} // namespace korvan::form
