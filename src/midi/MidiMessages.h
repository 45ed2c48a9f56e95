#pragma once

#include "midi/MidiSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvan {

// One complete, normalised MIDI message.
using MidiMessage = std::vector<std::uint8_t>;

// Turns a run of bytes into the complete MIDI messages a back end that
// carries one message per event must send, in order: running status is
// expanded into full messages, a real-time byte (F8 to FF) inside another
// message becomes a message of its own at that point (ahead of the message
// it interrupted, which is complete only later), and a SysEx goes whole from
// F0 to F7. The undefined bytes are framed as the MIDI standard sizes them:
// F4 and F5 as one-byte system common messages (ending running status), F9
// and FD as one-byte real-time messages; a back end that cannot carry them
// refuses them when they are sent.
// Returns NoError with `messages` filled, or the code of the first problem
// with `messages` empty and `offset` at the first byte of what cannot be
// sent:
// - DataWithoutStatus: a data byte with no status for it (at the start, or
//   after a system message, which ends running status); offset of that byte.
// - StrayEndOfExclusive: an F7 with no F0 open; offset of the F7.
// - UnterminatedExclusive: an F0 whose SysEx meets the end of the run or a
//   status byte other than real-time before its F7; offset of the F0.
// - IncompleteMessage: a message cut short by a status byte or by the end of
//   the run (an F7 there counts as a status byte, too); offset of its first
//   byte (its status byte, or its first data byte under running status).
// With `ends`, each message's end in the run (the offset just past its last
// byte) is given too, in the same order; they rise strictly, so the messages
// that lie whole within the first n bytes are those whose end is at most n.
MidiResult frameMidiMessages(const std::uint8_t* data, std::size_t length,
                             std::vector<MidiMessage>& messages, std::size_t& offset,
                             std::vector<std::size_t>* ends = nullptr);

// What breaks the framing rules at the byte that frameMidiMessages named, in
// the user's terms: `result` is its code and `value` the byte at `offset`
// (for example "data byte 3C has no status byte before it").
std::string framingProblem(MidiResult result, std::uint8_t value);

} // namespace korvan
