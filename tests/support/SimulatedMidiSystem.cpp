/*
 * Plays a MIDI output system in memory. Calls defined here first record themselves, then check the
 * scripted ports, the open handles or a one-shot failure. A long message that is taken has its
 * bytes copied to `sent`, and its header waits in one queue shared by all handles until
 * completeNext, completeAll or midiOutReset reports it done through finish. Nothing is reported
 * done by itself, so the test decides the order of events.
 */
#include "SimulatedMidiSystem.h"

#include <algorithm>

namespace korvan {

// Runs before the checks, so refused calls are recorded too. Pointers are kept as plain numbers:
// compare them, but do not follow them, as what they pointed to may be gone.
void SimulatedMidiSystem::record(const char* function, std::vector<std::uintptr_t> args)
{
    calls.push_back({function, std::move(args)});
}

std::size_t SimulatedMidiSystem::callCount(const std::string& function) const
{
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const Call& c) { return c.function == function; }));
}

// Reads the code and clears it in one step, so an injected failure hits a single call. It stays
// armed until a call gets as far as this.
MidiResult SimulatedMidiSystem::take(MidiResult& failure)
{
    const MidiResult code = failure;
    failure = MidiError::NoError;
    return code;
}

void SimulatedMidiSystem::finish(const Pending& p, MidiResult result,
                                 std::optional<std::uint32_t> bytesSent)
{
    // A count that is given wins even beside a failure. For a 96-byte header, success alone gives
    // 96, a failure alone 0, and a failure with 40 gives 40.
    finishHeader(p.target, *p.header, result,
                 bytesSent.value_or(result == MidiError::NoError ? p.header->dwBufferLength : 0));
}

bool SimulatedMidiSystem::completeNext(MidiResult result, std::optional<std::uint32_t> bytesSent)
{
    if (m_pending.empty())
        return false;
    // A copy, because pop_front destroys the entry before finish uses it.
    const Pending p = m_pending.front();
    m_pending.pop_front();
    finish(p, result, bytesSent);
    return true;
}

void SimulatedMidiSystem::completeAll()
{
    while (completeNext()) {
    }
}

unsigned SimulatedMidiSystem::midiOutGetNumDevs()
{
    record("midiOutGetNumDevs", {});
    return static_cast<unsigned>(ports.size());
}

MidiResult SimulatedMidiSystem::midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size)
{
    record("midiOutGetDevCaps", {port, reinterpret_cast<std::uintptr_t>(caps), size});
    // `caps` is written only after the port, the buffer and the scripted result have passed, in
    // that order.
    if (port >= ports.size())
        return MidiError::BadDeviceId;
    if (!caps || size < sizeof(MidiOutCaps))
        return MidiError::InvalidParameter;
    const Port& p = ports[port];
    if (p.capsResult != MidiError::NoError)
        return p.capsResult;
    *caps = MidiOutCaps{};
    setCapsName(*caps, p.name);
    caps->vDriverVersion = p.driverVersion;
    caps->wTechnology = p.technology;
    caps->wVoices = p.voices;
    caps->wNotes = p.notes;
    caps->wChannelMask = p.channelMask;
    caps->dwSupport = p.support;
    return MidiError::NoError;
}

MidiResult SimulatedMidiSystem::midiOutGetPortName(unsigned port, std::string& name)
{
    record("midiOutGetPortName", {port});
    if (port >= ports.size())
        return MidiError::BadDeviceId;
    if (ports[port].capsResult != MidiError::NoError)
        return ports[port].capsResult;
    name = ports[port].name;
    return MidiError::NoError;
}

// `instance` is only recorded; the open port keeps just the target window. Once `handle` is known
// not to be null it is set to 0, so a refused open leaves 0 there.
MidiResult SimulatedMidiSystem::midiOutOpen(MidiOutHandle* handle, unsigned port,
                                            MessageWindow* target, std::uintptr_t instance)
{
    record("midiOutOpen", {port, reinterpret_cast<std::uintptr_t>(target), instance});
    if (!handle)
        return MidiError::InvalidParameter;
    *handle = 0;
    if (port >= ports.size())
        return MidiError::BadDeviceId;
    if (ports[port].heldByOtherProgram)
        return MidiError::Allocated;
    *handle = m_open.add(std::make_unique<Open>(Open{target}));
    return MidiError::NoError;
}

MidiResult SimulatedMidiSystem::midiOutReset(MidiOutHandle handle)
{
    record("midiOutReset", {handle});
    return m_open.with(handle, [&](Open&) {
        if (const MidiResult failure = take(failNextReset))
            return failure;
        // Everything still queued on this port is ended and reported done, in order.
        std::deque<Pending> rest;
        // Queue A1, B1, A2 with a reset of A: A1 and A2 are reported as fully sent, and B1 stays
        // queued. A failure taken above leaves the queue as it was.
        for (const Pending& p : m_pending) {
            if (p.handle == handle)
                finish(p, MidiError::NoError);
            else
                rest.push_back(p);
        }
        m_pending.swap(rest);
        return MidiError::NoError;
    });
}

MidiResult SimulatedMidiSystem::midiOutClose(MidiOutHandle handle)
{
    record("midiOutClose", {handle});
    return m_open.close(handle, [&](Open&) {
        if (const MidiResult failure = take(failNextClose))
            return failure;
        // Only headers of this handle count. An injected failure comes first and is used up even
        // when headers are still queued.
        if (std::any_of(m_pending.begin(), m_pending.end(),
                        [&](const Pending& p) { return p.handle == handle; }))
            return MidiError::StillPlaying;
        return MidiError::NoError;
    });
}

MidiResult SimulatedMidiSystem::midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                     unsigned size)
{
    record("midiOutPrepareHeader", {handle, reinterpret_cast<std::uintptr_t>(header), size});
    return m_open.with(handle, [&](Open&) {
        if (const MidiResult failure = take(failNextPrepare))
            return failure;
        return prepareHeader(header, size);
    });
}

MidiResult SimulatedMidiSystem::midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    record("midiOutLongMsg", {handle, reinterpret_cast<std::uintptr_t>(header), size});
    return m_open.longMessage(handle, header, size, [&](Open& open) {
        if (const MidiResult failure = take(failNextLongMsg))
            return failure;
        queueHeader(*header);
        // The bytes are copied now, so `sent` stays valid when the caller reuses its buffer.
        sent.push_back({handle, {header->lpData, header->lpData + header->dwBufferLength}});
        // The header itself is kept by pointer, so it must outlive its completion.
        m_pending.push_back({handle, open.target, header});
        return MidiError::NoError;
    });
}

MidiResult SimulatedMidiSystem::midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                       unsigned size)
{
    record("midiOutUnprepareHeader", {handle, reinterpret_cast<std::uintptr_t>(header), size});
    return m_open.unprepare(handle, header, size);
}

MidiResult SimulatedMidiSystem::midiOutGetErrorText(MidiResult code, char* text, unsigned size)
{
    record("midiOutGetErrorText", {code, reinterpret_cast<std::uintptr_t>(text), size});
    return MidiSystem::midiOutGetErrorText(code, text, size);
}

} // namespace korvan
