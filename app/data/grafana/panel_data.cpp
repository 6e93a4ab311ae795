#include "app/data/grafana/panel_data.h"

#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/panel_query_retry.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"
#include "app/core/observability/panel_trace.h"
#include "app/data/grafana/panel_frame_summary.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

struct Resolution {
    PanelFrames cached;
    Panel panel;
    bool fetched = false; // this load asked the backend (or the cache) itself
};

// The request a panel's own query answered, for matching pushed frames to it.
QString variablesText(const VariableValues &values)
{
    QString out;
    for (const auto &[name, value] : values)
        out += name + QLatin1Char('=') + value + QChar(0x1);
    return out;
}

QCoro::Task<Resolution> resolvePanelData(reactive::Ref &ref, PanelKey key,
                                         std::shared_ptr<QueryCancel> cancel, TimeRange range)
{
    const DashboardKey dashboardKey{key.siteId, key.uid};
    const PanelIdentity identity{key.uid, key.panelId, key.siteId};
    auto dashboardTask = ref.watch(dashboardProvider(dashboardKey).future());
    auto dashboardWait = dashboardTask.byRef();
    const Dashboard &dashboard = (co_await dashboardWait).value;
    std::optional<Panel> found = findRenderablePanel(dashboard, key.panelId);
    if (!found)
        throw PanelNotFoundError(
            QStringLiteral("panel %1 not found in %2").arg(key.panelId).arg(key.uid).toStdString());
    const Panel panel = std::move(*found);

    if (panel.solvane && dashboard.solvane && !dashboard.solvane->queries.empty()) {
        const SolvaneQuery *bound = findSolvaneQuery(dashboard, panel.solvane->query);
        const bool windowed = bound && isWindowedSolvaneQuery(*bound);
        auto consolidatedTask =
            ref.watch(solvaneQueryDataProvider(ConsolidatedKey{key.siteId, key.uid, windowed}).future());
        const SolvaneQueryData data = co_await consolidatedTask;
        auto it = data.byQuery.find(panel.solvane->query);
        if (it != data.byQuery.end())
            co_return Resolution{PanelFrames{sliceForPanel(*it, *panel.solvane), data.fetchedAt, false},
                                 panel};
    }

    const VariableValues variables = ref.watch(variableStateProvider(dashboardKey));
    const DataSourceRef datasource =
        resolveDatasource(panel.datasource, panel.targets, variables, dashboard, key.siteId);
    auto registry = ref.read(panelKeyRegistryProvider);
    const QString selections = variablesText(variables);
    // Pushed frames answer the request that produced their key: the same window and selections.
    if (const std::optional<RecordedQuery> recorded = registry->queryFor(identity);
        recorded && recorded->range == range && recorded->variablesText == selections) {
        if (const std::optional<PushEntry> pushed =
                ref.read(dataPushCacheProvider)->lookup(recorded->cacheKey))
            co_return Resolution{PanelFrames{pushed->frames, pushed->pushedAt, false}, panel};
    }

    ref.read(windowedLoadsProvider)->begin(identity); // from here the load holds back the live edge
    auto repository = ref.watch(queryRepositoryProvider(key.siteId));
    const bool online = isOnline(ref);
    const QueryAnswer answer = co_await repository->query(cancel, datasource, online, variables,
                                                          panel.targets, range, dashboard.templating);
    if (answer.cacheKey)
        registry->record(key.siteId, key.uid, key.panelId,
                         RecordedQuery{*answer.cacheKey, range, selections});
    co_return Resolution{answer.cached, panel, true};
}

std::optional<Panel> panelIfKnown(reactive::Container &container, const PanelKey &key)
{
    try {
        const auto &value = container.read(dashboardProvider(DashboardKey{key.siteId, key.uid}));
        if (const CachedData<Dashboard> *held = value.valueOrNull())
            return findRenderablePanel(held->value, key.panelId);
    } catch (...) {
    }
    return std::nullopt;
}

QString errorText(const std::exception_ptr &error)
{
    return async::describe(error);
}

