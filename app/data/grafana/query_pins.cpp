/*
 * Keeps the bookkeeping that panel loads share and exposes each piece through a keep-alive
 * provider. A query is pinned under its key with a due time, and a later load takes that pin once.
 * Loads are entered with begin and dropped with settle, and listeners hear of it from a microtask.
 * Failing panels and delivery counts are notifier state instead.
 */
#include "app/data/grafana/query_pins.h"

#include "lib/async/microtask.h"

namespace vo {

QDateTime QueryPins::pin(const QueryKey &key, const TimeRange &range, std::chrono::milliseconds delay)
{
    const QDateTime due = m_clock().addMSecs(delay.count());
    m_pins.insert(key, QueryPin{due, range});
    return due;
}

std::optional<QueryPin> QueryPins::take(const QueryKey &key, const TimeRange &current)
{
    auto it = m_pins.find(key);
    if (it == m_pins.end())
        return std::nullopt;
    QueryPin pin = it.value();
    // The pin is erased before the lengths are compared, so a mismatch also uses it up. A 24 h pin
    // still fits after the window has slid, but taken under a 6 h window it is gone and nullopt
    // comes back.
    m_pins.erase(it);
    if (pin.range.durationMs() != current.durationMs())
        return std::nullopt;
    return pin;
}

bool QueryPins::pendingForPanel(const QString &slug, const QString &dashboardUid, qint64 panelId) const
{
    return pending(PanelIdentity{dashboardUid, panelId, slug}) ||
           pending(ConsolidatedKey{slug, dashboardUid, true}) ||
           pending(ConsolidatedKey{slug, dashboardUid, false});
}

void WindowedLoads::begin(const QueryKey &key, bool windowed)
{
    auto it = m_loads.find(key);
    if (it == m_loads.end()) {
        m_loads.insert(key, windowed);
        changed();
    } else if (windowed && !it.value()) {
        // The flag only rises: a later begin with false leaves a windowed load windowed. Loads are
        // not counted, so one settle drops the key however many begins came before.
        it.value() = true;
        changed();
    }
}

void WindowedLoads::settle(const QueryKey &key)
{
    if (m_loads.remove(key) > 0)
        changed();
}

bool WindowedLoads::allSettled() const
{
    for (bool windowed : m_loads)
        if (windowed)
            return false;
    return true;
}

int WindowedLoads::addListener(std::function<void()> fn)
{
    const int id = ++m_next;
    m_listeners.emplace(id, std::move(fn));
    return id;
}

void WindowedLoads::changed()
{
    if (m_scheduled || !*m_alive)
        return;
    m_scheduled = true;
    // The object may be gone by the time the microtask runs: check the shared flag first.
    async::microtask([this, alive = m_alive] {
        if (!*alive)
            return;
        // Reset before the listeners run, so a change made by one of them schedules another
        // microtask instead of being swallowed.
        m_scheduled = false;
        auto listeners = m_listeners;
        for (auto &[id, fn] : listeners)
            fn();
    });
}

void FailingPanels::mark(const PanelIdentity &panel)
{
    if (!mounted())
        return;
    // Counted even when the panel is already in the set: a deferred clear holding 2 then finds 3
    // and leaves the newer failure standing.
    ++m_marks[panel];
    if (state().contains(panel))
        return;
    auto next = state();
    next.insert(panel);
    setState(std::move(next));
}

void FailingPanels::clear(const PanelIdentity &panel)
{
    if (!mounted() || !state().contains(panel))
        return;
    auto next = state();
    next.remove(panel);
    setState(std::move(next));
}

void FailingPanels::clearUnlessMarkedSince(const PanelIdentity &panel, quint64 marks)
{
    if (m_marks.value(panel) == marks)
        clear(panel);
}

const reactive::Provider<std::shared_ptr<QueryPins>> queryPinsProvider =
    reactive::Provider<std::shared_ptr<QueryPins>>("queryPinsProvider", [](reactive::Ref &ref) {
        return std::make_shared<QueryPins>(ref.read(timeRangeClockProvider));
    }).keepAlive();

const reactive::Provider<std::shared_ptr<WindowedLoads>> windowedLoadsProvider =
    reactive::Provider<std::shared_ptr<WindowedLoads>>("windowedLoadsProvider", [](reactive::Ref &ref) {
        auto loads = std::make_shared<WindowedLoads>();
        ref.onDispose([loads] { loads->dispose(); });
        return loads;
    }).keepAlive();

const reactive::NotifierProvider<FailingPanels> failingPanelsProvider =
    reactive::NotifierProvider<FailingPanels>("failingPanelsProvider").keepAlive();

const reactive::NotifierProvider<LiveEdgeTick> liveEdgeTickProvider =
    reactive::NotifierProvider<LiveEdgeTick>("liveEdgeTickProvider").keepAlive();

int PanelDeliverySignal::count(const QDateTime &fetchedAt)
{
    if (!m_newest.isValid() || fetchedAt > m_newest)
        m_newest = fetchedAt;
    setState(state() + 1);
    return state();
}

int PanelDeliverySignal::deliverFetched(const QDateTime &fetchedAt)
{
    return count(fetchedAt);
}

int PanelDeliverySignal::deliverKept(const QDateTime &fetchedAt)
{
    // With the newest at 10:00, a kept answer from 10:00 changes nothing and one from 10:05
    // counts. deliverFetched skips this test, so its deliveries count whatever their time.
    if (m_newest.isValid() && fetchedAt <= m_newest)
        return state();
    return count(fetchedAt);
}

const reactive::NotifierProvider<PanelDeliverySignal> panelDeliverySignalProvider =
    reactive::NotifierProvider<PanelDeliverySignal>("panelDeliverySignalProvider").keepAlive();

} // namespace vo
