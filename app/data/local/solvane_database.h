#pragma once

// The local cache of dashboards and panel-query results, so that a site's
// dashboards can still be shown offline. One SQLite file per signed-in user
// (nobody sees another user's plant data), opened lazily on one background
// worker, created owner-only (0600). At open, query rows older than 24 hours
// are evicted; dashboard rows stay until clearAll (sign-out, account deletion).

#include "app/data/local/sqlite_worker.h"

#include "lib/async/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vo {

struct DashboardCacheData {
    QString uid;
    QString clientId;    // the site slug
    QByteArray jsonBlob; // the Dashboard as JSON text
    QDateTime fetchedAt; // whole seconds, UTC
    std::optional<QString> etag;

    boost::json::object toJson() const;
    bool operator==(const DashboardCacheData &) const = default;
};

struct QueryCacheData {
    QString cacheKey;
    QByteArray responseBlob; // frames in the codec's stored form
    QDateTime fetchedAt;     // whole seconds, UTC
    qint64 ttlSeconds = 300;

    boost::json::object toJson() const;
    bool operator==(const QueryCacheData &) const = default;
};

// A file written by another version of the client; it is left untouched.
class CacheSchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SolvaneDatabase {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr qint64 kQueryMaxAgeSeconds = 86400;
    static QString fileName() { return QStringLiteral("solvane_cache.sqlite"); }
    // Where the per-user cache folders live by default (the application's data directory).
    static QString defaultDirectory();
    // The file of one user's cache: <directory>/<hash of the user id>/solvane_cache.sqlite.
    static QString pathFor(const QString &directory, const QString &userId);

    // Nothing is opened until the first statement; the stale-query eviction is
    // queued as that first statement (its failure is logged and ignored).
    SolvaneDatabase(const QString &directory, const QString &userId,
                    const async::Clock &clock = async::systemClock());
    ~SolvaneDatabase();
    SolvaneDatabase(const SolvaneDatabase &) = delete;
    SolvaneDatabase &operator=(const SolvaneDatabase &) = delete;

    const QString &path() const { return m_path; }

    QCoro::Task<std::optional<DashboardCacheData>> dashboard(const QString &uid, const QString &clientId);
    QCoro::Task<> upsertDashboard(const QString &clientId, const QDateTime &fetchedAt,
                                  const QByteArray &jsonBlob, const QString &uid);
    // Removes one site's copy of a dashboard (an unreadable row, for one).
    QCoro::Task<> deleteDashboard(const QString &uid, const QString &clientId);
    QCoro::Task<std::optional<QueryCacheData>> query(const QString &cacheKey);
    QCoro::Task<> upsertQuery(const QString &cacheKey, const QDateTime &fetchedAt,
                              const QByteArray &responseBlob);
    // The same, with the blob made by `encode` on the database's thread.
    QCoro::Task<> upsertQuery(const QString &cacheKey, const QDateTime &fetchedAt,
                              std::function<QByteArray()> encode);
    QCoro::Task<> deleteQuery(const QString &cacheKey);
    // Deletes query rows fetched before now minus 24 hours (whole seconds).
    QCoro::Task<> evictStaleQueries();
    // Deletes every dashboard and query row in one transaction.
    QCoro::Task<> clearAll();
    // Finishes queued statements and closes the file; later calls fail.
    void close();

private:
    QString m_path;
    const async::Clock &m_clock;
    std::unique_ptr<SqliteWorker> m_worker;
};

} // namespace vo
