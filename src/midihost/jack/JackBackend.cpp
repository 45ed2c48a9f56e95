#include "midihost/jack/JackBackend.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace korvan {

namespace {

constexpr std::size_t RingSize = 1 << 16;
constexpr std::size_t RecordHeader = sizeof(std::uint32_t);
constexpr std::size_t MaxOutputs = 64;
constexpr std::uint64_t NeverOpen = ~std::uint64_t(0);
// libjack's own threads, which run our callbacks, are cancelled
// asynchronously when a client closes, at whatever instruction they are. A
// callback therefore holds cancellation off while it works: cancelled in
// the middle, it could leave a lock of ours held or unwind through code that
// may not throw, which ends the program. A cancellation that came meanwhile
// takes effect when the callback lets it, as its last step, in a function
// of its own that has nothing to unwind.
int holdOffCancellation()
{
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    return previous;
}

// Kept out of line and out of the optimiser's reach, so that no caller can
// take it for a call that never unwinds.
#if defined(__clang__)
// clang knows no noipa; optnone keeps it from looking into the body.
[[gnu::noinline, clang::optnone]] void allowCancellation(int previous)
#else
[[gnu::noinline, gnu::noipa]] void allowCancellation(int previous)
#endif
{
    pthread_setcancelstate(previous, nullptr);
}

// How often a wait for the service thread looks whether it was interrupted.
constexpr std::chrono::milliseconds WaitSlice{20};
// How long a removed connection may take to leave the server's graph; a
// server that runs no cycles delivers nothing anyway.
constexpr std::chrono::milliseconds DisconnectSettle{500};
// How often a sender looks whether the server shows its new connection yet.
constexpr std::chrono::milliseconds ConnectionPoll{1};

// The MIDI inputs of the other clients, which our outputs lead to.
std::vector<PortInfo> midiInputs(jack_client_t* client)
{
    std::vector<PortInfo> names;
    if (const char** ports =
            jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** p = ports; *p; ++p)
            names.push_back({*p, *p});
        jack_free(ports);
    }
    return names;
}

// libjack reports every failed attempt to reach a server on the terminal; a
// machine without a server simply has no JACK ports, so keep it quiet.
void silent(const char*) {}

void silenceJack()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(silent);
        jack_set_info_function(silent);
    });
}

} // namespace

// One output port of the shared client, with the ring that feeds it. The
// connection, the process callback and the service thread share it.
struct JackOutput {
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    std::string destination;
    std::uint64_t generation = 0; // the client that registered `port`
    std::size_t slot = MaxOutputs;
    std::atomic<std::uint64_t> consumed{0};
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

    ~JackOutput()
    {
        if (ring)
            jack_ringbuffer_free(ring);
    }

    // Real-time thread: moves whole messages from the ring into this
    // period's buffer, one event each, as far as they fit, once the gate is
    // open for period `cycle`.
    void process(jack_nframes_t frames, std::uint64_t cycle)
    {
        void* buffer = jack_port_get_buffer(port, frames);
        jack_midi_clear_buffer(buffer);
        if (closing)
            return;
        largestEvent.store(jack_midi_max_event_size(buffer));

        const std::uint64_t wanted = flushWanted.load();
        if (flushDone.load() != wanted) {
            const std::size_t pending = jack_ringbuffer_read_space(ring);
            jack_ringbuffer_read_advance(ring, pending);
            consumed += pending;
            flushDone.store(wanted);
        }
        bool wrote = false;
        while (cycle >= openFrom.load()) {
            const std::size_t available = jack_ringbuffer_read_space(ring);
            if (available < RecordHeader)
                break;
            std::uint32_t size = 0;
            jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), RecordHeader);
            if (available < RecordHeader + size)
                break;
            if (size > largestEvent.load()) {
                // Even an empty period cannot hold it: drop it, never stall.
                jack_ringbuffer_read_advance(ring, RecordHeader + size);
                consumed += RecordHeader + size;
                tooLarge = true;
                continue;
            }
            if (jack_midi_max_event_size(buffer) < size)
                break; // the next period takes it
            jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, size);
            if (!event)
                break;
            jack_ringbuffer_read_advance(ring, RecordHeader);
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(event), size);
            consumed += RecordHeader + size;
            wrote = true;
        }
        if (!wrote)
            ++quietCycles;
    }
};

