#include "midihost/HostMidiSystem.h"

#include "midi/MidiMessages.h"
#include "midi/OpenPorts.h"
#include "midi/PortNames.h"
#include "midi/SenderQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#ifdef __linux__
#include "midihost/alsa/AlsaBackend.h"
#include "midihost/alsa/AlsaLibrary.h"
#include "midihost/jack/JackBackend.h"
#include "midihost/jack/JackLibrary.h"

#include <unistd.h>
#endif

namespace korvan {

namespace {

// A MIDI API whose library this machine does not have: no ports, and a
// notice that says so.
class UnloadedBackend : public PortBackend {
public:
    explicit UnloadedBackend(std::string notice) : m_notice(std::move(notice)) {}
    std::vector<PortInfo> ports() override { return {}; }
    std::unique_ptr<PortConnection> open(const PortInfo&, MidiResult& result) override
    {
        result = MidiError::NoDevice;
        return nullptr;
    }
    std::string notice() override { return m_notice; }

private:
    std::string m_notice;
};

std::vector<std::unique_ptr<PortBackend>> machineBackends()
{
    std::vector<std::unique_ptr<PortBackend>> backends;
#ifdef __linux__
    // A machine without the sequencer device has no ALSA ports to offer; one
    // whose device this user may not open gets a back end that says why.
    // Each library is loaded here, the first time the ports are asked for.
    if (::access("/dev/snd/seq", F_OK) == 0) {
        if (AlsaLibrary::machine())
            backends.push_back(std::make_unique<AlsaBackend>());
        else
            backends.push_back(std::make_unique<UnloadedBackend>(AlsaLibrary::machineFailure()));
    }
    if (JackLibrary::machine())
        backends.push_back(std::make_unique<JackBackend>());
    else
        backends.push_back(std::make_unique<UnloadedBackend>(JackLibrary::machineFailure()));
#endif
    return backends;
}

// An open port: its connection, and the queue whose thread hands the framed
// long messages to it.
class SenderPort {
public:
    SenderPort(std::unique_ptr<PortConnection> connection, MessageWindow* target)
        : m_connection(std::move(connection)), m_queue(target)
    {
        m_queue.start([this](std::vector<MidiMessage>& messages, std::size_t& sent) {
            return send(messages, sent);
        });
    }

    ~SenderPort()
    {
        m_connection->interrupt();
        m_queue.stop();
    }

    template <typename F> MidiResult withHeaders(F f) { return m_queue.withHeaders(f); }
    bool busy() { return m_queue.busy(); }

    // Whether the port has failed since it was opened: NoError, the code of a
    // send that failed, or what the connection says of itself.
    MidiResult failure() const
    {
        if (const MidiResult failure = m_failure)
            return failure;
        return m_connection->status();
    }

    // Queues the header's messages for the thread, after the header checks;
    // refused whole, before any byte goes out, when some bytes form no message
    // or one is larger than the port carries.
    MidiResult take(MidiHdr* header)
    {
        if (const MidiResult failed = failure())
            return failed;
        FramedBuffer framed;
        if (const MidiResult result = frameHeader(*header, framed))
            return result;
        const std::size_t largest = m_connection->maxMessageSize();
        for (const MidiMessage& message : framed.messages) {
            if (message.size() > largest)
                return MidiError::MessageTooLarge;
        }
        m_queue.enqueue(header, std::move(framed));
        return MidiError::NoError;
    }

    // Ends the message being written and everything queued behind it; each is
    // reported done, in queue order, before this returns.
    void reset()
    {
        m_queue.beginReset();
        m_connection->interrupt();
        m_queue.finishReset(MidiError::NoError);
        m_connection->resume();
        m_queue.resume();
    }

private:
    MidiResult send(std::vector<MidiMessage>& messages, std::size_t& sent)
    {
        MidiResult result = MidiError::NoError;
        for (const MidiMessage& message : messages) {
            if (m_queue.aborting())
                break;
            result = m_connection->send(message.data(), message.size());
            if (result != MidiError::NoError)
                break;
            ++sent;
        }
        // The buffer is reported done only once its bytes have gone out.
        if (result == MidiError::NoError && !m_queue.aborting())
            result = m_connection->drain();
        // A reset ended it: that is no failure of the port.
        if (m_queue.aborting())
            return MidiError::NoError;
        // The port has gone or refused: the rest of this message is lost,
        // and later long messages are refused with the code.
        if (result != MidiError::NoError)
            m_failure = result;
        return result;
    }

