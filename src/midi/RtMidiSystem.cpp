/*
 * Turns port numbers and handles into work on the back ends' connections. Calls that take a port
 * number list the back ends afresh; midiOutOpen wraps the connection it gets in a SenderPort and
 * gives out that object's address as the handle, which later calls look up in m_open. A long
 * message passes its checks on the caller's thread, then goes through the port's queue to the
 * port's own thread, which splits it, sends the pieces and posts the header back as done. The
 * port's mutex guards the queue and the current header; the abort flag and the failure code are
 * atomics.
 */
#include "midi/RtMidiSystem.h"

#include "midi/MidiMessages.h"
#include "midi/PortBackend.h"

#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef __linux__
#include "midi/AlsaBackend.h"
#include "midi/JackBackend.h"

#include <unistd.h>
#endif

namespace korvan {

namespace {

// RtMidi reports through this callback instead of printing to the terminal
// and throwing; the last error is kept for the call that caused it.
struct RtMidiErrors {
    std::atomic<bool> failed{false};

    static void callback(RtMidiError::Type type, const std::string&, void* userData)
    {
        // Warnings leave the port usable, so they must not make a send or an open count as failed.
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
            return;
        static_cast<RtMidiErrors*>(userData)->failed = true;
    }
};

// One open RtMidi port. RtMidi reports errors through the flag in m_errors and not as a return
// value, so send clears the flag before each message and reads it afterwards.
class RtMidiConnection : public PortConnection {
public:
    RtMidiConnection(std::unique_ptr<RtMidiOut> out, std::unique_ptr<RtMidiErrors> errors)
        : m_out(std::move(out)), m_errors(std::move(errors))
    {
    }

    ~RtMidiConnection() override
    {
        // An exception that left a destructor would end the program.
        try {
            m_out->closePort();
        } catch (...) {
        }
    }

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        // The interruption is seen only between messages: one already handed to RtMidi runs to its
        // end.
        if (m_interrupted)
            return MidiError::NotReady;
        m_errors->failed = false;
        try {
            m_out->sendMessage(data, length);
        } catch (...) {
            // An exception counts like an error reported through the callback, so both end in the
            // check below.
            m_errors->failed = true;
        }
        if (m_errors->failed) {
            // Nothing clears m_gone again: from here on status() gives NoDevice, and
            // midiOutLongMsg refuses further buffers with it.
            m_gone = true;
            return MidiError::NoDevice;
        }
        return MidiError::NoError;
    }

    void interrupt() override { m_interrupted = true; }
    void resume() override { m_interrupted = false; }
    MidiResult status() override { return m_gone ? MidiError::NoDevice : MidiError::NoError; }

private:
    std::unique_ptr<RtMidiOut> m_out;
    std::unique_ptr<RtMidiErrors> m_errors;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_gone{false};
};

// The output ports of one RtMidi API.
class RtMidiBackend : public PortBackend {
public:
    explicit RtMidiBackend(RtMidi::Api api) : m_api(api)
    {
        try {
            m_lister = std::make_unique<RtMidiOut>(m_api, "Korvan");
            m_lister->setErrorCallback(&RtMidiErrors::callback, &m_errors);
        } catch (...) {
            m_lister.reset(); // this API is not available: it lists nothing
        }
    }

    std::vector<PortInfo> ports() override
    {
        std::vector<PortInfo> names;
        if (!m_lister)
            return names;
        // If RtMidi throws halfway through, the names read so far are still returned.
        try {
            const unsigned count = m_lister->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                const std::string name = m_lister->getPortName(i);
                // The name serves as the id too, because open() finds the port again by its name
                // and not by its number.
                names.push_back({name, name});
            }
        } catch (...) {
        }
        return names;
    }

    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override
    {
        const std::string& name = port.id;
        // Set in advance, so that each early return below, and an exception, reports NoDevice.
        result = MidiError::NoDevice;
        if (!m_lister)
            return nullptr;
        auto errors = std::make_unique<RtMidiErrors>();
        try {
            auto out = std::make_unique<RtMidiOut>(m_api, "Korvan");
            out->setErrorCallback(&RtMidiErrors::callback, errors.get());
            // RtMidi numbers its ports afresh at every listing: open the
            // port that is called as listed now.
            unsigned index = 0;
            const unsigned count = out->getPortCount();
            while (index < count && out->getPortName(index) != name)
                ++index;
            if (index == count)
                return nullptr;
            out->openPort(index, "out");
            // With the callback set, a failed openPort may return normally, so both the flag and
            // the port's state are checked.
            if (errors->failed || !out->isPortOpen())
                return nullptr;
            result = MidiError::NoError;
            // The errors object moves along with the port, since RtMidi keeps a raw pointer to it
            // for its callback.
            return std::make_unique<RtMidiConnection>(std::move(out), std::move(errors));
        } catch (...) {
            return nullptr;
        }
    }

private:
    RtMidi::Api m_api;
    // Declared before m_lister and so destroyed after it: the lister's callback points here.
    RtMidiErrors m_errors;
    std::unique_ptr<RtMidiOut> m_lister;
};

