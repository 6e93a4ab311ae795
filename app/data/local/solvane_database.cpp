/*
 * Stores dashboards and panel-query answers in one SQLite file per user. The coroutine methods
 * copy their arguments into a job and await it on the SqliteWorker, whose single thread opens the
 * file through openDatabase() and runs the jobs in order, so the statements here need no lock. The
 * constructor queues the eviction of old query rows ahead of other work. Text goes to SQLite as
 * UTF-8 and times as whole seconds. After close() the coroutine methods fail.
 */
#include "app/data/local/solvane_database.h"

#include "lib/json/reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vo {

namespace {

Q_LOGGING_CATEGORY(lcDatabase, "SolvaneDatabase")

qint64 toSeconds(const QDateTime &t)
{
    // Integer division drops the milliseconds: 1700000000999 ms is stored as 1700000000, so a time
    // read back can differ from the one given by up to 999 ms.
    return t.toMSecsSinceEpoch() / 1000;
}
QDateTime fromSeconds(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}
std::string bytes(const QByteArray &b)
{
    // The explicit size keeps zero bytes inside the array; built from the pointer alone, the
    // string would stop at the first one.
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString columnText(const SQLite::Column &c)
{
    return QString::fromUtf8(c.getText(), c.getBytes());
}
QByteArray columnBytes(const SQLite::Column &c)
{
    return QByteArray(c.getText(), c.getBytes());
}

// Creates the file owner-only before SQLite touches it, and tightens an older
// file that was left wider; SQLite gives its journal the file's permissions.
void prepareFile(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    if (!QDir().mkpath(QString::fromLocal8Bit(dir)))
        throw std::runtime_error("cannot create the cache directory " + dir.toStdString());
    ::chmod(dir.constData(), 0700);
    const QByteArray file = QFile::encodeName(path);
    // The mode counts only when the file is created, which is why fchmod follows for one that
    // already exists. Without O_TRUNC the cached rows survive.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the cache database " + file.toStdString());
    // The result is kept so that the descriptor is closed before the throw below.
    const int rc = ::fchmod(fd, 0600);
    ::close(fd);
    if (rc != 0)
        throw std::runtime_error("cannot restrict the cache database " + file.toStdString());
}

// The opener given to the worker, so it runs on the worker's thread. What it throws becomes the
// open error of the queued jobs.
std::unique_ptr<SQLite::Database> openDatabase(const QString &path)
{
    prepareFile(path);
    auto db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Set before the first statement, so that even the version read waits up to 5 seconds for
    // another connection's lock instead of failing at once.
    db->setBusyTimeout(5000);
    // SQLite reports 0 when user_version was never set, which is how a new file is recognised.
    const int version = db->execAndGet("PRAGMA user_version").getInt();
    if (version == 0) {
        // Tables and version number are committed together. If a statement throws, the transaction
        // rolls back, the version stays 0 and the next open runs the setup again.
        SQLite::Transaction tx(*db);
        db->exec("CREATE TABLE IF NOT EXISTS dashboard_cache ("
                 "uid TEXT NOT NULL, client_id TEXT NOT NULL, json_blob TEXT NOT NULL, "
                 "fetched_at INTEGER NOT NULL, etag TEXT NULL, PRIMARY KEY (uid, client_id))");
        db->exec("CREATE TABLE IF NOT EXISTS query_cache ("
                 "cache_key TEXT NOT NULL, response_blob TEXT NOT NULL, fetched_at INTEGER NOT NULL, "
                 "ttl_seconds INTEGER NOT NULL DEFAULT 300, PRIMARY KEY (cache_key))");
        db->exec("PRAGMA user_version = " + std::to_string(SolvaneDatabase::kSchemaVersion));
        tx.commit();
    } else if (version != SolvaneDatabase::kSchemaVersion) {
        throw CacheSchemaError("cache database has schema version " + std::to_string(version) +
                               ", expected " + std::to_string(SolvaneDatabase::kSchemaVersion));
    }
    // A file of our schema is a cache: a commit goes to the write-ahead log
    // without waiting for the disk, so fifty panels written after an open cost
    // no flush each. A crash loses at most the last writes, never the file.
    db->exec("PRAGMA journal_mode = WAL");
    // The file remembers WAL mode, but this setting belongs to the connection and has to be made
    // at each open.
    db->exec("PRAGMA synchronous = NORMAL");
    return db;
}

void evictBefore(SQLite::Database &db, qint64 cutoffSeconds)
{
    // The comparison is strict. With now at 1700000000 the cutoff is 1699913600: a row fetched in
    // that very second stays, one from 1699913599 goes.
    SQLite::Statement st(db, "DELETE FROM query_cache WHERE fetched_at < ?");
    st.bind(1, static_cast<int64_t>(cutoffSeconds));
    st.exec();
}

} // namespace

boost::json::object DashboardCacheData::toJson() const
{
    boost::json::object o;
    o["uid"] = json::fromQString(uid);
    o["clientId"] = json::fromQString(clientId);
    o["jsonBlob"] = boost::json::string(std::string_view(jsonBlob.constData(), jsonBlob.size()));
    // Milliseconds here, while the table holds seconds: a row stored with 1700000000 gives
    // 1700000000000.
    o["fetchedAt"] = fetchedAt.toMSecsSinceEpoch();
    o["etag"] = etag ? boost::json::value(json::fromQString(*etag)) : boost::json::value(nullptr);
    return o;
}

boost::json::object QueryCacheData::toJson() const
{
    boost::json::object o;
    o["cacheKey"] = json::fromQString(cacheKey);
    o["responseBlob"] = boost::json::string(std::string_view(responseBlob.constData(), responseBlob.size()));
    o["fetchedAt"] = fetchedAt.toMSecsSinceEpoch();
    o["ttlSeconds"] = ttlSeconds;
    return o;
}

QString SolvaneDatabase::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/cache");
}

