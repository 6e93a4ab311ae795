#include "app/data/local/solvane_database.h"

#include "tests/support/fake_clock.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vo;

namespace {

// QCoro 0.8's waitFor never returns when the task throws, so catch inside a coroutine.
template <typename E, typename T> bool throws(QCoro::Task<T> task)
{
    // Maps the outcome to a number: 1 for the expected type, 2 for any other exception, 0 for
    // none. Only 1 counts as success, so an exception of the wrong type fails the expectation
    // instead of hanging the wait. The task comes in as a parameter so that it lives in the
    // coroutine's own frame.
    const auto outcome = [](QCoro::Task<T> t) -> QCoro::Task<int> {
        try {
            co_await t;
        } catch (const E &) {
            co_return 1;
        } catch (...) {
            co_return 2;
        }
        co_return 0;
    };
    return QCoro::waitFor(outcome(std::move(task))) == 1;
}

class SolvaneDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Starts 750 ms past a full second, so a test can tell whether the fraction survives storage.
    vo::test::FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, 750), Qt::UTC)};

    // Calling this twice with the same user reaches the same file, which is how a test closes and
    // reopens a cache. The database works from the fixture's clock, so advancing it affects
    // objects that are already open.
    std::unique_ptr<SolvaneDatabase> open(const QString &user = QStringLiteral("user-1"))
    {
        return std::make_unique<SolvaneDatabase>(dir.path(), user, clock);
    }

    // Use only for tasks expected to succeed; one that should fail goes through throws().
    template <typename T> static T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    static void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    static int count(const QString &path, const char *table)
    {
        // Read-only mode does not create a missing file, so a wrong path throws instead of
        // counting zero rows. The table name is pasted into the SQL, so pass literals.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt();
    }

    static unsigned mode(const QString &path)
    {
        // Zeroed first, so if stat fails the result is 0, which matches none of the expected
        // modes.
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        // Drops the file type bits: a regular file's 0100600 becomes 0600.
        return st.st_mode & 0777;
    }
};

TEST_F(SolvaneDatabaseTest, NewFileIsCreatedOwnerOnlyWithSchema)
{
    auto db = open();
    // Both lookups miss and give an empty result; waiting for them also ensures that the file has
    // been opened before it is inspected.
    EXPECT_FALSE(wait(db->dashboard(QStringLiteral("d"), QStringLiteral("plant-a"))));
    EXPECT_FALSE(wait(db->query(QStringLiteral("k"))));
    // Taken now because the object is gone after the reset below.
    const QString path = db->path();
    db.reset();

    EXPECT_EQ(QFileInfo(path).fileName(), "solvane_cache.sqlite");
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(QFileInfo(path).absolutePath()), 0700u);
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 1);
    EXPECT_TRUE(raw.tableExists("dashboard_cache"));
    EXPECT_TRUE(raw.tableExists("query_cache"));
}

