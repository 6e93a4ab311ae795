#pragma once

// What the repositories need of the local cache database: dashboard rows by
// (uid, site) and query rows by cache key. The application adapts the local
// cache database to it; tests use the in-memory store.

#include "lib/reactive/reactive.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

struct CacheRow {
    QByteArray blob;
    QDateTime fetchedAt; // whole seconds
    bool operator==(const CacheRow &) const = default;
};

class GrafanaCacheStore {
public:
    virtual ~GrafanaCacheStore() = default;
    virtual QCoro::Task<std::optional<CacheRow>> dashboard(QString uid, QString clientId) = 0;
    virtual QCoro::Task<> upsertDashboard(QString clientId, QDateTime fetchedAt, QByteArray jsonBlob, QString uid) = 0;
    virtual QCoro::Task<> deleteDashboard(QString uid, QString clientId) = 0;
    virtual QCoro::Task<std::optional<CacheRow>> query(QString cacheKey) = 0;
    // `encode` makes the row's blob where the store writes it (the database
    // on its own thread), so a large answer is not encoded on the UI thread.
    virtual QCoro::Task<> upsertQuery(QString cacheKey, QDateTime fetchedAt,
                                      std::function<QByteArray()> encode) = 0;
    virtual QCoro::Task<> deleteQuery(QString cacheKey) = 0;
};

// Rows in memory, with the database's whole-second fetch times.
class MemoryCacheStore final : public GrafanaCacheStore {
public:
    QCoro::Task<std::optional<CacheRow>> dashboard(QString uid, QString clientId) override;
    QCoro::Task<> upsertDashboard(QString clientId, QDateTime fetchedAt, QByteArray jsonBlob, QString uid) override;
    QCoro::Task<> deleteDashboard(QString uid, QString clientId) override;
    QCoro::Task<std::optional<CacheRow>> query(QString cacheKey) override;
    QCoro::Task<> upsertQuery(QString cacheKey, QDateTime fetchedAt, std::function<QByteArray()> encode) override;
    QCoro::Task<> deleteQuery(QString cacheKey) override;

    QHash<QPair<QString, QString>, CacheRow> dashboards;
    QHash<QString, CacheRow> queries;
    // Make reads or writes fail (tests of the fallbacks).
    bool failReads = false;
    bool failWrites = false;
};

// The signed-in user's cache database behind the store interface.
extern const reactive::Provider<std::shared_ptr<GrafanaCacheStore>> grafanaCacheStoreProvider;

} // namespace vo
