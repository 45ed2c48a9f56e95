#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvan {

// One complete MIDI message inside a byte run.
struct MidiPiece {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Cuts a long message at MIDI message boundaries, keeping every byte and
// its order: a new piece starts at each status byte, a SysEx runs up to and
// including its F7, and a real-time byte outside a SysEx is a piece of its
// own (inside a SysEx it stays part of it). Data bytes with no status before
// them form a piece as they are. Backends that carry one message per event
// send the pieces in order.
std::vector<MidiPiece> SplitMidiMessages(const std::uint8_t* data, std::size_t length);

} // namespace korvan
