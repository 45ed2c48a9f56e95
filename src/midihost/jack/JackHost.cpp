#include "midihost/jack/JackHost.h"

#include <pthread.h>

#include <cerrno>

namespace korvan {

namespace {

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

// The MIDI inputs of the other clients, which our outputs lead to.
std::vector<PortInfo> midiInputs(const JackLibrary& jack, jack_client_t* client)
{
    std::vector<PortInfo> names;
    if (const char** ports =
            jack.jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
        for (const char** p = ports; *p; ++p)
            names.push_back({*p, *p});
        jack.jack_free(ports);
    }
    return names;
}

} // namespace

void JackHost::start(std::shared_ptr<JackHost> self)
{
    m_thread = std::thread([self] {
        self->run();
        self->m_finished.set_value();
    });
}

void JackHost::stop(std::chrono::milliseconds bound)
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

void JackHost::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_all();
}

void JackHost::setChanged(std::function<void()> changed)
{
    std::lock_guard lock(m_changedMutex);
    m_changed = std::move(changed);
}

std::vector<PortInfo> JackHost::ports()
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_firstListing) {
            m_firstListing = true;
            m_cv.wait_for(lock, FirstContactTimeout, [this] { return m_contacted || m_stop; });
        }
    }
    std::shared_lock lock(clientLock);
    if (!client || gone || silent)
        return {};
    return midiInputs(m_jack, client);
}

std::string JackHost::unavailableReason()
{
    std::lock_guard lock(m_mutex);
    if (m_stop)
        return {};
    if ((m_firstListing && !m_contacted) || (silent && !gone))
        return "The JACK server did not answer.";
    return {};
}

void JackHost::serverSilent()
{
    if (!silent.exchange(true))
        announce();
}

MidiResult JackHost::openOutput(const std::string& destination, std::shared_ptr<JackOutput>& result)
{
    if (!client || gone)
        return MidiError::NoDevice;
    if (!m_jack.jack_port_by_name(client, destination.c_str()))
        return MidiError::NoDevice;
    auto out = std::make_shared<JackOutput>();
    out->destination = destination;
    out->generation = generation;
    for (std::size_t i = 0; i < MaxOutputs && out->slot == ~std::size_t(0); ++i) {
        if (!m_outputs[i].load())
            out->slot = i;
    }
    if (out->slot == ~std::size_t(0))
        return MidiError::NoMemory;
    const std::string name = "out-" + std::to_string(++m_portSerial);
    out->port = m_jack.jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                          JackPortIsOutput, 0);
    if (!out->port)
        return MidiError::PortRefused;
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

MidiResult JackHost::connect(const JackOutput& out)
{
    if (!client || gone || out.generation != generation)
        return MidiError::NoDevice;
    const int failed =
        m_jack.jack_connect(client, m_jack.jack_port_name(out.port), out.destination.c_str());
    if (failed == 0 || failed == EEXIST)
        return MidiError::NoError;
    if (!m_jack.jack_port_by_name(client, out.destination.c_str()))
        return MidiError::NoDevice;
    return MidiError::PortRefused;
}

void JackHost::retire(const std::shared_ptr<JackOutput>& out)
{
    // A port buffer keeps what was last written to it; unless it is
    // cleared until the port has no connection any more, the server
    // would deliver that last period's events again.
    out->closing = true;
    const bool ours = out->port && client && !gone && out->generation == generation;
    if (ours && m_jack.jack_port_disconnect(client, out->port) == 0) {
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
        m_jack.jack_port_unregister(client, out->port);
    out->port = nullptr;
}

void JackHost::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            auto woken = [this] { return m_stop || !m_jobs.empty(); };
            if (!gone)
                m_cv.wait(lock, [&] { return woken() || gone.load(); });
            else if (m_contacted)
                m_cv.wait_for(lock, RetryInterval, woken);
            if (m_stop && m_jobs.empty())
                break;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (job) {
            job();
            // It returned: the server answers again.
            if (silent.exchange(false))
                announce();
        } else if (gone && !m_stop)
            connectClient();
    }
    dropClient();
}

void JackHost::connectClient()
{
    dropClient();
    jack_status_t status{};
    jack_client_t* c = m_jack.jack_client_open("korvan", JackNoStartServer, &status);
    if (c) {
        m_jack.jack_on_shutdown(c, &JackHost::onShutdown, this);
        const bool ready =
            m_jack.jack_set_process_callback(c, &JackHost::process, this) == 0 &&
            m_jack.jack_set_port_registration_callback(c, &JackHost::onPortRegistration, this) == 0;
        if (!ready) {
            m_jack.jack_client_close(c);
            c = nullptr;
        }
    }
    // The first look at the server's port table maps it in, page by
    // page: tens of milliseconds, spent here rather than in the first
    // listing, which the window's start-up waits for.
    if (c)
        midiInputs(m_jack, c);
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
    if (m_jack.jack_activate(c) != 0)
        dropClient();
    // Either way the list may have changed since that first listing: a
    // port registered before activation reaches no callback.
    announce();
}

void JackHost::dropClient()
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
        m_jack.jack_client_close(old);
}

void JackHost::announce()
{
    std::function<void()> changed;
    {
        std::lock_guard lock(m_changedMutex);
        changed = m_changed;
    }
    if (changed)
        changed();
}

int JackHost::process(jack_nframes_t frames, void* arg)
{
    const int previous = holdOffCancellation();
    static_cast<JackHost*>(arg)->runCycle(frames);
    allowCancellation(previous);
    return 0;
}

void JackHost::onShutdown(void* arg)
{
    const int previous = holdOffCancellation();
    static_cast<JackHost*>(arg)->serverShutDown();
    allowCancellation(previous);
}

void JackHost::onPortRegistration(jack_port_id_t, int, void* arg)
{
    const int previous = holdOffCancellation();
    static_cast<JackHost*>(arg)->announce();
    allowCancellation(previous);
}

void JackHost::runCycle(jack_nframes_t frames)
{
    ++inProcess;
    const std::uint64_t cycle = ++started;
    for (auto& slot : m_outputs) {
        if (JackOutput* out = slot.load())
            out->process(m_jack, frames, cycle);
    }
    ++inProcess;
    ++cycles;
    wake();
}

void JackHost::serverShutDown()
{
    gone = true;
    wake();
    m_cv.notify_all();
    announce();
}

} // namespace korvan
