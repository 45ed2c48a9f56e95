#pragma once

#include "midi/MidiSystem.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Sends one complete, normalised MIDI message (see frameMidiMessages);
    // blocks while the back end has no room for it. Returns NoError, or a
    // code when the port cannot carry it: a refusal is never a success.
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

// One destination port as a back end lists it.
struct PortInfo {
    // Names this port, and no other, for as long as it exists (the ALSA
    // client:port address, the JACK full port name); never shown.
    std::string id;
    // The system's full name of the port, as the user sees it.
    std::string name;
};

// A source of output ports: one MIDI API of the machine.
class PortBackend {
public:
    virtual ~PortBackend() = default;

    // The destination ports now, in the back end's stable order.
    virtual std::vector<PortInfo> ports() = 0;
    // Opens the port whose id is `port.id`. On failure returns nullptr with
    // `result` telling why (NoDevice when the port is not there any more).
    virtual std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) = 0;
    // `changed` is called, from any thread, whenever ports may have appeared
    // or gone. Set at most once, before the first call of ports().
    virtual void watch(std::function<void()> changed) { (void)changed; }
    // Why this API offers no ports although the machine has it (for example
    // the sequencer device exists but may not be opened); empty otherwise.
    virtual std::string unavailableReason() { return {}; }
    // Why this API is not even looked at, where that is no fault of the
    // machine (its library is not installed); empty otherwise.
    virtual std::string notice() { return {}; }
    // How long a receiver that has died may still be listed, and its
    // connection still drain, before this API's server has noticed and taken
    // its ports away. A telegram counts as sent only when, this long after
    // its last message drained, the connection drains again and the port is
    // still there. Zero where the system removes a dead client's ports at
    // once: there the port is looked at right after the drain.
    virtual std::chrono::milliseconds destinationSettle() { return std::chrono::milliseconds{0}; }
    // The owner is going: an open() that waits for a server gives up at once,
    // and so does every later one. Called from the owner's thread while
    // opens may be running on others.
    virtual void stop() {}
};

} // namespace korvan
