#include "app/data/grafana/dashboard_providers.h"

#include "app/core/network/backend_recovery.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/query_pins.h"
#include "lib/async/cancellation.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

namespace vo {

bool isOnline(reactive::Ref &ref)
{
    const auto &status = ref.watch(onlineStatusProvider);
    const bool *online = status.valueOrNull();
    return online ? *online : true;
}

const reactive::Family<std::shared_ptr<DataSourceProvider>, QString> siteDataSourceProvider(
    "siteDataSourceProvider", [](reactive::Ref &ref, QString siteId) -> std::shared_ptr<DataSourceProvider> {
        return std::make_shared<GrafanaDataSourceProvider>(ref.watch(siteApiHttpProvider(siteId)));
    });

const reactive::Family<std::shared_ptr<DashboardRepository>, QString> dashboardRepositoryProvider(
    "dashboardRepositoryProvider", [](reactive::Ref &ref, QString siteId) {
        return std::make_shared<DashboardRepository>(ref.watch(grafanaCacheStoreProvider),
                                                     ref.watch(siteDataSourceProvider(siteId)), siteId,
                                                     ref.read(timeRangeClockProvider));
    });

const reactive::Family<std::shared_ptr<QueryRepository>, QString> queryRepositoryProvider(
    "queryRepositoryProvider", [](reactive::Ref &ref, QString siteId) {
        return std::make_shared<QueryRepository>(ref.watch(grafanaCacheStoreProvider),
                                                 ref.watch(siteDataSourceProvider(siteId)), siteId,
                                                 ref.read(timeRangeClockProvider));
    });

const reactive::Provider<std::shared_ptr<FailedDashboards>> failedDashboardsProvider =
    reactive::Provider<std::shared_ptr<FailedDashboards>>("failedDashboardsProvider", [](reactive::Ref &) {
        return std::make_shared<FailedDashboards>();
    }).keepAlive();

const reactive::FutureFamily<CachedData<Dashboard>, DashboardKey> dashboardProvider(
    "dashboardProvider", [](reactive::Ref &ref, DashboardKey key) -> QCoro::Task<CachedData<Dashboard>> {
        auto failed = ref.read(failedDashboardsProvider);
        ref.onDispose([failed, key] { failed->remove(key); });
        auto repository = ref.watch(dashboardRepositoryProvider(key.siteId));
        const bool online = isOnline(ref);
        std::exception_ptr failure;
        try {
            co_return co_await repository->getDashboard(key.uid, online);
        } catch (...) {
            failure = std::current_exception();
        }
        if (ref.mounted())
            failed->insert(key);
        std::rethrow_exception(failure);
    });

const reactive::FutureFamily<std::optional<CachedData<Dashboard>>, DashboardKey> cachedDashboardProvider(
    "cachedDashboardProvider",
    [](reactive::Ref &ref, DashboardKey key) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
        auto repository = ref.watch(dashboardRepositoryProvider(key.siteId));
        co_return co_await repository->cachedDashboard(key.uid);
    });

namespace {

// Stays pending until this build ends (then fails, and the stale outcome is dropped).
async::SharedTask<SiteDashboards> pendingUntilRebuilt(reactive::Ref &ref)
{
    async::Completer<SiteDashboards> never;
    // Failed only after the next build has taken over, so the stale outcome is
    // dropped instead of flashing as this provider's error.
    ref.onDispose(
        [never] { async::microtask([never] { never.fail(std::make_exception_ptr(async::Cancelled())); }); });
    return never.task();
}

} // namespace

const reactive::FutureProvider<SiteDashboards> siteDashboardsProvider(
    "siteDashboardsProvider", [](reactive::Ref &ref) -> QCoro::Task<SiteDashboards> {
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!site) {
            if (ref.watch(clientsProvider).isLoading()) {
                auto pending = pendingUntilRebuilt(ref);
                co_return co_await pending;
            }
            co_return SiteDashboards{};
        }
        ref.belongsTo(site->slug);
        auto http = ref.watch(orbendHttpProvider);
        // The slug is outside text: it goes through the segment encoder.
        http::Request request = http::Request::get(http::relativeUrl({QStringLiteral("dashboards"), site->slug}));
        const http::Response response = co_await http->send(std::move(request));
        static const boost::json::value kEmpty = boost::json::object();
        const boost::json::value &body = response.json ? *response.json : kEmpty;
        SiteDashboards list = SiteDashboards::fromJson(body.is_null() ? kEmpty : body);
        list.slug = site->slug;
        co_return list;
    });

const reactive::Provider<std::optional<SiteDashboards>> currentSiteDashboardsProvider(
    "currentSiteDashboardsProvider", [](reactive::Ref &ref) -> std::optional<SiteDashboards> {
        const SiteDashboards *list = ref.watch(siteDashboardsProvider).valueOrNull();
        if (!list)
            return std::nullopt;
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!site)
            return *list;
        // A list fetched for the previous site is never shown for the new one.
        if (list->slug && *list->slug != site->slug)
            return std::nullopt;
        return *list;
    });

const reactive::Provider<std::optional<OverviewTarget>> overviewTargetProvider(
    "overviewTargetProvider", [](reactive::Ref &ref) -> std::optional<OverviewTarget> {
        const std::optional<SiteDashboards> list = ref.watch(currentSiteDashboardsProvider);
        if (!list || !list->overviewUid)
            return std::nullopt;
        std::optional<QString> slug = list->slug;
        if (!slug)
            if (const std::optional<Site> site = ref.watch(activeSiteProvider))
                slug = site->slug;
        if (!slug)
            return std::nullopt;
        return OverviewTarget{*slug, *list->overviewUid};
    });

void readFailedReadsAgain(reactive::Container &container)
{
    using Kind = reactive::AsyncValue<SiteDashboards>::Kind;
    if (container.exists(siteDashboardsProvider) &&
        container.read(siteDashboardsProvider).kind() == Kind::Error)
        container.invalidate(siteDashboardsProvider);
    const FailedDashboards dashboards = *container.read(failedDashboardsProvider);
    for (const DashboardKey &key : dashboards)
        container.invalidate(dashboardProvider(key));
    const QSet<PanelIdentity> panels = container.read(failingPanelsProvider);
    for (const PanelIdentity &panel : panels)
        retryPanelData(container, panel.slug, panel.dashboardUid, panel.panelId);
}

const reactive::Provider<bool> failedReadsRecoveryProvider =
    reactive::Provider<bool>("failedReadsRecoveryProvider", [](reactive::Ref &ref) {
        reactive::Container *container = &ref.container();
        ref.listen(backendRecoveryProvider, [container](int) { readFailedReadsAgain(*container); });
        return true;
    }).keepAlive();

} // namespace vo
