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

#include <QHash>
#include <QSet>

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
extern const reactive::Provider<std::optional<SiteDashboards>> currentSiteDashboardsProvider;
extern const reactive::Provider<std::optional<OverviewTarget>> overviewTargetProvider;

// Once started (the shell keeps it), reads the data layer's failed reads again
// when the backend answers again: the site's dashboard list, the dashboards
// and the panels whose last load failed.
extern const reactive::Provider<bool> failedReadsRecoveryProvider;
// What that recovery does, at once.
void readFailedReadsAgain(reactive::Container &container);

} // namespace vo