TEST_F(SolvaneDatabaseTest, ExistingFileIsTightenedToOwnerOnly)
{
    // The file must lie exactly where open() will look, and pathFor gives that place without a
    // database object.
    const QString path = SolvaneDatabase::pathFor(dir.path(), QStringLiteral("user-1"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A zero-byte file is a valid SQLite database without tables, so the upsert below also needs
    // the schema to be added to it.
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    auto db = open();
    wait(db->upsertQuery(QStringLiteral("k"), clock.now(), "[]"));
    EXPECT_EQ(mode(path), 0600u);
}

TEST_F(SolvaneDatabaseTest, UpsertsReplaceRowsAndKeepSitesApart)
{
    auto db = open();
    const QDateTime first = clock.now();
    wait(db->upsertDashboard(QStringLiteral("plant-a"), first, R"({"v":1})", QStringLiteral("d")));
    // Same id and site, 60 seconds later: this replaces the first row, and 09:31:00.750 is stored
    // as 09:31:00.
    wait(
        db->upsertDashboard(QStringLiteral("plant-a"), first.addSecs(60), R"({"v":2})", QStringLiteral("d")));
    // Same id but another site, so it must become a second row and leave plant-a alone.
    wait(db->upsertDashboard(QStringLiteral("plant-b"), first, R"({"v":"b"})", QStringLiteral("d")));

    const auto a = wait(db->dashboard(QStringLiteral("d"), QStringLiteral("plant-a")));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->jsonBlob, R"({"v":2})");
    // Stored in whole seconds: the 750 ms are dropped.
    EXPECT_EQ(a->fetchedAt, QDateTime(QDate(2026, 3, 14), QTime(9, 31, 0), Qt::UTC));
    EXPECT_FALSE(a->etag);
    EXPECT_EQ(wait(db->dashboard(QStringLiteral("d"), QStringLiteral("plant-b")))->jsonBlob, R"({"v":"b"})");

    wait(db->upsertQuery(QStringLiteral("k"), first, "[1]"));
    // The text holds a four-byte UTF-8 character, so the comparison below shows that the bytes
    // come back unchanged.
    wait(db->upsertQuery(QStringLiteral("k"), first, QString::fromUtf8("[\"\xf0\x9f\xa6\xa5\"]").toUtf8()));
    const auto q = wait(db->query(QStringLiteral("k")));
    ASSERT_TRUE(q);
    EXPECT_EQ(QString::fromUtf8(q->responseBlob), QString::fromUtf8("[\"\xf0\x9f\xa6\xa5\"]"));
    // No lifetime was passed, so this is the default.
    EXPECT_EQ(q->ttlSeconds, 300);
    wait(db->deleteQuery(QStringLiteral("k")));
    EXPECT_FALSE(wait(db->query(QStringLiteral("k"))));
    db.reset();
    // Three upserts leave two rows, one for each site.
    EXPECT_EQ(count(SolvaneDatabase::pathFor(dir.path(), QStringLiteral("user-1")), "dashboard_cache"), 2);
}

TEST_F(SolvaneDatabaseTest, OpeningEvictsQueriesOlderThanADay)
{
    const QDateTime now = clock.now();
    // Built from whole seconds, as stored times are: 09:30:00.750 on 14 March gives 09:30:00 on 13
    // March.
    const QDateTime cutoff = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() - 86400, Qt::UTC);
    {
        // The rows are written after this first opening, so its eviction cannot touch them;
        // leaving the block closes the file, and the next open() evicts.
        auto db = open();
        // Exactly a day old is still kept. The next row, one second older, is the first to go.
        wait(db->upsertQuery(QStringLiteral("at-cutoff"), cutoff, "[]"));
        wait(db->upsertQuery(QStringLiteral("older"), cutoff.addSecs(-1), "[]"));
        wait(db->upsertQuery(QStringLiteral("fresh"), now, "[]"));
        wait(
            db->upsertDashboard(QStringLiteral("plant-a"), cutoff.addDays(-30), "{}", QStringLiteral("old")));
    }
    auto db = open();
    EXPECT_TRUE(wait(db->query(QStringLiteral("at-cutoff"))));
    EXPECT_FALSE(wait(db->query(QStringLiteral("older"))));
    EXPECT_TRUE(wait(db->query(QStringLiteral("fresh"))));
    EXPECT_TRUE(
        wait(db->dashboard(QStringLiteral("old"), QStringLiteral("plant-a")))); // dashboards never expire

    // Later evictions use the clock's time.
    clock.advance(std::chrono::hours(25));
    // The database stays open, and the row written at the original time is now 25 hours old, past
    // the limit of 24.
    wait(db->evictStaleQueries());
    EXPECT_FALSE(wait(db->query(QStringLiteral("fresh"))));
}

TEST_F(SolvaneDatabaseTest, ClearAllEmptiesBothTables)
{
    auto db = open();
    wait(db->clearAll()); // empty is fine
    wait(db->upsertDashboard(QStringLiteral("plant-a"), clock.now(), "{}", QStringLiteral("d")));
    wait(db->upsertQuery(QStringLiteral("k"), clock.now(), "[]"));
    wait(db->clearAll());
    EXPECT_FALSE(wait(db->dashboard(QStringLiteral("d"), QStringLiteral("plant-a"))));
    EXPECT_FALSE(wait(db->query(QStringLiteral("k"))));
}

TEST_F(SolvaneDatabaseTest, EachUserHasTheirOwnFile)
{
    // Both are open at once over the same directory, so only the file name or folder derived from
    // the user keeps them apart.
    auto alice = open(QStringLiteral("alice@example.org"));
    auto bob = open(QStringLiteral("bob@example.org"));
    EXPECT_NE(alice->path(), bob->path());
    EXPECT_FALSE(alice->path().contains(QStringLiteral("alice")));
    wait(alice->upsertQuery(QStringLiteral("k"), clock.now(), "[1]"));
    EXPECT_FALSE(wait(bob->query(QStringLiteral("k"))));
    EXPECT_TRUE(wait(alice->query(QStringLiteral("k"))));
}

