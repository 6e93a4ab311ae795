#pragma once

// The two fire-and-forget steps both live feeds take on lifecycle changes.

#include <QCoroTask>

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

} // namespace vo
