#pragma once

// Linux only: the process's one JACK client and the service thread that does
// everything that waits for the server: opening the client (and opening it
// again when the server has dropped it), registering, connecting and
// removing ports, closing. Callers wait for it only as long as they choose.
// The client's process callback runs the real-time side of every output.

#include "midihost/PortBackend.h"
#include "midihost/jack/JackLibrary.h"
#include "midihost/jack/JackOutput.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvan {

// What a caller waits for while the service thread talks to the server.
template <typename T> struct ServerRequest {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false; // the caller stopped waiting
    T value{};
};

class JackHost {
public:
    // How long the first listing waits for the first attempt to reach the
    // server; a server that answers later is announced.
    static constexpr std::chrono::milliseconds FirstContactTimeout{3000};
    // How often a missing server is looked for again.
    static constexpr std::chrono::milliseconds RetryInterval{2000};
    // How often a wait for the service thread looks whether it was interrupted.
    static constexpr std::chrono::milliseconds WaitSlice{20};
    // How long a removed connection may take to leave the server's graph; a
    // server that runs no cycles delivers nothing anyway.
    static constexpr std::chrono::milliseconds DisconnectSettle{500};
    static constexpr std::size_t MaxOutputs = 64;

    explicit JackHost(const JackLibrary& jack) : m_jack(jack) {}
    JackHost(const JackHost&) = delete;
    JackHost& operator=(const JackHost&) = delete;

    const JackLibrary& jack() const { return m_jack; }

    void start(std::shared_ptr<JackHost> self);
    // Ends the service thread after the jobs already posted, waiting at most
    // `bound`: a server that does not answer keeps the thread (and the
    // client) to itself, and the process may end without them.
    void stop(std::chrono::milliseconds bound);
    void post(std::function<void()> job);
    void setChanged(std::function<void()> changed);

    // The server's MIDI inputs; none while it has dropped us, or does not
    // answer (see serverSilent).
    std::vector<PortInfo> ports();
    // Why there are no ports although a server seems to be there: the first
    // attempt to reach it has not ended, or a request has gone unanswered
    // since, which happens when a server exists but is stopped or hung.
    std::string unavailableReason();

    // A caller gave up waiting for a request: the server does not answer.
    // Its ports are then reported gone, as when it drops us, until the
    // request that it held up returns; they are reported back then, and a
    // port that was wanted meanwhile can be opened again.
    void serverSilent();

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
            const bool late = std::chrono::steady_clock::now() >= deadline;
            if (stopping || (interrupted && *interrupted) || late) {
                request.abandoned = true;
                if (late && !stopping && !(interrupted && *interrupted))
                    serverSilent();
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
    MidiResult openOutput(const std::string& destination, std::shared_ptr<JackOutput>& result);
    // Service thread: connects `out` to its destination (again).
    MidiResult connect(const JackOutput& out);
    // Service thread: takes `out` away from the process callback and the
    // server; its memory goes with the last reference.
    void retire(const std::shared_ptr<JackOutput>& out);

    // The client; replaced only on the service thread, under the exclusive
    // lock. Other threads read it under the shared lock.
    std::shared_mutex clientLock;
    jack_client_t* client = nullptr;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> gone{true};    // no usable client
    std::atomic<bool> silent{false}; // a request has gone unanswered
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> progress{0};
    std::atomic<std::uint64_t> cycles{0};    // periods whose callback has ended
    std::atomic<std::uint64_t> started{0};   // periods whose callback has begun
    std::atomic<std::uint64_t> inProcess{0}; // odd while the process callback runs

private:
    void run();
    void connectClient();
    void dropClient();
    void announce();

    // The callbacks that libjack makes, each around a member that does the
    // work while cancellation is held off.
    static int process(jack_nframes_t frames, void* arg);
    static void onShutdown(void* arg);
    static void onPortRegistration(jack_port_id_t, int, void* arg);
    void runCycle(jack_nframes_t frames);
    void serverShutDown();

    const JackLibrary& m_jack;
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

} // namespace korvan
