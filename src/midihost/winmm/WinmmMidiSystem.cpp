#include "midihost/winmm/WinmmMidiSystem.h"

#include "lines/Unicode.h"
#include "midi/MidiMessages.h"
#include "midi/SenderQueue.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

namespace korvan {

namespace {

using Clock = std::chrono::steady_clock;

// A refusal that says the device or its driver has gone: later long messages
// are refused with it, as on Linux.
bool deviceGone(MidiResult result)
{
    return result == MidiError::NoDevice || result == MidiError::NoDriver ||
           result == MidiError::InvalidHandle;
}

// The longest start of `text` within `limit` bytes that ends between two
// characters.
std::string cutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// Status in the low byte, then the data bytes, as midiOutShortMsg takes them.
std::uint32_t packShortMessage(const MidiMessage& message)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < message.size() && i < 3; ++i)
        packed |= std::uint32_t{message[i]} << (8 * i);
    return packed;
}

// System exclusive buffers that winmm never gave back. Their bytes and
// headers stay here, never freed, so that a late MOM_DONE or a driver still
// reading them touches live memory, and no later buffer can reuse the address
// of one that winmm may yet report done.
struct Abandoned {
    std::unique_ptr<WinmmHeader> header;
    MidiMessage bytes;
};

void abandon(std::unique_ptr<WinmmHeader> header, MidiMessage bytes)
{
    static std::mutex mutex;
    static std::vector<Abandoned>* kept = new std::vector<Abandoned>;
    std::lock_guard lock(mutex);
    kept->push_back({std::move(header), std::move(bytes)});
}

} // namespace

MidiResult midiResultFromWinmm(unsigned code)
{
    if (code <= MidiError::InvalidParameter ||
        (code >= MidiError::Unprepared && code <= MidiError::NoDevice &&
         code != 66 /* MIDIERR_NOMAP: a mapper error that we do not name */))
        return static_cast<MidiResult>(code);
    return MidiError::Unspecified;
}

// An open winmm device, and the queue whose thread hands the framed long
// messages to winmm.
class WinmmMidiSystem::Port {
public:
    Port(WinmmApi& api, MessageWindow* target, std::chrono::milliseconds bound)
        : m_api(api), m_bound(bound), m_completion(std::make_shared<Completion>()), m_queue(target)
    {
    }

    ~Port() { m_queue.stop(); }

    MidiResult open(unsigned device)
    {
        // The callback holds the completion state alone: winmm may call it
        // until the close has returned, even after this port is gone.
        const unsigned code = m_api.midiOutOpen(
            m_handle, device, [completion = m_completion](unsigned message, WinmmHeader* header) {
                if (message != MmMomDone || !header)
                    return;
                {
                    std::lock_guard lock(completion->mutex);
                    completion->done.push_back(header);
                }
                completion->changed.notify_all();
            });
        if (code != 0)
            return midiResultFromWinmm(code);
        m_queue.start([this](std::vector<MidiMessage>& messages, std::size_t& sent) {
            return send(messages, sent);
        });
        return MidiError::NoError;
    }

    template <typename F> MidiResult withHeaders(F f) { return m_queue.withHeaders(f); }
    bool busy() { return m_queue.busy(); }
    MidiResult failure() const { return m_failure; }

    // Queues the header's messages for the thread, after the header checks;
    // refused whole, nothing sent, when some bytes form no message.
    MidiResult take(MidiHdr* header)
    {
        if (const MidiResult failed = m_failure)
            return failed;
        FramedBuffer framed;
        if (const MidiResult result = frameHeader(*header, framed))
            return result;
        m_queue.enqueue(header, std::move(framed));
        return MidiError::NoError;
    }

    // Ends the buffer in progress and every one queued behind it; each is
    // reported done, in queue order, with the reset's result, before this
    // returns. `bounded`: give up waiting for the sender after the bound (it
    // then reports its buffer itself once its call returns).
    MidiResult reset(bool bounded)
    {
        m_queue.beginReset();
        {
            std::lock_guard lock(m_completion->mutex);
            m_completion->ending = true;
            m_completion->deadline = Clock::now() + m_bound;
        }
        m_completion->changed.notify_all();
        const MidiResult result = midiResultFromWinmm(m_api.midiOutReset(m_handle));
        if (deviceGone(result))
            m_failure = result;
        if (bounded) {
            m_queue.finishReset(result, 2 * m_bound);
        } else {
            m_queue.finishReset(result);
            {
                std::lock_guard lock(m_completion->mutex);
                m_completion->ending = false;
            }
            m_queue.resume();
        }
        return result;
    }

