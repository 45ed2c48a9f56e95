#pragma once

// Linux only: the ports of a running JACK server, through libjack directly.
// Each open port has its own JACK client with one MIDI output port, connected
// to the destination; messages go through a lock-free ring buffer into the
// process callback, one JACK event per MIDI message. A shutdown callback
// notices a server that went away, so sends then fail instead of vanishing.

#include "midi/PortBackend.h"

#include <atomic>

typedef struct _jack_client jack_client_t;

namespace korvan {

class JackBackend : public PortBackend {
public:
    JackBackend();
    ~JackBackend() override;

    std::vector<PortInfo> ports() override;
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override;

private:
    static void onShutdown(void* arg);
    bool ensureLister();

    jack_client_t* m_lister = nullptr;
    std::atomic<bool> m_listerGone{false};
};

} // namespace korvan
