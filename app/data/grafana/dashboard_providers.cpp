/*
 * Builds a site's Grafana data chain, from HTTP client to data source to repositories to
 * dashboards, with each provider watching the one before it. The active site's dashboard list is
 * read apart from that chain and retries itself on a back-off. Two objects outlive the builds that
 * write to them: the set of failed dashboards and the state of the list reads. Neither notifies
 * watchers, so other code reads them at the moment it needs them. When the backend recovers, the
 * recorded failures decide which reads are invalidated and run again.
 */
#include "app/data/grafana/dashboard_providers.h"

#include "app/core/network/backend_recovery.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/grafana/time_range.h"
#include "lib/async/cancellation.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/http/transport_error.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/reactive/pending_read.h"

namespace vo {

// Watching makes the calling provider depend on the status, so a change between offline and online
// rebuilds it. A status still loading has no value and counts as online, which lets a first load
// go to the network.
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
        // The cache store and the data source are watched, so a new one gives a new repository.
        // The clock is only read, so it never causes a rebuild.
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

// Kept alive so that dashboard builds which come and go share one set. The shared pointer stays
// the same when keys change, so watching this provider tells nothing about its content.
const reactive::Provider<std::shared_ptr<FailedDashboards>> failedDashboardsProvider =
    reactive::Provider<std::shared_ptr<FailedDashboards>>("failedDashboardsProvider", [](reactive::Ref &) {
        return std::make_shared<FailedDashboards>();
    }).keepAlive();

const reactive::FutureFamily<CachedData<Dashboard>, DashboardKey> dashboardProvider(
    "dashboardProvider", [](reactive::Ref &ref, DashboardKey key) -> QCoro::Task<CachedData<Dashboard>> {
        auto failed = ref.read(failedDashboardsProvider);
        // Registered before the first await, so the key leaves the set however the build ends:
        // when a retry replaces it or when nothing shows the dashboard any more.
        ref.onDispose([failed, key] { failed->remove(key); });
        auto repository = ref.watch(dashboardRepositoryProvider(key.siteId));
        const bool online = isOnline(ref);
        std::exception_ptr failure;
        try {
            co_return co_await repository->getDashboard(key.uid, online);
        } catch (...) {
            failure = std::current_exception();
        }
        // A build disposed while it waited has already removed its key. Inserting it now would
        // leave an entry that no later dispose of this build clears.
        if (ref.mounted())
            failed->insert(key);
        // The failure is recorded only on the side; the provider itself must still end in the
        // error.
        std::rethrow_exception(failure);
    });

const reactive::FutureFamily<std::optional<CachedData<Dashboard>>, DashboardKey> cachedDashboardProvider(
    "cachedDashboardProvider",
    [](reactive::Ref &ref, DashboardKey key) -> QCoro::Task<std::optional<CachedData<Dashboard>>> {
        // Asks the repository for the cached dashboard only and does not watch the online status,
        // so going on or off line does not rebuild it.
        auto repository = ref.watch(dashboardRepositoryProvider(key.siteId));
        co_return co_await repository->cachedDashboard(key.uid);
    });

namespace {

// The list as the answer gives it: an empty body reads as an empty list, a
// body that is not JSON fails like any unreadable list.
SiteDashboards siteDashboardsFrom(const http::Request &request, const http::Response &response)
{
    static const boost::json::value kEmpty = boost::json::object();
    // A blank body passes on as the empty object and gives an empty list, and so does a JSON null
    // further down. A body such as "<html>" has text but no JSON and throws.
    if (!response.json && !response.body.trimmed().isEmpty()) {
        http::TransportError error(http::TransportError::Kind::Unknown, request,
                                   QStringLiteral("The dashboard list is not JSON"));
        error.inner = std::make_exception_ptr(http::FormatError("not JSON"));
        // The response goes along so that the catch in siteDashboardsProvider, which hands the
        // error to DashboardListReads::failed, can judge it by its status like other transport
        // errors.
        error.response = response;
        throw error;
    }
    const boost::json::value &body = response.json ? *response.json : kEmpty;
    return SiteDashboards::fromJson(body.is_null() ? kEmpty : body);
}

// Reads the list again after the back-off, unless the build is replaced first.
void readListAgainAfter(reactive::Ref &ref, std::chrono::milliseconds delay, async::TimerSource &timers)
{
    // The timer holds the build weakly, so a pending retry does not keep it alive. The mounted
    // check covers a build that still exists but was disposed.
    std::weak_ptr<reactive::Ref> weak = ref.shared_from_this();
    auto timer = timers.singleShot(delay, [weak] {
        if (auto r = weak.lock(); r && r->mounted())
            r->invalidateSelf();
    });
    // Cancelled with the build, so a list that is no longer shown, or was already read again,
    // leaves no retry behind.
    ref.onDispose([timer] { timer->cancel(); });
}

} // namespace

const std::vector<std::chrono::milliseconds> DashboardListReads::kRetrySchedule{
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(15),
    std::chrono::seconds(30)};

// No active site differs from any failing slug, so it clears the failure too. The same slug keeps
// the back-off: after a 1 s wait for site "a", the retry's begin("a") leaves the next wait at 2 s,
// while begin("b") returns it to 1 s.
void DashboardListReads::begin(const std::optional<QString> &slug)
{
    if (m_failing && m_failing != slug)
        succeeded();
}

void DashboardListReads::succeeded()
{
    m_failing.reset();
    m_backoff.reset();
}

// Starts with begin, so a failure of another site waits from the first step. A 404 gives no wait;
// 408, 429, 500 or an error without a status takes the next step. A cancelled read neither marks
// the site as failing nor advances the back-off.
std::optional<std::chrono::milliseconds> DashboardListReads::failed(const QString &slug,
                                                                    const std::exception_ptr &error)
{
    begin(slug);
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError &e) {
        if (e.isCancel())
            return std::nullopt; // the session stopped it: nothing failed
        // Set before the status is judged: a refused list counts as failing even though no further
        // read is scheduled.
        m_failing = slug;
        // A request the backend refused as such is refused again; a time-out
        // or too many requests is not of that kind.
        const std::optional<int> status = e.status();
        if (status && *status >= 400 && *status < 500 && *status != 408 && *status != 429)
            return std::nullopt;
    } catch (...) {
        m_failing = slug;
    }
    return m_backoff.next();
}

