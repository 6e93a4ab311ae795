#pragma once

// The one shared time window of the application: relative (the last so many
// hours), anchored when it was last set, slid to the present by the shell's
// periodic check and by the live feed. Also the dashboard walk that every
// panel-level reader uses.

#include "app/data/models/dashboard.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vo {

struct TimeRange {
    QDateTime from;
    QDateTime to;
    std::optional<qint64> intervalMsOverride;

    qint64 durationMs() const { return to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch(); }
    // A thousandth of the window (the spacing of the 1000 points every query
    // asks for), clamped to 1 ms … one day; the override when set.
    qint64 intervalMs() const;
    QString toString() const;

    bool operator==(const TimeRange &o) const
    {
        return from == o.from && from.timeSpec() == o.from.timeSpec() && to == o.to &&
               to.timeSpec() == o.to.timeSpec() && intervalMsOverride == o.intervalMsOverride;
    }
};

// The present as the window logic sees it; tests replace it.
using TimeRangeClock = std::function<QDateTime()>;
extern const reactive::Provider<TimeRangeClock> timeRangeClockProvider;

// Timers of the data layer (pin waits, query retries); tests pass a FakeClock.
extern const reactive::Provider<async::TimerSource *> grafanaTimersProvider;

class TimeRangeNotifier : public reactive::Notifier<TimeRange> {
public:
    static constexpr std::chrono::milliseconds kDefaultLength{std::chrono::hours(24)};

    TimeRange build() override;
    void setRelative(std::chrono::milliseconds length);
    // The shell's periodic check: slides once the window's end lags by its
    // interval (at least 60 s).
    void slideIfDue();
    // The live feed's advance: slides when no windowed load is in flight and
    // the end lags by 5 s or more.
    void advanceLiveEdge();
    const std::optional<std::chrono::milliseconds> &relativeLength() const { return m_relativeLength; }

private:
    QDateTime now();
    TimeRange windowEndingNow(std::chrono::milliseconds length);
    void slideTo(std::chrono::milliseconds threshold);

    std::optional<std::chrono::milliseconds> m_relativeLength;
};

extern const reactive::NotifierProvider<TimeRangeNotifier> timeRangeProvider;

// The dashboard's panels in order, each row replaced by the panels nested in it.
std::vector<Panel> renderablePanels(const Dashboard &dashboard);
// The first renderable panel with this id, or none.
std::optional<Panel> findRenderablePanel(const Dashboard &dashboard, qint64 panelId);

} // namespace vo
