#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace vo::test {

// Runs the event loop until pred() holds or the deadline passes (a guard
// against hangs, not a wait for time to pass). Returns pred().
inline bool processUntil(const std::function<bool()> &pred, int guardMs = 10000)
{
    QDeadlineTimer deadline(guardMs);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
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