TEST_F(SolvaneDatabaseTest, OtherSchemaVersionFailsEveryStatementAndKeepsTheFile)
{
    const QString path = SolvaneDatabase::pathFor(dir.path(), QStringLiteral("user-1"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block closes this connection before the cache opens the same file.
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(
            "CREATE TABLE query_cache (cache_key TEXT PRIMARY KEY, response_blob TEXT, fetched_at INTEGER, "
            "ttl_seconds INTEGER)");
        // A fetch time of 0 lies far before any cutoff, so this row would vanish if opening went
        // on to evict despite the foreign version.
        raw.exec("INSERT INTO query_cache VALUES ('k', '[]', 0, 300)");
        raw.exec("PRAGMA user_version = 2");
    }
    auto db = open();
    // Three statements in a row, because a failed opening must keep failing and not let a later
    // call through.
    EXPECT_TRUE(throws<CacheSchemaError>(db->query(QStringLiteral("k"))));
    EXPECT_TRUE(throws<CacheSchemaError>(db->upsertQuery(QStringLiteral("k"), clock.now(), "[]")));
    EXPECT_TRUE(throws<CacheSchemaError>(db->clearAll()));
    db.reset();
    EXPECT_EQ(count(path, "query_cache"), 1); // neither evicted nor cleared
}

// A row's blob is made on the database's thread, and commits go to an
// owner-only write-ahead log; an encoding that fails is the write's failure
// and leaves the row as it was.
TEST_F(SolvaneDatabaseTest, QueryBlobsAreEncodedOnTheDatabaseThreadIntoAnOwnerOnlyLog)
{
    auto db = open();
    // Written on the database's thread and read here only after the wait has returned, so it needs
    // no lock.
    QThread *encodedOn = nullptr;
    std::function<QByteArray()> encode = [&encodedOn] {
        encodedOn = QThread::currentThread();
        return QByteArray("[1]");
    };
    wait(db->upsertQuery(QStringLiteral("k"), clock.now(), std::move(encode)));
    ASSERT_NE(encodedOn, nullptr);
    EXPECT_NE(encodedOn, QThread::currentThread());
    EXPECT_EQ(wait(db->query(QStringLiteral("k")))->responseBlob, "[1]");

    // The database must still be open here: SQLite normally removes the log when the last
    // connection closes.
    SQLite::Database raw(db->path().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("PRAGMA journal_mode").getString(), "wal");
    ASSERT_TRUE(QFileInfo::exists(db->path() + QStringLiteral("-wal")));
    EXPECT_EQ(mode(db->path() + QStringLiteral("-wal")), 0600u);

    // The return type is spelled out because a lambda that only throws would deduce void and not
    // convert to this function type.
    std::function<QByteArray()> failing = []() -> QByteArray { throw std::runtime_error("cannot encode"); };
    EXPECT_TRUE(throws<std::runtime_error>(db->upsertQuery(QStringLiteral("k"), clock.now(), std::move(failing))));
    EXPECT_EQ(wait(db->query(QStringLiteral("k")))->responseBlob, "[1]");
}

TEST_F(SolvaneDatabaseTest, ClosedDatabaseRefusesStatements)
{
    auto db = open();
    // Succeeds first, so the refusal below can only come from close().
    wait(db->upsertQuery(QStringLiteral("k"), clock.now(), "[]"));
    db->close();
    EXPECT_TRUE(throws<SqliteClosedError>(db->query(QStringLiteral("k"))));
}

TEST(SqliteWorker, RunsJobsInOrderOnOneThreadAndResumesOnTheCaller)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/w.sqlite")).toStdString();
    std::atomic<int> opens = 0;
    SqliteWorker worker([&] {
        ++opens;
        return std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    });
    EXPECT_EQ(opens, 0); // lazy

    // Filled by the jobs on the worker's thread without a lock; read only after all three waits
    // have returned.
    std::vector<std::thread::id> threads;
    std::vector<int> order;
    QThread *const caller = QThread::currentThread();
    std::vector<bool> resumedOnCaller;
    // The coroutine reaches its captures through this lambda object, so the lambda must outlive
    // every task it starts; n is a parameter and is copied into the frame.
    const auto job = [&](int n) -> QCoro::Task<> {
        std::function<int(SQLite::Database &)> fn = [&, n](SQLite::Database &) {
            threads.push_back(std::this_thread::get_id());
            order.push_back(n);
            return n;
        };
        const int got = co_await worker.run(std::move(fn));
        // True only when the coroutine continues on the calling thread and receives its own job's
        // result.
        resumedOnCaller.push_back(QThread::currentThread() == caller && got == n);
    };
    // QCoro tasks start at once, so all three jobs are queued before the first wait, and the order
    // checked below is that of queueing, not of waiting.
    auto a = job(1);
    auto b = job(2);
    auto c = job(3);
    QCoro::waitFor(std::move(a));
    QCoro::waitFor(std::move(b));
    QCoro::waitFor(std::move(c));

    EXPECT_EQ(opens, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_EQ(resumedOnCaller, (std::vector<bool>{true, true, true}));

    // A failing job reaches the awaiting coroutine as its exception.
    std::function<int(SQLite::Database &)> failing = [](SQLite::Database &db) -> int {
        db.exec("SELECT * FROM missing_table");
        return 0;
    };
    EXPECT_TRUE(throws<SQLite::Exception>(worker.run(std::move(failing))));
}

} // namespace