    std::unique_ptr<PortConnection> m_connection;
    std::atomic<MidiResult> m_failure{MidiError::NoError};
    SenderQueue m_queue; // last: its thread stops before the rest goes
};

} // namespace

// What the system shares with the threads that open ports in the background.
struct HostMidiSystem::Core {
    struct Pending {
        MessageWindow* target;
        bool forgotten = false;
        bool answered = false; // its thread has nothing more to do
    };

    std::mutex mutex;
    bool closed = false;
    std::list<std::shared_ptr<Pending>> pending;
    // Taken after `mutex` where both are held.
    OpenPorts<SenderPort> open;

    std::mutex watchMutex;
    std::function<void()> changed;

    // The thread of midiOutOpenLater: opens the port and answers, or closes
    // it again when nobody wants it any more.
    static void openFor(const std::shared_ptr<Core>& core, const Listed& listed,
                        const std::shared_ptr<Pending>& pending)
    {
        MidiResult result = MidiError::NoDevice;
        std::unique_ptr<PortConnection> connection = listed.backend->open(listed.port, result);
        if (!connection && result == MidiError::NoError)
            result = MidiError::NoDevice;
        std::unique_ptr<PortConnection> unwanted; // closed after the lock is released
        std::lock_guard lock(core->mutex);
        core->pending.remove(pending);
        pending->answered = true;
        if (core->closed || pending->forgotten) {
            unwanted = std::move(connection);
            return;
        }
        const MidiOutHandle handle = connection ? core->open.add(std::make_unique<SenderPort>(
                                                      std::move(connection), pending->target))
                                                : 0;
        postMidiMessage(pending->target, MmMomOpen, handle, result);
    }
};

// A thread of midiOutOpenLater and what it shares with the system.
struct HostMidiSystem::Opener {
    std::shared_ptr<Core::Pending> pending;
    std::thread thread;
};

HostMidiSystem::HostMidiSystem() : HostMidiSystem(machineBackends()) {}

std::vector<std::unique_ptr<PortBackend>> HostMidiSystem::machineBackends()
{
    return korvan::machineBackends();
}

HostMidiSystem::HostMidiSystem(std::vector<std::unique_ptr<PortBackend>> backends)
    : m_core(std::make_shared<Core>())
{
    for (auto& backend : backends) {
        backend->watch([core = std::weak_ptr<Core>(m_core)] {
            if (const auto c = core.lock()) {
                std::function<void()> changed;
                {
                    std::lock_guard lock(c->watchMutex);
                    changed = c->changed;
                }
                if (changed)
                    changed();
            }
        });
        m_backends.push_back(std::move(backend));
    }
}

HostMidiSystem::~HostMidiSystem()
{
    OpenPorts<SenderPort>::Taken open;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->closed = true;
        open = m_core->open.takeAll();
        for (const auto& pending : m_core->pending)
            pending->forgotten = true;
    }
    {
        std::lock_guard lock(m_core->watchMutex);
        m_core->changed = nullptr;
    }
    for (auto& [handle, port] : open)
        port->reset();
    open.clear();
    // An open that waits for a server gives up now; what it still opens is
    // closed again on its own thread, while its back end is still here.
    for (const auto& backend : m_backends)
        backend->stop();
    for (Opener& opener : m_openers)
        opener.thread.join();
    m_openers.clear();
    m_listed.clear();
    m_backends.clear();
}

void HostMidiSystem::joinAnsweredOpeners()
{
    std::list<Opener> answered;
    {
        std::lock_guard lock(m_core->mutex);
        for (auto it = m_openers.begin(); it != m_openers.end();) {
            const auto next = std::next(it);
            if (it->pending->answered)
                answered.splice(answered.end(), m_openers, it);
            it = next;
        }
    }
    // Each has at most the close of a port that nobody wanted left to do.
    for (Opener& opener : answered)
        opener.thread.join();
}

unsigned HostMidiSystem::midiOutGetNumDevs()
{
    std::vector<Listed> listed;
    for (const auto& backend : m_backends) {
        for (const PortInfo& port : backend->ports())
            listed.push_back({backend, port, {}});
    }
    std::vector<ListedName> names;
    for (const Listed& port : listed) {
        const auto before = std::find_if(m_listed.begin(), m_listed.end(), [&](const Listed& p) {
            return p.backend == port.backend && p.port.id == port.port.id;
        });
        names.push_back({port.port.name, before == m_listed.end()
                                             ? std::nullopt
                                             : std::optional<std::string>(before->name)});
    }
    const std::vector<std::string> shown = shownPortNames(names);
    for (std::size_t i = 0; i < listed.size(); ++i)
        listed[i].name = shown[i];
    m_listed = std::move(listed);
    return static_cast<unsigned>(m_listed.size());
}

