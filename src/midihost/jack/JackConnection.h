#pragma once

// Linux only: one open JACK connection, as the sender thread of its port
// uses it: it writes each message into the output's ring and tells when the
// process callback has carried everything to the destination.

#include "midihost/PortBackend.h"
#include "midihost/jack/JackHost.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace korvan {

class JackConnection : public PortConnection {
public:
    // How long a send waits for the server to show a connection.
    static constexpr std::chrono::milliseconds ConnectTimeout{5000};

    // The gate of `out` stays closed until the first send has seen the
    // server show the connection.
    JackConnection(std::shared_ptr<JackHost> host, std::shared_ptr<JackOutput> out);
    // The service thread takes the output away.
    ~JackConnection() override;

    MidiResult send(const std::uint8_t* data, std::size_t length) override;
    // Succeeds only when delivery is shown: the process callback has put
    // every message written so far into a period that began after the
    // server showed our connection, a later period has begun (so that one
    // has ended, and has cleared the port's buffer again, so that a process
    // that ends right after cannot leave its last events behind for the
    // server to deliver once more), and the connection still stands.
    // Anything else is a failure that says why.
    MidiResult drain() override;
    void interrupt() override;
    void resume() override;
    MidiResult status() override;
    std::size_t maxMessageSize() override;

private:
    MidiResult stopReason();
    bool connectedNow();
    MidiResult ensureConnected();

    std::shared_ptr<JackHost> m_host;
    std::shared_ptr<JackOutput> m_out;
    std::uint64_t m_written = 0; // sender thread only
    bool m_shown = false;        // sender thread only: the connection has shown
    std::atomic<bool> m_interrupted{false};
};

} // namespace korvan
