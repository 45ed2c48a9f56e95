// The hidden windows of a program without an event loop: messages posted from
// any thread reach the right window, in order, on the thread that pumps them;
// a window that goes takes its messages with it.
#include "midi/QueuedMessageWindows.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

using namespace korvan;
using namespace std::chrono_literals;

namespace {

using Message = std::tuple<int, unsigned, std::uintptr_t, std::uintptr_t>; // window, message, w, l

// Two windows of one maker share the order of posting: the second window's message is expected
// between the first one's two, just as the other thread posted them.
TEST(QueuedMessageWindows, PostedFromThreadsArriveInOrder)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the web build runs on one thread";
#endif
    QueuedMessageWindows windows;
    std::vector<Message> handled;
    auto first = windows.create([&](unsigned m, std::uintptr_t w, std::uintptr_t l) {
        handled.push_back(Message{1, m, w, l});
    });
    auto second = windows.create([&](unsigned m, std::uintptr_t w, std::uintptr_t l) {
        handled.push_back(Message{2, m, w, l});
    });
    std::thread([&] {
        first->post(10, 1, 2);
        second->post(20, 3, 4);
        first->post(11, 5, 6);
    }).join();
    // The thread has been joined, so three messages are already queued here; an empty list shows
    // that post() itself calls no handler.
    EXPECT_TRUE(handled.empty()); // nothing runs until the owner pumps
    ASSERT_TRUE(windows.deliverUntil([&] { return handled.size() == 3; }, 1s));
    EXPECT_EQ(handled, (std::vector<Message>{{1, 10, 1, 2}, {2, 20, 3, 4}, {1, 11, 5, 6}}));
}

TEST(QueuedMessageWindows, WaitsForALatePostAndGivesUpAtTheTimeout)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the web build runs on one thread";
#endif
    QueuedMessageWindows windows;
    int handled = 0;
    auto window = windows.create([&](unsigned, std::uintptr_t, std::uintptr_t) { ++handled; });
    std::thread late([&] {
        std::this_thread::sleep_for(50ms);
        window->post(1, 0, 0);
    });
    // The post comes after about 50 ms, so the five seconds are an upper bound and not the time
    // the test takes.
    EXPECT_TRUE(windows.deliverUntil([&] { return handled == 1; }, 5s));
    late.join();
    // Nothing more is posted, so the condition cannot come true and the call has to return false
    // by its timeout.
    EXPECT_FALSE(windows.deliverUntil([&] { return handled == 2; }, 30ms));
    EXPECT_EQ(handled, 1);
}

TEST(QueuedMessageWindows, DeliverPendingTakesOnlyItsOwn)
{
    QueuedMessageWindows windows;
    std::vector<int> handled;
    auto first = windows.create(
        [&](unsigned m, std::uintptr_t, std::uintptr_t) { handled.push_back(int(m)); });
    auto second = windows.create(
        [&](unsigned m, std::uintptr_t, std::uintptr_t) { handled.push_back(int(m)); });
    first->post(1, 0, 0);
    second->post(2, 0, 0);
    first->post(3, 0, 0);
    // Message 2 lies between 1 and 3 in posting order. It is passed over, not dropped: the next
    // pump still delivers it.
    first->deliverPending();
    EXPECT_EQ(handled, (std::vector<int>{1, 3}));
    ASSERT_TRUE(windows.deliverUntil([&] { return handled.size() == 3; }, 1s));
    EXPECT_EQ(handled.back(), 2);
}

TEST(QueuedMessageWindows, AWindowThatGoesTakesItsMessages)
{
    QueuedMessageWindows windows;
    std::vector<int> handled;
    auto staying = windows.create(
        [&](unsigned m, std::uintptr_t, std::uintptr_t) { handled.push_back(int(m)); });
    // The added 100 tells the two handlers apart: message 1 of this window would show up as 101.
    auto going = windows.create(
        [&](unsigned m, std::uintptr_t, std::uintptr_t) { handled.push_back(int(m) + 100); });
    going->post(1, 0, 0);
    staying->post(2, 0, 0);
    going.reset();
    EXPECT_TRUE(windows.deliverUntil([&] { return !handled.empty(); }, 1s));
    // The second wait gives a leftover message of the closed window time to show itself before the
    // list is compared.
    EXPECT_FALSE(windows.deliverUntil([&] { return handled.size() > 1; }, 30ms));
    EXPECT_EQ(handled, std::vector<int>{2});
}

TEST(QueuedMessageWindows, AWindowOutlivesItsMaker)
{
    int handled = 0;
    // Declared outside the block, so the window is still there when its maker is destroyed at the
    // block's end.
    std::unique_ptr<MessageWindow> window;
    {
        QueuedMessageWindows windows;
        window = windows.create([&](unsigned, std::uintptr_t, std::uintptr_t) { ++handled; });
    }
    window->post(1, 0, 0);
    window->deliverPending();
    EXPECT_EQ(handled, 1);
}

} // namespace
