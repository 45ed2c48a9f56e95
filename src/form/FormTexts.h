#pragma once

namespace korvan::form {

// The unsaved-changes question, asked before Exit (every way), Load and a
// file from outside.
inline constexpr const char* SaveChangesQuestion = "Save changes to the lines?";
// Send with no port open.
inline constexpr const char* NoPortOpenText =
    "No MIDI output port is open. Pick a port in the list.";
// What the caption says after the title while a save or a load waits on
// the window's thread, before the file's name.
inline constexpr const char* SavingStatus = "saving ";
inline constexpr const char* ReadingStatus = "reading ";

} // namespace korvan::form
