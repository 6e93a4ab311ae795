#pragma once

// Shared state beside the panel loads: pins that hold back the retry of a
// query that timed out upstream, the loads in flight, the failing panels, and
// two counters (live-edge slides, fresh deliveries). All live as long as the
// container.

#include "app/data/grafana/panel_identity.h"
#include "app/data/grafana/time_range.h"
#include "lib/reactive/reactive.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

struct QueryPin {
    QDateTime due;
    TimeRange range;
    bool operator==(const QueryPin &) const = default;
};

class QueryPins {
public:
    explicit QueryPins(TimeRangeClock clock) : m_clock(std::move(clock)) {}

    QDateTime pin(const QueryKey &key, const TimeRange &range, std::chrono::milliseconds delay);
    // Removes the key's pin; returns it only when its window has the current one's length.
    std::optional<QueryPin> take(const QueryKey &key, const TimeRange &current);
    bool pending(const QueryKey &key) const { return m_pins.contains(key); }
    bool pendingForPanel(const QString &slug, const QString &dashboardUid, qint64 panelId) const;
    void clear(const QueryKey &key) { m_pins.remove(key); }
    QDateTime now() const { return m_clock(); }

private:
    TimeRangeClock m_clock;
    QHash<QueryKey, QueryPin> m_pins;
};

// Loads in flight and whether each depends on the time window. Listeners hear
// of changes once per turn.
class WindowedLoads {
public:
    WindowedLoads() = default;
    WindowedLoads(const WindowedLoads &) = delete;
    WindowedLoads &operator=(const WindowedLoads &) = delete;
    void begin(const QueryKey &key, bool windowed = true);
    void settle(const QueryKey &key);
    bool allSettled() const;
    bool anyUnsettled() const { return !m_loads.isEmpty(); }
    bool isWindowed(const QueryKey &key) const { return m_loads.value(key, false); }
    int addListener(std::function<void()> fn);
    void removeListener(int id) { m_listeners.erase(id); }
    // No notification is delivered after this, even one already scheduled.
    void dispose() { *m_alive = false; }
    ~WindowedLoads() { *m_alive = false; }

private:
    void changed();

    QHash<QueryKey, bool> m_loads;
    bool m_scheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_next = 0;
    std::map<int, std::function<void()>> m_listeners;
};

class FailingPanels : public reactive::Notifier<QSet<PanelIdentity>> {
public:
    QSet<PanelIdentity> build() override { return {}; }
    void mark(const PanelIdentity &panel);
    void clear(const PanelIdentity &panel);
    // How often the panel was marked so far, and a clear that a mark made
    // since then overrides: a build's deferred clear comes after the next
    // build, which may have failed already.
    quint64 marks(const PanelIdentity &panel) const { return m_marks.value(panel); }
    void clearUnlessMarkedSince(const PanelIdentity &panel, quint64 marks);

private:
    QHash<PanelIdentity, quint64> m_marks;
};

class LiveEdgeTick : public reactive::Notifier<int> {
public:
    int build() override { return 0; }
    int bump()
    {
        setState(state() + 1);
        return state();
    }
};

// Counts the panel deliveries of fresh data from the backend (not from the
// local cache). An answer kept from an earlier read, a dashboard's consolidated
// result sliced again or a pushed entry read again, is fresh only the first
// time: the header's age follows the last answer, not the last re-read.
class PanelDeliverySignal : public reactive::Notifier<int> {
public:
    int build() override { return 0; }
    // A delivery of an answer the panel's own load fetched.
    int deliverFetched(const QDateTime &fetchedAt);
    // A delivery of an answer kept elsewhere, fetched (or pushed) at
    // fetchedAt: counted only when newer than every answer counted before.
    int deliverKept(const QDateTime &fetchedAt);

private:
    int count(const QDateTime &fetchedAt);
    QDateTime m_newest;
};

extern const reactive::Provider<std::shared_ptr<QueryPins>> queryPinsProvider;

extern const reactive::Provider<std::shared_ptr<WindowedLoads>> windowedLoadsProvider;

extern const reactive::NotifierProvider<FailingPanels> failingPanelsProvider;
extern const reactive::NotifierProvider<LiveEdgeTick> liveEdgeTickProvider;
extern const reactive::NotifierProvider<PanelDeliverySignal> panelDeliverySignalProvider;

} // namespace vo
