/*
 * Implements message windows on one queue shared by all windows of a QueuedMessageWindows object.
 * Posting appends under a lock from any thread, while the owning thread takes messages out and
 * runs the window procedures, either for one window or for all until a condition holds. Destroying
 * a window removes its waiting messages.
 */
#include "midi/QueuedMessageWindows.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace korvan {

struct QueuedMessageWindows::Queue {
    struct Posted {
        MessageWindow* window;
        unsigned message;
        std::uintptr_t wParam;
        std::uintptr_t lParam;
    };
    std::mutex mutex;
    std::condition_variable posted;
    // Kept in posting order across all windows; guarded by `mutex`.
    std::deque<Posted> messages;

    // Owning thread: takes the next message for `window`, or for any window
    // when it is null.
    bool take(const MessageWindow* window, Posted& next)
    {
        std::lock_guard lock(mutex);
        const auto it = std::find_if(messages.begin(), messages.end(), [&](const Posted& p) {
            return !window || p.window == window;
        });
        if (it == messages.end())
            return false;
        // The message is copied out and the lock released on return, so a procedure can post again
        // without deadlocking.
        next = *it;
        messages.erase(it);
        return true;
    }
};

namespace {

class QueuedWindow : public MessageWindow {
public:
    QueuedWindow(std::shared_ptr<QueuedMessageWindows::Queue> queue, MessageProcedure procedure)
        : m_queue(std::move(queue)), m_procedure(std::move(procedure))
    {
    }
    ~QueuedWindow() override
    {
        std::lock_guard lock(m_queue->mutex);
        // Entries hold raw window pointers; one left behind would make deliverUntil call a
        // destroyed window.
        std::erase_if(m_queue->messages, [this](const auto& p) { return p.window == this; });
    }

    void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override
    {
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->messages.push_back({this, message, wParam, lParam});
        }
        m_queue->posted.notify_all();
    }

    void deliverPending() override
    {
        QueuedMessageWindows::Queue::Posted next{};
        // Messages that the procedure posts to this window meanwhile are delivered too; those for
        // other windows keep their place.
        while (m_queue->take(this, next))
            handle(next);
    }

    void handle(const QueuedMessageWindows::Queue::Posted& p)
    {
        m_procedure(p.message, p.wParam, p.lParam);
    }

private:
    // Shared ownership keeps the queue alive for a window that outlives its creator.
    std::shared_ptr<QueuedMessageWindows::Queue> m_queue;
    MessageProcedure m_procedure;
};

} // namespace

QueuedMessageWindows::QueuedMessageWindows() : m_queue(std::make_shared<Queue>()) {}

QueuedMessageWindows::~QueuedMessageWindows() = default;

std::unique_ptr<MessageWindow> QueuedMessageWindows::create(MessageProcedure procedure)
{
    return std::make_unique<QueuedWindow>(m_queue, std::move(procedure));
}

bool QueuedMessageWindows::deliverUntil(const std::function<bool()>& done,
                                        std::chrono::milliseconds timeout)
{
    // Fixed once, so handling messages does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A window is destroyed only on this thread, so the one a message
        // names still exists while it is handled.
        Queue::Posted next{};
        // `done` is asked before each take, so messages behind the one that fulfils it stay
        // queued. The cast holds because create makes only QueuedWindow objects.
        while (!done() && m_queue->take(nullptr, next))
            static_cast<QueuedWindow*>(next.window)->handle(next);
        if (done())
            return true;
        std::unique_lock lock(m_queue->mutex);
        // The predicate catches a message posted between the last take and this lock, whose
        // notification would otherwise be missed.
        if (!m_queue->posted.wait_until(lock, deadline, [&] { return !m_queue->messages.empty(); }))
            return false;
    }
}

} // namespace korvan
