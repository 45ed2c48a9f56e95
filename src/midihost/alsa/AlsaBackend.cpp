#include "midihost/alsa/AlsaBackend.h"

#include "midi/MidiMessages.h"
#include "midihost/alsa/AlsaLibrary.h"
#include "midihost/alsa/AlsaSequencer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvan {

namespace {

constexpr const char* ClientName = "Korvan";
constexpr const char* WatcherName = "Korvan announcements";
constexpr const char* SequencerDevice = "/dev/snd/seq";

// What a failed sequencer call means for the port.
MidiResult failureOf(int err)
{
    switch (-err) {
    case ENOENT: // the destination client or port is not there
    case ENXIO:
    case ENODEV: // the sequencer itself has gone
    case EBADFD:
    case EPIPE:
    case EIO:
        return MidiError::NoDevice;
    case EPERM:
    case EACCES:
        return MidiError::AccessDenied;
    case EBUSY:
        return MidiError::Allocated;
    case EINVAL:
        return MidiError::InvalidParameter;
    case ENOMEM:
        return MidiError::NoMemory;
    default:
        return MidiError::Unspecified;
    }
}

// The destination, or our own client's buffer for it, has no room now: the
// same event may be tried again once it has drained.
bool isFull(int err)
{
    return err == -EAGAIN || err == -ENOMEM || err == -ENOSPC;
}

bool parseAddress(const std::string& id, int& client, int& port)
{
    const char* begin = id.data();
    const char* end = begin + id.size();
    const auto [colon, e1] = std::from_chars(begin, end, client);
    if (e1 != std::errc() || colon == end || *colon != ':')
        return false;
    const auto [rest, e2] = std::from_chars(colon + 1, end, port);
    return e2 == std::errc() && rest == end && client >= 0 && port >= 0;
}

} // namespace

// Our sequencer client that lists and sends, and the client of our own that
// receives the System:Announce events, with the thread that reads them.
class AlsaBackend::Client {
public:
    Client(std::unique_ptr<AlsaSequencer> sequencer, std::unique_ptr<AlsaSequencer> announcements,
           std::chrono::milliseconds roomTimeout)
        : m_seq(std::move(sequencer)), m_watcher(std::move(announcements)),
          m_roomTimeout(roomTimeout)
    {
        m_openError = m_seq->open(ClientName);
        if (m_openError < 0)
            return;
        m_id = m_seq->clientId();
        // Without announcements the port list is still right whenever it is
        // read, and a vanished port still fails the next send.
        if (!m_watcher || m_watcher->open(WatcherName) < 0)
            return;
        m_watcherId = m_watcher->clientId();
        const int port = m_watcher->createPort("announcements",
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                               SND_SEQ_PORT_TYPE_APPLICATION);
        if (port >= 0 &&
            m_watcher->connectFrom(port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0)
            m_announcer = std::thread([this] { readAnnouncements(); });
    }

    ~Client()
    {
        if (m_announcer.joinable()) {
            m_watcher->wake();
            m_announcer.join();
        }
    }

    bool isOpen() const { return m_openError >= 0; }
    int openError() const { return m_openError; }
    // Whether `client` is one of ours.
    bool isOurs(int client) const { return client == m_id || client == m_watcherId; }
    AlsaSequencer& sequencer() { return *m_seq; }
    std::chrono::milliseconds roomTimeout() const { return m_roomTimeout; }

    void watch(std::function<void()> changed)
    {
        std::lock_guard lock(m_mutex);
        m_changed = std::move(changed);
    }

private:
    // The announcer thread: the one user of m_watcher once it runs.
    void readAnnouncements()
    {
        while (m_watcher->waitForInput()) {
            bool changed = false;
            for (;;) {
                snd_seq_event_t event{};
                const int read = m_watcher->input(event);
                if (read == -EAGAIN)
                    break;
                if (read == -ENOSPC) { // some were lost: any port may have changed
                    changed = true;
                    continue;
                }
                if (read < 0) { // the sequencer has gone: nothing more will come
                    notify();
                    return;
                }
                changed = isPortChange(event) || changed;
            }
            if (changed)
                notify();
        }
    }

    bool isPortChange(const snd_seq_event_t& event) const
    {
        switch (event.type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
            // Our own ports come and go with every open and close.
            return !isOurs(event.data.addr.client);
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
            // Someone removed a connection of ours: the port shows it.
            return event.data.connect.sender.client == m_id;
        default:
            return false;
        }
    }

    void notify()
    {
        std::function<void()> changed;
        {
            std::lock_guard lock(m_mutex);
            changed = m_changed;
        }
        if (changed)
            changed();
    }

    std::unique_ptr<AlsaSequencer> m_seq;
    std::unique_ptr<AlsaSequencer> m_watcher;
    std::chrono::milliseconds m_roomTimeout;
    int m_openError = 0;
    int m_id = -1;
    int m_watcherId = -1;
    std::mutex m_mutex;
    std::function<void()> m_changed;
    std::thread m_announcer;
};

namespace {

// One open destination: a port of our client subscribed to it, and the
// encoder that turns each message into one sequencer event.
class AlsaConnection : public PortConnection {
public:
    AlsaConnection(std::shared_ptr<AlsaBackend::Client> client, int destClient, int destPort,
                   bool hardware, bool userClient)
        : m_client(std::move(client)), m_destClient(destClient), m_destPort(destPort),
          m_hardware(hardware), m_userClient(userClient)
    {
    }

