#pragma once

// The entry layer of a site's Grafana data: its data source, repositories,
// dashboards, the backend's list of its dashboards and its overview dashboard.

#include "app/core/config/config_providers.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/cached_data.h"
#include "app/data/grafana/grafana_repositories.h"
#include "app/data/models/dashboard.h"
#include "lib/reactive/reactive.h"
#include "lib/websocket/backoff.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <vector>

namespace vo {

// (site id, dashboard uid)
struct DashboardKey {
    QString siteId;
    QString uid;
    bool operator==(const DashboardKey &) const = default;
};
inline size_t qHash(const DashboardKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.siteId, k.uid);
}

struct OverviewTarget {
    QString slug;
    QString uid;
    bool operator==(const OverviewTarget &) const = default;
};

// The device's online status as the data layer uses it: true until the first check answers.
bool isOnline(reactive::Ref &ref);

extern const reactive::Family<std::shared_ptr<DataSourceProvider>, QString> siteDataSourceProvider;
extern const reactive::Family<std::shared_ptr<DashboardRepository>, QString> dashboardRepositoryProvider;
extern const reactive::Family<std::shared_ptr<QueryRepository>, QString> queryRepositoryProvider;
extern const reactive::FutureFamily<CachedData<Dashboard>, DashboardKey> dashboardProvider;
// The dashboards whose last load failed while something still shows them.
using FailedDashboards = QSet<DashboardKey>;
extern const reactive::Provider<std::shared_ptr<FailedDashboards>> failedDashboardsProvider;
extern const reactive::FutureFamily<std::optional<CachedData<Dashboard>>, DashboardKey> cachedDashboardProvider;
extern const reactive::FutureProvider<SiteDashboards> siteDashboardsProvider;

// How the reads of the active site's dashboard list go, across the list's
// builds: the site whose list failed to load, and the back-off of the reads
// that follow. While something shows the list, a failed read is tried again
// on that back-off until one succeeds.
class DashboardListReads {
public:
    // The client's back-off for reads that catch up: 1, 2, 5, 15, 30 s, then 30 s.
    static const std::vector<std::chrono::milliseconds> kRetrySchedule;

    // A build reads the list of this site (none: no active site); another
    // site's failure is forgotten.
    void begin(const std::optional<QString> &slug);
    void succeeded();
    // The read failed: the wait before the next one, or none when reading
    // again cannot help (the backend refused the request itself).
    std::optional<std::chrono::milliseconds> failed(const QString &slug, const std::exception_ptr &error);
    bool failingFor(const QString &slug) const { return m_failing == slug; }

private:
    std::optional<QString> m_failing;
    ws::Backoff m_backoff{kRetrySchedule};
};
extern const reactive::Provider<std::shared_ptr<DashboardListReads>> dashboardListReadsProvider;
// The active site's last read of its dashboard list failed; it stays so while
// the list is read again, until a read succeeds (an earlier list may still be held).
extern const reactive::Provider<bool> dashboardListFailingProvider;
extern const reactive::Provider<std::optional<SiteDashboards>> currentSiteDashboardsProvider;
extern const reactive::Provider<std::optional<OverviewTarget>> overviewTargetProvider;

// Once started (the shell keeps it), reads the data layer's failed reads again
// when the backend answers again: the site's dashboard list, the dashboards
// and the panels whose last load failed.
extern const reactive::Provider<bool> failedReadsRecoveryProvider;
// What that recovery does, at once.
void readFailedReadsAgain(reactive::Container &container);

} // namespace vo