// The order in which back ends are added here is the order in which enumerate() numbers their
// ports.
std::vector<std::unique_ptr<PortBackend>> MachineBackends()
{
    std::vector<std::unique_ptr<PortBackend>> backends;
#ifdef __linux__
    // A machine without the sequencer device has no ALSA ports to offer; one
    // whose device this user may not open gets a back end that says why.
    if (::access("/dev/snd/seq", F_OK) == 0)
        backends.push_back(std::make_unique<AlsaBackend>());
    backends.push_back(std::make_unique<JackBackend>());
#else
    backends.push_back(std::make_unique<RtMidiBackend>(RtMidi::UNSPECIFIED));
#endif
    return backends;
}

} // namespace

// An open port: its connection, its queue of headers and the thread that
// writes them.
class SenderPort {
public:
    SenderPort(std::unique_ptr<PortConnection> connection, QObject* target)
        : m_connection(std::move(connection)), m_target(target)
    {
        // Started last, when every member that run() uses has been built.
        m_thread = std::thread([this] { run(); });
    }

    // Headers still queued are dropped without a report. Callers therefore empty the port first:
    // midiOutClose refuses a busy one, and ~RtMidiSystem resets each port.
    ~SenderPort()
    {
        {
            // Set under the mutex, so that the thread cannot miss it between testing its condition
            // and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_connection->interrupt();
        m_wake.notify_all();
        m_thread.join();
    }

    PortConnection& connection() { return *m_connection; }

    MidiResult failure() const { return m_failure; }

    // A header is taken off the queue and made current under one lock, so there is no moment at
    // which it is in neither place.
    bool busy()
    {
        std::lock_guard lock(m_mutex);
        return m_current || !m_queue.empty();
    }

    void enqueue(MidiHdr* header)
    {
        {
            std::lock_guard lock(m_mutex);
            // The flags change before the thread can see the header; otherwise its MhdrDone could
            // be overwritten here.
            header->dwFlags = (header->dwFlags & ~MhdrDone) | MhdrInQueue;
            m_queue.push_back(header);
        }
        m_wake.notify_all();
    }

    // Ends the message being written and everything queued behind it; each is
    // reported done, in queue order, before this returns.
    void reset()
    {
        std::unique_lock lock(m_mutex);
        // Keeps the thread from taking another header while the wait below has the mutex released.
        // It stays set until the queue is empty.
        m_aborting = true;
        m_connection->interrupt();
        // The thread reports the current header itself before it clears m_current, so that header
        // comes back ahead of the queued ones.
        m_idle.wait(lock, [this] { return m_current == nullptr; });
        for (MidiHdr* header : m_queue)
            done(header);
        m_queue.clear();
        // The connection must accept data again before the thread may take a new header, or that
        // header's first send could be refused as interrupted.
        m_connection->resume();
        m_aborting = false;
        lock.unlock();
        m_wake.notify_all();
    }

private:
    // Called with m_mutex held. The flags are set before the message is posted, so whoever
    // receives it finds the header already marked done. The header is not touched here afterwards,
    // as its owner may reuse it.
    void done(MidiHdr* header)
    {
        header->dwFlags = (header->dwFlags & ~MhdrInQueue) | MhdrDone;
        PostMidiMessage(m_target, MmMomDone, 0, reinterpret_cast<std::uintptr_t>(header));
    }

    void run()
    {
        for (;;) {
            MidiHdr* header = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || (!m_queue.empty() && !m_aborting); });
                // Stopping comes before any work still in the queue.
                if (m_stop)
                    return;
                header = m_queue.front();
                m_queue.pop_front();
                m_current = header;
            }
            MidiResult result = MidiError::NoError;
            for (const MidiPiece& piece :
                 SplitMidiMessages(header->lpData, header->dwBufferLength)) {
                // Checked before each piece, so a reset cuts a buffer of several messages short at
                // a message boundary.
                if (m_aborting)
                    break;
                result = m_connection->send(header->lpData + piece.offset, piece.length);
                if (result != MidiError::NoError)
                    break;
            }
            // The buffer is reported done only once its bytes have gone out.
            if (result == MidiError::NoError && !m_aborting)
                result = m_connection->drain();
            // The port has gone or refused: the rest of this message is lost,
            // and later long messages are refused with the code.
            if (result != MidiError::NoError && !m_aborting)
                m_failure = result;
            {
                // Reporting the header and clearing m_current share one lock, so a waiting reset
                // cannot go on to the queue before this header is reported.
                std::lock_guard lock(m_mutex);
                done(header);
                m_current = nullptr;
            }
            m_idle.notify_all();
        }
    }

    std::unique_ptr<PortConnection> m_connection;
    QObject* m_target;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<MidiHdr*> m_queue;
    MidiHdr* m_current = nullptr;
    // Atomic because run() reads it between pieces without the mutex.
    std::atomic<bool> m_aborting{false};
    bool m_stop = false;
    std::atomic<MidiResult> m_failure{MidiError::NoError};
    std::thread m_thread;
};

