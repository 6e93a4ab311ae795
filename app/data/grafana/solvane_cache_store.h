#pragma once

// The local cache database as the repositories' cache store.

#include "app/data/grafana/grafana_cache_store.h"
#include "app/data/local/solvane_database.h"

#include <memory>

namespace vo {

class SolvaneCacheStore final : public GrafanaCacheStore {
public:
    explicit SolvaneCacheStore(std::shared_ptr<SolvaneDatabase> db) : m_db(std::move(db)) {}

    QCoro::Task<std::optional<CacheRow>> dashboard(QString uid, QString clientId) override;
    QCoro::Task<> upsertDashboard(QString clientId, QDateTime fetchedAt, QByteArray jsonBlob, QString uid) override;
    // The database has no single-row delete for dashboards yet: this fails, and
    // the repository then treats the unreadable row as a miss without removing it.
    QCoro::Task<> deleteDashboard(QString uid, QString clientId) override;
    QCoro::Task<std::optional<CacheRow>> query(QString cacheKey) override;
    QCoro::Task<> upsertQuery(QString cacheKey, QDateTime fetchedAt, std::function<QByteArray()> encode) override;
    QCoro::Task<> deleteQuery(QString cacheKey) override;

private:
    std::shared_ptr<SolvaneDatabase> m_db;
};

} // namespace vo