    // Resets, closes the device and joins the thread; used when the system
    // goes. A buffer whose call returned only after the bound is reported
    // then.
    void shutDown()
    {
        const MidiResult result = reset(true);
        m_api.midiOutClose(m_handle);
        m_queue.stop(result);
    }

    MidiResult close() { return midiResultFromWinmm(m_api.midiOutClose(m_handle)); }

private:
    // What winmm's callback shares with the sender thread.
    struct Completion {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<WinmmHeader*> done; // MOM_DONE seen, not yet taken
        bool ending = false;            // a reset or close wants the buffer back
        Clock::time_point deadline;     // until when, once ending
    };

    // Waits for winmm's MOM_DONE of `header`: without limit while the buffer
    // plays, for the bound once a reset or close has asked for it back.
    bool waitDone(WinmmHeader* header)
    {
        std::unique_lock lock(m_completion->mutex);
        for (;;) {
            auto& done = m_completion->done;
            if (const auto it = std::find(done.begin(), done.end(), header); it != done.end()) {
                done.erase(it);
                return true;
            }
            if (m_completion->ending) {
                if (Clock::now() >= m_completion->deadline)
                    return false;
                m_completion->changed.wait_until(lock, m_completion->deadline);
            } else {
                m_completion->changed.wait(lock);
            }
        }
    }

    MidiResult sendExclusive(MidiMessage& message)
    {
        auto header = std::make_unique<WinmmHeader>();
        header->lpData = message.data();
        header->dwBufferLength = static_cast<std::uint32_t>(message.size());
        if (const unsigned code = m_api.midiOutPrepareHeader(m_handle, *header))
            return midiResultFromWinmm(code);
        if (const unsigned code = m_api.midiOutLongMsg(m_handle, *header)) {
            if (m_api.midiOutUnprepareHeader(m_handle, *header) != 0)
                abandon(std::move(header), std::move(message));
            return midiResultFromWinmm(code);
        }
        // A reset that came between our check and the queueing found nothing
        // to return; this one returns our buffer.
        if (m_queue.aborting())
            m_api.midiOutReset(m_handle);
        if (!waitDone(header.get())) {
            if (m_api.midiOutUnprepareHeader(m_handle, *header) != 0)
                abandon(std::move(header), std::move(message));
            return MidiError::NoError; // cut short: the reset reports it
        }
        const unsigned code = m_api.midiOutUnprepareHeader(m_handle, *header);
        if (code != 0)
            abandon(std::move(header), std::move(message));
        return midiResultFromWinmm(code);
    }

    MidiResult send(std::vector<MidiMessage>& messages, std::size_t& sent)
    {
        MidiResult result = MidiError::NoError;
        for (MidiMessage& message : messages) {
            if (m_queue.aborting())
                break;
            if (message.front() == 0xF0)
                result = sendExclusive(message);
            else
                result =
                    midiResultFromWinmm(m_api.midiOutShortMsg(m_handle, packShortMessage(message)));
            if (result != MidiError::NoError)
                break;
            ++sent;
        }
        if (deviceGone(result))
            m_failure = result;
        return result;
    }

    WinmmApi& m_api;
    const std::chrono::milliseconds m_bound;
    std::shared_ptr<Completion> m_completion;
    WinmmHandle m_handle = 0;
    std::atomic<MidiResult> m_failure{MidiError::NoError};
    SenderQueue m_queue; // last: its thread stops before the rest goes
};

#ifdef _WIN32
WinmmMidiSystem::WinmmMidiSystem() : WinmmMidiSystem(makeRealWinmmApi()) {}
#endif