RtMidiSystem::RtMidiSystem() : m_backends(MachineBackends()) {}

RtMidiSystem::RtMidiSystem(std::vector<std::unique_ptr<PortBackend>> backends)
    : m_backends(std::move(backends))
{
}

RtMidiSystem::~RtMidiSystem()
{
    // Resetting first reports every outstanding header done; clearing the map then joins the
    // sender threads.
    for (auto& [handle, port] : m_open)
        port->reset();
    m_open.clear();
}

std::vector<RtMidiSystem::Listed> RtMidiSystem::enumerate()
{
    std::vector<Listed> listed;
    for (auto& backend : m_backends) {
        for (const PortInfo& port : backend->ports())
            listed.push_back({backend.get(), port, port.name});
    }
    // The capability record holds 31 characters. Long JACK and ALSA names often
    // differ only at their end; cut as they are, two ports would share one
    // name and the second could never be chosen by name. A cut name that
    // meets another gets the port number at its end instead.
    constexpr std::size_t Room = sizeof(MidiOutCaps::szPname) - 1;
    for (Listed& l : listed)
        l.capsName = l.port.name.substr(0, Room);
    // For example, with Room 31, ports 3 and 12 whose long names share their first 31 characters
    // become 29 characters plus "~3" and 28 characters plus "~12". Names that fit are left as they
    // are.
    for (std::size_t k = 0; k < listed.size(); ++k) {
        if (listed[k].port.name.size() <= Room)
            continue;
        const bool shared = std::any_of(listed.begin(), listed.end(), [&](const Listed& other) {
            // Compares with the other port's full name, cut anew, and not with its capsName, which
            // an earlier turn of the loop may already have tagged.
            return &other != &listed[k] && other.port.name.substr(0, Room) == listed[k].capsName;
        });
        if (shared) {
            const std::string tag = "~" + std::to_string(k);
            listed[k].capsName = listed[k].port.name.substr(0, Room - tag.size()) + tag;
        }
    }
    return listed;
}

// The handle is only compared with the keys of the map and never followed as a pointer, so an
// unknown or closed one gives nullptr.
SenderPort* RtMidiSystem::find(MidiOutHandle handle)
{
    auto it = m_open.find(handle);
    return it == m_open.end() ? nullptr : it->second.get();
}

unsigned RtMidiSystem::midiOutGetNumDevs()
{
    return static_cast<unsigned>(enumerate().size());
}

