#pragma once

// Linux only: the real-time side of one JACK output port. A sender thread
// writes framed messages into the port's ring; the process callback of the
// shared client moves them into each period's port buffer, one JACK event
// per message. Nothing here waits or allocates in the process callback.

#include "midihost/jack/JackLibrary.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvan {

// A single-producer, single-consumer byte ring: the sender thread writes,
// the process callback reads, neither locks.
class JackRing {
public:
    explicit JackRing(std::size_t capacity); // a power of two
    ~JackRing();
    JackRing(const JackRing&) = delete;
    JackRing& operator=(const JackRing&) = delete;

    std::size_t readSpace() const;
    std::size_t writeSpace() const;
    // Each takes at most the space there is; the caller asks first.
    void write(const void* data, std::size_t length);
    void peek(void* data, std::size_t length) const;
    void read(void* data, std::size_t length);
    void skip(std::size_t length);

private:
    void copyOut(std::size_t from, void* data, std::size_t length) const;

    const std::size_t m_capacity;
    std::unique_ptr<char[]> m_bytes;
    bool m_locked = false;
    std::atomic<std::size_t> m_read{0};  // counts every byte ever read
    std::atomic<std::size_t> m_write{0}; // and written
};

// One output port of the shared client, with the ring that feeds it. The
// connection, the process callback and the service thread share it.
struct JackOutput {
    // The ring's size; a message and its length word take at most one less.
    static constexpr std::size_t RingSize = 1 << 16;
    // Each message in the ring is its length, then its bytes.
    static constexpr std::size_t RecordHeader = sizeof(std::uint32_t);
    // The gate's value while it is closed.
    static constexpr std::uint64_t NeverOpen = ~std::uint64_t(0);

    JackOutput() : ring(RingSize) {}

    jack_port_t* port = nullptr;
    JackRing ring;
    std::string destination;
    std::uint64_t generation = 0; // the client that registered `port`
    std::size_t slot = ~std::size_t(0);
    // Bytes the process callback has taken out of the ring, sent or dropped.
    std::atomic<std::uint64_t> consumed{0};
    // A reset asks the process callback to drop what the ring holds.
    std::atomic<std::uint64_t> flushWanted{0};
    std::atomic<std::uint64_t> flushDone{0};
    std::atomic<std::size_t> largestEvent{0};
    std::atomic<bool> tooLarge{false};
    // Being taken away: the process callback only keeps its buffer empty.
    std::atomic<bool> closing{false};
    // Periods in which nothing was written: a port buffer keeps its events
    // until a later period clears it.
    std::atomic<std::uint64_t> quietCycles{0};
    // The gate: the process callback takes messages from the ring only in
    // periods numbered `openFrom` or later, the first that began after the
    // sender saw the server show our connection. Closed (NeverOpen) until
    // then, and again whenever the sender doubts the connection.
    std::atomic<std::uint64_t> openFrom{NeverOpen};

    // Real-time thread: moves whole messages from the ring into this
    // period's buffer, one event each, as far as they fit, once the gate is
    // open for period `cycle`.
    void process(const JackLibrary& jack, jack_nframes_t frames, std::uint64_t cycle);
};

} // namespace korvan
