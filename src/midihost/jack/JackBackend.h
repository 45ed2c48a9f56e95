#pragma once

// Linux only: the ports of a running JACK server, through libjack, which is
// loaded when the first back end is made (JackLibrary).
//
// One JACK client serves the whole process: it lists the server's MIDI
// inputs, tells when ports come and go, and owns one output port for each
// open connection. Every call that waits for the server (opening the client,
// registering, connecting and removing ports, closing) runs on the back end's
// own service thread (JackHost); callers wait for it only as long as they
// choose, so a stopped server never holds the user interface. Messages go
// through a lock-free ring per connection (JackConnection) into the client's
// process callback (JackOutput), one JACK event per MIDI message.

#include "midihost/PortBackend.h"

#include <chrono>
#include <memory>

namespace korvan {

class JackHost;
struct JackLibrary;

class JackBackend : public PortBackend {
public:
    // How long open() waits for the server before it gives up with
    // ServerTimeout.
    static constexpr std::chrono::milliseconds OpenTimeout{5000};
    // How long the destructor waits for the client to close.
    static constexpr std::chrono::milliseconds CloseTimeout{1000};

    // A server notices that a receiving client was killed only some periods
    // later: at 128 frames, up to about 530 ms after a SIGKILL.
    static constexpr std::chrono::milliseconds DestinationSettle{750};

    // Over the machine's libjack, which the caller has seen load
    // (JackLibrary::machine()).
    JackBackend();
    // Over `jack`, which outlives the back end.
    explicit JackBackend(const JackLibrary& jack);
    ~JackBackend() override;

    std::vector<PortInfo> ports() override;
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override;
    void watch(std::function<void()> changed) override;
    // "The JACK server did not answer." while the first attempt to reach a
    // server that exists has not ended.
    std::string unavailableReason() override;
    std::chrono::milliseconds destinationSettle() override { return DestinationSettle; }
    void stop() override;

private:
    std::shared_ptr<JackHost> m_host;
};

} // namespace korvan
