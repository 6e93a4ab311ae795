#pragma once

#include "lib/async/clock.h"

#include <QString>

#include <boost/json/object.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

struct TrailEntry {
    QString route;
    qint64 atMs = 0;

    boost::json::object toJson() const;
    QString toString() const;
    bool operator==(const TrailEntry &) const = default;
};

// The last locations the user visited, for field reports.
class RouteTrail {
public:
    static constexpr size_t kLimit = 10;
    explicit RouteTrail(const async::Clock &clock = async::systemClock()) : m_clock(clock) {}

    // Ignores an empty route and a repeat of the last one.
    void record(const QString &route);
    std::vector<TrailEntry> entries() const { return {m_entries.begin(), m_entries.end()}; }
    std::optional<QString> currentRoute() const;
    qint64 secondsOnCurrentPage() const;

private:
    const async::Clock &m_clock;
    std::deque<TrailEntry> m_entries;
};

// Records the current location at once and on every change. locationOf reads
// the router's location (path and query); subscribe registers a change
// callback and returns its remover. Returns the detach function.
std::function<void()> attachRouteTrail(RouteTrail &trail, std::function<QString()> locationOf,
                                       const std::function<std::function<void()>(std::function<void()>)> &subscribe);

} // namespace vo
