/*
 * Derives the freshness of the data on screen and republishes it as its inputs change.
 * computeFreshness decides from a plain struct, while FreshnessNotifier::compute fills that struct
 * from the providers. A change in a watched provider runs build again; listeners and the ticker
 * call publish instead, and a delivery goes through touch, which stamps the time first. The last
 * delivery is a member, so a rebuild does not lose it.
 */
#include "app/data/freshness/freshness.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/report_error.h"
#include "app/core/network/backend_recovery.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/data/freshness/data_feed.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/query_pins.h"
#include "lib/async/clock.h"

namespace vo {

// The limit is inclusive: with 300 s, an age of 300000 ms is fresh and 300001 ms is not. A
// delivery stamped later than now has a negative age and counts as fresh.
bool freshEnough(const std::optional<QDateTime> &lastDelivery, const QDateTime &now,
                 std::chrono::milliseconds staleAfter)
{
    if (!lastDelivery)
        return true;
    return now.toMSecsSinceEpoch() - lastDelivery->toMSecsSinceEpoch() <= staleAfter.count();
}

Freshness computeFreshness(const FreshnessInputs &in)
{
    const auto status = [&] {
        // Comparing the optional with false matches only a known false; an unknown state falls
        // through to the later rules. The same holds for dataFeedUp.
        if (in.online == false)
            return ConnectionStatus::offline;
        if (in.dataFeedUp == false)
            return ConnectionStatus::stale;
        // Nothing on show arrives while the backend fails, whichever read found it.
        if (in.panelsFailing || in.dashboardListFailing || in.backendFailing)
            return ConnectionStatus::delayed;
        if (in.loadsUnsettled)
            return ConnectionStatus::loading;
        if (!in.lastDelivery)
            return in.dataFeedUp == true ? ConnectionStatus::loading : ConnectionStatus::delayed;
        return freshEnough(in.lastDelivery, in.now, in.staleAfter) ? ConnectionStatus::live
                                                                   : ConnectionStatus::stale;
    }();
    return Freshness{in.lastDelivery, status};
}

FreshnessNotifier::~FreshnessNotifier()
{
    stopTicker();
}

Freshness FreshnessNotifier::build()
{
    reactive::Ref &r = ref();
    // compute uses read, which subscribes to nothing, so an input reaches the state only through a
    // watch or listen set up here. A new input needs one too.
    r.watch(onlineStatusProvider);
    r.watch(freshnessClockProvider);
    r.watch(staleAfterProvider);

    // Deliveries. A value still loading or holding only an error delivered nothing.
    if (const AlertDeliveries &alerts = r.read(alertDeliveriesProvider))
        alerts(r, [this] { touch(); });
    // The list is a read like the panels': one that failed delays the data.
    r.listen(siteDashboardsProvider, [this](const reactive::AsyncValue<SiteDashboards> &v) {
        // An error publishes without touching the delivery time, so the data keeps its age. A
        // loading value does nothing.
        if (v.kind() == reactive::AsyncValue<SiteDashboards>::Kind::Data)
            touch();
        else if (v.kind() == reactive::AsyncValue<SiteDashboards>::Kind::Error)
            publish();
    });
    r.listen(panelDeliverySignalProvider, [this](int) { touch(); });
    // The live feed: its connection counts, and a push that refreshed a panel is a delivery.
    r.watch(dataFeedStatusProvider);
    r.listen(dataPushSignalProvider, [this](int) { touch(); });
    r.listen(failingPanelsProvider, [this](const QSet<PanelIdentity> &) { publish(); });
    r.listen(backendFailingProvider, [this](bool) { publish(); });

    const std::shared_ptr<WindowedLoads> loads = r.watch(windowedLoadsProvider);
    if (loads) {
        // The loads object keeps the callback, so the callback holds only a weak reference and
        // locks it before it uses this.
        const std::weak_ptr<void> self = hold();
        const int id = loads->addListener([this, self] {
            if (self.lock())
                publish();
        });
        // Without this, each rebuild would leave another listener behind on the same loads object.
        r.onDispose([loads, id] { loads->removeListener(id); });
    }

    // Age grows without any event, so a timer has to turn live into stale. At one tick every 30 s,
    // the change can show up to about 30 s after the limit is passed. The ticker rests while
    // nobody watches.
    startTicker();
    r.onCancel([this] { stopTicker(); });
    r.onResume([this] { startTicker(); });
    r.onDispose([this] { stopTicker(); });
    return compute();
}

void FreshnessNotifier::touch()
{
    if (!mounted())
        return;
    // The provider holds a function; the second call asks it for the current time.
    m_lastDelivery = ref().read(freshnessClockProvider)();
    publish();
}

Freshness FreshnessNotifier::compute()
{
    reactive::Ref &r = ref();
    FreshnessInputs in;
    // While the first check is loading there is no value, and online stays unknown rather than
    // false.
    if (const bool *online = r.read(onlineStatusProvider).valueOrNull())
        in.online = *online;
    in.dataFeedUp = r.read(dataFeedStatusProvider);
    in.panelsFailing = !r.read(failingPanelsProvider).isEmpty();
    in.dashboardListFailing = r.read(dashboardListFailingProvider);
    in.backendFailing = r.read(backendFailingProvider);
    const std::shared_ptr<WindowedLoads> loads = r.read(windowedLoadsProvider);
    in.loadsUnsettled = loads && loads->anyUnsettled();
    in.lastDelivery = m_lastDelivery;
    in.now = r.read(freshnessClockProvider)();
    in.staleAfter = r.read(staleAfterProvider);
    return computeFreshness(in);
}

void FreshnessNotifier::publish()
{
    if (!mounted())
        return;
    // Runs from timers and change callbacks, where nothing may escape.
    try {
        setState(compute());
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("freshness"));
    }
}

void FreshnessNotifier::startTicker()
{
    // build and the resume callback can both arrive here, so any running ticker is stopped first
    // and at most one remains.
    stopTicker();
    const std::weak_ptr<void> self = hold();
    m_ticker = ref().read(appTimersProvider)->periodic(kRecomputeInterval, [this, self] {
        if (self.lock())
            publish();
    });
}

void FreshnessNotifier::stopTicker()
{
    // Reached from the destructor, from cancel and dispose callbacks and from startTicker, so it
    // must cope with having no ticker.
    if (m_ticker)
        m_ticker->cancel();
    m_ticker.reset();
}

const reactive::Provider<std::chrono::milliseconds> staleAfterProvider =
    reactive::Provider<std::chrono::milliseconds>(QStringLiteral("staleAfterProvider"), [](reactive::Ref &) {
        return std::chrono::milliseconds(std::chrono::seconds(300));
    });

const reactive::Provider<AlertDeliveries> alertDeliveriesProvider = reactive::Provider<AlertDeliveries>(
    QStringLiteral("alertDeliveriesProvider"), [](reactive::Ref &) { return AlertDeliveries(); });

const reactive::NotifierProvider<FreshnessNotifier> freshnessProvider =
    reactive::NotifierProvider<FreshnessNotifier>(QStringLiteral("freshnessProvider"));

} // namespace vo
