#pragma once

#include "midi/MidiSystem.h"
#include "midi/PortBackend.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvan {

class SenderPort;

// The machine's real MIDI output ports. On Linux the ports of the ALSA
// sequencer (through RtMidi) and of a running JACK server (through libjack)
// are listed together, ALSA first, numbered from 0; a missing sequencer or no
// JACK server simply gives no ports. Elsewhere RtMidi's native API serves.
//
// Each open port has a sender thread: midiOutLongMsg queues the header and
// returns at once; the thread writes the bytes and then posts MmMomDone to
// the completion target.
class RtMidiSystem : public MidiSystem {
public:
    RtMidiSystem();
    // For tests: the given back ends, in listing order.
    explicit RtMidiSystem(std::vector<std::unique_ptr<PortBackend>> backends);
    ~RtMidiSystem() override;

    unsigned midiOutGetNumDevs() override;
    MidiResult midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size) override;
    MidiResult midiOutOpen(MidiOutHandle* handle, unsigned port, QObject* target,
                           std::uintptr_t instance) override;
    MidiResult midiOutReset(MidiOutHandle handle) override;
    MidiResult midiOutClose(MidiOutHandle handle) override;
    MidiResult midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header, unsigned size) override;
    MidiResult midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size) override;
    MidiResult midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                      unsigned size) override;

    // Whether the open port has failed since it was opened: NoError, or the
    // code of a send that failed after midiOutLongMsg had taken it (the
    // buffer then comes back done all the same). InvalidHandle for no port.
    MidiResult portFailure(MidiOutHandle handle);

private:
    struct Listed {
        PortBackend* backend;
        PortInfo port;        // as the back end lists it
        std::string capsName; // as the capability record gives it
    };
    std::vector<Listed> enumerate();
    SenderPort* find(MidiOutHandle handle);

    std::vector<std::unique_ptr<PortBackend>> m_backends;
    std::map<MidiOutHandle, std::unique_ptr<SenderPort>> m_open;
};

} // namespace korvan