// The folder name is the first 32 of the 64 hex digits of a SHA-256. The same id must give the
// same folder at each start, so changing the hash or the length would leave existing caches
// unfound.
QString SolvaneDatabase::pathFor(const QString &directory, const QString &userId)
{
    // A hash keeps the user id (an e-mail, a subject) out of the file system.
    const QByteArray scope =
        QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return directory + QLatin1Char('/') + QString::fromLatin1(scope) + QLatin1Char('/') + fileName();
}

// The opener copies m_path, which is declared before m_worker and so is already set. m_clock is a
// reference, so the clock must outlive this object.
SolvaneDatabase::SolvaneDatabase(const QString &directory, const QString &userId, const async::Clock &clock)
    : m_path(pathFor(directory, userId)), m_clock(clock),
      m_worker(std::make_unique<SqliteWorker>([path = m_path] { return openDatabase(path); }))
{
    // Computed here, so the clock is not read on the worker's thread. The job is first in the
    // queue and therefore triggers the open; an open error lands in its callback too.
    const qint64 cutoff = toSeconds(m_clock.now()) - kQueryMaxAgeSeconds;
    m_worker->post([cutoff](SQLite::Database &db) { evictBefore(db, cutoff); },
                   [](std::exception_ptr error) {
                       if (!error)
                           return;
                       // The callback gets only a pointer to the exception; rethrowing it is the
                       // way to reach what().
                       try {
                           std::rethrow_exception(error);
                       } catch (const std::exception &e) {
                           qCWarning(lcDatabase)
                               << "stale query-cache eviction failed — continuing:" << e.what();
                       }
                   });
}

SolvaneDatabase::~SolvaneDatabase()
{
    close();
}

// Blocks the calling thread until the queued jobs have run. A second call, such as the
// destructor's after an explicit close(), finds the thread already joined.
void SolvaneDatabase::close()
{
    m_worker->close();
}

QCoro::Task<std::optional<DashboardCacheData>> SolvaneDatabase::dashboard(const QString &uid,
                                                                          const QString &clientId)
{
    // The job owns copies of the ids, because the parameters are references and the worker may run
    // it later. It is a named variable to follow the rule given at SqliteWorker::run().
    std::function<std::optional<DashboardCacheData>(SQLite::Database &)> job =
        [uid = utf8(uid),
         clientId = utf8(clientId)](SQLite::Database &db) -> std::optional<DashboardCacheData> {
        SQLite::Statement st(db, "SELECT uid, client_id, json_blob, fetched_at, etag FROM dashboard_cache "
                                 "WHERE uid = ? AND client_id = ?");
        st.bind(1, uid);
        st.bind(2, clientId);
        // uid and client_id form the primary key, so a single step finds the row or shows there is
        // none.
        if (!st.executeStep())
            return std::nullopt;
        DashboardCacheData row;
        row.uid = columnText(st.getColumn(0));
        row.clientId = columnText(st.getColumn(1));
        row.jsonBlob = columnBytes(st.getColumn(2));
        row.fetchedAt = fromSeconds(st.getColumn(3).getInt64());
        if (!st.getColumn(4).isNull())
            row.etag = columnText(st.getColumn(4));
        return row;
    };
    co_return co_await m_worker->run(std::move(job));
}

// clientId comes first and uid last; both are QString, so swapped arguments would compile and
// store the row under the wrong key.
QCoro::Task<> SolvaneDatabase::upsertDashboard(const QString &clientId, const QDateTime &fetchedAt,
                                               const QByteArray &jsonBlob, const QString &uid)
{
    std::function<void(SQLite::Database &)> job = [uid = utf8(uid), clientId = utf8(clientId),
                                                   blob = bytes(jsonBlob),
                                                   at = toSeconds(fetchedAt)](SQLite::Database &db) {
        // A second write for the same key replaces blob and time in place. etag becomes NULL on
        // both paths, so an old etag cannot outlive the blob it came with.
        SQLite::Statement st(db,
                             "INSERT INTO dashboard_cache (uid, client_id, json_blob, fetched_at, etag) "
                             "VALUES (?, ?, ?, ?, NULL) ON CONFLICT (uid, client_id) DO UPDATE SET "
                             "json_blob = excluded.json_blob, fetched_at = excluded.fetched_at, etag = NULL");
        st.bind(1, uid);
        st.bind(2, clientId);
        st.bind(3, blob);
        st.bind(4, static_cast<int64_t>(at));
        st.exec();
    };
    co_await m_worker->exec(std::move(job));
}

