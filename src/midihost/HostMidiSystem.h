#pragma once

#include "midi/MidiSystem.h"
#include "midihost/PortBackend.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace korvan {

// The machine's real MIDI output ports, gathered from its back ends: on Linux
// the ALSA sequencer and a running JACK server, listed together, ALSA first.
// A back end that cannot be reached simply lists no ports.
//
// Names: each port is shown by its system's full name. When two ports share
// a name, the one seen later gets a tag (" ~2", " ~3", ...) that stays with
// it for as long as it exists, so a name always leads to the same port.
//
// Each open port has a sender thread: midiOutLongMsg cuts the run into
// complete MIDI messages (refusing it whole when some bytes form none),
// queues them and returns at once; the thread hands them to the back end one
// by one and then posts MmMomDone, with the buffer's result, to the
// completion target. Closing never waits for the back end's server: what is
// left to tear down is done by the back end in the background.
//
// midiOutOpenLater opens on a thread of the system's own, which the system
// joins: once the open has answered (at the next call that opens or forgets),
// or when the system goes. The destructor first tells the back ends to stop
// waiting, so that an open held up by a server that does not answer ends at
// once, then joins every such thread: none outlives the system.
//
// Every call comes from one thread (the UI thread); the system's own threads
// only post back to it.
class HostMidiSystem : public MidiSystem {
public:
    HostMidiSystem();
    // For tests: the given back ends, in listing order.
    explicit HostMidiSystem(std::vector<std::unique_ptr<PortBackend>> backends);
    // The machine's back ends, in listing order, as the plain constructor
    // takes them: for a caller that wraps them before passing them in.
    static std::vector<std::unique_ptr<PortBackend>> machineBackends();
    ~HostMidiSystem() override;

    unsigned midiOutGetNumDevs() override;
    MidiResult midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size) override;
    MidiResult midiOutGetPortName(unsigned port, std::string& name) override;
    MidiResult midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                           std::uintptr_t instance) override;
    void midiOutOpenLater(unsigned port, MessageWindow* target, std::uintptr_t instance) override;
    void midiOutForget(MessageWindow* target) override;
    void midiOutWatch(std::function<void()> changed) override;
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

    // Why back ends that the machine has offer no ports (for example the
    // sequencer device exists but this user may not open it).
    std::vector<std::string> unavailableReasons();
    // Why MIDI systems are not looked at at all, where that is no fault (for
    // example the JACK library is not installed): worth saying, not failing.
    std::vector<std::string> notices();

private:
    struct Core;
    struct Listed {
        std::shared_ptr<PortBackend> backend;
        PortInfo port;    // as the back end lists it
        std::string name; // as we show it: the full name, tagged when shared
    };
    struct Opener;
    MidiResult entry(unsigned port, Listed& listed) const;
    // What the back ends say through `what`, those that say anything.
    std::vector<std::string> said(std::string (PortBackend::*what)());
    // Joins the threads whose open has answered.
    void joinAnsweredOpeners();

    std::vector<std::shared_ptr<PortBackend>> m_backends;
    std::vector<Listed> m_listed; // as of the latest count
    std::shared_ptr<Core> m_core; // shared with the threads that open ports
    std::list<Opener> m_openers;  // the threads of midiOutOpenLater, not yet joined
};

} // namespace korvan
