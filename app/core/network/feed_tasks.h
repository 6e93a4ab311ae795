#pragma once

// The fire-and-forget steps the live feeds (the dashboard feeds, the alert
// socket) take on lifecycle changes and when they are let go.

#include "app/core/platform/app_lifecycle.h"
#include "lib/async/spawn.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vo {

// A resume that cannot connect has already handed over to the feed's back-off.
template <class Feed>
QCoro::Task<> connectQuietly(std::shared_ptr<Feed> feed)
{
    try {
        auto opening = feed->connect();
        co_await std::move(opening);
    } catch (...) {
    }
}

// Keeps the feed alive until it has disconnected.
template <class Feed>
QCoro::Task<> disconnectHolding(std::shared_ptr<Feed> feed)
{
    auto stopping = feed->disconnect();
    co_await std::move(stopping);
}

// What both feeds do on a lifecycle change: connect on resume, disconnect
// when hidden, paused or detached, nothing when merely inactive. True when
// the feed was asked to connect.
template <class Feed>
bool followLifecycle(AppLifecycleState state, const std::shared_ptr<Feed> &feed, const QString &name)
{
    switch (state) {
    case AppLifecycleState::resumed:
        async::spawn(connectQuietly(feed), name);
        return true;
    case AppLifecycleState::inactive:
        return false;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        async::spawn(disconnectHolding(feed), name);
        return false;
    }
    return false;
}

} // namespace vo
