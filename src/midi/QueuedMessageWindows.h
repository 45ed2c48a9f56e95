#pragma once

#include "midi/MessageWindow.h"

#include <chrono>
#include <functional>
#include <memory>

namespace korvan {

// Hidden windows for a program without an event loop of its own, such as the
// command-line tool: what is posted to them waits in one queue until the
// thread that made them handles it in deliverUntil. A window may go before
// its maker or after it; what was posted to it goes with it.
class QueuedMessageWindows : public MessageWindows {
public:
    QueuedMessageWindows();
    ~QueuedMessageWindows() override;
    QueuedMessageWindows(const QueuedMessageWindows&) = delete;
    QueuedMessageWindows& operator=(const QueuedMessageWindows&) = delete;

    std::unique_ptr<MessageWindow> create(MessageProcedure procedure) override;

    // The owning thread: handles the queued messages, in the order posted,
    // and waits for more, until `done` holds (true) or `timeout` has passed
    // (false).
    bool deliverUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
};

} // namespace korvan
