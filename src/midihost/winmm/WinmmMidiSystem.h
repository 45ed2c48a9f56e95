#pragma once

#include "midi/MidiSystem.h"
#include "midi/OpenPorts.h"
#include "midihost/winmm/WinmmApi.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace korvan {

// The Windows MIDI output ports, through winmm, with the promises of
// HostMidiSystem: the port numbers are winmm's device numbers, and each open
// port has a sender thread. midiOutLongMsg cuts the run into complete MIDI
// messages (refusing it whole, nothing sent, when some bytes form none),
// queues them and returns at once; the thread hands them to winmm in order,
// a system exclusive message through a MIDIHDR of our own (prepare, long
// message, wait for its MOM_DONE, unprepare) and any other through
// midiOutShortMsg, then posts MmMomDone with the buffer's result to the
// completion target. A buffer succeeds only when winmm took every message of
// it; the first refusal ends the buffer with winmm's code, and a refusal that
// says the device has gone makes the port refuse later long messages with it.
//
// winmm's codes are ours where we name them; any other refusal becomes
// Unspecified, so that every failure has our text and never the meaning of
// one of our own codes.
//
// The destructor resets and closes every open port and joins every thread
// it started. A MOM_DONE that winmm still owes after the reset is awaited
// for `joinBound` and then given up: the header's bytes are then left to
// winmm (never freed) rather than freed under it. A winmm call that has not
// returned even after the reset and close cannot be taken back; the
// destructor then waits for it, since the thread inside it uses our state.
//
// The handle table and the header checks are the ones every system shares
// (OpenPorts); what stays here is winmm's own: a reset answers with winmm's
// result and reports each buffer it ended with that result, a close that
// winmm refuses leaves the port open and usable, the teardown's waits are
// bounded, and the port numbers are winmm's device numbers.
//
// Every call comes from one thread (the UI thread); the system's own threads
// only post back to it and call midiOutWatch's function.
class WinmmMidiSystem : public MidiSystem {
public:
#ifdef _WIN32
    WinmmMidiSystem();
#endif
    // `pollInterval`: how often midiOutWatch counts the devices.
    explicit WinmmMidiSystem(std::unique_ptr<WinmmApi> api,
                             std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
                             std::chrono::milliseconds joinBound = std::chrono::seconds(2));
    ~WinmmMidiSystem() override;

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

    // Whether the open port has gone since it was opened: NoError, or the code
    // that said so. InvalidHandle for no port.
    MidiResult portFailure(MidiOutHandle handle);

private:
    class Port;
    void poll(unsigned count, const std::function<void()>& changed);

    std::unique_ptr<WinmmApi> m_api;
    const std::chrono::milliseconds m_pollInterval;
    const std::chrono::milliseconds m_joinBound;
    OpenPorts<Port> m_open;

    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
    std::thread m_watcher;
};

// winmm's result as ours: the codes we name keep their number, any other
// refusal becomes Unspecified.
MidiResult midiResultFromWinmm(unsigned code);

} // namespace korvan
