/*
 * Checks when the dashboard and query repositories answer from the data source, when from the
 * cached copy, and when they pass a failure on. A test scripts the fake source, runs a repository
 * task to its end with runTask, then looks at the answer and the in-memory store. Writes to the
 * store can end after the answer is given, so tests wait for a row before they rely on it. The
 * kind of failure decides the outcome: a lost connection or a 503 falls back to the copy, while
 * 401, 403 and 404 delete it.
 */
#include "app/core/error/app_exception.h"
#include "app/data/cache/data_frame_codec.h"
#include "app/data/grafana/grafana_repositories.h"
#include "tests/data/grafana/grafana_fixtures.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::runTask;

// Has a half second on purpose: the live answer must carry it exactly, while the stored row is
// compared in whole seconds.
const QDateTime kRepositoriesNow = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 15, 500), Qt::UTC);

// Without a status the error has no response at all, as when a connection is lost. With one it
// carries a response, and status() reports its number.
http::TransportError transportError(http::TransportError::Kind kind, std::optional<int> status = std::nullopt)
{
    http::TransportError e(kind, http::Request::get(QUrl(QStringLiteral("/x"))));
    if (status) {
        e.response.emplace();
        e.response->status = *status;
    }
    return e;
}

Dashboard sampleDashboard()
{
    return test::dashboardFromText(R"({"uid": "d1", "title": "Boilers", "panels": []})");
}

// Both repositories share one store, one source and the site s1, and their clock stands still at
// kRepositoriesNow, so fetch times can be compared exactly.
class RepositoryTest : public ::testing::Test {
protected:
    RepositoryTest()
    {
        store = std::make_shared<MemoryCacheStore>();
        source = std::make_shared<test::FakeDataSource>();
        dashboards = std::make_shared<DashboardRepository>(store, source, QStringLiteral("s1"), [] { return kRepositoriesNow; });
        queries = std::make_shared<QueryRepository>(store, source, QStringLiteral("s1"), [] { return kRepositoriesNow; });
    }

    // Puts the row straight into the store, past the repository, so the JSON may be broken and the
    // time may lie in the past. The key is dashboard first, then site.
    void cacheDashboard(const QByteArray &json, const QDateTime &at)
    {
        store->dashboards.insert({QStringLiteral("d1"), QStringLiteral("s1")}, CacheRow{json, at});
    }

    // Sends the same data source, targets and range each time, so an offline call looks for the
    // row that an earlier live call wrote.
    QueryAnswer runQuery(bool online)
    {
        return runTask(queries->query(nullptr, DataSourceRef{QStringLiteral("ds"), std::nullopt}, online, {}, targets,
                                      range, {}));
    }

    std::shared_ptr<MemoryCacheStore> store;
    std::shared_ptr<test::FakeDataSource> source;
    std::shared_ptr<DashboardRepository> dashboards;
    std::shared_ptr<QueryRepository> queries;
    std::vector<Target> targets{Target{QStringLiteral("A"), QStringLiteral("SELECT 1"), std::nullopt, std::nullopt}};
    TimeRange range{kRepositoriesNow.addDays(-1), kRepositoriesNow, std::nullopt};
};

TEST_F(RepositoryTest, LiveDashboardIsServedAndWrittenThrough)
{
    source->dashboard = [](QString) { return test::ready(sampleDashboard()); };
    const CachedData<Dashboard> got = runTask(dashboards->getDashboard(QStringLiteral("d1"), true));
    EXPECT_FALSE(got.fromCache);
    EXPECT_EQ(got.fetchedAt, kRepositoriesNow);
    ASSERT_TRUE(test::processUntil([&] { return !store->dashboards.isEmpty(); }));
    EXPECT_EQ(store->dashboards.begin()->fetchedAt.toSecsSinceEpoch(), kRepositoriesNow.toSecsSinceEpoch());
}

