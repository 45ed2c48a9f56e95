#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace korvan {

// The port component's hidden window: the MIDI system posts its completion
// messages to it from any thread, and the thread that made it handles them,
// one at a time and in the order posted, between the user's events. Messages
// still queued when it is destroyed are dropped.
class MessageWindow {
public:
    virtual ~MessageWindow() = default;

    // Any thread.
    virtual void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) = 0;
    // The owning thread: handles every message posted so far, now.
    virtual void deliverPending() = 0;
};

// How the window's procedure is called for each message.
using MessageProcedure =
    std::function<void(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam)>;

// Makes hidden windows on the calling thread; a window does not need the
// maker that made it. Each front end has its own: an object that takes posted
// events in the Qt programs, a message-only window in the Windows ones.
class MessageWindows {
public:
    virtual ~MessageWindows() = default;
    virtual std::unique_ptr<MessageWindow> create(MessageProcedure procedure) = 0;
};

} // namespace korvan
