#pragma once

#include "midi/MidiMessages.h"
#include "midi/MidiSystem.h"
#include "midi/OpenPorts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvan {

// An open port's queue of framed long messages and the thread that hands them
// to the port, for the real MIDI systems. midiOutLongMsg queues and returns at
// once; the thread sends each buffer's messages with the port's own `send`
// and reports the buffer done to its target (MmMomDone) once `send` returns.
//
// A reset stops the thread taking buffers, lets the port cut short what it is
// sending, and reports every buffer not sent whole done with the reset's
// result, in queue order, before it returns.
class SenderQueue {
public:
    // Sends one buffer's messages and sets `sent` to how many of them, from
    // the first, the port took; a buffer cut short by a reset returns
    // NoError (the reset reports it). Called on the queue's thread only.
    using Send = std::function<MidiResult(std::vector<MidiMessage>& messages, std::size_t& sent)>;

    explicit SenderQueue(MessageWindow* target) : m_target(target) {}
    // Stops the thread, as stop() does.
    ~SenderQueue();

    void start(Send send);
    // Joins the thread; a buffer it is sending is finished first, so the
    // port must make a `send` that may wait return before this (its reset or
    // interruption). Buffers still queued are reported done with
    // `reportLeft` when given, and otherwise dropped unreported.
    void stop(std::optional<MidiResult> reportLeft = std::nullopt);

    // Runs `f` under the lock that guards the flags of the headers taken: the
    // thread marks them done under it.
    template <typename F> MidiResult withHeaders(F f)
    {
        std::lock_guard lock(m_mutex);
        return f();
    }

    bool busy();
    // `framed`: the header's bytes as frameHeader gives them; where each
    // message ends gives the header's dwBytesRecorded when it is done.
    void enqueue(MidiHdr* header, FramedBuffer framed);

    // True from beginReset until resume: the port's
    // `send` gives up its buffer as soon as it sees this.
    bool aborting() const { return m_aborting; }
    void beginReset() { m_aborting = true; }
    // Waits until no buffer is being sent (for at most `bound` when given;
    // the thread then reports its buffer itself once `send` returns), and
    // reports every buffer left in the queue done with `result`.
    void finishReset(MidiResult result,
                     std::optional<std::chrono::milliseconds> bound = std::nullopt);
    // Buffers queued from now on are sent again.
    void resume();

private:
    struct Job {
        MidiHdr* header;
        FramedBuffer framed;
    };

    void reportQueued(MidiResult result);
    void run(const Send& send);

    MessageWindow* m_target;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    MidiHdr* m_current = nullptr;
    std::atomic<bool> m_aborting{false};
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace korvan