    ~AlsaConnection() override
    {
        if (m_encoder)
            alsa().snd_midi_event_free(m_encoder);
        if (m_port >= 0) {
            seq().disconnectTo(m_port, m_destClient, m_destPort);
            seq().deletePort(m_port);
        }
    }

    MidiResult connect()
    {
        if (alsa().snd_midi_event_new(AlsaBackend::MaxMessageSize, &m_encoder) < 0) {
            m_encoder = nullptr;
            return MidiError::NoMemory;
        }
        m_port = seq().createPort("out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (m_port < 0)
            return MidiError::PortRefused;
        // The subscription shows the connection in every patchbay; the events
        // themselves name the destination, so that none can go nowhere.
        if (const int err = seq().connectTo(m_port, m_destClient, m_destPort); err < 0)
            return failureOf(err);
        return MidiError::NoError;
    }

    // One message is one event. A run of several (callers frame first, so
    // this is rare) goes out as several, once all of them encode.
    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        if (m_interrupted)
            return MidiError::NotReady;
        std::vector<MidiMessage> messages;
        std::size_t offset = 0;
        if (const MidiResult framed = frameMidiMessages(data, length, messages, offset))
            return framed;
        snd_seq_event_t event{};
        for (const MidiMessage& message : messages) {
            if (message.size() > maxMessageSize())
                return MidiError::MessageTooLarge;
            if (!encode(message, event))
                return MidiError::NotSupported;
        }
        if (const MidiResult s = status())
            return s;
        for (const MidiMessage& message : messages) {
            encode(message, event);
            if (const MidiResult result = deliver(event, message.size()))
                return result;
        }
        return MidiError::NoError;
    }

    void interrupt() override
    {
        {
            std::lock_guard lock(m_waitMutex);
            m_interrupted = true;
        }
        m_wake.notify_all();
    }

    void resume() override
    {
        std::lock_guard lock(m_waitMutex);
        m_interrupted = false;
    }

    MidiResult status() override
    {
        if (m_gone)
            return MidiError::NoDevice;
        if (seq().subscribedTo(m_port, m_destClient, m_destPort) >= 0)
            return MidiError::NoError;
        AlsaSequencer::Port info;
        const int err = seq().portInfo(m_destClient, m_destPort, info);
        if (err >= 0)
            return MidiError::ConnectionRemoved;
        // Once gone, a port that later comes back at the same address is
        // another port: this connection stays gone.
        if (err == -ENOENT)
            m_gone = true;
        return failureOf(err);
    }

    std::size_t maxMessageSize() override { return AlsaBackend::MaxMessageSize; }

private:
    AlsaSequencer& seq() { return m_client->sequencer(); }

    // The event for one complete message; false when the encoder has none
    // (it knows no event for the undefined bytes F4, F5, F9 and FD).
    bool encode(const MidiMessage& message, snd_seq_event_t& event)
    {
        alsa().snd_midi_event_reset_encode(m_encoder);
        snd_seq_ev_clear(&event);
        const long length = static_cast<long>(message.size());
        if (alsa().snd_midi_event_encode(m_encoder, message.data(), length, &event) != length ||
            event.type == SND_SEQ_EVENT_NONE)
            return false;
        snd_seq_ev_set_source(&event, m_port);
        snd_seq_ev_set_dest(&event, m_destClient, m_destPort);
        snd_seq_ev_set_direct(&event);
        return true;
    }

    // Hands one event to the sequencer, waiting while the destination has no
    // room for it.
    MidiResult deliver(snd_seq_event_t& event, std::size_t length)
    {
        if (m_hardware && !pace(length))
            return MidiError::NotReady;
        const auto giveUp = std::chrono::steady_clock::now() + m_client->roomTimeout();
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            const int written = seq().output(event);
            if (written >= 0) {
                if (m_hardware)
                    m_pacer.sent(length, std::chrono::steady_clock::now());
                return MidiError::NoError;
            }
            if (!isFull(written)) {
                const MidiResult failure = failureOf(written);
                if (failure == MidiError::NoDevice)
                    m_gone = true;
                return failure;
            }
            // A program's input queue that had no room is marked overrun, and
            // the sequencer empties it when the program next reads: what we
            // handed over before is lost with it, so trying again would only
            // hide the loss.
            if (m_userClient)
                return MidiError::DestinationOverrun;
            // No room at a driver's port: it drains on its own; try again.
            if (std::chrono::steady_clock::now() + pause > giveUp)
                return MidiError::NotReady;
            if (!sleepFor(pause))
                return MidiError::NotReady;
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }

    // Waits while a hardware port's cable still carries what went before;
    // false when interrupted.
    bool pace(std::size_t length)
    {
        const auto delay = m_pacer.delay(length, std::chrono::steady_clock::now());
        return delay <= AlsaWirePacer::Clock::duration::zero() || sleepFor(delay);
    }

    // False when interrupted, at once or while sleeping.
    template <typename Duration> bool sleepFor(Duration duration)
    {
        std::unique_lock lock(m_waitMutex);
        return !m_wake.wait_for(lock, duration, [this] { return m_interrupted.load(); });
    }

    std::shared_ptr<AlsaBackend::Client> m_client;
    int m_destClient;
    int m_destPort;
    bool m_hardware;
    bool m_userClient;
    int m_port = -1;
    snd_midi_event_t* m_encoder = nullptr;
    AlsaWirePacer m_pacer;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_gone{false};
};

} // namespace

AlsaWirePacer::Clock::duration AlsaWirePacer::delay(std::size_t bytes, Clock::time_point now) const
{
    const double backlog = backlogAt(now);
    const double room = double(Backlog) - double(bytes);
    if (backlog <= 0 || backlog <= room)
        return Clock::duration::zero();
    const double seconds = (backlog - std::max(room, 0.0)) / BytesPerSecond;
    return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(seconds));
}

void AlsaWirePacer::sent(std::size_t bytes, Clock::time_point now)
{
    m_backlog = backlogAt(now) + double(bytes);
    m_at = now;
}

double AlsaWirePacer::backlogAt(Clock::time_point now) const
{
    const double elapsed = std::chrono::duration<double>(now - m_at).count();
    return std::max(0.0, m_backlog - std::max(elapsed, 0.0) * BytesPerSecond);
}

AlsaBackend::AlsaBackend(std::unique_ptr<AlsaSequencer> sequencer,
                         std::unique_ptr<AlsaSequencer> announcements,
                         std::chrono::milliseconds roomTimeout)
    : m_client(
          std::make_shared<Client>(std::move(sequencer), std::move(announcements), roomTimeout))
{
}

AlsaBackend::AlsaBackend() : AlsaBackend(makeAlsaSequencer(), makeAlsaSequencer()) {}

AlsaBackend::~AlsaBackend() = default;

std::vector<PortInfo> AlsaBackend::ports()
{
    std::vector<PortInfo> list;
    if (!m_client->isOpen())
        return list;
    constexpr unsigned Writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr unsigned Midi =
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;
    for (const AlsaSequencer::Port& p : m_client->sequencer().ports()) {
        // The system client's timer and announcement ports take no MIDI.
        if (p.client == SND_SEQ_CLIENT_SYSTEM || m_client->isOurs(p.client))
            continue;
        if ((p.capability & Writable) != Writable || (p.capability & SND_SEQ_PORT_CAP_NO_EXPORT))
            continue;
        if (!(p.type & Midi))
            continue;
        // The numbers name the port now; the names survive re-plugging.
        list.push_back({std::to_string(p.client) + ":" + std::to_string(p.port),
                        p.clientName + ":" + p.portName});
    }
    return list;
}

std::unique_ptr<PortConnection> AlsaBackend::open(const PortInfo& port, MidiResult& result)
{
    result = MidiError::NoDevice;
    int client = 0;
    int number = 0;
    if (!m_client->isOpen() || !parseAddress(port.id, client, number))
        return nullptr;
    AlsaSequencer::Port info;
    if (const int err = m_client->sequencer().portInfo(client, number, info); err < 0) {
        result = failureOf(err);
        return nullptr;
    }
    const bool hardware = info.type & SND_SEQ_PORT_TYPE_HARDWARE;
    auto connection =
        std::make_unique<AlsaConnection>(m_client, client, number, hardware, info.userClient);
    result = connection->connect();
    if (result != MidiError::NoError)
        return nullptr;
    return connection;
}

void AlsaBackend::watch(std::function<void()> changed)
{
    m_client->watch(std::move(changed));
}

std::string AlsaBackend::unavailableReason()
{
    const int err = m_client->openError();
    if (err >= 0)
        return {};
    std::string reason = std::string("The ALSA sequencer (") + SequencerDevice +
                         ") cannot be opened: " + alsa().snd_strerror(err) + ".";
    if (err == -EACCES || err == -EPERM)
        reason += " Add your user to the group that owns it (usually \"audio\") and log in "
                  "again.";
    return reason;
}

} // namespace korvan