// What a caller waits for while the service thread talks to the server.
template <typename T> struct ServerRequest {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false; // the caller stopped waiting
    T value{};
};

// The process's one JACK client and the thread that does everything that
// waits for the server.
class JackHost {
public:
    JackHost() = default;
    JackHost(const JackHost&) = delete;
    JackHost& operator=(const JackHost&) = delete;

    void start(std::shared_ptr<JackHost> self)
    {
        m_thread = std::thread([self] {
            self->run();
            self->m_finished.set_value();
        });
    }

    // Ends the service thread after the jobs already posted, waiting at most
    // `bound`: a server that does not answer keeps the thread (and the
    // client) to itself, and the process may end without them.
    void stop(std::chrono::milliseconds bound)
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        stopping = true;
        wake();
        if (m_finishedFuture.wait_for(bound) == std::future_status::ready)
            m_thread.join();
        else
            m_thread.detach();
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_cv.notify_all();
    }

    void setChanged(std::function<void()> changed)
    {
        std::lock_guard lock(m_changedMutex);
        m_changed = std::move(changed);
    }

    std::vector<PortInfo> ports()
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_firstListing) {
                m_firstListing = true;
                m_cv.wait_for(lock, JackBackend::FirstContactTimeout,
                              [this] { return m_contacted || m_stop; });
            }
        }
        std::shared_lock lock(clientLock);
        if (!client || gone)
            return {};
        return midiInputs(client);
    }

    // Why there are no ports although a server seems to be there: the first
    // attempt to reach it has not ended, which happens when a server exists
    // but does not answer (stopped, or hung).
    std::string unavailableReason()
    {
        std::lock_guard lock(m_mutex);
        if (m_firstListing && !m_contacted && !m_stop)
            return "The JACK server did not answer.";
        return {};
    }

    // Waits until the service thread has finished `request`, at most
    // `timeout`, and less when `interrupted` is set or the back end stops.
    // False when it gave up; the job then finds the request abandoned.
    template <typename T>
    bool await(ServerRequest<T>& request, std::chrono::milliseconds timeout,
               const std::atomic<bool>* interrupted = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(request.mutex);
        while (!request.done) {
            if (stopping || (interrupted && *interrupted) ||
                std::chrono::steady_clock::now() >= deadline) {
                request.abandoned = true;
                return false;
            }
            request.finished.wait_for(lock, WaitSlice);
        }
        return true;
    }

    // Waits until `ready` holds; false when interrupted or the server is gone.
    template <typename Ready> bool waitFor(Ready ready, const std::atomic<bool>& interrupted)
    {
        for (;;) {
            const std::uint64_t seen = progress.load();
            if (gone || stopping || interrupted)
                return false;
            if (ready())
                return true;
            progress.wait(seen);
        }
    }

    void wake()
    {
        ++progress;
        progress.notify_all();
    }

    // Service thread: registers an output port connected to `destination`.
    MidiResult openOutput(const std::string& destination, std::shared_ptr<JackOutput>& result)
    {
        if (!client || gone)
            return MidiError::NoDevice;
        if (!jack_port_by_name(client, destination.c_str()))
            return MidiError::NoDevice;
        auto out = std::make_shared<JackOutput>();
        out->destination = destination;
        out->generation = generation;
        for (std::size_t i = 0; i < MaxOutputs && out->slot == MaxOutputs; ++i) {
            if (!m_outputs[i].load())
                out->slot = i;
        }
        if (out->slot == MaxOutputs)
            return MidiError::NoMemory;
        const std::string name = "out-" + std::to_string(++m_portSerial);
        out->port =
            jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!out->port)
            return MidiError::PortRefused;
        out->ring = jack_ringbuffer_create(RingSize);
        if (!out->ring) {
            retire(out);
            return MidiError::NoMemory;
        }
        jack_ringbuffer_mlock(out->ring);
        // From here on the process callback clears the port's buffer.
        m_outputs[out->slot].store(out.get());
        const MidiResult connected = connect(*out);
        if (connected != MidiError::NoError) {
            retire(out);
            return connected;
        }
        result = std::move(out);
        return MidiError::NoError;
    }

    // Service thread: connects `out` to its destination (again).
    MidiResult connect(const JackOutput& out)
    {
        if (!client || gone || out.generation != generation)
            return MidiError::NoDevice;
        const int failed = jack_connect(client, jack_port_name(out.port), out.destination.c_str());
        if (failed == 0 || failed == EEXIST)
            return MidiError::NoError;
        if (!jack_port_by_name(client, out.destination.c_str()))
            return MidiError::NoDevice;
        return MidiError::PortRefused;
    }

    // Service thread: takes `out` away from the process callback and the
    // server; its memory goes with the last reference.
    void retire(const std::shared_ptr<JackOutput>& out)
    {
        // A port buffer keeps what was last written to it; unless it is
        // cleared until the port has no connection any more, the server
        // would deliver that last period's events again.
        out->closing = true;
        const bool ours = out->port && client && !gone && out->generation == generation;
        if (ours && jack_port_disconnect(client, out->port) == 0) {
            const std::uint64_t from = cycles.load();
            const auto deadline = std::chrono::steady_clock::now() + DisconnectSettle;
            while (cycles.load() < from + 2 && !gone && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (out->slot < MaxOutputs && m_outputs[out->slot].load() == out.get()) {
            m_outputs[out->slot].store(nullptr);
            // A process callback that is running now may still use it.
            const std::uint64_t seen = inProcess.load();
            if (seen & 1) {
                while (inProcess.load() == seen)
                    std::this_thread::yield();
            }
        }
        if (out->port && client && !gone && out->generation == generation)
            jack_port_unregister(client, out->port);
        out->port = nullptr;
    }

    // The client; replaced only on the service thread, under the exclusive
    // lock. Other threads read it under the shared lock.
    std::shared_mutex clientLock;
    jack_client_t* client = nullptr;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> gone{true}; // no usable client
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> progress{0};
    std::atomic<std::uint64_t> cycles{0};    // periods whose callback has ended
    std::atomic<std::uint64_t> started{0};   // periods whose callback has begun
    std::atomic<std::uint64_t> inProcess{0}; // odd while the process callback runs

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                auto woken = [this] { return m_stop || !m_jobs.empty(); };
                if (!gone)
                    m_cv.wait(lock, [&] { return woken() || gone.load(); });
                else if (m_contacted)
                    m_cv.wait_for(lock, JackBackend::RetryInterval, woken);
                if (m_stop && m_jobs.empty())
                    break;
                if (!m_jobs.empty()) {
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
            }
            if (job)
                job();
            else if (gone && !m_stop)
                connectClient();
        }
        dropClient();
    }

    void connectClient()
    {
        dropClient();
        jack_status_t status{};
        jack_client_t* c = jack_client_open("korvan", JackNoStartServer, &status);
        if (c) {
            jack_on_shutdown(c, &JackHost::onShutdown, this);
            const bool ready =
                jack_set_process_callback(c, &JackHost::process, this) == 0 &&
                jack_set_port_registration_callback(c, &JackHost::onPortRegistration, this) == 0;
            if (!ready) {
                jack_client_close(c);
                c = nullptr;
            }
        }
        // The first look at the server's port table maps it in, page by
        // page: tens of milliseconds, spent here rather than in the first
        // listing, which the window's start-up waits for.
        if (c)
            midiInputs(c);
        // An inactive client can list the ports already, so the first listing
        // waits only for the open; activating waits for the server's next
        // cycle.
        if (c) {
            std::unique_lock lock(clientLock);
            client = c;
            gone = false;
        }
        {
            std::lock_guard lock(m_mutex);
            m_contacted = true;
        }
        m_cv.notify_all();
        if (!c)
            return;
        if (jack_activate(c) != 0)
            dropClient();
        // Either way the list may have changed since that first listing: a
        // port registered before activation reaches no callback.
        announce();
    }

    void dropClient()
    {
        jack_client_t* old = nullptr;
        {
            std::unique_lock lock(clientLock);
            old = client;
            client = nullptr;
            gone = true;
            ++generation;
        }
        wake();
        if (old)
            jack_client_close(old);
    }

    void announce()
    {
        std::function<void()> changed;
        {
            std::lock_guard lock(m_changedMutex);
            changed = m_changed;
        }
        if (changed)
            changed();
    }

    // The callbacks that libjack makes, each around a member that does the
    // work while cancellation is held off.
    static int process(jack_nframes_t frames, void* arg)
    {
        const int previous = holdOffCancellation();
        static_cast<JackHost*>(arg)->runCycle(frames);
        allowCancellation(previous);
        return 0;
    }

    static void onShutdown(void* arg)
    {
        const int previous = holdOffCancellation();
        static_cast<JackHost*>(arg)->serverShutDown();
        allowCancellation(previous);
    }

    static void onPortRegistration(jack_port_id_t, int, void* arg)
    {
        const int previous = holdOffCancellation();
        static_cast<JackHost*>(arg)->announce();
        allowCancellation(previous);
    }

    void runCycle(jack_nframes_t frames)
    {
        ++inProcess;
        const std::uint64_t cycle = ++started;
        for (auto& slot : m_outputs) {
            if (JackOutput* out = slot.load())
                out->process(frames, cycle);
        }
        ++inProcess;
        ++cycles;
        wake();
    }

    void serverShutDown()
    {
        gone = true;
        wake();
        m_cv.notify_all();
        announce();
    }

    std::array<std::atomic<JackOutput*>, MaxOutputs> m_outputs{};

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    bool m_contacted = false;    // the first attempt to reach the server is over
    bool m_firstListing = false; // the first listing has waited for it
    std::uint64_t m_portSerial = 0;
    std::mutex m_changedMutex;
    std::function<void()> m_changed;
    std::thread m_thread;
    std::promise<void> m_finished;
    std::future<void> m_finishedFuture = m_finished.get_future();
};

