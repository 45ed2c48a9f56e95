#pragma once

#include "midi/MessageWindow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace korvan {

// Our MIDI output interface, shaped like the multimedia calls the port
// component was designed around: numbered ports, a capability record, an
// open with a completion target, prepared headers for long messages, and a
// numeric result code for every call.

using MidiResult = std::uint16_t;

// Result codes. The numbers are fixed: they are what LastResult shows.
namespace MidiError {
inline constexpr MidiResult NoError = 0;
inline constexpr MidiResult Unspecified = 1;
inline constexpr MidiResult BadDeviceId = 2;
inline constexpr MidiResult NotEnabled = 3;
inline constexpr MidiResult Allocated = 4;
inline constexpr MidiResult InvalidHandle = 5;
inline constexpr MidiResult NoDriver = 6;
inline constexpr MidiResult NoMemory = 7;
inline constexpr MidiResult NotSupported = 8;
inline constexpr MidiResult BadErrorNumber = 9;
inline constexpr MidiResult InvalidFlag = 10;
inline constexpr MidiResult InvalidParameter = 11;
inline constexpr MidiResult Unprepared = 64;
inline constexpr MidiResult StillPlaying = 65;
inline constexpr MidiResult NotReady = 67;
inline constexpr MidiResult NoDevice = 68;
inline constexpr MidiResult MessageTooLarge = 72;
// A run of bytes that holds no complete MIDI message where one is needed.
inline constexpr MidiResult DataWithoutStatus = 73;
inline constexpr MidiResult StrayEndOfExclusive = 74;
inline constexpr MidiResult UnterminatedExclusive = 75;
inline constexpr MidiResult IncompleteMessage = 76;
// The port exists but our connection to it was removed by someone else.
inline constexpr MidiResult ConnectionRemoved = 77;
// The MIDI server would not register our own port or client.
inline constexpr MidiResult PortRefused = 78;
// The MIDI server did not answer within our time limit.
inline constexpr MidiResult ServerTimeout = 79;
// The MIDI system exists but this user may not open it.
inline constexpr MidiResult AccessDenied = 80;
// The receiving program's input queue overflowed: the sequencer drops what
// that program had not read yet, messages already handed over among them.
inline constexpr MidiResult DestinationOverrun = 81;
} // namespace MidiError

// Our text for `code`, or nullptr when the code has none.
const char* midiErrorText(MidiResult code);

// Capacity of the text buffer that the port component hands to
// midiOutGetErrorText.
inline constexpr unsigned MidiErrorTextCapacity = 128;

// The capability record of one output port.
struct MidiOutCaps {
    std::uint16_t wMid = 0;
    std::uint16_t wPid = 0;
    std::uint32_t vDriverVersion = 0;
    char szPname[32] = {}; // NUL-terminated, at most 31 characters
    std::uint16_t wTechnology = 0;
    std::uint16_t wVoices = 0;
    std::uint16_t wNotes = 0;
    std::uint16_t wChannelMask = 0;
    std::uint32_t dwSupport = 0;
};

// Technology code of a port that leads to another program or device.
inline constexpr std::uint16_t ModPort = 1;

// Copies `name` into `caps.szPname`, cut to 31 characters. The record keeps
// its fixed size for the fields it carries; the full name is asked for with
// midiOutGetPortName.
void setCapsName(MidiOutCaps& caps, const std::string& name);

// Header flags.
inline constexpr std::uint32_t MhdrDone = 0x1;
inline constexpr std::uint32_t MhdrPrepared = 0x2;
inline constexpr std::uint32_t MhdrInQueue = 0x4;

// The header of one long message.
struct MidiHdr {
    std::uint8_t* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    MidiHdr* lpNext = nullptr;
    std::uintptr_t reserved = 0;
    std::uint32_t dwOffset = 0;
    std::uintptr_t dwReserved[8] = {};
};

// An open port; 0 means none.
using MidiOutHandle = std::uintptr_t;

// Output messages posted to the completion target.
inline constexpr unsigned MmMomOpen = 0x3C7;
inline constexpr unsigned MmMomClose = 0x3C8;
inline constexpr unsigned MmMomDone = 0x3C9;

// What the system posts to the completion target, the component's hidden
// window: the message number and its two parameters. For MmMomDone the first
// parameter is the buffer's result (NoError when its bytes went out,
// otherwise why they did not) and the second the address of the finished
// header, whose dwBytesRecorded then tells how many of its bytes, from the
// start, went out as whole MIDI messages before a failure (all of them on
// success). For MmMomOpen, the answer to midiOutOpenLater, the first is the new
// handle (0 when the open failed) and the second the open's result.

// The header checks every system makes once it knows the handle.
// Prepare: a header with data; marks it prepared.
MidiResult prepareHeader(MidiHdr* header, unsigned size);
// Long message: a prepared header that is not queued already.
MidiResult checkHeaderToSend(const MidiHdr* header, unsigned size);
// Unprepare: clears the prepared flag, refusing a header still in the queue.
MidiResult unprepareHeader(MidiHdr* header, unsigned size);

// Posts one message to `target` from any thread.
void postMidiMessage(MessageWindow* target, unsigned message, std::uintptr_t wParam,
                     std::uintptr_t lParam);

class MidiSystem {
public:
    virtual ~MidiSystem() = default;

    // Counts the ports; the numbers that the other calls take refer to the
    // ports as this count saw them.
    virtual unsigned midiOutGetNumDevs() = 0;
    virtual MidiResult midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size) = 0;
    // The port's whole name, which names it and no other port for as long as
    // it exists. By default the name of the capability record.
    virtual MidiResult midiOutGetPortName(unsigned port, std::string& name);
    // `target` receives MmMomDone for every long message once the system has
    // finished with it. `instance` is accepted as the multimedia call takes
    // it; no system here reads or keeps it.
    virtual MidiResult midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                                   std::uintptr_t instance) = 0;
    // Opens without making the caller wait: the answer comes as MmMomOpen
    // posted to `target`. By default the open is done at once and its answer
    // posted.
    virtual void midiOutOpenLater(unsigned port, MessageWindow* target, std::uintptr_t instance);
    // `target` is going away: no MmMomOpen is posted to it after this returns,
    // and a port whose open was still under way is closed again.
    virtual void midiOutForget(MessageWindow* target) { (void)target; }
    // `changed` is called, from any thread, whenever ports may have appeared
    // or gone. Set at most once.
    virtual void midiOutWatch(std::function<void()> changed) { (void)changed; }
    // Ends every long message still queued; each is reported done.
    virtual MidiResult midiOutReset(MidiOutHandle handle) = 0;
    virtual MidiResult midiOutClose(MidiOutHandle handle) = 0;
    virtual MidiResult midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header,
                                            unsigned size) = 0;
    // Takes the header and returns at once; the bytes go out later.
    virtual MidiResult midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size) = 0;
    virtual MidiResult midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                              unsigned size) = 0;
    // Places our text for `code` into `text` (NUL-terminated, cut to fit).
    virtual MidiResult midiOutGetErrorText(MidiResult code, char* text, unsigned size);
};

} // namespace korvan
