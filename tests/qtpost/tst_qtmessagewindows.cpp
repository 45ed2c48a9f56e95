// The hidden windows of the Qt programs: messages posted from any thread
// reach the right window, in order, on the thread that made it, through its
// event loop; a window that goes takes its messages with it; a delivery
// handles what was posted before it, and what handling posts waits for the
// next one, as the event loop does.
#include "qtpost/QtMessageWindows.h"

#include <QList>
#include <QTest>
#include <QThread>

#include <thread>
#include <tuple>

using namespace korvan;

namespace {

using Message = std::tuple<int, unsigned, std::uintptr_t, std::uintptr_t>; // window, message, w, l

} // namespace

class TestQtMessageWindows : public QObject {
    Q_OBJECT

private slots:
    void postedFromThreadsArriveInOrderOnTheMakersThread()
    {
        QtMessageWindows windows;
        QList<Message> handled;
        QList<QThread*> threads;
        auto first = windows.create([&](unsigned m, std::uintptr_t w, std::uintptr_t l) {
            handled << Message{1, m, w, l};
            threads << QThread::currentThread();
        });
        auto second = windows.create([&](unsigned m, std::uintptr_t w, std::uintptr_t l) {
            handled << Message{2, m, w, l};
            threads << QThread::currentThread();
        });
        std::thread([&] {
            first->post(10, 1, 2);
            second->post(20, 3, 4);
            first->post(11, 5, 6);
        }).join();
        QVERIFY(handled.isEmpty()); // nothing runs until the event loop does
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 3, 5000);
        QCOMPARE(handled, (QList<Message>{{1, 10, 1, 2}, {2, 20, 3, 4}, {1, 11, 5, 6}}));
        QCOMPARE(threads, QList<QThread*>(3, QThread::currentThread()));
    }

    void deliverPendingTakesOnlyItsOwn()
    {
        QtMessageWindows windows;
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
        QtMessageWindows::deliverAllPending();
        QCOMPARE(handled, (QList<int>{1, 3, 2}));
    }

    void aWindowThatGoesTakesItsMessages()
    {
        QtMessageWindows windows;
        QList<int> handled;
        auto staying =
            windows.create([&](unsigned m, std::uintptr_t, std::uintptr_t) { handled << int(m); });
        auto going = windows.create(
            [&](unsigned m, std::uintptr_t, std::uintptr_t) { handled << int(m) + 100; });
        going->post(1, 0, 0);
        staying->post(2, 0, 0);
        going.reset();
        QtMessageWindows::deliverAllPending();
        QCOMPARE(handled, QList<int>{2});
    }

    // A handler that posts again (an open that starts another from its
    // answer) is not re-entered by its own post within one delivery.
    void whatHandlingPostsWaitsForTheNextDelivery()
    {
        QtMessageWindows windows;
        QList<int> handled;
        MessageWindow* self = nullptr;
        auto window = windows.create([&](unsigned m, std::uintptr_t, std::uintptr_t) {
            handled << int(m);
            if (m < 3)
                self->post(m + 1, 0, 0);
        });
        self = window.get();
        window->post(1, 0, 0);
        QtMessageWindows::deliverAllPending();
        QCOMPARE(handled, QList<int>{1});
        QtMessageWindows::deliverAllPending();
        QCOMPARE(handled, (QList<int>{1, 2}));
        window->deliverPending();
        QCOMPARE(handled, (QList<int>{1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TestQtMessageWindows)
#include "tst_qtmessagewindows.moc"