TEST_F(RepositoryTest, DashboardFallbacksByConnectivityAndFailureKind)
{
    // An hour before the repository's clock, so that fetchedAt shows whether the copy's own time
    // is passed on.
    const QDateTime cachedAt = kRepositoriesNow.addSecs(-3600);
    cacheDashboard(QByteArray::fromStdString(boost::json::serialize(sampleDashboard().toJson())), cachedAt);

    // Offline: the copy, without asking the data source.
    CachedData<Dashboard> got = runTask(dashboards->getDashboard(QStringLiteral("d1"), false));
    EXPECT_TRUE(got.fromCache);
    EXPECT_EQ(got.fetchedAt, cachedAt);
    // The fake has no dashboard handler yet, so a call would fail as well as raise the count.
    EXPECT_EQ(source->dashboardCalls, 0);

    // Online with a transport time-out: the copy.
    source->dashboard = [](QString) {
        return test::failing<Dashboard>(transportError(http::TransportError::Kind::ReceiveTimeout));
    };
    got = runTask(dashboards->getDashboard(QStringLiteral("d1"), true));
    EXPECT_TRUE(got.fromCache);

    // Online with an answer that is not a dashboard: the failure, even with a copy.
    source->dashboard = [](QString) { return test::failing<Dashboard>(ApiException(QStringLiteral("bad"))); };
    EXPECT_THROW(runTask(dashboards->getDashboard(QStringLiteral("d1"), true)), ApiException);
}

// With no copy to fall back on, a 403 passes through unchanged with its status. A lost connection
// becomes the offline CacheException instead, even though the call was made as online.
TEST_F(RepositoryTest, LiveErrorWithoutCopyIsThatErrorAndNetworkLossIsOffline)
{
    source->dashboard = [](QString) {
        return test::failing<Dashboard>(transportError(http::TransportError::Kind::BadResponse, 403));
    };
    try {
        runTask(dashboards->getDashboard(QStringLiteral("d1"), true));
        FAIL() << "expected a failure";
    } catch (const http::TransportError &e) {
        EXPECT_EQ(e.status(), 403);
    }
    source->dashboard = [](QString) {
        return test::failing<Dashboard>(transportError(http::TransportError::Kind::Connection));
    };
    try {
        runTask(dashboards->getDashboard(QStringLiteral("d1"), true));
        FAIL() << "expected a failure";
    } catch (const CacheException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Offline with no cached dashboard"));
    }
}

TEST_F(RepositoryTest, ARefusalClearsTheCachedCopyAndIsShown)
{
    const QByteArray copy = QByteArray::fromStdString(boost::json::serialize(sampleDashboard().toJson()));
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::ready(QueryResult{std::nullopt, {test::numberFrame({1})}});
    };
    // A refusal empties the store, so each round first puts both copies back: the dashboard by
    // hand, the query result through a live read.
    for (const int status : {401, 403, 404}) {
        SCOPED_TRACE(status);
        cacheDashboard(copy, kRepositoriesNow.addSecs(-60));
        runQuery(true);
        // The row must be there before the refusal. A write that came late would otherwise put it
        // back and upset the checks for an empty store.
        ASSERT_TRUE(test::processUntil([&] { return !store->queries.isEmpty(); }));
        source->dashboard = [status](QString) {
            return test::failing<Dashboard>(transportError(http::TransportError::Kind::BadResponse, status));
        };
        source->answer = [status](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
            return test::failing<QueryResult>(
                transportError(http::TransportError::Kind::BadResponse, status));
        };
        // Wrapped in std::function because the two lambdas have different types and an initializer
        // list needs a single one.
        for (auto call :
             {std::function<void()>([&] { runTask(dashboards->getDashboard(QStringLiteral("d1"), true)); }),
              std::function<void()>([&] { runQuery(true); })}) {
            try {
                call();
                FAIL() << "a refusal must not be answered from the cache";
            } catch (const http::TransportError &e) {
                EXPECT_EQ(e.status(), status);
            }
        }
        EXPECT_TRUE(store->dashboards.isEmpty());
        EXPECT_TRUE(store->queries.isEmpty());
        // Offline afterwards there is nothing left to show.
        EXPECT_THROW(runTask(dashboards->getDashboard(QStringLiteral("d1"), false)), CacheException);
        EXPECT_THROW(runQuery(false), CacheException);
        // The next round begins with a live query that has to succeed and write a row, so the
        // refusing handler is replaced here.
        source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
            return test::ready(QueryResult{std::nullopt, {test::numberFrame({1})}});
        };
    }
    // Unreachable, or a server failing, still falls back to the copy.
    cacheDashboard(copy, kRepositoriesNow.addSecs(-60));
    // One cached copy serves both passes, because these failures leave it in place.
    for (const auto &failure : {transportError(http::TransportError::Kind::Connection),
                                transportError(http::TransportError::Kind::BadResponse, 503)}) {
        source->dashboard = [failure](QString) { return test::failing<Dashboard>(failure); };
        EXPECT_TRUE(runTask(dashboards->getDashboard(QStringLiteral("d1"), true)).fromCache);
    }
}