namespace {

class JackConnection : public PortConnection {
public:
    // The gate of `out` stays closed until the first send has seen the
    // server show the connection.
    JackConnection(std::shared_ptr<JackHost> host, std::shared_ptr<JackOutput> out)
        : m_host(std::move(host)), m_out(std::move(out))
    {
    }

    ~JackConnection() override
    {
        m_host->post([host = m_host, out = m_out] { host->retire(out); });
    }

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        if (const MidiResult s = status())
            return s;
        const std::size_t record = RecordHeader + length;
        if (record > RingSize - 1 || length > maxMessageSize())
            return MidiError::MessageTooLarge;
        if (const MidiResult c = ensureConnected())
            return c;
        // A reset asked the process callback to drop what was queued; new
        // bytes may go in only once it has done so.
        JackOutput& out = *m_out;
        if (!m_host->waitFor([&] { return out.flushDone.load() == out.flushWanted.load(); },
                             m_interrupted))
            return stopReason();
        if (!m_host->waitFor([&] { return jack_ringbuffer_write_space(out.ring) >= record; },
                             m_interrupted))
            return stopReason();
        const std::uint32_t size = static_cast<std::uint32_t>(length);
        jack_ringbuffer_write(out.ring, reinterpret_cast<const char*>(&size), RecordHeader);
        jack_ringbuffer_write(out.ring, reinterpret_cast<const char*>(data), length);
        m_written += record;
        return MidiError::NoError;
    }