MidiResult HostMidiSystem::entry(unsigned port, Listed& listed) const
{
    if (port >= m_listed.size())
        return MidiError::BadDeviceId;
    listed = m_listed[port];
    return MidiError::NoError;
}

MidiResult HostMidiSystem::midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size)
{
    Listed listed;
    if (const MidiResult result = entry(port, listed))
        return result;
    if (!caps || size < sizeof(MidiOutCaps))
        return MidiError::InvalidParameter;
    *caps = MidiOutCaps{};
    setCapsName(*caps, listed.name);
    caps->vDriverVersion = 0x0100;
    caps->wTechnology = ModPort;
    caps->wChannelMask = 0xFFFF;
    return MidiError::NoError;
}

MidiResult HostMidiSystem::midiOutGetPortName(unsigned port, std::string& name)
{
    Listed listed;
    if (const MidiResult result = entry(port, listed))
        return result;
    name = listed.name;
    return MidiError::NoError;
}

MidiResult HostMidiSystem::midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                                       std::uintptr_t)
{
    if (!handle)
        return MidiError::InvalidParameter;
    *handle = 0;
    Listed listed;
    if (const MidiResult result = entry(port, listed))
        return result;
    MidiResult result = MidiError::NoDevice;
    std::unique_ptr<PortConnection> connection = listed.backend->open(listed.port, result);
    if (!connection)
        return result == MidiError::NoError ? MidiError::NoDevice : result;
    *handle = m_core->open.add(std::make_unique<SenderPort>(std::move(connection), target));
    return MidiError::NoError;
}

void HostMidiSystem::midiOutOpenLater(unsigned port, MessageWindow* target, std::uintptr_t)
{
    joinAnsweredOpeners();
    Listed listed;
    if (const MidiResult result = entry(port, listed)) {
        postMidiMessage(target, MmMomOpen, 0, result);
        return;
    }
    auto pending = std::make_shared<Core::Pending>(Core::Pending{target});
    {
        std::lock_guard lock(m_core->mutex);
        m_core->pending.push_back(pending);
    }
    // The open may wait for a server that does not answer; the back end
    // bounds that wait (and ends it when we stop it), and this thread keeps
    // the caller from sharing it.
    m_openers.push_back({pending, std::thread(&Core::openFor, m_core, listed, pending)});
}

void HostMidiSystem::midiOutForget(MessageWindow* target)
{
    joinAnsweredOpeners();
    std::lock_guard lock(m_core->mutex);
    for (const auto& pending : m_core->pending) {
        if (pending->target == target)
            pending->forgotten = true;
    }
}

void HostMidiSystem::midiOutWatch(std::function<void()> changed)
{
    std::lock_guard lock(m_core->watchMutex);
    m_core->changed = std::move(changed);
}

MidiResult HostMidiSystem::midiOutReset(MidiOutHandle handle)
{
    return m_core->open.with(handle, [](SenderPort& port) {
        port.reset();
        return MidiError::NoError;
    });
}

MidiResult HostMidiSystem::midiOutClose(MidiOutHandle handle)
{
    return m_core->open.close(handle, [](SenderPort& port) {
        return port.busy() ? MidiError::StillPlaying : MidiError::NoError;
    });
}

MidiResult HostMidiSystem::midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                unsigned size)
{
    return m_core->open.prepare(handle, header, size);
}

MidiResult HostMidiSystem::midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    return m_core->open.longMessage(handle, header, size,
                                    [&](SenderPort& port) { return port.take(header); });
}

MidiResult HostMidiSystem::portFailure(MidiOutHandle handle)
{
    return m_core->open.with(handle, [](SenderPort& port) { return port.failure(); });
}

MidiResult HostMidiSystem::midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                  unsigned size)
{
    return m_core->open.unprepare(handle, header, size);
}

std::vector<std::string> HostMidiSystem::said(std::string (PortBackend::*what)())
{
    std::vector<std::string> texts;
    for (const auto& backend : m_backends) {
        std::string text = ((*backend).*what)();
        if (!text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<std::string> HostMidiSystem::unavailableReasons()
{
    return said(&PortBackend::unavailableReason);
}

std::vector<std::string> HostMidiSystem::notices()
{
    return said(&PortBackend::notice);
}

} // namespace korvan
