// The hidden windows of a program without an event loop: messages posted from
// any thread reach the right window, in order, on the thread that pumps them;
// a window that goes takes its messages with it.
#include "midi/QueuedMessageWindows.h"

#include <QList>
#include <QTest>

#include <thread>
#include <tuple>

using namespace korvan;
using namespace std::chrono_literals;

namespace {

using Message = std::tuple<int, unsigned, std::uintptr_t, std::uintptr_t>; // window, message, w, l

} // namespace

class TestQueuedMessageWindows : public QObject {
    Q_OBJECT

private slots:
    void postedFromThreadsArriveInOrder()
    {
        QueuedMessageWindows windows;
        QList<Message> handled;
        auto first = windows.create([&](unsigned m, std::uintptr_t w, std::uintptr_t l) {
            handled << Message{1, m, w, l};
        });
        auto second = windows.create([&](unsigned m, std::uintptr_t w, std::uintptr_t l) {
            handled << Message{2, m, w, l};
        });
        std::thread([&] {
            first->post(10, 1, 2);
            second->post(20, 3, 4);
            first->post(11, 5, 6);
        }).join();
        QVERIFY(handled.isEmpty()); // nothing runs until the owner pumps
        QVERIFY(windows.deliverUntil([&] { return handled.size() == 3; }, 1s));
        QCOMPARE(handled, (QList<Message>{{1, 10, 1, 2}, {2, 20, 3, 4}, {1, 11, 5, 6}}));
    }

    void waitsForALatePostAndGivesUpAtTheTimeout()
    {
        QueuedMessageWindows windows;
        int handled = 0;
        auto window = windows.create([&](unsigned, std::uintptr_t, std::uintptr_t) { ++handled; });
        std::thread late([&] {
            std::this_thread::sleep_for(50ms);
            window->post(1, 0, 0);
        });
        QVERIFY(windows.deliverUntil([&] { return handled == 1; }, 5s));
        late.join();
        QVERIFY(!windows.deliverUntil([&] { return handled == 2; }, 30ms));
        QCOMPARE(handled, 1);
    }

    void deliverPendingTakesOnlyItsOwn()
    {
        QueuedMessageWindows windows;
        QList<int> handled;
        auto first =
            windows.create([&](unsigned m, std::uintptr_t, std::uintptr_t) { handled << int(m); });
        auto second =
            windows.create([&](unsigned m, std::uintptr_t, std::uintptr_t) { handled << int(m); });
        first->post(1, 0, 0);
        second->post(2, 0, 0);
        first->post(3, 0, 0);
        first->deliverPending();
        QCOMPARE(handled, (QList<int>{1, 3}));
        QVERIFY(windows.deliverUntil([&] { return handled.size() == 3; }, 1s));
        QCOMPARE(handled.last(), 2);
    }

    void aWindowThatGoesTakesItsMessages()
    {
        QueuedMessageWindows windows;
        QList<int> handled;
        auto staying =
            windows.create([&](unsigned m, std::uintptr_t, std::uintptr_t) { handled << int(m); });
        auto going = windows.create(
            [&](unsigned m, std::uintptr_t, std::uintptr_t) { handled << int(m) + 100; });
        going->post(1, 0, 0);
        staying->post(2, 0, 0);
        going.reset();
        QVERIFY(windows.deliverUntil([&] { return !handled.isEmpty(); }, 1s));
        QVERIFY(!windows.deliverUntil([&] { return handled.size() > 1; }, 30ms));
        QCOMPARE(handled, QList<int>{2});
    }

    void aWindowOutlivesItsMaker()
    {
        int handled = 0;
        std::unique_ptr<MessageWindow> window;
        {
            QueuedMessageWindows windows;
            window = windows.create([&](unsigned, std::uintptr_t, std::uintptr_t) { ++handled; });
        }
        window->post(1, 0, 0);
        window->deliverPending();
        QCOMPARE(handled, 1);
    }
};

QTEST_GUILESS_MAIN(TestQueuedMessageWindows)
#include "tst_queuedmessagewindows.moc"
