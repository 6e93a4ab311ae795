/*
 * Adapts the local database to the cache-store interface, one forwarding coroutine per operation.
 * Reads turn a database row into a CacheRow of blob and fetch time, with nullopt for a missing
 * row; writes and deletes finish when the database call does.
 */
#include "app/data/grafana/solvane_cache_store.h"

#include "app/data/local/solvane_database_provider.h"

#include <stdexcept>

namespace vo {

const reactive::Provider<std::shared_ptr<GrafanaCacheStore>> grafanaCacheStoreProvider(
    QStringLiteral("grafanaCacheStoreProvider"), [](reactive::Ref &ref) -> std::shared_ptr<GrafanaCacheStore> {
        return std::make_shared<SolvaneCacheStore>(ref.watch(solvaneDatabaseProvider));
    });

QCoro::Task<std::optional<CacheRow>> SolvaneCacheStore::dashboard(QString uid, QString clientId)
{
    // The coroutine frame holds its own reference, so the database outlives the wait even if this
    // store is destroyed while suspended; the other methods do the same.
    auto db = m_db;
    const std::optional<DashboardCacheData> row = co_await db->dashboard(uid, clientId);
    if (!row)
        co_return std::nullopt;
    CacheRow out{row->jsonBlob, row->fetchedAt};
    co_return out;
}

QCoro::Task<> SolvaneCacheStore::upsertDashboard(QString clientId, QDateTime fetchedAt, QByteArray jsonBlob,
                                                 QString uid)
{
    auto db = m_db;
    // Client id comes first and uid last here, the reverse of the read; both are strings, so a
    // swap would still compile.
    co_await db->upsertDashboard(clientId, fetchedAt, jsonBlob, uid);
}

QCoro::Task<> SolvaneCacheStore::deleteDashboard(QString uid, QString clientId)
{
    auto db = m_db;
    co_await db->deleteDashboard(uid, clientId);
}

QCoro::Task<std::optional<CacheRow>> SolvaneCacheStore::query(QString cacheKey)
{
    auto db = m_db;
    const std::optional<QueryCacheData> row = co_await db->query(cacheKey);
    if (!row)
        co_return std::nullopt;
    CacheRow out{row->responseBlob, row->fetchedAt};
    co_return out;
}

QCoro::Task<> SolvaneCacheStore::upsertQuery(QString cacheKey, QDateTime fetchedAt,
                                             std::function<QByteArray()> encode)
{
    auto db = m_db;
    co_await db->upsertQuery(cacheKey, fetchedAt, std::move(encode));
}

QCoro::Task<> SolvaneCacheStore::deleteQuery(QString cacheKey)
{
    auto db = m_db;
    co_await db->deleteQuery(cacheKey);
}

} // namespace vo
