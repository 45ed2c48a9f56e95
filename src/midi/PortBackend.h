#pragma once

#include "midi/MidiSystem.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace korvan {

// One open destination port of a MIDI back end. `send` and `interrupt` are
// called from the port's sender thread and the UI thread respectively.
class PortConnection {
public:
    virtual ~PortConnection() = default;

    // Sends one complete MIDI message; blocks while the back end has no room
    // for it. Returns NoError, or a code when the port cannot carry it.
    virtual MidiResult send(const std::uint8_t* data, std::size_t length) = 0;
    // Blocks until everything sent so far has gone out of our hands.
    virtual MidiResult drain() { return MidiError::NoError; }
    // Makes a send in progress, and every later one, return at once, and drops
    // what has not gone out yet; `resume` ends that state.
    virtual void interrupt() = 0;
    virtual void resume() = 0;
    // NoError while the port can take messages; a code once it has gone.
    virtual MidiResult status() = 0;
    // The largest single message the port can carry.
    virtual std::size_t maxMessageSize() { return std::numeric_limits<std::size_t>::max(); }
};

// A source of output ports: one MIDI API of the machine.
class PortBackend {
public:
    virtual ~PortBackend() = default;

    // The destination ports, in the back end's stable order.
    virtual std::vector<std::string> portNames() = 0;
    // Opens the port listed as `name` at `index` in the latest listing.
    virtual std::unique_ptr<PortConnection> open(std::size_t index, const std::string& name,
                                                 MidiResult& result) = 0;
};

} // namespace korvan