void recordPanelTrace(reactive::Container &container, const PanelKey &key, const std::optional<Panel> &panel,
                      const QDateTime &start, const PanelFrames *delivered, const std::exception_ptr &error)
{
    try {
        const TimeRangeClock clock = container.read(timeRangeClockProvider);
        const TimeRange range = container.read(timeRangeProvider);
        PanelTrace trace;
        trace.dashboardUid = key.uid;
        trace.panelId = key.panelId;
        trace.title = panel ? panel->title : QString();
        trace.panelType = panel ? panel->type : QString();
        trace.rangeFromMs = range.from.toMSecsSinceEpoch();
        trace.rangeToMs = range.to.toMSecsSinceEpoch();
        trace.intervalMs = range.intervalMs();
        if (panel) {
            static const std::vector<DataFrame> kNone;
            trace.summary = summarisePanelFrames(delivered ? delivered->value : kNone, *panel);
        }
        if (error) {
            trace.state = ReportPanelState::error;
            trace.error = errorText(error);
        } else {
            trace.state = trace.summary.pointCount > 0 ? ReportPanelState::ok : ReportPanelState::nodata;
        }
        trace.servedFromCache = delivered && delivered->fromCache;
        if (delivered)
            trace.fetchedAt = delivered->fetchedAt;
        trace.queryMs = start.msecsTo(clock());
        container.read(panelTraceStoreProvider)->record(std::move(trace));
    } catch (...) {
        // A trace is diagnostics: it never fails the panel.
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QueryCancelledException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

const reactive::FutureFamily<PanelFrames, PanelKey>
    panelDataProvider("panelDataProvider", [](reactive::Ref &ref, PanelKey key) -> QCoro::Task<PanelFrames> {
        reactive::Container &container = ref.container();
        const TimeRangeClock clock = ref.read(timeRangeClockProvider);
        const QDateTime start = clock();
        auto failing = std::static_pointer_cast<FailingPanels>(ref.notifier(failingPanelsProvider).hold());
        const PanelIdentity identity{key.uid, key.panelId, key.siteId};
        // Cleared one microtask later, after the container has finished disposing this build.
        ref.onDispose(
            [failing, identity] { async::microtask([failing, identity] { failing->clear(identity); }); });
        auto cancel = std::make_shared<QueryCancel>();
        ref.onDispose([cancel] { cancel->cancel(); });
        auto loads = ref.read(windowedLoadsProvider);
        loads->begin(identity, false);
        ref.onDispose([loads, identity] { loads->settle(identity); });
        auto pins = ref.read(queryPinsProvider);
        auto retries = ref.read(queryRetriesProvider);
        async::TimerSource *timers = ref.read(grafanaTimersProvider);
        const TimeRange current = ref.watch(timeRangeProvider);
        const int attempt = retries->begin(identity);

        std::optional<Resolution> resolved;
        std::exception_ptr failure;
        TimeRange range = current;
        try {
            range = co_await windowFor(pins, identity, current, cancel, timers);
            resolved = co_await resolvePanelData(ref, key, cancel, range);
        } catch (...) {
            failure = std::current_exception();
        }
        if (resolved && !ref.mounted())
            throw QueryCancelledException(); // the build was replaced while the answer came in
        if (resolved) {
            failing->clear(identity);
            loads->settle(identity);
            if (!resolved->cached.fromCache) {
                PanelDeliverySignal &signal = ref.notifier(panelDeliverySignalProvider);
                if (resolved->fetched)
                    signal.deliverFetched(resolved->cached.fetchedAt);
                else
                    signal.deliverKept(resolved->cached.fetchedAt);
            }
            recordPanelTrace(container, key, resolved->panel, start, &resolved->cached, nullptr);
            co_return resolved->cached;
        }
        pinAfterFailure(*pins, identity, range, failure);
        // A build that was disposed meanwhile (its container may be gone with
        // it, as when an awaited load is cancelled by its own disposal) leaves
        // the failure alone: nothing is traced or retried for it.
        if (!isCancellation(failure) && ref.mounted()) {
            failing->mark(identity);
            recordPanelTrace(container, key, panelIfKnown(container, key), start, nullptr, failure);
            retries->schedule(ref, identity, attempt, failure, *timers);
        }
        std::rethrow_exception(failure);
    });

void retryPanelData(const std::function<void(const PanelKey &)> &invalidatePanel,
                    const std::function<void(const ConsolidatedKey &)> &invalidateConsolidated,
                    QueryPins &pins, const QString &siteId, const QString &dashboardUid, qint64 panelId)
{
    pins.clear(PanelIdentity{dashboardUid, panelId, siteId});
    pins.clear(ConsolidatedKey{siteId, dashboardUid, true});
    pins.clear(ConsolidatedKey{siteId, dashboardUid, false});
    invalidateConsolidated(ConsolidatedKey{siteId, dashboardUid, true});
    invalidateConsolidated(ConsolidatedKey{siteId, dashboardUid, false});
    invalidatePanel(PanelKey{siteId, dashboardUid, panelId});
}

void retryPanelData(reactive::Container &container, const QString &siteId, const QString &dashboardUid,
                    qint64 panelId)
{
    retryPanelData(
        [&container](const PanelKey &k) { container.invalidate(panelDataProvider(k)); },
        [&container](const ConsolidatedKey &k) { container.invalidate(solvaneQueryDataProvider(k)); },
        *container.read(queryPinsProvider), siteId, dashboardUid, panelId);
}

} // namespace vo
