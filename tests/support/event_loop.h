#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace vo::test {

// Runs the event loop until pred() holds or the deadline passes (a guard
// against hangs, not a wait for time to pass). Returns pred(). It looks after
// every pass of the loop: a time-limited processEvents goes on while events
// keep coming, and would see pred() hold only when its slice is up.
inline bool processUntil(const std::function<bool()> &pred, int guardMs = 10000)
{
    QDeadlineTimer deadline(guardMs);
    QTimer wake; // a loop with nothing to do still comes round to look
    wake.start(20);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return pred();
}

// Lets queued events and deferred deletes run once.
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace vo::test
