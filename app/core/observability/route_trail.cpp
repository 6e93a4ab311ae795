/*
 * Keeps a short, timestamped list of visited routes with the newest at the back. attachRouteTrail
 * feeds it from a location source, and currentRoute and secondsOnCurrentPage look at the back
 * entry only.
 */
#include "app/core/observability/route_trail.h"

namespace vo {

boost::json::object TrailEntry::toJson() const
{
    boost::json::object o;
    o["route"] = route.toStdString();
    o["atMs"] = atMs;
    return o;
}

QString TrailEntry::toString() const
{
    return QStringLiteral("TrailEntry(%1, %2)").arg(route).arg(atMs);
}

void RouteTrail::record(const QString &route)
{
    if (route.isEmpty())
        return;
    if (!m_entries.empty() && m_entries.back().route == route)
        return;
    m_entries.push_back({route, m_clock.nowMs()});
    while (m_entries.size() > kLimit)
        m_entries.pop_front();
}

std::optional<QString> RouteTrail::currentRoute() const
{
    if (m_entries.empty())
        return std::nullopt;
    return m_entries.back().route;
}

qint64 RouteTrail::secondsOnCurrentPage() const
{
    if (m_entries.empty())
        return 0;
    const qint64 diff = (m_clock.nowMs() - m_entries.back().atMs) / 1000;
    // A clock set backwards would make the difference negative, so 0 is reported instead; 2500 ms
    // on the page gives 2.
    return diff < 0 ? 0 : diff;
}

std::function<void()>
attachRouteTrail(RouteTrail &trail, std::function<QString()> locationOf,
                 const std::function<std::function<void()>(std::function<void()>)> &subscribe)
{
    // The trail is captured by reference, so it must outlive the subscription made below.
    auto recordNow = [&trail, locationOf] {
        try {
            trail.record(locationOf());
        } catch (...) {
            // A location that cannot be read is skipped.
        }
    };
    recordNow();
    return subscribe(recordNow);
}

} // namespace vo
