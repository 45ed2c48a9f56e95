#include "midi/JackBackend.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstring>
#include <mutex>

namespace korvan {

namespace {

constexpr std::size_t RingSize = 1 << 16;
constexpr std::size_t RecordHeader = sizeof(std::uint32_t);

// libjack reports every failed attempt to reach a server on the terminal; a
// machine without a server simply has no JACK ports, so keep it quiet.
void Silent(const char*) {}

void SilenceJack()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(Silent);
        jack_set_info_function(Silent);
    });
}

jack_client_t* OpenClient(const char* name)
{
    jack_status_t status{};
    return jack_client_open(name, JackNoStartServer, &status);
}

class JackConnection : public PortConnection {
public:
    // Opens a client, registers its output port and connects it to
    // `destination`. `result` tells why when the connection is unusable.
    JackConnection(const std::string& destination, MidiResult& result)
    {
        result = MidiError::NoDevice;
        m_client = OpenClient("korvan");
        if (!m_client)
            return;
        jack_on_shutdown(m_client, &JackConnection::onShutdown, this);
        m_port = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_ring = jack_ringbuffer_create(RingSize);
        if (!m_port || !m_ring)
            return;
        jack_ringbuffer_mlock(m_ring);
        if (jack_set_process_callback(m_client, &JackConnection::process, this) != 0)
            return;
        if (jack_activate(m_client) != 0)
            return;
        m_active = true;
        if (jack_connect(m_client, jack_port_name(m_port), destination.c_str()) != 0)
            return;
        result = MidiError::NoError;
    }

    ~JackConnection() override
    {
        if (m_client) {
            if (m_active && !m_gone)
                jack_deactivate(m_client);
            jack_client_close(m_client);
        }
        if (m_ring)
            jack_ringbuffer_free(m_ring);
    }

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        if (const MidiResult s = status())
            return s;
        const std::size_t record = RecordHeader + length;
        if (record > RingSize - 1 || length > maxMessageSize())
            return MidiError::MessageTooLarge;
        // A reset asked the process callback to drop what was queued; new
        // bytes may go in only once it has done so.
        if (!waitFor([this] { return m_flushDone.load() == m_flushWanted.load(); }))
            return stopReason();
        if (!waitFor([&] { return jack_ringbuffer_write_space(m_ring) >= record; }))
            return stopReason();
        const std::uint32_t size = static_cast<std::uint32_t>(length);
        jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(&size), RecordHeader);
        jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(data), length);
        m_written += record;
        return MidiError::NoError;
    }

    // The process callback has put every message written so far into a period.
    MidiResult drain() override
    {
        const std::uint64_t target = m_written;
        if (!waitFor([&] { return m_consumed.load() >= target; }))
            return stopReason();
        if (m_tooLarge.exchange(false))
            return MidiError::MessageTooLarge;
        return MidiError::NoError;
    }

    void interrupt() override
    {
        m_interrupted = true;
        ++m_flushWanted;
        wake();
    }

    void resume() override { m_interrupted = false; }

    MidiResult status() override
    {
        if (m_gone)
            return MidiError::NoDevice;
        // The destination's client went away: nothing would receive the bytes.
        if (jack_port_connected(m_port) == 0)
            return MidiError::NoDevice;
        return MidiError::NoError;
    }

    std::size_t maxMessageSize() override
    {
        const std::size_t largest = m_largestEvent.load();
        return largest ? largest : RingSize - 1 - RecordHeader;
    }

private:
    MidiResult stopReason()
    {
        if (m_gone)
            return MidiError::NoDevice;
        return MidiError::NotReady; // interrupted by a reset
    }

    // Waits until `ready` holds; false when interrupted or the server is gone.
    template <typename Ready> bool waitFor(Ready ready)
    {
        for (;;) {
            const std::uint64_t seen = m_progress.load();
            if (m_gone || m_interrupted)
                return false;
            if (ready())
                return true;
            m_progress.wait(seen);
        }
    }

    void wake()
    {
        ++m_progress;
        m_progress.notify_all();
    }

    static void onShutdown(void* arg)
    {
        auto* self = static_cast<JackConnection*>(arg);
        self->m_gone = true;
        self->wake();
    }

    // Real-time thread: moves whole messages from the ring into this period's
    // buffer, one event each, as far as they fit.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackConnection*>(arg);
        void* buffer = jack_port_get_buffer(self->m_port, frames);
        jack_midi_clear_buffer(buffer);
        self->m_largestEvent.store(jack_midi_max_event_size(buffer));

        jack_ringbuffer_t* ring = self->m_ring;
        const std::uint64_t wanted = self->m_flushWanted.load();
        if (self->m_flushDone.load() != wanted) {
            const std::size_t pending = jack_ringbuffer_read_space(ring);
            jack_ringbuffer_read_advance(ring, pending);
            self->m_consumed += pending;
            self->m_flushDone.store(wanted);
        }
        for (;;) {
            const std::size_t available = jack_ringbuffer_read_space(ring);
            if (available < RecordHeader)
                break;
            std::uint32_t size = 0;
            jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), RecordHeader);
            if (available < RecordHeader + size)
                break;
            if (size > self->m_largestEvent.load()) {
                // Even an empty period cannot hold it: drop it, never stall.
                jack_ringbuffer_read_advance(ring, RecordHeader + size);
                self->m_consumed += RecordHeader + size;
                self->m_tooLarge = true;
                continue;
            }
            if (jack_midi_max_event_size(buffer) < size)
                break; // the next period takes it
            jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, size);
            if (!event)
                break;
            jack_ringbuffer_read_advance(ring, RecordHeader);
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(event), size);
            self->m_consumed += RecordHeader + size;
        }
        self->wake();
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    jack_ringbuffer_t* m_ring = nullptr;
    bool m_active = false;
    std::uint64_t m_written = 0; // sender thread only
    std::atomic<std::uint64_t> m_consumed{0};
    std::atomic<std::uint64_t> m_progress{0};
    std::atomic<std::uint64_t> m_flushWanted{0};
    std::atomic<std::uint64_t> m_flushDone{0};
    std::atomic<std::size_t> m_largestEvent{0};
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_tooLarge{false};
};

} // namespace

JackBackend::JackBackend()
{
    SilenceJack();
}

JackBackend::~JackBackend()
{
    if (m_lister)
        jack_client_close(m_lister);
}

void JackBackend::onShutdown(void* arg)
{
    static_cast<JackBackend*>(arg)->m_listerGone = true;
}

bool JackBackend::ensureLister()
{
    if (m_lister && m_listerGone) {
        jack_client_close(m_lister);
        m_lister = nullptr;
    }
    if (!m_lister) {
        m_listerGone = false;
        m_lister = OpenClient("korvan-ports");
        if (!m_lister)
            return false;
        jack_on_shutdown(m_lister, &JackBackend::onShutdown, this);
    }
    return true;
}

std::vector<PortInfo> JackBackend::ports()
{
    std::vector<PortInfo> names;
    if (!ensureLister())
        return names;
    // Our outputs lead to the MIDI inputs of the other clients.
    if (const char** ports =
            jack_get_ports(m_lister, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** p = ports; *p; ++p)
            names.push_back({*p, *p});
        jack_free(ports);
    }
    return names;
}

std::unique_ptr<PortConnection> JackBackend::open(const PortInfo& port, MidiResult& result)
{
    auto connection = std::make_unique<JackConnection>(port.id, result);
    if (result != MidiError::NoError)
        return nullptr;
    return connection;
}

} // namespace korvan
