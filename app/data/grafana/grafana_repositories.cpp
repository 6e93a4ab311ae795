/*
 * Puts a local cache behind live dashboard and query reads, with one path shared by both
 * repositories. A call stamps the time first, then asks the data source if the caller is online; a
 * live answer goes back at once while a spawned coroutine stores it. A transport failure that is
 * no refusal leads on to the cached row, and only when that is missing or unreadable too does the
 * call throw. Handlers merely set flags or keep the exception, and the awaiting follow-up comes
 * after them, because C++ forbids co_await inside a catch block.
 */
#include "app/data/grafana/grafana_repositories.h"

#include "app/core/error/app_exception.h"
#include "app/data/cache/data_frame_codec.h"
#include "app/data/cache/query_cache_key.h"
#include "lib/async/spawn.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"

#include <QLoggingCategory>

namespace vo {

Q_LOGGING_CATEGORY(lcDashboardRepository, "DashboardRepository")
Q_LOGGING_CATEGORY(lcQueryRepository, "QueryRepository")

namespace {

// The repositories' coroutines log through these plain functions: Qt keeps
// the logging macros' holder file-local, and a member coroutine's frame, a
// type the whole program may see, must not hold one.
void warnDashboardCache(const QString &line) { qCWarning(lcDashboardRepository).noquote() << line; }
void warnQueryCache(const QString &line) { qCWarning(lcQueryRepository).noquote() << line; }

// Runs detached from the getDashboard call that spawned it, so it takes its arguments by value:
// the coroutine frame keeps its own copies after the caller has returned.
QCoro::Task<> writeDashboard(std::shared_ptr<GrafanaCacheStore> db, QString clientId, QDateTime fetchedAt,
                             QByteArray json, QString uid)
{
    // Catching everything here keeps a failed write inside this coroutine; the live dashboard has
    // already been handed to the caller and does not depend on it.
    try {
        co_await db->upsertDashboard(clientId, fetchedAt, json, uid);
    } catch (...) {
        qCWarning(lcDashboardRepository).noquote() << "dashboard cache write failed for" << uid << "— serving live:"
                                                   << async::describe(std::current_exception());
    }
}

// The query counterpart of writeDashboard, also detached and owning its arguments. It hands the
// store an encoding function instead of finished bytes, so the cost of encoding does not fall on
// the live answer.
QCoro::Task<> writeQuery(std::shared_ptr<GrafanaCacheStore> db, QString key, QDateTime fetchedAt,
                         std::vector<DataFrame> frames)
{
    try {
        // Encoded by the store, off the UI thread: the frames are immutable and
        // their copies share storage.
        std::function<QByteArray()> encode = [frames = std::move(frames)] {
            return DataFrameCodec::encode(frames);
        };
        co_await db->upsertQuery(key, fetchedAt, std::move(encode));
    } catch (...) {
        qCWarning(lcQueryRepository).noquote() << "query cache write failed — serving live:"
                                               << async::describe(std::current_exception());
    }
}

// The server answered (403, 404, 500 …): that is the failure to show, not "offline".
bool serverAnswered(const std::exception_ptr &error)
{
    // Rethrowing is the way to look at the type behind an exception_ptr. A TransportError without
    // a status means no HTTP answer came, which counts as offline, as does an exception of another
    // type.
    try {
        std::rethrow_exception(error);
    } catch (const http::TransportError &e) {
        return e.status().has_value();
    } catch (...) {
        return false;
    }
}

// The server refused the user (signed out, right revoked, gone): a cached copy
// must not stand in for that answer.
bool isRefusal(const http::TransportError &e)
{
    // A 500 or a missing status gives false here, so those failures still allow the cached copy to
    // be shown.
    const std::optional<int> status = e.status();
    return status && (*status == 401 || *status == 403 || *status == 404);
}

} // namespace

DashboardRepository::DashboardRepository(std::shared_ptr<GrafanaCacheStore> db,
                                         std::shared_ptr<DataSourceProvider> dataSource, QString siteSlug,
                                         TimeRangeClock clock)
    : m_db(std::move(db)), m_dataSource(std::move(dataSource)), m_siteSlug(std::move(siteSlug)),
      m_clock(std::move(clock))
{
}

// Tries live first, then readCached. Only http::TransportError leads to the cache; another
// exception from the data source, such as one about an answer that could not be read, passes
// straight to the caller.
QCoro::Task<CachedData<Dashboard>> DashboardRepository::getDashboard(QString uid, bool online)
{
    // Taken before the request starts, so the stamp is never later than the data's real age: an
    // answer that takes 5 s to arrive is marked 5 s old on delivery.
    const QDateTime fetchedAt = m_clock();
    std::exception_ptr liveFailure;
    if (online) {
        std::optional<Dashboard> live;
        bool refused = false;
        try {
            live = co_await m_dataSource->getDashboard(uid);
        } catch (const http::TransportError &e) {
            refused = isRefusal(e);
            liveFailure = std::current_exception(); // unreachable: go on with the cache
        }
        if (refused) {
            // A failed delete is only logged, so that the rethrow below still shows the refusal
            // and not a cache error.
            try {
                co_await m_db->deleteDashboard(uid, m_siteSlug);
            } catch (...) {
                warnDashboardCache(QStringLiteral("dashboard cache delete failed for %1 : %2")
                                       .arg(uid, async::describe(std::current_exception())));
            }
            std::rethrow_exception(liveFailure);
        }
        if (live) {
            // The text is made before the dashboard is moved out in the return below; after that
            // move there would be nothing reliable left to serialise.
            const QByteArray text = json::serialize(live->toJson());
            async::spawn(writeDashboard(m_db, m_siteSlug, fetchedAt, text, uid),
                         QStringLiteral("dashboard cache"));
            co_return CachedData<Dashboard>{std::move(*live), fetchedAt, false};
        }
    }
    std::optional<CachedData<Dashboard>> cached = co_await readCached(uid);
    if (cached)
        co_return std::move(*cached);
    // With no cached copy, a failure that carries a status is shown itself: a 500 comes out as the
    // 500. A connection that got no answer has no status and ends as the offline exception below.
    if (liveFailure && serverAnswered(liveFailure))
        std::rethrow_exception(liveFailure);
    throw CacheException(QStringLiteral("Offline with no cached dashboard"));
}

// Reads the cache alone, without asking the data source; an empty optional means no usable copy.
QCoro::Task<std::optional<CachedData<Dashboard>>> DashboardRepository::cachedDashboard(QString uid)
{
    co_return co_await readCached(uid);
}

QCoro::Task<std::optional<CachedData<Dashboard>>> DashboardRepository::readCached(QString uid)
{
    // Stays empty both when the store has no row and when reading it throws, so the two cases take
    // the same miss path.
    std::optional<CacheRow> row;
    try {
        row = co_await m_db->dashboard(uid, m_siteSlug);
    } catch (...) {
        warnDashboardCache(QStringLiteral("dashboard cache read failed for %1 — treating as a miss: %2")
                               .arg(uid, async::describe(std::current_exception())));
    }
    if (!row)
        co_return std::nullopt;
    bool unreadable = false;
    try {
        const boost::json::value v = json::parse(row->blob);
        CachedData<Dashboard> cached;
        cached.value = Dashboard::fromJson(v);
        // The stored stamp is turned into local time, and the copy keeps the time of its original
        // fetch, not of this read.
        cached.fetchedAt = row->fetchedAt.toLocalTime();
        cached.fromCache = true;
        co_return cached;
    } catch (...) {
        warnDashboardCache(QStringLiteral("cached dashboard %1 is unreadable — deleting it: %2")
                               .arg(uid, async::describe(std::current_exception())));
        unreadable = true;
    }
    // The delete waits until the handler is left because it must be awaited. Without it the same
    // broken row would be parsed and fail again on each later read.
    if (unreadable) {
        try {
            co_await m_db->deleteDashboard(uid, m_siteSlug);
        } catch (...) {
            warnDashboardCache(QStringLiteral("dashboard cache delete failed for %1 : %2")
                                   .arg(uid, async::describe(std::current_exception())));
        }
    }
    co_return std::nullopt;
}

QueryRepository::QueryRepository(std::shared_ptr<GrafanaCacheStore> db, std::shared_ptr<DataSourceProvider> dataSource,
                                 QString siteSlug, TimeRangeClock clock)
    : m_db(std::move(db)), m_dataSource(std::move(dataSource)), m_siteSlug(std::move(siteSlug)),
      m_clock(std::move(clock))
{
}

// Same order as getDashboard, with two differences: a cancelled request ends the call without
// touching the cache, and a remaining live failure is rethrown whether or not it carries a status.
QCoro::Task<QueryAnswer> QueryRepository::query(std::shared_ptr<QueryCancel> cancel, DataSourceRef datasource,
                                                bool online, VariableValues variables, std::vector<Target> targets,
                                                TimeRange range, std::vector<TemplateVariable> templating)
{
    const QDateTime fetchedAt = m_clock();
    // The key is built from the site, the data source, the exact start and end in milliseconds,
    // and a text of the targets and variables. Reads and writes must use this same key, or stored
    // rows would not be found again.
    const QString key = queryCacheKey(m_siteSlug, datasource.uid, range.from.toMSecsSinceEpoch(),
                                      queryCacheText(targets, toMap(variables)), range.to.toMSecsSinceEpoch());
    std::exception_ptr liveFailure;
    if (online) {
        std::optional<QueryResult> live;
        bool refused = false;
        try {
            live = co_await m_dataSource->query(datasource, variables, targets, range, templating, cancel);
        } catch (const http::TransportError &e) {
            // Must come before the cache fallback: a caller that cancelled no longer wants an
            // answer, so it gets the cancellation and not an old result.
            if (e.isCancel())
                throw QueryCancelledException();
            refused = isRefusal(e);
            liveFailure = std::current_exception();
        }
        // Removes just the row under this key; results for other windows or variables keep their
        // own rows.
        if (refused) {
            try {
                co_await m_db->deleteQuery(key);
            } catch (...) {
                warnQueryCache(QStringLiteral("query cache delete failed: ") +
                               async::describe(std::current_exception()));
            }
            std::rethrow_exception(liveFailure);
        }
        if (live) {
            // The frames are copied into the writer here, before the next line moves them into the
            // answer. In the other order the cache would be given moved-from frames.
            async::spawn(writeQuery(m_db, key, fetchedAt, live->frames), QStringLiteral("query cache"));
            co_return QueryAnswer{live->cacheKey, {std::move(live->frames), fetchedAt, false}};
        }
    }
    // Reached when offline, or when the live read failed without being a refusal.
    std::optional<CacheRow> row;
    try {
        row = co_await m_db->query(key);
    } catch (...) {
        warnQueryCache(QStringLiteral("query cache read failed — treating as a miss: ") +
                       async::describe(std::current_exception()));
    }
    bool unreadable = false;
    if (row) {
        try {
            std::vector<DataFrame> frames = DataFrameCodec::decode(row->blob);
            // A cached answer has no backend key, since that key belongs to a live result.
            co_return QueryAnswer{std::nullopt, {std::move(frames), row->fetchedAt.toLocalTime(), true}};
        } catch (...) {
            unreadable = true;
        }
    }
    if (unreadable)
        co_await m_db->deleteQuery(key);
    // Tells the two ways of getting here apart: with a live failure the caller sees that failure,
    // so the offline exception is left for calls made with online false.
    if (liveFailure)
        std::rethrow_exception(liveFailure);
    throw CacheException(QStringLiteral("Offline with no cached query result"));
}

} // namespace vo