    // Succeeds only when delivery is shown: the process callback has put
    // every message written so far into a period that began after the
    // server showed our connection, a later period has begun (so that one
    // has ended, and has cleared the port's buffer again, so that a process
    // that ends right after cannot leave its last events behind for the
    // server to deliver once more), and the connection still stands.
    // Anything else is a failure that says why.
    MidiResult drain() override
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
            m_out->openFrom = NeverOpen;
            if (const MidiResult s = status())
                return s;
            return MidiError::ConnectionRemoved;
        }
        if (m_out->tooLarge.exchange(false))
            return MidiError::MessageTooLarge;
        return MidiError::NoError;
    }

    void interrupt() override
    {
        m_interrupted = true;
        ++m_out->flushWanted;
        m_host->wake();
    }

    void resume() override { m_interrupted = false; }

    MidiResult status() override
    {
        if (m_host->gone || m_out->generation != m_host->generation)
            return MidiError::NoDevice;
        std::shared_lock lock(m_host->clientLock);
        if (!m_host->client || m_host->gone)
            return MidiError::NoDevice;
        // The destination's client went away: nothing would receive the bytes.
        if (!jack_port_by_name(m_host->client, m_out->destination.c_str()))
            return MidiError::NoDevice;
        return MidiError::NoError;
    }

    std::size_t maxMessageSize() override
    {
        const std::size_t largest = m_out->largestEvent.load();
        return largest ? largest : RingSize - 1 - RecordHeader;
    }

