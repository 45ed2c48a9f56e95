/*
 * Carries framed MIDI messages from a sender thread to the JACK process callback through a
 * lock-free byte ring. The sender publishes bytes by advancing the write count, and the callback
 * hands space back by advancing the read count. Each period clears its port buffer, answers a
 * pending flush, then moves whole messages while the gate is open and they fit.
 */
#include "midihost/jack/JackOutput.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace korvan {

JackRing::JackRing(std::size_t capacity) : m_capacity(capacity), m_bytes(new char[capacity]())
{
    // Kept in memory, so that the process callback never waits for a page.
    m_locked = ::mlock(m_bytes.get(), m_capacity) == 0;
}

JackRing::~JackRing()
{
    if (m_locked)
        ::munlock(m_bytes.get(), m_capacity);
}

std::size_t JackRing::readSpace() const
{
    // Acquire pairs with the release store in write(), so bytes counted here are already visible
    // to the reader.
    return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
}

std::size_t JackRing::writeSpace() const
{
    return m_capacity -
           (m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

void JackRing::write(const void* data, std::size_t length)
{
    length = std::min(length, writeSpace());
    const std::size_t at = m_write.load(std::memory_order_relaxed);
    // The counts run on without wrapping at the capacity; the mask gives the position. With 65536
    // bytes, 6 bytes written at count 65534 put 2 at the end and 4 at the start.
    const std::size_t start = at & (m_capacity - 1);
    const std::size_t first = std::min(length, m_capacity - start);
    std::memcpy(m_bytes.get() + start, data, first);
    std::memcpy(m_bytes.get(), static_cast<const char*>(data) + first, length - first);
    m_write.store(at + length, std::memory_order_release);
}

void JackRing::copyOut(std::size_t from, void* data, std::size_t length) const
{
    const std::size_t start = from & (m_capacity - 1);
    const std::size_t first = std::min(length, m_capacity - start);
    std::memcpy(data, m_bytes.get() + start, first);
    std::memcpy(static_cast<char*>(data) + first, m_bytes.get(), length - first);
}

void JackRing::peek(void* data, std::size_t length) const
{
    copyOut(m_read.load(std::memory_order_relaxed), data, std::min(length, readSpace()));
}

void JackRing::read(void* data, std::size_t length)
{
    length = std::min(length, readSpace());
    const std::size_t at = m_read.load(std::memory_order_relaxed);
    copyOut(at, data, length);
    m_read.store(at + length, std::memory_order_release);
}

void JackRing::skip(std::size_t length)
{
    length = std::min(length, readSpace());
    m_read.store(m_read.load(std::memory_order_relaxed) + length, std::memory_order_release);
}

void JackOutput::process(const JackLibrary& jack, jack_nframes_t frames, std::uint64_t cycle)
{
    void* buffer = jack.jack_port_get_buffer(port, frames);
    jack.jack_midi_clear_buffer(buffer);
    if (closing)
        return;
    largestEvent.store(jack.jack_midi_max_event_size(buffer));

    const std::uint64_t wanted = flushWanted.load();
    // Done before the gate is looked at, so a flush is answered even while the gate is closed. The
    // done count is stored last: whoever sees it match knows the old bytes are gone.
    if (flushDone.load() != wanted) {
        const std::size_t pending = ring.readSpace();
        ring.skip(pending);
        consumed += pending;
        flushDone.store(wanted);
    }
    bool wrote = false;
    while (cycle >= openFrom.load()) {
        const std::size_t available = ring.readSpace();
        if (available < RecordHeader)
            break;
        std::uint32_t size = 0;
        ring.peek(&size, RecordHeader);
        // The length may be visible before its bytes are, so the record stays whole in the ring
        // until a later period.
        if (available < RecordHeader + size)
            break;
        if (size > largestEvent.load()) {
            // Even an empty period cannot hold it: drop it, never stall.
            ring.skip(RecordHeader + size);
            consumed += RecordHeader + size;
            tooLarge = true;
            continue;
        }
        // This is the room left after the events already written, unlike largestEvent, which was
        // taken from the empty buffer.
        if (jack.jack_midi_max_event_size(buffer) < size)
            break; // the next period takes it
        jack_midi_data_t* event = jack.jack_midi_event_reserve(buffer, 0, size);
        if (!event)
            break;
        // Consumed only once the reservation has succeeded; a refused message remains at the front
        // and order is kept.
        ring.skip(RecordHeader);
        ring.read(event, size);
        consumed += RecordHeader + size;
        wrote = true;
    }
    if (!wrote)
        ++quietCycles;
}

} // namespace korvan
