/*
 * Keeps the shared window at a chosen length ending at the clock's present, and flattens
 * dashboards into drawable panels. Each change replaces the whole window; the two slide paths
 * differ only in their conditions and threshold, and meet in slideTo, which also bumps the
 * live-edge counter.
 */
#include "app/data/grafana/time_range.h"

#include "app/data/grafana/query_pins.h"

#include <algorithm>
#include <cmath>

namespace vo {

qint64 TimeRange::intervalMs() const
{
    if (intervalMsOverride)
        return *intervalMsOverride;
    // A 24 h window is 86,400,000 ms and gives 86,400 ms; a 400 ms window rounds to 0 and is
    // raised to 1. An override is returned unclamped.
    const double rounded = std::round(static_cast<double>(durationMs()) / 1000.0); // halves away from zero
    return std::clamp<qint64>(static_cast<qint64>(rounded), 1, 86'400'000);
}

QString TimeRange::toString() const
{
    return QStringLiteral("TimeRange(from: %1, to: %2, intervalMsOverride: %3)")
        .arg(from.toString(Qt::ISODateWithMs), to.toString(Qt::ISODateWithMs),
             intervalMsOverride ? QString::number(*intervalMsOverride) : QStringLiteral("null"));
}

TimeRange TimeRangeNotifier::build()
{
    m_relativeLength = kDefaultLength;
    return windowEndingNow(kDefaultLength);
}

QDateTime TimeRangeNotifier::now()
{
    return ref().read(timeRangeClockProvider)();
}

TimeRange TimeRangeNotifier::windowEndingNow(std::chrono::milliseconds length)
{
    // Read once, so both ends share one instant and the length is exact; QueryPins::take compares
    // lengths for equality.
    const QDateTime present = now();
    return TimeRange{present.addMSecs(-length.count()), present, std::nullopt};
}

void TimeRangeNotifier::setRelative(std::chrono::milliseconds length)
{
    m_relativeLength = length;
    setState(windowEndingNow(length));
}

void TimeRangeNotifier::slideTo(std::chrono::milliseconds threshold)
{
    const qint64 lag = now().toMSecsSinceEpoch() - state().to.toMSecsSinceEpoch();
    if (lag < threshold.count())
        return;
    // Dereferenced unchecked: both callers return early when no relative length is set.
    setState(windowEndingNow(*m_relativeLength));
    // Comes after setState, so a listener of the counter reads the slid window.
    ref().container().notifier(liveEdgeTickProvider).bump();
}

void TimeRangeNotifier::slideIfDue()
{
    if (!m_relativeLength)
        return;
    // For 24 h the interval of 86.4 s decides; for 1 h it is 3.6 s, so the 60 s floor does.
    slideTo(std::chrono::milliseconds(std::max<qint64>(state().intervalMs(), 60'000)));
}

void TimeRangeNotifier::advanceLiveEdge()
{
    if (!m_relativeLength)
        return;
    if (!ref().container().read(windowedLoadsProvider)->allSettled())
        return;
    slideTo(std::chrono::seconds(5));
}

std::vector<Panel> renderablePanels(const Dashboard &dashboard)
{
    std::vector<Panel> out;
    out.reserve(dashboard.panels.size());
    for (const Panel &p : dashboard.panels) {
        if (p.type == QLatin1String("row")) {
            // Rows are opened one level deep and the row itself is left out; one without nested
            // panels adds nothing. findRenderablePanel walks the same way and must stay in step.
            if (p.panels)
                out.insert(out.end(), p.panels->begin(), p.panels->end());
        } else {
            out.push_back(p);
        }
    }
    return out;
}

std::optional<Panel> findRenderablePanel(const Dashboard &dashboard, qint64 panelId)
{
    for (const Panel &p : dashboard.panels) {
        if (p.type == QLatin1String("row")) {
            if (p.panels)
                for (const Panel &member : *p.panels)
                    if (member.id == panelId)
                        return member;
        } else if (p.id == panelId) {
            return p;
        }
    }
    return std::nullopt;
}

const reactive::Provider<TimeRangeClock> timeRangeClockProvider =
    reactive::Provider<TimeRangeClock>("timeRangeClockProvider", [](reactive::Ref &) -> TimeRangeClock {
        return [] { return QDateTime::currentDateTime(); };
    }).keepAlive();

const reactive::Provider<async::TimerSource *> grafanaTimersProvider =
    reactive::Provider<async::TimerSource *>("grafanaTimersProvider", [](reactive::Ref &) {
        return &async::systemTimers();
    }).keepAlive();

const reactive::NotifierProvider<TimeRangeNotifier> timeRangeProvider =
    reactive::NotifierProvider<TimeRangeNotifier>("timeRangeProvider");

} // namespace vo
