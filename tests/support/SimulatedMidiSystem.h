#pragma once

#include "midi/MidiSystem.h"
#include "midi/OpenPorts.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvan {

// A MIDI system for tests: scripted ports, injectable failures, completions
// released when the test chooses, and a record of every call.
class SimulatedMidiSystem : public MidiSystem {
public:
    struct Port {
        std::string name;
        bool heldByOtherProgram = false; // the open fails with Allocated
        MidiResult capsResult = MidiError::NoError;
        std::uint32_t driverVersion = 0x0100;
        std::uint16_t technology = ModPort;
        std::uint16_t voices = 0;
        std::uint16_t notes = 0;
        std::uint16_t channelMask = 0xFFFF;
        std::uint32_t support = 0;
    };

    struct Call {
        std::string function;
        std::vector<std::uintptr_t> args;
    };

    // A long message that the system has taken, with a copy of its bytes.
    struct Sent {
        MidiOutHandle handle = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<Port> ports; // the port list; may change at any time

    // One-shot failures: the next such call returns the code (0 = none).
    MidiResult failNextPrepare = MidiError::NoError;
    MidiResult failNextLongMsg = MidiError::NoError;
    MidiResult failNextReset = MidiError::NoError;
    MidiResult failNextClose = MidiError::NoError;

    std::vector<Call> calls;
    std::vector<Sent> sent;

    // Headers taken by midiOutLongMsg and not yet reported done.
    std::size_t pendingCount() const { return m_pending.size(); }
    // Reports the oldest pending header done (posts MmMomDone with `result`,
    // which tells whether its bytes went out, and the first `bytesSent` of
    // them as sent: by default all on success, none on a failure); false if
    // none.
    bool completeNext(MidiResult result = MidiError::NoError,
                      std::optional<std::uint32_t> bytesSent = std::nullopt);
    void completeAll();
    std::size_t openHandles() const { return m_open.size(); }
    // Calls to `function` recorded so far.
    std::size_t callCount(const std::string& function) const;

    unsigned midiOutGetNumDevs() override;
    MidiResult midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size) override;
    MidiResult midiOutGetPortName(unsigned port, std::string& name) override;
    MidiResult midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                           std::uintptr_t instance) override;
    MidiResult midiOutReset(MidiOutHandle handle) override;
    MidiResult midiOutClose(MidiOutHandle handle) override;
    MidiResult midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header, unsigned size) override;
    MidiResult midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size) override;
    MidiResult midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                      unsigned size) override;
    MidiResult midiOutGetErrorText(MidiResult code, char* text, unsigned size) override;
    void midiOutWatch(std::function<void()> changed) override { m_changed = std::move(changed); }

    // Tells the watcher that the ports may have changed, as a real system
    // does when a port comes or goes.
    void announceChange()
    {
        if (m_changed)
            m_changed();
    }

private:
    struct Open {
        MessageWindow* target;
    };
    struct Pending {
        MidiOutHandle handle;
        MessageWindow* target;
        MidiHdr* header;
    };
    void record(const char* function, std::vector<std::uintptr_t> args);
    void finish(const Pending& p, MidiResult result, std::optional<std::uint32_t> bytesSent = {});
    static MidiResult take(MidiResult& failure);

    OpenPorts<Open, NoPortLock> m_open{0x100};
    std::deque<Pending> m_pending;
    std::function<void()> m_changed;
};

} // namespace korvan