TEST_F(RepositoryTest, UnreadableCachedDashboardIsDeletedAndCountsAsAMiss)
{
    // Fails while the JSON is parsed. The second row further down parses, but its uid is a number,
    // so it fails when the dashboard is built from it. Both are deleted.
    cacheDashboard("{not json", kRepositoriesNow);
    EXPECT_THROW(runTask(dashboards->getDashboard(QStringLiteral("d1"), false)), CacheException);
    EXPECT_TRUE(store->dashboards.isEmpty());

    cacheDashboard(R"({"uid": 5})", kRepositoriesNow); // JSON, but not a dashboard
    EXPECT_FALSE(runTask(dashboards->cachedDashboard(QStringLiteral("d1"))));
    EXPECT_TRUE(store->dashboards.isEmpty());

    // A store that cannot be read counts as a miss too: the result is empty and no exception
    // reaches the caller.
    store->failReads = true;
    EXPECT_FALSE(runTask(dashboards->cachedDashboard(QStringLiteral("never"))));
}

TEST_F(RepositoryTest, LiveQueryCarriesTheBackendKeyAndACachedOneDoesNot)
{
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::ready(QueryResult{QStringLiteral("bk"), {test::numberFrame({1, 2})}});
    };
    const QueryAnswer live = runQuery(true);
    EXPECT_EQ(live.cacheKey, QStringLiteral("bk"));
    EXPECT_FALSE(live.cached.fromCache);
    ASSERT_TRUE(test::processUntil([&] { return !store->queries.isEmpty(); }));

    const QueryAnswer cached = runQuery(false);
    // The key comes with the live answer only. The frames themselves are equal after the way
    // through the store.
    EXPECT_FALSE(cached.cacheKey);
    EXPECT_TRUE(cached.cached.fromCache);
    EXPECT_EQ(cached.cached.value, live.cached.value);
}

TEST_F(RepositoryTest, QueryFailuresAndTheCache)
{
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::ready(QueryResult{std::nullopt, {test::numberFrame({1})}});
    };
    // Fills the cache first. The copy stays there through the time-out, the 500 and the
    // cancellation below, so an exception in those steps cannot come from a missing row.
    runQuery(true);
    ASSERT_TRUE(test::processUntil([&] { return !store->queries.isEmpty(); }));

    // An upstream time-out is never answered from the cache.
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::failing<QueryResult>(QueryTimeoutException());
    };
    EXPECT_THROW(runQuery(true), QueryTimeoutException);

    // A transport failure is, when a copy exists.
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::failing<QueryResult>(transportError(http::TransportError::Kind::BadResponse, 500));
    };
    EXPECT_TRUE(runQuery(true).cached.fromCache);

    // An aborted request is a cancellation, before any cache lookup.
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::failing<QueryResult>(transportError(http::TransportError::Kind::Cancelled));
    };
    // The cancellation arrives as a transport error like the 500 above, yet it gets its own
    // exception and no cached answer.
    EXPECT_THROW(runQuery(true), QueryCancelledException);

    // An undecodable blob is deleted; offline that is "no cached result", live the live failure.
    for (auto it = store->queries.begin(); it != store->queries.end(); ++it)
        it->blob = "not json";
    try {
        runQuery(false);
        FAIL();
    } catch (const CacheException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Offline with no cached query result"));
    }
    EXPECT_TRUE(store->queries.isEmpty());
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::failing<QueryResult>(transportError(http::TransportError::Kind::BadResponse, 500));
    };
    // The same 500 was answered from the cache earlier. With the blob deleted there is no copy
    // left, so the live failure comes through.
    EXPECT_THROW(runQuery(true), http::TransportError);
}

TEST_F(RepositoryTest, CacheStatementFailuresNeverFailALiveRead)
{
    // Only writes fail at first, so the live reads below have to give their answers although
    // nothing can be stored.
    store->failWrites = true;
    source->dashboard = [](QString) { return test::ready(sampleDashboard()); };
    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::ready(QueryResult{std::nullopt, {test::numberFrame({1})}});
    };
    EXPECT_FALSE(runTask(dashboards->getDashboard(QStringLiteral("d1"), true)).fromCache);
    EXPECT_FALSE(runQuery(true).cached.fromCache);
    // Lets the pending writes run while they still fail, before reads are made to fail as well.
    test::drainEvents();
    store->failReads = true;
    // Offline there is no live answer to fall back on, so a failing read ends in the same
    // exception type as a missing copy.
    EXPECT_THROW(runQuery(false), CacheException);
}

} // namespace
} // namespace vo
