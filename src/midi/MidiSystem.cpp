/*
 * Holds the parts of the MIDI interface that need no particular system behind them: the message
 * texts, the header flag checks and default bodies for some MidiSystem methods. The defaults for
 * the port name and the later open are built on midiOutGetDevCaps and midiOutOpen, which a derived
 * system supplies. A long message's header passes through prepareHeader, checkHeaderToSend and
 * unprepareHeader in that order, with its state kept in dwFlags. These helpers test MhdrInQueue
 * but do not change it, so whoever queues a header must set and clear that flag.
 */
#include "midi/MidiSystem.h"

#include <algorithm>
#include <cstring>

namespace korvan {

// The result points to a string literal, so callers must not free it. A text over 127 characters
// would be cut in a buffer of MidiErrorTextCapacity bytes.
const char* midiErrorText(MidiResult code)
{
    switch (code) {
    case MidiError::NoError:
        return "The MIDI operation succeeded.";
    case MidiError::Unspecified:
        return "The MIDI system reported an unspecified error.";
    case MidiError::BadDeviceId:
        return "The MIDI port number is out of range.";
    case MidiError::NotEnabled:
        return "The MIDI driver is not enabled.";
    case MidiError::Allocated:
        return "Another program is using the MIDI port; close that program or pick another port.";
    case MidiError::InvalidHandle:
        return "The MIDI port is not open (invalid port handle).";
    case MidiError::NoDriver:
        return "No MIDI driver is installed.";
    case MidiError::NoMemory:
        return "Not enough memory for the MIDI operation.";
    case MidiError::NotSupported:
        return "The MIDI port does not support this operation.";
    case MidiError::BadErrorNumber:
        return "The MIDI error number is out of range.";
    case MidiError::InvalidFlag:
        return "An invalid flag was passed to the MIDI system.";
    case MidiError::InvalidParameter:
        return "An invalid parameter was passed to the MIDI system.";
    case MidiError::Unprepared:
        return "The MIDI buffer was not prepared.";
    case MidiError::StillPlaying:
        return "MIDI buffers are still in the queue.";
    case MidiError::NotReady:
        return "The MIDI port is busy.";
    case MidiError::NoDevice:
        return "The MIDI port is no longer available: it or its server has gone away.";
    case MidiError::MessageTooLarge:
        return "A MIDI message is too large for the port.";
    case MidiError::DataWithoutStatus:
        return "The MIDI data holds a data byte with no status byte before it; nothing was sent.";
    case MidiError::StrayEndOfExclusive:
        return "The MIDI data holds an end of exclusive (F7) with no F0 before it; nothing was "
               "sent.";
    case MidiError::UnterminatedExclusive:
        return "The MIDI data holds a system exclusive message (F0) with no F7 before its end; "
               "nothing was sent.";
    case MidiError::IncompleteMessage:
        return "The MIDI data holds a message that is cut short; nothing was sent.";
    case MidiError::ConnectionRemoved:
        return "The MIDI port still exists, but our connection to it was removed.";
    case MidiError::PortRefused:
        return "The MIDI server refused to register our output port.";
    case MidiError::ServerTimeout:
        return "The MIDI server did not answer in time.";
    case MidiError::AccessDenied:
        return "The MIDI system may not be opened by this user (permission denied).";
    case MidiError::DestinationOverrun:
        return "The receiving program could not take the MIDI data as fast as it came and has "
               "lost some of it.";
    // Numbers in the gaps between the codes, such as 12 or 66, end here.
    default:
        return nullptr;
    }
}

void setCapsName(MidiOutCaps& caps, const std::string& name)
{
    const std::size_t n = std::min(name.size(), sizeof caps.szPname - 1);
    // Clearing the whole array supplies the terminator and wipes the tail of a longer earlier
    // name. A 40-byte name gives n = 31, which leaves szPname[31] zero.
    std::memset(caps.szPname, 0, sizeof caps.szPname);
    std::memcpy(caps.szPname, name.data(), n);
}

MidiResult prepareHeader(MidiHdr* header, unsigned size)
{
    // The null test must come first, as the later ones read through the pointer. An empty buffer
    // is refused too, so a zero-length message cannot be prepared.
    if (!header || size < sizeof(MidiHdr) || !header->lpData || header->dwBufferLength == 0)
        return MidiError::InvalidParameter;
    header->dwFlags |= MhdrPrepared;
    return MidiError::NoError;
}

MidiResult checkHeaderToSend(const MidiHdr* header, unsigned size)
{
    if (!header || size < sizeof(MidiHdr))
        return MidiError::InvalidParameter;
    // Flags of 0 give Unprepared, 0x6 gives StillPlaying, and 0x3 (done and still prepared)
    // passes, so a finished header can be sent again without a new prepare.
    if (!(header->dwFlags & MhdrPrepared))
        return MidiError::Unprepared;
    if (header->dwFlags & MhdrInQueue)
        return MidiError::StillPlaying;
    return MidiError::NoError;
}

MidiResult unprepareHeader(MidiHdr* header, unsigned size)
{
    if (!header || size < sizeof(MidiHdr))
        return MidiError::InvalidParameter;
    // Tested before the flag is cleared, so a refused header stays prepared. A header that was
    // never prepared succeeds unchanged.
    if (header->dwFlags & MhdrInQueue)
        return MidiError::StillPlaying;
    header->dwFlags &= ~MhdrPrepared;
    return MidiError::NoError;
}

void postMidiMessage(MessageWindow* target, unsigned message, std::uintptr_t wParam,
                     std::uintptr_t lParam)
{
    if (target)
        target->post(message, wParam, lParam);
}

MidiResult MidiSystem::midiOutGetPortName(unsigned port, std::string& name)
{
    MidiOutCaps caps;
    const MidiResult result = midiOutGetDevCaps(port, &caps, sizeof caps);
    // The bounded length keeps the read inside the array even if a system fills all 32 bytes
    // without a terminator. On failure `name` is left as it was.
    if (result == MidiError::NoError)
        name.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    return result;
}

void MidiSystem::midiOutOpenLater(unsigned port, MessageWindow* target, std::uintptr_t instance)
{
    // Starting at 0 means a failed open that writes no handle still posts 0.
    MidiOutHandle handle = 0;
    const MidiResult result = midiOutOpen(&handle, port, target, instance);
    postMidiMessage(target, MmMomOpen, handle, result);
}

MidiResult MidiSystem::midiOutGetErrorText(MidiResult code, char* text, unsigned size)
{
    const char* message = midiErrorText(code);
    if (!message)
        return MidiError::BadErrorNumber;
    if (!text || size == 0)
        return MidiError::InvalidParameter;
    // The size test above keeps size - 1 from wrapping round. With size 10 and code 0, nine
    // characters are copied and the terminator goes into text[9].
    const std::size_t n = std::min<std::size_t>(std::strlen(message), size - 1);
    std::memcpy(text, message, n);
    text[n] = '\0';
    return MidiError::NoError;
}

} // namespace korvan
