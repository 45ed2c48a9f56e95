#pragma once

// What the port commands share with the parts of them that differ by
// platform (PortCommands_posix.cpp, PortCommands_windows.cpp): how far a send
// has come, for the line that an interruption leaves, and the machine's MIDI
// system, wrapped so that it counts what the port took.

#include "midi/MidiSystem.h"
#include "tool/Commands.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvan {

// How far `send` had come. The interrupt report reads only these lock-free
// atomics and the port name, which is written before `portChosen` is set.
struct SendProgress {
    char port[256] = {};
    std::atomic<bool> portChosen{false};
    std::atomic<std::size_t> messages{0}; // complete MIDI messages in the telegram
    std::atomic<std::size_t> handed{0};   // of those, the ones the port took
    std::atomic<bool> drained{false};     // the port has sent all it took
};
extern SendProgress sendProgress;
static_assert(std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// The machine's MIDI system for one command, and why parts of it could not
// be asked.
struct MachineMidi {
    std::unique_ptr<MidiSystem> system;
    std::function<std::vector<std::string>()> unavailableReasons;
    // Systems not looked at, where that is no fault (their library is not
    // installed): said, but the list is whole without them.
    std::function<std::vector<std::string>()> notices;
};

// With `counting`, what the port takes is counted in sendProgress, and the
// telegram counts as sent only once the destination was still there after
// the bytes went out.
MachineMidi machineMidi(const ToolContext& context, bool counting);

// From here on, an interruption of the process (SIGINT and SIGTERM; on
// Windows the console's Ctrl+C, Ctrl+Break and close) first writes the line
// of describeInterruptedSend, then ends the process as it would have ended.
void reportSignalsDuringSend();

// Writes "korvan-tool: interrupted: ..." with how far the send had come to
// standard error. Safe in a signal handler: it allocates nothing.
void describeInterruptedSend();

// Writes `size` bytes to standard error at once, as a signal handler may.
void writeStandardErrorNow(const char* text, std::size_t size);

} // namespace korvan
