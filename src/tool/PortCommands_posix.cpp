// The port commands' platform part on POSIX systems: the interrupt report
// on SIGINT and SIGTERM, and the machine's back ends, counted for it.
#include "tool/PortCommands.h"

#include "midihost/HostMidiSystem.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace korvan {

namespace {

void reportInterruptedSend(int signal)
{
    describeInterruptedSend();
    // The action is the default again (SA_RESETHAND), and the signal is
    // blocked until we return: then it ends the process as it would have
    // without us, and the shell sees 128 + the signal.
    ::raise(signal);
}

// A connection that counts what the port took, for the interrupt report,
// and confirms that the destination was still there once it had all gone out.
class CountingConnection : public PortConnection {
public:
    // `settle`: how long its back end's server may still list a receiver
    // that has died (PortBackend::destinationSettle).
    CountingConnection(std::unique_ptr<PortConnection> port, std::chrono::milliseconds settle)
        : m_port(std::move(port)), m_settle(settle)
    {
    }

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        const MidiResult result = m_port->send(data, length);
        if (result == MidiError::NoError)
            sendProgress.handed.fetch_add(1);
        return result;
    }
    // The telegram counts as sent only when its destination was still
    // there after the bytes went out. On some systems a receiver that dies
    // while they are on their way still shows for a while: its server takes
    // it away only once it has noticed (jackd, at a period of 128 frames,
    // half a second after a SIGKILL), and the back end's drain looks in
    // between. So once the last message has drained, we give the server the
    // time its back end names, drain again (a back end with periods waits
    // for the next one and looks at our connection once more) and ask
    // whether the port is still there. Where the system takes a dead
    // client's ports away at once, the back end names no time, and we ask
    // at once.
    MidiResult drain() override
    {
        MidiResult result = m_port->drain();
        if (result != MidiError::NoError ||
            sendProgress.handed.load() != sendProgress.messages.load())
            return result;
        if (m_settle > std::chrono::milliseconds{0}) {
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_for(lock, m_settle, [this] { return m_interrupted; }))
                    return MidiError::NotReady;
            }
            result = m_port->drain();
        }
        if (result == MidiError::NoError)
            result = m_port->status();
        if (result == MidiError::NoError)
            sendProgress.drained.store(true);
        return result;
    }
    void interrupt() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_interrupted = true;
        }
        m_wake.notify_all();
        m_port->interrupt();
    }
    void resume() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_interrupted = false;
        }
        m_port->resume();
    }
    MidiResult status() override { return m_port->status(); }
    std::size_t maxMessageSize() override { return m_port->maxMessageSize(); }

private:
    std::unique_ptr<PortConnection> m_port;
    const std::chrono::milliseconds m_settle;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
};

class CountingBackend : public PortBackend {
public:
    explicit CountingBackend(std::unique_ptr<PortBackend> backend) : m_backend(std::move(backend))
    {
    }

    std::vector<PortInfo> ports() override { return m_backend->ports(); }
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override
    {
        std::unique_ptr<PortConnection> connection = m_backend->open(port, result);
        if (!connection)
            return nullptr;
        return std::make_unique<CountingConnection>(std::move(connection),
                                                    m_backend->destinationSettle());
    }
    void watch(std::function<void()> changed) override { m_backend->watch(std::move(changed)); }
    std::string unavailableReason() override { return m_backend->unavailableReason(); }
    std::string notice() override { return m_backend->notice(); }
    std::chrono::milliseconds destinationSettle() override
    {
        return m_backend->destinationSettle();
    }
    void stop() override { m_backend->stop(); }

private:
    std::unique_ptr<PortBackend> m_backend;
};

std::vector<std::unique_ptr<PortBackend>>
counted(std::vector<std::unique_ptr<PortBackend>> backends)
{
    for (auto& backend : backends)
        backend = std::make_unique<CountingBackend>(std::move(backend));
    return backends;
}

} // namespace

void writeStandardErrorNow(const char* text, std::size_t size)
{
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    (void)written; // nowhere left to tell
}

void reportSignalsDuringSend()
{
    struct sigaction action {};
    action.sa_handler = reportInterruptedSend;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

MachineMidi machineMidi(const ToolContext& context, bool counting)
{
    std::vector<std::unique_ptr<PortBackend>> backends = context.midiBackends();
    auto system = std::make_unique<HostMidiSystem>(counting ? counted(std::move(backends))
                                                            : std::move(backends));
    HostMidiSystem* host = system.get();
    return {std::move(system), [host] { return host->unavailableReasons(); },
            [host] { return host->notices(); }};
}

} // namespace korvan
