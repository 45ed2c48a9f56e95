#include "midihost/jack/JackConnection.h"

#include <thread>

namespace korvan {

namespace {

// How often a sender looks whether the server shows its new connection yet.
constexpr std::chrono::milliseconds ConnectionPoll{1};

} // namespace

JackConnection::JackConnection(std::shared_ptr<JackHost> host, std::shared_ptr<JackOutput> out)
    : m_host(std::move(host)), m_out(std::move(out))
{
}

JackConnection::~JackConnection()
{
    m_host->post([host = m_host, out = m_out] { host->retire(out); });
}

MidiResult JackConnection::send(const std::uint8_t* data, std::size_t length)
{
    if (const MidiResult s = status())
        return s;
    const std::size_t record = JackOutput::RecordHeader + length;
    if (record > JackOutput::RingSize - 1 || length > maxMessageSize())
        return MidiError::MessageTooLarge;
    if (const MidiResult c = ensureConnected())
        return c;
    // A reset asked the process callback to drop what was queued; new
    // bytes may go in only once it has done so.
    JackOutput& out = *m_out;
    if (!m_host->waitFor([&] { return out.flushDone.load() == out.flushWanted.load(); },
                         m_interrupted))
        return stopReason();
    if (!m_host->waitFor([&] { return out.ring.writeSpace() >= record; }, m_interrupted))
        return stopReason();
    const std::uint32_t size = static_cast<std::uint32_t>(length);
    out.ring.write(&size, JackOutput::RecordHeader);
    out.ring.write(data, length);
    m_written += record;
    return MidiError::NoError;
}

MidiResult JackConnection::drain()
{
    const std::uint64_t target = m_written;
    if (!m_host->waitFor([&] { return m_out->consumed.load() >= target; }, m_interrupted))
        return stopReason();
    const std::uint64_t quiet = m_out->quietCycles.load();
    if (!m_host->waitFor([&] { return m_out->quietCycles.load() > quiet; }, m_interrupted))
        return stopReason();
    if (!connectedNow()) {
        // Taken away while our bytes were on their way: they may have
        // gone nowhere.
        m_out->openFrom = JackOutput::NeverOpen;
        if (const MidiResult s = status())
            return s;
        return MidiError::ConnectionRemoved;
    }
    if (m_out->tooLarge.exchange(false))
        return MidiError::MessageTooLarge;
    return MidiError::NoError;
}

void JackConnection::interrupt()
{
    m_interrupted = true;
    ++m_out->flushWanted;
    m_host->wake();
}

void JackConnection::resume()
{
    m_interrupted = false;
}

MidiResult JackConnection::status()
{
    if (m_host->gone || m_out->generation != m_host->generation)
        return MidiError::NoDevice;
    std::shared_lock lock(m_host->clientLock);
    if (!m_host->client || m_host->gone)
        return MidiError::NoDevice;
    // The destination's client went away: nothing would receive the bytes.
    if (!m_host->jack().jack_port_by_name(m_host->client, m_out->destination.c_str()))
        return MidiError::NoDevice;
    return MidiError::NoError;
}

std::size_t JackConnection::maxMessageSize()
{
    const std::size_t largest = m_out->largestEvent.load();
    return largest ? largest : JackOutput::RingSize - 1 - JackOutput::RecordHeader;
}

MidiResult JackConnection::stopReason()
{
    if (const MidiResult s = status())
        return s;
    return MidiError::NotReady; // interrupted by a reset
}

// Whether the server shows our port connected to the destination now.
// Asked here, never in the process callback: PipeWire's JACK library
// answers it under the lock of its own event loop.
bool JackConnection::connectedNow()
{
    std::shared_lock lock(m_host->clientLock);
    if (!m_host->client || m_host->gone || m_out->generation != m_host->generation)
        return false;
    return m_host->jack().jack_port_connected_to(m_out->port, m_out->destination.c_str()) != 0;
}

// Opens the gate once the server shows the connection, making it first
// when someone (a patchbay, another program) removed it while the
// destination still exists. A server applies a new connection from a
// period that begins after it shows it, and earlier periods would carry
// our bytes nowhere: the gate opens with the first period that begins
// after we saw it.
MidiResult JackConnection::ensureConnected()
{
    if (m_out->openFrom.load() != JackOutput::NeverOpen && connectedNow())
        return MidiError::NoError;
    m_out->openFrom = JackOutput::NeverOpen;
    // A connection that open() has just made may not show yet; one that
    // showed and has gone is made again.
    if (m_shown && !connectedNow()) {
        auto request = std::make_shared<ServerRequest<MidiResult>>();
        m_host->post([host = m_host, out = m_out, request] {
            const MidiResult result = host->connect(*out);
            std::lock_guard lock(request->mutex);
            request->value = result;
            request->done = true;
            request->finished.notify_all();
        });
        if (!m_host->await(*request, ConnectTimeout, &m_interrupted))
            return m_interrupted ? MidiError::NotReady : MidiError::ServerTimeout;
        if (request->value == MidiError::PortRefused)
            return MidiError::ConnectionRemoved;
        if (request->value != MidiError::NoError)
            return request->value;
    }
    const auto deadline = std::chrono::steady_clock::now() + ConnectTimeout;
    while (!connectedNow()) {
        if (m_interrupted)
            return MidiError::NotReady;
        if (const MidiResult s = status())
            return s;
        if (std::chrono::steady_clock::now() >= deadline)
            return MidiError::ServerTimeout;
        std::this_thread::sleep_for(ConnectionPoll);
    }
    m_shown = true;
    m_out->openFrom = m_host->started.load() + 1;
    return MidiError::NoError;
}

} // namespace korvan
