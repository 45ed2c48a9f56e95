#pragma once

#include "midi/MessageWindow.h"

namespace korvan::win32 {

// The port component's hidden windows in the Windows editor: each is a
// message-only window of the thread that made it. A post from any thread
// queues the message and wakes the window with PostMessageW; the window's
// procedure hands the queued messages on, in order, whenever the thread's
// message loop runs, a modal box's loop included.
class Win32MessageWindows : public MessageWindows {
public:
    std::unique_ptr<MessageWindow> create(MessageProcedure procedure) override;
};

} // namespace korvan::win32
