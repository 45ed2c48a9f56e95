#pragma once

// Waits for a condition while the event loop runs, so that what threads post
// back is delivered meanwhile.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace korvan::test {

// True once `ready` holds; false when `timeoutMs` passed first.
template <typename Ready> bool waitUntil(Ready ready, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::sendPostedEvents();
        QTest::qWait(1);
    }
    return true;
}

} // namespace korvan::test
