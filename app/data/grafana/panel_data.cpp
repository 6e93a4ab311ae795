/*
 * Loads one panel's frames and keeps the bookkeeping around that load: cancellation, failure
 * marks, pinned windows, retries, delivery signals and traces. A build sets up its disposal
 * callbacks first, then waits for its window, resolves the data, and goes down either a success or
 * a failure path. State shared between builds sits in objects keyed by panel identity, so a new
 * build can pick up what the last one left. The stale flag and the manual retry work on the same
 * provider from outside.
 */
#include "app/data/grafana/panel_data.h"

#include "app/core/network/backend_recovery.h"
#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/panel_data_resolve.h"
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

// Gives the trace of a failed load its title and type, since no resolution exists then to take the
// panel from. A dashboard that is not loaded, or whose read throws, simply yields no panel.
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
            // A failed load has no frames, so the summary is made over this shared empty list.
            static const std::vector<DataFrame> kNone;
            trace.summary = summarisePanelFrames(delivered ? delivered->value : kNone, *panel);
        }
        if (error) {
            trace.state = ReportPanelState::error;
            trace.error = errorText(error);
        } else {
            // A load without an error still counts as having no data when its summary holds no
            // points, even if frames came back.
            trace.state = trace.summary.pointCount > 0 ? ReportPanelState::ok : ReportPanelState::nodata;
        }
        trace.servedFromCache = delivered && delivered->fromCache;
        if (delivered)
            trace.fetchedAt = delivered->fetchedAt;
        // Measured from the start of the build, so it includes the time spent waiting for the
        // window as well as the query.
        trace.queryMs = start.msecsTo(clock());
        container.read(panelTraceStoreProvider)->record(std::move(trace));
    } catch (...) {
        // A trace is diagnostics: it never fails the panel.
    }
}

} // namespace

const reactive::FutureFamily<PanelFrames, PanelKey>
    panelDataProvider("panelDataProvider", [](reactive::Ref &ref, PanelKey key) -> QCoro::Task<PanelFrames> {
        reactive::Container &container = ref.container();
        const TimeRangeClock clock = ref.read(timeRangeClockProvider);
        const QDateTime start = clock();
        // Held as a shared pointer because the disposal callback and its microtask use it after
        // this build is over.
        auto failing = std::static_pointer_cast<FailingPanels>(ref.notifier(failingPanelsProvider).hold());
        const PanelIdentity identity{key.uid, key.panelId, key.siteId};
        // Cleared one microtask later, after the container has finished disposing this build,
        // unless the build after it has failed meanwhile (at once, when what it slices had failed).
        ref.onDispose([failing, identity] {
            // The marks are read when disposal runs and compared when the microtask does, so a
            // mark set between the two is noticed and kept.
            async::microtask([failing, identity, marks = failing->marks(identity)] {
                failing->clearUnlessMarkedSince(identity, marks);
            });
        });
        // Shared between this build and its disposal callback: replacing the build cancels its
        // wait and its query.
        auto cancel = std::make_shared<QueryCancel>();
        ref.onDispose([cancel] { cancel->cancel(); });
        auto loads = ref.read(windowedLoadsProvider);
        loads->begin(identity, false);
        // Success settles the load further down; this callback does it for a build that fails or
        // is replaced first.
        ref.onDispose([loads, identity] { loads->settle(identity); });
        auto pins = ref.read(queryPinsProvider);
        auto retries = ref.read(queryRetriesProvider);
        async::TimerSource *timers = ref.read(grafanaTimersProvider);
        // The one provider this function itself watches, so a changed time range starts a new
        // build. The others are read once and do not cause a rebuild from here.
        const TimeRange current = ref.watch(timeRangeProvider);
        const int attempt = retries->begin(identity);
        // Noted before the first await, to be compared after a failure with the value at that
        // time.
        const int recoveriesAtStart = ref.read(backendRecoveryProvider);

        std::optional<PanelResolution> resolved;
        std::exception_ptr failure;
        // Starts as the current range so that the failure path has a window to pin even when
        // windowFor itself throws.
        TimeRange range = current;
        try {
            range = co_await windowFor(pins, identity, current, cancel, timers);
            resolved = co_await resolvePanelData(ref, key, cancel, range);
        } catch (...) {
            failure = std::current_exception();
        }
        // Thrown outside the try block above, so a late answer for a replaced build leaves at
        // once: nothing is pinned, traced, signalled or retried for it.
        if (resolved && !ref.mounted())
            throw QueryCancelledException(); // the build was replaced while the answer came in
        if (resolved) {
            failing->clear(identity);
            loads->settle(identity);
            // Cached frames send no delivery signal. Live ones are told apart by whether this
            // build fetched them or was given a result already held.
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
        // Runs for each failure, cancellations and replaced builds included, and so comes before
        // the check below; the failure is passed along for it to judge.
        pinAfterFailure(*pins, identity, range, failure);
        // A build that was disposed meanwhile (its container may be gone with
        // it, as when an awaited load is cancelled by its own disposal) leaves
        // the failure alone: nothing is traced or retried for it.
        if (!isQueryCancellation(failure) && ref.mounted()) {
            failing->mark(identity);
            recordPanelTrace(container, key, panelIfKnown(container, key), start, nullptr, failure);
            if (ref.read(backendRecoveryProvider) != recoveriesAtStart) {
                // The backend came back while this read was under way (an
                // answer without end takes a while to refuse): the failed
                // reads read again then did not include this one yet.
                reactive::Container *c = &container;
                // Put off to a microtask because the retry invalidates this very provider, which
                // is still running its build here.
                async::microtask([c, key] { retryPanelData(*c, key.siteId, key.uid, key.panelId); });
            } else {
                retries->schedule(ref, identity, attempt, failure, *timers);
            }
        }
        std::rethrow_exception(failure);
    });

// Frames are stale when they came from the cache, or when an error sits beside them because a
// later load failed. Without frames there is nothing to call stale.
bool framesAreStale(const reactive::AsyncValue<PanelFrames> &state)
{
    const PanelFrames *frames = state.valueOrNull();
    return frames && (frames->fromCache || state.hasError());
}

const reactive::Family<bool, PanelKey> panelDataStaleProvider(
    "panelDataStaleProvider", [](reactive::Ref &ref, PanelKey key) -> bool {
        const auto state = [](const reactive::AsyncValue<PanelFrames> &v) {
            // Boils the state down to 0 for no frames, 1 for fresh and 2 for stale. Selecting on
            // this number means that new frames of the same standing do not matter to the watcher.
            return v.valueOrNull() ? (framesAreStale(v) ? 2 : 1) : 0;
        };
        const int held = ref.watch(panelDataProvider(key).select(state));
        // Fresh frames count as stale while the backend is failing. That provider is watched only
        // when held is 1, as the other two cases are decided without it.
        return held == 2 || (held == 1 && ref.watch(backendFailingProvider));
    });

// Pins are cleared before anything is invalidated, or the new build could be given the window
// pinned by the failure again. The consolidated queries go before the panel because the panel may
// be a slice of one, and both variants of the key are covered since the caller does not say which
// is in use.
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

// Ties the retry to a real container; the overload above takes the invalidations as functions and
// so needs no container of its own.
void retryPanelData(reactive::Container &container, const QString &siteId, const QString &dashboardUid,
                    qint64 panelId)
{
    retryPanelData(
        [&container](const PanelKey &k) { container.invalidate(panelDataProvider(k)); },
        [&container](const ConsolidatedKey &k) { container.invalidate(solvaneQueryDataProvider(k)); },
        *container.read(queryPinsProvider), siteId, dashboardUid, panelId);
}

} // namespace vo
