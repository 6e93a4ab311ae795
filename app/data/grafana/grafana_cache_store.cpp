/*
 * Keeps cache rows in two hashes, with the failure switches tested before a hash is touched. The
 * methods never suspend, so their work is done when the call returns. A thrown failure is held in
 * the returned task and reaches the caller when it is awaited.
 */
#include "app/data/grafana/grafana_cache_store.h"

#include <stdexcept>

namespace vo {

namespace {
// Drops the fraction and fixes the zone to UTC: 12:00:05.900 is stored as 12:00:05.
QDateTime wholeSeconds(const QDateTime &t)
{
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch(), Qt::UTC);
}
} // namespace

QCoro::Task<std::optional<CacheRow>> MemoryCacheStore::dashboard(QString uid, QString clientId)
{
    if (failReads)
        throw std::runtime_error("cache read failed");
    auto it = dashboards.find({uid, clientId});
    if (it == dashboards.end())
        co_return std::nullopt;
    // A copy: the task library moves from what co_return names.
    co_return std::optional<CacheRow>(*it);
}

QCoro::Task<> MemoryCacheStore::upsertDashboard(QString clientId, QDateTime fetchedAt, QByteArray jsonBlob, QString uid)
{
    if (failWrites)
        throw std::runtime_error("cache write failed");
    // The key is (uid, clientId), although the parameters come in the other order. An existing row
    // is replaced.
    dashboards.insert({uid, clientId}, CacheRow{std::move(jsonBlob), wholeSeconds(fetchedAt)});
    co_return;
}

QCoro::Task<> MemoryCacheStore::deleteDashboard(QString uid, QString clientId)
{
    if (failWrites)
        throw std::runtime_error("cache write failed");
    dashboards.remove({uid, clientId});
    co_return;
}

QCoro::Task<std::optional<CacheRow>> MemoryCacheStore::query(QString cacheKey)
{
    if (failReads)
        throw std::runtime_error("cache read failed");
    auto it = queries.find(cacheKey);
    if (it == queries.end())
        co_return std::nullopt;
    // A copy: the task library moves from what co_return names.
    co_return std::optional<CacheRow>(*it);
}

QCoro::Task<> MemoryCacheStore::upsertQuery(QString cacheKey, QDateTime fetchedAt,
                                            std::function<QByteArray()> encode)
{
    if (failWrites)
        throw std::runtime_error("cache write failed");
    // The encoder runs here, on the caller's thread, and only once the write is known not to fail.
    queries.insert(cacheKey, CacheRow{encode(), wholeSeconds(fetchedAt)});
    co_return;
}

QCoro::Task<> MemoryCacheStore::deleteQuery(QString cacheKey)
{
    if (failWrites)
        throw std::runtime_error("cache write failed");
    queries.remove(cacheKey);
    co_return;
}

} // namespace vo
