/*
 * Tries the sources of a panel's frames in a fixed order and returns at the first that has them.
 * The panel definition is read first, because it decides whether the consolidated query applies
 * and what the panel's own query asks for. A query that completes with a cache key records that
 * key with its window and selections in the registry. A later load compares its own window and
 * selections with that record before it takes pushed frames.
 */
#include "app/data/grafana/panel_data_resolve.h"

#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/panel_query_retry.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"

namespace vo {

namespace {

// The request a panel's own query answered, for matching pushed frames to it.
QString variablesText(const VariableValues &values)
{
    // Each pair ends in the character U+0001, so neighbouring pairs stay apart: a=1 followed by
    // b=2 gives a different text from a single a with the value 1b=2.
    QString out;
    for (const auto &[name, value] : values)
        out += name + QLatin1Char('=') + value + QChar(0x1);
    return out;
}

} // namespace

QCoro::Task<PanelResolution> resolvePanelData(reactive::Ref &ref, PanelKey key,
                                              std::shared_ptr<QueryCancel> cancel, TimeRange range)
{
    const DashboardKey dashboardKey{key.siteId, key.uid};
    const PanelIdentity identity{key.uid, key.panelId, key.siteId};
    auto dashboardTask = ref.watch(dashboardProvider(dashboardKey).future());
    auto dashboardWait = dashboardTask.byRef();
    // A reference reached through the task and its waiter, so both are named locals that last as
    // long as the coroutine; it is still read after later awaits.
    const Dashboard &dashboard = (co_await dashboardWait).value;
    std::optional<Panel> found = findRenderablePanel(dashboard, key.panelId);
    if (!found)
        throw PanelNotFoundError(
            QStringLiteral("panel %1 not found in %2").arg(key.panelId).arg(key.uid).toStdString());
    const Panel panel = std::move(*found);

    if (panel.solvane && dashboard.solvane && !dashboard.solvane->queries.empty()) {
        const SolvaneQuery *bound = findSolvaneQuery(dashboard, panel.solvane->query);
        // A query name the dashboard does not define leaves bound null and selects the
        // non-windowed kind.
        const bool windowed = bound && isWindowedSolvaneQuery(*bound);
        auto consolidatedTask =
            ref.watch(solvaneQueryDataProvider(ConsolidatedKey{key.siteId, key.uid, windowed}).future());
        const SolvaneQueryData data = co_await consolidatedTask;
        auto it = data.byQuery.find(panel.solvane->query);
        // When the consolidated result lacks this query, the load goes on to the panel's own
        // sources below instead of failing.
        if (it != data.byQuery.end())
            co_return PanelResolution{PanelFrames{sliceForPanel(*it, *panel.solvane), data.fetchedAt, false},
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
            co_return PanelResolution{PanelFrames{pushed->frames, pushed->pushedAt, false}, panel};
    }

    ref.read(windowedLoadsProvider)->begin(identity); // from here the load holds back the live edge
    auto repository = ref.watch(queryRepositoryProvider(key.siteId));
    const bool online = isOnline(ref);
    const QueryAnswer answer = co_await repository->query(cancel, datasource, online, variables,
                                                          panel.targets, range, dashboard.templating);
    // Reached only if the query did not throw, so a failed load leaves the panel's earlier record
    // in place.
    if (answer.cacheKey)
        registry->record(key.siteId, key.uid, key.panelId,
                         RecordedQuery{*answer.cacheKey, range, selections});
    co_return PanelResolution{answer.cached, panel, true};
}

} // namespace vo
