/*
 * Passes buffers from the calling threads to one sender thread, with the queue, the current header
 * and the stop flag under one mutex. The thread takes the front buffer, sends it unlocked, then
 * reports it or, if a reset cut it short, puts it back. A reset runs beginReset, finishReset and
 * resume, in that order.
 */
#include "midi/SenderQueue.h"

namespace korvan {

SenderQueue::~SenderQueue()
{
    stop();
}

void SenderQueue::start(Send send)
{
    m_thread = std::thread([this, send = std::move(send)] { run(send); });
}

void SenderQueue::stop(std::optional<MidiResult> reportLeft)
{
    // Not joinable means never started or already joined, so the destructor may follow an explicit
    // stop.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    if (reportLeft)
        reportQueued(*reportLeft);
    else
        m_queue.clear();
}

bool SenderQueue::busy()
{
    std::lock_guard lock(m_mutex);
    return m_current || !m_queue.empty();
}

void SenderQueue::enqueue(MidiHdr* header, FramedBuffer framed)
{
    {
        std::lock_guard lock(m_mutex);
        // Marked before the thread can take it; marked later, this could wipe out the done flag.
        queueHeader(*header);
        m_queue.push_back({header, std::move(framed)});
    }
    m_wake.notify_all();
}

void SenderQueue::finishReset(MidiResult result, std::optional<std::chrono::milliseconds> bound)
{
    std::unique_lock lock(m_mutex);
    const auto idle = [this] { return m_current == nullptr; };
    if (bound)
        m_idle.wait_for(lock, *bound, idle);
    else
        m_idle.wait(lock, idle);
    // Once the thread is idle, a buffer cut short is back at the head, so it is reported first.
    reportQueued(result);
}

void SenderQueue::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_aborting = false;
    }
    m_wake.notify_all();
}

void SenderQueue::reportQueued(MidiResult result)
{
    // Ended before the port took any of them, or cut short: what went out
    // of those is not told apart.
    for (const Job& job : m_queue)
        finishHeader(m_target, *job.header, result, 0);
    m_queue.clear();
}

void SenderQueue::run(const Send& send)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || (!m_queue.empty() && !m_aborting); });
            if (m_stop)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the lock that popped the job, so busy and finishReset still see the buffer
            // once it has left the queue.
            m_current = job.header;
        }
        std::size_t sent = 0;
        const MidiResult result =
            m_aborting ? MidiResult(MidiError::NoError) : send(job.framed.messages, sent);
        {
            std::lock_guard lock(m_mutex);
            // A buffer that a reset cut short goes back to the head of the
            // queue: the reset reports it with its own result.
            if (result == MidiError::NoError && m_aborting)
                m_queue.push_front(std::move(job));
            else
                finishHeader(m_target, *job.header, result,
                             job.framed.bytesOf(sent, job.header->dwBufferLength));
            // Cleared under the same lock that requeues or reports the job, so finishReset cannot
            // find the thread idle with the buffer unaccounted for.
            m_current = nullptr;
        }
        m_idle.notify_all();
    }
}

} // namespace korvan
