#pragma once

// Live or cache: each call tries the site's data source when the caller says
// the device is online, writes live answers through to the local cache
// without waiting, and falls back to the cached copy when offline or when the
// transport fails. A refusal (401, 403, 404) is shown as it is and removes the
// cached copy, so revoked rights do not leave plant data on screen.

#include "app/data/grafana/cached_data.h"
#include "app/data/grafana/grafana_cache_store.h"
#include "app/data/grafana/grafana_data_source.h"

#include <memory>
#include <optional>

namespace vo {

class DashboardRepository {
public:
    DashboardRepository(std::shared_ptr<GrafanaCacheStore> db, std::shared_ptr<DataSourceProvider> dataSource,
                        QString siteSlug, TimeRangeClock clock);

    QCoro::Task<CachedData<Dashboard>> getDashboard(QString uid, bool online);
    QCoro::Task<std::optional<CachedData<Dashboard>>> cachedDashboard(QString uid);

private:
    // The cached copy; a read failure counts as a miss, an unreadable copy is deleted.
    QCoro::Task<std::optional<CachedData<Dashboard>>> readCached(QString uid);

    std::shared_ptr<GrafanaCacheStore> m_db;
    std::shared_ptr<DataSourceProvider> m_dataSource;
    QString m_siteSlug;
    TimeRangeClock m_clock;
};

struct QueryAnswer {
    std::optional<QString> cacheKey; // the backend's key of a live result
    CachedData<std::vector<DataFrame>> cached;
    bool operator==(const QueryAnswer &) const = default;
};

class QueryRepository {
public:
    QueryRepository(std::shared_ptr<GrafanaCacheStore> db, std::shared_ptr<DataSourceProvider> dataSource,
                    QString siteSlug, TimeRangeClock clock);

    QCoro::Task<QueryAnswer> query(std::shared_ptr<QueryCancel> cancel, DataSourceRef datasource, bool online,
                                   VariableValues variables, std::vector<Target> targets, TimeRange range,
                                   std::vector<TemplateVariable> templating);

private:
    std::shared_ptr<GrafanaCacheStore> m_db;
    std::shared_ptr<DataSourceProvider> m_dataSource;
    QString m_siteSlug;
    TimeRangeClock m_clock;
};

} // namespace vo
