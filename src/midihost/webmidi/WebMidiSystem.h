#pragma once

#include "midi/MidiSystem.h"
#include "midi/OpenPorts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvan {

// The browser's MIDI output ports, through Web MIDI. The page asks for
// access (navigator.requestMIDIAccess with system exclusive messages) before
// the program starts; this system then lists the outputs of that access.
//
// Names: each port is shown by the name the browser gives it; when two
// ports share a name, the one seen later gets a tag (" ~2", " ~3", ...) that
// stays with it for as long as it exists, as on the desktop.
//
// midiOutLongMsg cuts the run into complete MIDI messages (refusing it whole,
// nothing sent, when some bytes form none: Web MIDI takes no running status),
// hands each to the port's send(), and posts MmMomDone to the completion
// target: there is no completion from the browser, so "done" means handed to
// the browser's MIDI service. A send the browser refuses (the port has gone)
// fails the buffer. midiOutReset has nothing left to end.
//
// The port changes reach midiOutWatch's function from the browser's event
// loop (onstatechange). Everything runs on the page's one thread.
class WebMidiSystem : public MidiSystem {
public:
    WebMidiSystem();
    ~WebMidiSystem() override;

    unsigned midiOutGetNumDevs() override;
    MidiResult midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size) override;
    MidiResult midiOutGetPortName(unsigned port, std::string& name) override;
    MidiResult midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                           std::uintptr_t instance) override;
    void midiOutWatch(std::function<void()> changed) override;
    MidiResult midiOutReset(MidiOutHandle handle) override;
    MidiResult midiOutClose(MidiOutHandle handle) override;
    MidiResult midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header, unsigned size) override;
    MidiResult midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size) override;
    MidiResult midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                      unsigned size) override;

    // The page's side: the browser told of a port change.
    void portsChanged();

private:
    struct Listed {
        std::string id;   // the browser's id of the port
        std::string name; // as we show it
    };
    struct Open {
        std::string id;
        MessageWindow* target = nullptr;
    };
    // As of the latest count; a port listed again keeps the name it had.
    std::vector<Listed> m_listed;
    // Everything runs on the page's one thread.
    OpenPorts<Open, NoPortLock> m_open;
    std::function<void()> m_changed;
};

// The one system of the page, for the page's calls into the program.
WebMidiSystem* webMidiSystem();

} // namespace korvan
