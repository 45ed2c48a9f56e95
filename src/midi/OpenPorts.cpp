/*
 * Turns a header's bytes into messages and keeps its flags and sent count in step with the port's
 * progress.
 */
#include "midi/OpenPorts.h"

namespace korvan {

std::size_t FramedBuffer::bytesOf(std::size_t sent, std::size_t length) const
{
    if (sent >= messages.size())
        return length;
    // With ends 3, 6 and 9, two messages sent give ends[1], 6 bytes.
    return sent == 0 || sent > ends.size() ? 0 : ends[sent - 1];
}

MidiResult frameHeader(const MidiHdr& header, FramedBuffer& framed)
{
    std::size_t offset = 0;
    return frameMidiMessages(header.lpData, header.dwBufferLength, framed.messages, offset,
                             &framed.ends);
}

void queueHeader(MidiHdr& header)
{
    header.dwFlags = (header.dwFlags & ~MhdrDone) | MhdrInQueue;
}

void finishHeader(MessageWindow* target, MidiHdr& header, MidiResult result, std::size_t bytesSent)
{
    // Count and flags are written before the post, so the message's handler finds them final.
    header.dwBytesRecorded = static_cast<std::uint32_t>(bytesSent);
    header.dwFlags = (header.dwFlags & ~MhdrInQueue) | MhdrDone;
    postMidiMessage(target, MmMomDone, result, reinterpret_cast<std::uintptr_t>(&header));
}

} // namespace korvan