MidiResult RtMidiSystem::midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size)
{
    const std::vector<Listed> listed = enumerate();
    if (port >= listed.size())
        return MidiError::BadDeviceId;
    if (!caps || size < sizeof(MidiOutCaps))
        return MidiError::InvalidParameter;
    *caps = MidiOutCaps{};
    SetCapsName(*caps, listed[port].capsName);
    caps->vDriverVersion = 0x0100;
    caps->wTechnology = ModPort;
    caps->wChannelMask = 0xFFFF;
    return MidiError::NoError;
}

MidiResult RtMidiSystem::midiOutOpen(MidiOutHandle* handle, unsigned port, QObject* target,
                                     std::uintptr_t)
{
    if (!handle)
        return MidiError::InvalidParameter;
    *handle = 0;
    const std::vector<Listed> listed = enumerate();
    if (port >= listed.size())
        return MidiError::BadDeviceId;
    MidiResult result = MidiError::NoDevice;
    std::unique_ptr<PortConnection> connection =
        listed[port].backend->open(listed[port].port, result);
    // A back end that gives no connection yet leaves NoError must not look like a successful open.
    if (!connection)
        return result == MidiError::NoError ? MidiError::NoDevice : result;
    auto sender = std::make_unique<SenderPort>(std::move(connection), target);
    *handle = reinterpret_cast<MidiOutHandle>(sender.get());
    // Moving the unique_ptr leaves the SenderPort where it is, so the address taken as the handle
    // stays valid.
    m_open.emplace(*handle, std::move(sender));
    return MidiError::NoError;
}

MidiResult RtMidiSystem::midiOutReset(MidiOutHandle handle)
{
    SenderPort* port = find(handle);
    if (!port)
        return MidiError::InvalidHandle;
    port->reset();
    return MidiError::NoError;
}

// A port with a buffer current or queued is refused with StillPlaying; midiOutReset empties it
// first. Erasing the entry joins the port's thread.
MidiResult RtMidiSystem::midiOutClose(MidiOutHandle handle)
{
    SenderPort* port = find(handle);
    if (!port)
        return MidiError::InvalidHandle;
    if (port->busy())
        return MidiError::StillPlaying;
    m_open.erase(handle);
    return MidiError::NoError;
}

MidiResult RtMidiSystem::midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    if (!find(handle))
        return MidiError::InvalidHandle;
    if (!header || size < sizeof(MidiHdr) || !header->lpData || header->dwBufferLength == 0)
        return MidiError::InvalidParameter;
    header->dwFlags |= MhdrPrepared;
    return MidiError::NoError;
}

MidiResult RtMidiSystem::midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    SenderPort* port = find(handle);
    if (!port)
        return MidiError::InvalidHandle;
    if (!header || size < sizeof(MidiHdr))
        return MidiError::InvalidParameter;
    // A header must be prepared and not already queued: queued twice, it would be sent and
    // reported twice.
    if (!(header->dwFlags & MhdrPrepared))
        return MidiError::Unprepared;
    if (header->dwFlags & MhdrInQueue)
        return MidiError::StillPlaying;
    // The recorded failure of an earlier buffer comes first, then the connection's present state,
    // which can show a port lost while nothing was being sent.
    if (const MidiResult failure = port->failure())
        return failure;
    if (const MidiResult status = port->connection().status())
        return status;
    const std::size_t largest = port->connection().maxMessageSize();
    // Every piece is measured before the header is queued, so a buffer with one piece too large is
    // refused whole, with nothing sent.
    for (const MidiPiece& piece : SplitMidiMessages(header->lpData, header->dwBufferLength)) {
        if (piece.length > largest)
            return MidiError::MessageTooLarge;
    }
    port->enqueue(header);
    return MidiError::NoError;
}

MidiResult RtMidiSystem::portFailure(MidiOutHandle handle)
{
    SenderPort* port = find(handle);
    if (!port)
        return MidiError::InvalidHandle;
    if (const MidiResult failure = port->failure())
        return failure;
    return port->connection().status();
}

MidiResult RtMidiSystem::midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                unsigned size)
{
    if (!find(handle))
        return MidiError::InvalidHandle;
    return UnprepareHeader(header, size);
}

} // namespace korvan