private:
    MidiResult stopReason()
    {
        if (const MidiResult s = status())
            return s;
        return MidiError::NotReady; // interrupted by a reset
    }

    // Whether the server shows our port connected to the destination now.
    // Asked here, never in the process callback: PipeWire's JACK library
    // answers it under the lock of its own event loop.
    bool connectedNow()
    {
        std::shared_lock lock(m_host->clientLock);
        if (!m_host->client || m_host->gone || m_out->generation != m_host->generation)
            return false;
        return jack_port_connected_to(m_out->port, m_out->destination.c_str()) != 0;
    }

    // Opens the gate once the server shows the connection, making it first
    // when someone (a patchbay, another program) removed it while the
    // destination still exists. A server applies a new connection from a
    // period that begins after it shows it, and earlier periods would carry
    // our bytes nowhere: the gate opens with the first period that begins
    // after we saw it.
    MidiResult ensureConnected()
    {
        if (m_out->openFrom.load() != NeverOpen && connectedNow())
            return MidiError::NoError;
        m_out->openFrom = NeverOpen;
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
            if (!m_host->await(*request, JackBackend::OpenTimeout, &m_interrupted))
                return m_interrupted ? MidiError::NotReady : MidiError::ServerTimeout;
            if (request->value == MidiError::PortRefused)
                return MidiError::ConnectionRemoved;
            if (request->value != MidiError::NoError)
                return request->value;
        }
        const auto deadline = std::chrono::steady_clock::now() + JackBackend::OpenTimeout;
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

    std::shared_ptr<JackHost> m_host;
    std::shared_ptr<JackOutput> m_out;
    std::uint64_t m_written = 0; // sender thread only
    bool m_shown = false;        // sender thread only: the connection has shown
    std::atomic<bool> m_interrupted{false};
};

} // namespace

JackBackend::JackBackend() : m_host(std::make_shared<JackHost>())
{
    silenceJack();
    m_host->start(m_host);
}

JackBackend::~JackBackend()
{
    m_host->stop(CloseTimeout);
}

void JackBackend::stop()
{
    m_host->stopping = true;
    m_host->wake();
}

std::string JackBackend::unavailableReason()
{
    return m_host->unavailableReason();
}

void JackBackend::watch(std::function<void()> changed)
{
    m_host->setChanged(std::move(changed));
}

std::vector<PortInfo> JackBackend::ports()
{
    return m_host->ports();
}

std::unique_ptr<PortConnection> JackBackend::open(const PortInfo& port, MidiResult& result)
{
    using Opened = std::pair<MidiResult, std::shared_ptr<JackOutput>>;
    auto request = std::make_shared<ServerRequest<Opened>>();
    m_host->post([host = m_host, request, destination = port.id] {
        std::shared_ptr<JackOutput> out;
        const MidiResult opened = host->openOutput(destination, out);
        std::lock_guard lock(request->mutex);
        if (request->abandoned) {
            // Nobody waits for this port any more.
            if (out)
                host->retire(out);
        } else {
            request->value = {opened, std::move(out)};
        }
        request->done = true;
        request->finished.notify_all();
    });
    if (!m_host->await(*request, OpenTimeout)) {
        result = MidiError::ServerTimeout;
        return nullptr;
    }
    result = request->value.first;
    if (result != MidiError::NoError)
        return nullptr;
    return std::make_unique<JackConnection>(m_host, std::move(request->value.second));
}

} // namespace korvan