// The row is returned whatever its age: ttl_seconds is handed over, not compared with the time, so
// judging freshness is up to the caller.
QCoro::Task<std::optional<QueryCacheData>> SolvaneDatabase::query(const QString &cacheKey)
{
    std::function<std::optional<QueryCacheData>(SQLite::Database &)> job =
        [key = utf8(cacheKey)](SQLite::Database &db) -> std::optional<QueryCacheData> {
        SQLite::Statement st(db, "SELECT cache_key, response_blob, fetched_at, ttl_seconds FROM query_cache "
                                 "WHERE cache_key = ?");
        st.bind(1, key);
        if (!st.executeStep())
            return std::nullopt;
        QueryCacheData row;
        row.cacheKey = columnText(st.getColumn(0));
        row.responseBlob = columnBytes(st.getColumn(1));
        row.fetchedAt = fromSeconds(st.getColumn(2).getInt64());
        row.ttlSeconds = st.getColumn(3).getInt64();
        return row;
    };
    co_return co_await m_worker->run(std::move(job));
}

QCoro::Task<> SolvaneDatabase::upsertQuery(const QString &cacheKey, const QDateTime &fetchedAt,
                                           const QByteArray &responseBlob)
{
    // Wrapping the bytes in a function lets both overloads share one statement. QByteArray shares
    // its data, so the capture does not duplicate the blob.
    std::function<QByteArray()> blob = [responseBlob] { return responseBlob; };
    co_await upsertQuery(cacheKey, fetchedAt, std::move(blob));
}

QCoro::Task<> SolvaneDatabase::upsertQuery(const QString &cacheKey, const QDateTime &fetchedAt,
                                           std::function<QByteArray()> encode)
{
    std::function<void(SQLite::Database &)> job = [key = utf8(cacheKey), encode = std::move(encode),
                                                   at = toSeconds(fetchedAt)](SQLite::Database &db) {
        // encode runs on the worker's thread, so it must own what it uses. If it throws, an
        // earlier row stays as it was and the exception reaches the awaiting caller.
        const std::string blob = bytes(encode());
        SQLite::Statement st(db,
                             "INSERT INTO query_cache (cache_key, response_blob, fetched_at, ttl_seconds) "
                             "VALUES (?, ?, ?, 300) ON CONFLICT (cache_key) DO UPDATE SET "
                             "response_blob = excluded.response_blob, fetched_at = excluded.fetched_at, "
                             "ttl_seconds = 300");
        st.bind(1, key);
        st.bind(2, blob);
        st.bind(3, static_cast<int64_t>(at));
        st.exec();
    };
    co_await m_worker->exec(std::move(job));
}

// A missing row is no error: the DELETE just matches nothing.
QCoro::Task<> SolvaneDatabase::deleteDashboard(const QString &uid, const QString &clientId)
{
    std::function<void(SQLite::Database &)> job = [uid = utf8(uid), client = utf8(clientId)](SQLite::Database &db) {
        SQLite::Statement st(db, "DELETE FROM dashboard_cache WHERE uid = ? AND client_id = ?");
        st.bind(1, uid);
        st.bind(2, client);
        st.exec();
    };
    co_await m_worker->exec(std::move(job));
}

QCoro::Task<> SolvaneDatabase::deleteQuery(const QString &cacheKey)
{
    std::function<void(SQLite::Database &)> job = [key = utf8(cacheKey)](SQLite::Database &db) {
        SQLite::Statement st(db, "DELETE FROM query_cache WHERE cache_key = ?");
        st.bind(1, key);
        st.exec();
    };
    co_await m_worker->exec(std::move(job));
}

QCoro::Task<> SolvaneDatabase::evictStaleQueries()
{
    // Same cutoff as in the constructor, but here a failure is thrown to the caller instead of
    // being logged.
    const qint64 cutoff = toSeconds(m_clock.now()) - kQueryMaxAgeSeconds;
    std::function<void(SQLite::Database &)> job = [cutoff](SQLite::Database &db) { evictBefore(db, cutoff); };
    co_await m_worker->exec(std::move(job));
}

QCoro::Task<> SolvaneDatabase::clearAll()
{
    std::function<void(SQLite::Database &)> job = [](SQLite::Database &db) {
        // If the second DELETE throws, tx is destroyed uncommitted and the first is rolled back,
        // so one table is not emptied without the other.
        SQLite::Transaction tx(db);
        db.exec("DELETE FROM dashboard_cache");
        db.exec("DELETE FROM query_cache");
        tx.commit();
    };
    co_await m_worker->exec(std::move(job));
}

} // namespace vo
