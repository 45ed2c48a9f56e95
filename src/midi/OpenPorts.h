#pragma once

#include "midi/MidiMessages.h"
#include "midi/MidiSystem.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace korvan {

// What every MIDI system does with a long message's header apart from
// sending it: cutting its bytes into messages, marking it queued, and
// reporting it done with how much of it went out.

// A long message's bytes as the complete messages a port sends, with where
// each ends in the header's bytes.
struct FramedBuffer {
    std::vector<MidiMessage> messages;
    std::vector<std::size_t> ends;

    // How many of the `length` bytes the first `sent` messages stand for:
    // all of them once every message went out, otherwise up to the end of
    // the last message sent.
    std::size_t bytesOf(std::size_t sent, std::size_t length) const;
};

// Frames the header's bytes into `framed`. A run in which some bytes form no
// complete message is refused whole with the framing's code, `framed` left
// empty, so that nothing of it is sent.
MidiResult frameHeader(const MidiHdr& header, FramedBuffer& framed);

// The header is taken: in the queue, not done.
void queueHeader(MidiHdr& header);

// Reports the header done to `target`: its first `bytesSent` bytes went out,
// it leaves the queue, is marked done, and MmMomDone is posted with
// `result`.
void finishHeader(MessageWindow* target, MidiHdr& header, MidiResult result, std::size_t bytesSent);

// For a system whose calls all come from one thread: no lock at all.
struct NoPortLock {
    void lock() {}
    void unlock() {}
};

// The open ports of one system by their handles, and the checks that every
// call taking a handle makes before the port does its own part: an unknown
// handle is InvalidHandle, a header is prepared, sent and unprepared with the
// shared header checks (prepareHeader, checkHeaderToSend, unprepareHeader).
//
// Handles are numbered from `first` and never given twice, so a handle kept
// after its close never reaches a port opened later.
//
// Every call runs under `Lock`, and so does what it hands the port: a system
// whose own threads add ports (an open in the background) uses a mutex, a
// single-threaded one NoPortLock. A port with a sender thread offers
// `withHeaders(f)`, running `f` under the lock that guards the flags of the
// headers its thread finishes; the header checks then run under it.
template <typename Port, typename Lock = std::mutex> class OpenPorts {
public:
    using Taken = std::map<MidiOutHandle, std::unique_ptr<Port>>;

    explicit OpenPorts(MidiOutHandle first = 1) : m_next(first) {}

    // The new port's handle.
    MidiOutHandle add(std::unique_ptr<Port> port)
    {
        std::lock_guard lock(m_lock);
        const MidiOutHandle handle = m_next++;
        m_ports.emplace(handle, std::move(port));
        return handle;
    }

    // `f(port)`, or InvalidHandle when `handle` names no open port.
    template <typename F> MidiResult with(MidiOutHandle handle, F f)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_ports.find(handle);
        if (it == m_ports.end())
            return MidiError::InvalidHandle;
        return f(*it->second);
    }

    // Closes the port once `mayClose(port)` says NoError; any other answer is
    // returned and leaves the port open. The port is torn down after the lock
    // is released, so that joining its thread waits for no other call.
    template <typename F> MidiResult close(MidiOutHandle handle, F mayClose)
    {
        std::unique_ptr<Port> closed;
        std::lock_guard lock(m_lock);
        const auto it = m_ports.find(handle);
        if (it == m_ports.end())
            return MidiError::InvalidHandle;
        if (const MidiResult result = mayClose(*it->second))
            return result;
        closed = std::move(it->second);
        m_ports.erase(it);
        return MidiError::NoError;
    }

    MidiResult prepare(MidiOutHandle handle, MidiHdr* header, unsigned size)
    {
        return with(handle, [&](Port& port) {
            return underHeaders(port, [&] { return prepareHeader(header, size); });
        });
    }

    // The header checks, then `take(port)`, which queues or sends the
    // header's bytes (or refuses them with its own code).
    template <typename Take>
    MidiResult longMessage(MidiOutHandle handle, MidiHdr* header, unsigned size, Take take)
    {
        return with(handle, [&](Port& port) {
            if (const MidiResult result =
                    underHeaders(port, [&] { return checkHeaderToSend(header, size); }))
                return result;
            return take(port);
        });
    }

    MidiResult unprepare(MidiOutHandle handle, MidiHdr* header, unsigned size)
    {
        return with(handle, [&](Port& port) {
            return underHeaders(port, [&] { return unprepareHeader(header, size); });
        });
    }

    // Whether some open port satisfies `pred`.
    template <typename Pred> bool any(Pred pred) const
    {
        std::lock_guard lock(m_lock);
        for (const auto& [handle, port] : m_ports) {
            if (pred(*port))
                return true;
        }
        return false;
    }

    std::size_t size() const
    {
        std::lock_guard lock(m_lock);
        return m_ports.size();
    }

    // Every port, taken out: for a system that goes and closes them itself.
    Taken takeAll()
    {
        Taken taken;
        std::lock_guard lock(m_lock);
        taken.swap(m_ports);
        return taken;
    }

private:
    template <typename F> static MidiResult underHeaders(Port& port, F f)
    {
        if constexpr (requires { port.withHeaders(f); })
            return port.withHeaders(f);
        else
            return f();
    }

    mutable Lock m_lock;
    Taken m_ports;
    MidiOutHandle m_next;
};

} // namespace korvan