WinmmMidiSystem::WinmmMidiSystem(std::unique_ptr<WinmmApi> api,
                                 std::chrono::milliseconds pollInterval,
                                 std::chrono::milliseconds joinBound)
    : m_api(std::move(api)), m_pollInterval(pollInterval), m_joinBound(joinBound)
{
}

WinmmMidiSystem::~WinmmMidiSystem()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_watchStop = true;
    }
    m_watchWake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    for (auto& [handle, port] : m_open.takeAll())
        port->shutDown();
}

unsigned WinmmMidiSystem::midiOutGetNumDevs()
{
    return m_api->midiOutGetNumDevs();
}

MidiResult WinmmMidiSystem::midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size)
{
    WinmmOutCaps found;
    if (const unsigned code = m_api->midiOutGetDevCapsW(port, found))
        return midiResultFromWinmm(code);
    if (!caps || size < sizeof(MidiOutCaps))
        return MidiError::InvalidParameter;
    *caps = MidiOutCaps{};
    caps->wMid = found.wMid;
    caps->wPid = found.wPid;
    caps->vDriverVersion = found.vDriverVersion;
    setCapsName(*caps, cutUtf8(utf8FromUtf16(found.szPname), sizeof caps->szPname - 1));
    caps->wTechnology = found.wTechnology;
    caps->wVoices = found.wVoices;
    caps->wNotes = found.wNotes;
    caps->wChannelMask = found.wChannelMask;
    caps->dwSupport = found.dwSupport;
    return MidiError::NoError;
}

MidiResult WinmmMidiSystem::midiOutGetPortName(unsigned port, std::string& name)
{
    WinmmOutCaps found;
    if (const unsigned code = m_api->midiOutGetDevCapsW(port, found))
        return midiResultFromWinmm(code);
    name = utf8FromUtf16(found.szPname);
    return MidiError::NoError;
}

MidiResult WinmmMidiSystem::midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                                        std::uintptr_t)
{
    if (!handle)
        return MidiError::InvalidParameter;
    *handle = 0;
    auto opened = std::make_unique<Port>(*m_api, target, m_joinBound);
    if (const MidiResult result = opened->open(port))
        return result;
    *handle = m_open.add(std::move(opened));
    return MidiError::NoError;
}

void WinmmMidiSystem::midiOutWatch(std::function<void()> changed)
{
    if (!changed || m_watcher.joinable())
        return;
    // Counted here, so that a change right after this call is announced.
    const unsigned count = m_api->midiOutGetNumDevs();
    m_watcher = std::thread([this, count, changed = std::move(changed)] { poll(count, changed); });
}

// winmm tells a program of new devices only through a window's device
// notifications; counting is what any thread can do without one.
void WinmmMidiSystem::poll(unsigned count, const std::function<void()>& changed)
{
    std::unique_lock lock(m_watchMutex);
    while (!m_watchWake.wait_for(lock, m_pollInterval, [this] { return m_watchStop; })) {
        lock.unlock();
        const unsigned now = m_api->midiOutGetNumDevs();
        if (now != count) {
            count = now;
            changed();
        }
        lock.lock();
    }
}

MidiResult WinmmMidiSystem::midiOutReset(MidiOutHandle handle)
{
    // The reset's own result, as each buffer it ended is reported with it.
    return m_open.with(handle, [](Port& port) { return port.reset(false); });
}

MidiResult WinmmMidiSystem::midiOutClose(MidiOutHandle handle)
{
    // A close that winmm refuses leaves the port open, and usable.
    return m_open.close(
        handle, [](Port& port) { return port.busy() ? MidiError::StillPlaying : port.close(); });
}

MidiResult WinmmMidiSystem::midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                 unsigned size)
{
    return m_open.prepare(handle, header, size);
}

MidiResult WinmmMidiSystem::midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    return m_open.longMessage(handle, header, size, [&](Port& port) { return port.take(header); });
}

MidiResult WinmmMidiSystem::midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                   unsigned size)
{
    return m_open.unprepare(handle, header, size);
}

MidiResult WinmmMidiSystem::portFailure(MidiOutHandle handle)
{
    return m_open.with(handle, [](Port& port) { return port.failure(); });
}

} // namespace korvan