// Kept alive because each retry disposes the build that failed, and the back-off must carry over
// to the next one.
const reactive::Provider<std::shared_ptr<DashboardListReads>> dashboardListReadsProvider =
    reactive::Provider<std::shared_ptr<DashboardListReads>>("dashboardListReadsProvider", [](reactive::Ref &) {
        return std::make_shared<DashboardListReads>();
    }).keepAlive();

const reactive::FutureProvider<SiteDashboards> siteDashboardsProvider(
    "siteDashboardsProvider", [](reactive::Ref &ref) -> QCoro::Task<SiteDashboards> {
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        const std::shared_ptr<DashboardListReads> reads = ref.read(dashboardListReadsProvider);
        reads->begin(site ? std::optional(site->slug) : std::nullopt);
        if (!site) {
            // While the clients still load, having no site is not an answer yet. The build stays
            // pending until the watched clients change and rebuild it; only then does no site mean
            // an empty list.
            if (ref.watch(clientsProvider).isLoading()) {
                auto pending = reactive::pendingUntilRebuilt<SiteDashboards>(ref);
                co_return co_await pending;
            }
            co_return SiteDashboards{};
        }
        ref.belongsTo(site->slug);
        auto http = ref.watch(orbendHttpProvider);
        // Fetched before the request is awaited, because the build may be disposed by the time the
        // answer comes.
        async::TimerSource *timers = ref.read(grafanaTimersProvider);
        // The slug is outside text: it goes through the segment encoder.
        const http::Request request =
            http::Request::get(http::relativeUrl({QStringLiteral("dashboards"), site->slug}));
        std::exception_ptr failure;
        try {
            const http::Response response = co_await http->send(request);
            SiteDashboards list = siteDashboardsFrom(request, response);
            // Stamps the list with its site, which currentSiteDashboardsProvider compares with the
            // active one.
            list.slug = site->slug;
            // A replaced build must not clear a failure that its successor has recorded.
            if (ref.mounted())
                reads->succeeded();
            co_return list;
        } catch (...) {
            failure = std::current_exception();
        }
        // A build replaced meanwhile (a new site, Try again) leaves it to the next one.
        if (ref.mounted())
            if (const auto delay = reads->failed(site->slug, failure))
                readListAgainAfter(ref, *delay, *timers);
        std::rethrow_exception(failure);
    });

const reactive::Provider<bool> dashboardListFailingProvider(
    "dashboardListFailingProvider", [](reactive::Ref &ref) {
        // Both providers are watched before the condition is formed, so short-circuiting cannot
        // drop a dependency. The reads object is only read: the list's own change triggers the
        // rebuild. A cancelled read can leave an error here without failingFor being true.
        const bool failed = ref.watch(siteDashboardsProvider).hasError();
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        return failed && site && ref.read(dashboardListReadsProvider)->failingFor(site->slug);
    });

const reactive::Provider<std::optional<SiteDashboards>> currentSiteDashboardsProvider(
    "currentSiteDashboardsProvider", [](reactive::Ref &ref) -> std::optional<SiteDashboards> {
        // The value may be an earlier list still held during a new read, hence the comparison of
        // slugs below. A list without a slug passes it.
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
        // The list's own slug comes first, since the uid was read from that list; the active site
        // only fills in when it has none.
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
    // Checked for existence first, so that recovery does not start a list nobody shows. A list
    // that is already loading is left alone.
    if (container.exists(siteDashboardsProvider) &&
        container.read(siteDashboardsProvider).kind() == Kind::Error)
        container.invalidate(siteDashboardsProvider);
    // A copy, because invalidating a dashboard disposes its build, which removes its key from the
    // shared set during the loop.
    const FailedDashboards dashboards = *container.read(failedDashboardsProvider);
    for (const DashboardKey &key : dashboards)
        container.invalidate(dashboardProvider(key));
    const QSet<PanelIdentity> panels = container.read(failingPanelsProvider);
    for (const PanelIdentity &panel : panels)
        retryPanelData(container, panel.slug, panel.dashboardUid, panel.panelId);
}

// The value carries no information; reading the provider once installs the listener, and keepAlive
// holds it from then on.
const reactive::Provider<bool> failedReadsRecoveryProvider =
    reactive::Provider<bool>("failedReadsRecoveryProvider", [](reactive::Ref &ref) {
        reactive::Container *container = &ref.container();
        ref.listen(backendRecoveryProvider, [container](int) { readFailedReadsAgain(*container); });
        return true;
    }).keepAlive();

} // namespace vo
