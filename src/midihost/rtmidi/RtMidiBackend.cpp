/*
 * Lists MIDI outputs through one long-lived RtMidiOut and gives each opened connection an
 * RtMidiOut of its own. Errors arrive either as exceptions or through a callback that sets a flag,
 * so the code that opens and sends looks at both. A port is identified by its name alone, which is
 * looked up again at each open. A failed send marks its connection as gone for good.
 */
#include "midihost/rtmidi/RtMidiBackend.h"

#include <atomic>

namespace korvan {

// RtMidi reports through this callback instead of printing to the terminal
// and throwing; the last error is kept for the call that caused it.
struct RtMidiErrors {
    std::atomic<bool> failed{false};

    static void callback(RtMidiError::Type type, const std::string&, void* userData)
    {
        // Warnings leave the flag alone, so they do not fail a send or an open.
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
            return;
        static_cast<RtMidiErrors*>(userData)->failed = true;
    }
};

namespace {

class RtMidiConnection : public PortConnection {
public:
    RtMidiConnection(std::unique_ptr<RtMidiOut> out, std::unique_ptr<RtMidiErrors> errors)
        : m_out(std::move(out)), m_errors(std::move(errors))
    {
    }

    ~RtMidiConnection() override
    {
        // An exception that left a destructor would end the process.
        try {
            m_out->closePort();
        } catch (...) {
        }
    }

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        if (m_interrupted)
            return MidiError::NotReady;
        // Cleared first, so that the check below sees only an error raised by this message.
        m_errors->failed = false;
        try {
            m_out->sendMessage(data, length);
        } catch (...) {
            m_errors->failed = true;
        }
        if (m_errors->failed) {
            // Nothing clears this again: status() reports NoDevice from here on, even if a later
            // send succeeds.
            m_gone = true;
            return MidiError::NoDevice;
        }
        return MidiError::NoError;
    }

    void interrupt() override { m_interrupted = true; }
    void resume() override { m_interrupted = false; }
    MidiResult status() override { return m_gone ? MidiError::NoDevice : MidiError::NoError; }

private:
    std::unique_ptr<RtMidiOut> m_out;
    std::unique_ptr<RtMidiErrors> m_errors;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_gone{false};
};

} // namespace

RtMidiBackend::RtMidiBackend(RtMidi::Api api)
    : m_api(api), m_errors(std::make_unique<RtMidiErrors>())
{
    try {
        m_lister = std::make_unique<RtMidiOut>(m_api, "Korvan");
        m_lister->setErrorCallback(&RtMidiErrors::callback, m_errors.get());
    } catch (...) {
        m_lister.reset(); // this API is not available: it lists nothing
    }
}

RtMidiBackend::~RtMidiBackend() = default;

std::vector<PortInfo> RtMidiBackend::ports()
{
    std::vector<PortInfo> names;
    if (!m_lister)
        return names;
    try {
        const unsigned count = m_lister->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = m_lister->getPortName(i);
            names.push_back({name, name});
        }
    } catch (...) {
    }
    return names;
}

std::unique_ptr<PortConnection> RtMidiBackend::open(const PortInfo& port, MidiResult& result)
{
    // Set up front, so every early return below reports NoDevice.
    result = MidiError::NoDevice;
    if (!m_lister)
        return nullptr;
    auto errors = std::make_unique<RtMidiErrors>();
    try {
        auto out = std::make_unique<RtMidiOut>(m_api, "Korvan");
        out->setErrorCallback(&RtMidiErrors::callback, errors.get());
        // RtMidi numbers its ports afresh at every listing: open the port
        // that is called as listed now.
        unsigned index = 0;
        const unsigned count = out->getPortCount();
        // Stops at the first match: with ports A, B, B and id B, index is 1. Without a match it
        // ends equal to count.
        while (index < count && out->getPortName(index) != port.id)
            ++index;
        if (index == count)
            return nullptr;
        out->openPort(index, "out");
        // With the callback installed, openPort can fail without throwing.
        if (errors->failed || !out->isPortOpen())
            return nullptr;
        result = MidiError::NoError;
        // Moving the pointer keeps the RtMidiErrors at the address the callback was given.
        return std::make_unique<RtMidiConnection>(std::move(out), std::move(errors));
    } catch (...) {
        return nullptr;
    }
}

} // namespace korvan
