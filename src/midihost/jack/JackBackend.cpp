/*
 * Turns the back end's calls into work for a shared JackHost, whose service thread does what has
 * to wait for the server. Listing, watching and the unavailable reason pass straight through,
 * while open() posts a job and waits for its answer for a limited time.
 */
#include "midihost/jack/JackBackend.h"

#include "midihost/jack/JackConnection.h"
#include "midihost/jack/JackHost.h"
#include "midihost/jack/JackLibrary.h"

namespace korvan {

namespace {

// libjack reports every failed attempt to reach a server on the terminal; a
// machine without a server simply has no JACK ports, so keep it quiet.
void silent(const char*) {}

} // namespace

JackBackend::JackBackend() : JackBackend(*JackLibrary::machine()) {}

JackBackend::JackBackend(const JackLibrary& jack) : m_host(std::make_shared<JackHost>(jack))
{
    jack.jack_set_error_function(silent);
    jack.jack_set_info_function(silent);
    // The thread gets its own share of the host, which therefore outlives this object when the
    // destructor's wait runs out and the thread is detached.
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
    // The job shares ownership of the request, since open() may have timed out and returned before
    // it runs.
    m_host->post([host = m_host, request, destination = port.id] {
        std::shared_ptr<JackOutput> out;
        const MidiResult opened = host->openOutput(destination, out);
        // Under this lock the output either reaches the waiting caller or is retired here, so no
        // port is left without an owner.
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
