#pragma once

#include "midi/MessageWindow.h"

namespace korvan {

// Hidden windows for a Qt program: each is an object that lives on the thread
// that made it and takes the posted messages as events from its event loop.
class QtMessageWindows : public MessageWindows {
public:
    std::unique_ptr<MessageWindow> create(MessageProcedure procedure) override;

    // Handles now the messages posted so far to every window of this thread.
    static void deliverAllPending();
};

} // namespace korvan
