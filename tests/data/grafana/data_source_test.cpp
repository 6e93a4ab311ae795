/*
 * Runs GrafanaDataSourceProvider against a local test server. Queries started in one turn of the
 * event loop are gathered into POSTs of at most 200 requests, and each result goes back to the
 * query at the same position. The fixture notes the size of each POST, then holds the reply back
 * or sends a default or test-made one. Tests start queries, perhaps cancel some, and run the event
 * loop until the outcomes are done. Failures of a whole batch, of single items and of dashboard
 * reads are checked as well.
 */
#include "app/core/error/app_exception.h"
#include "app/data/grafana/grafana_data_source.h"
#include "tests/data/grafana/grafana_fixtures.h"
#include "tests/support/event_loop.h"
#include "tests/support/json_text.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vo::test::processUntil;
using vo::test::startTask;
using vo::test::TaskOutcome;

namespace vo {
namespace {

using Outcome = std::shared_ptr<TaskOutcome<QueryResult>>;

// Throws if the text is not JSON or its top level is not an object.
boost::json::object parseBody(const QByteArray &body)
{
    return boost::json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())))
        .as_object();
}

// The server is declared first and so destroyed last, after the client and the data source that
// talk to it.
class DataSourceTest : public ::testing::Test {
protected:
    DataSourceTest()
    {
        http::ClientOptions options;
        options.baseUrl = server.url(QStringLiteral("/grafana/s1/"));
        client = http::Client::create(options);
        dataSource = std::make_shared<GrafanaDataSourceProvider>(client);
        // Every request answered with a frame holding its position; cacheKey "key-<i>".
        server.routeDeferred("POST", QStringLiteral("/grafana/s1/ds/batch"),
                             [this](const sim::Call &call, sim::Deferred d) {
                                 const auto body = parseBody(call.request.body());
                                 const auto &requests = body.at("requests").as_array();
                                 // Recorded before the hold check, so a POST that is kept
                                 // unanswered is counted too.
                                 postSizes.push_back(static_cast<int>(requests.size()));
                                 if (hold) {
                                     // The Deferred is moved into the fixture, which lets a test
                                     // reply later through held. Tests also wait for held to be
                                     // filled as the sign that the batch has reached the server.
                                     held.emplace(std::move(d));
                                     return;
                                 }
                                 d.send(reply(requests));
                             });
    }

    sim::Reply reply(const boost::json::array &requests)
    {
        {
            // A test's own answer replaces the default reply entirely. It is looked up at each
            // request, so a test can change it between queries.
            if (answer)
                return answer(requests);
            boost::json::array results;
            for (std::size_t i = 0; i < requests.size(); ++i) {
                // The position is written into both the cache key and the value, so a result
                // handed to the wrong query shows up in either.
                boost::json::object item{{"status", 200}, {"cacheKey", "key-" + std::to_string(i)}};
                item["response"] = test::grafanaAnswer(QStringLiteral("A"), {static_cast<double>(i)});
                results.push_back(item);
            }
            return sim::Reply::json(200, QByteArray::fromStdString(boost::json::serialize(
                                             boost::json::object{{"results", results}})));
        }
    }

    // Starts one query over the first day of the epoch and returns its outcome without waiting.
    // Nothing is sent until the event loop runs, so repeated calls fall into the same batch.
    Outcome query(std::shared_ptr<QueryCancel> cancel = nullptr, QString sql = QStringLiteral("SELECT 1"))
    {
        std::vector<Target> targets{Target{QStringLiteral("A"), sql, std::nullopt, std::nullopt}};
        const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(86'400'000, Qt::UTC), std::nullopt};
        return startTask(dataSource->query(DataSourceRef{QStringLiteral("ds"), std::nullopt}, {}, targets,
                                           range, {}, std::move(cancel)));
    }

    static bool allDone(const std::vector<Outcome> &outcomes)
    {
        for (const auto &o : outcomes)
            if (!o->done)
                return false;
        return true;
    }

    test::TestServer server;
    std::shared_ptr<http::Client> client;
    std::shared_ptr<GrafanaDataSourceProvider> dataSource;
    // One entry per batch POST in order of arrival, holding the number of requests it carried.
    std::vector<int> postSizes;
    std::function<sim::Reply(const boost::json::array &)> answer;
    bool hold = false; // keep the next batch unanswered
    std::optional<sim::Deferred> held;
};

// All ten queries start before the loop runs and must share a single POST. The eleventh starts
// after that flush and gets a POST of its own.
TEST_F(DataSourceTest, QueriesOfOneTurnTravelTogetherAndLaterOnesInTheNextPost)
{
    std::vector<Outcome> outcomes;
    for (int i = 0; i < 10; ++i)
        outcomes.push_back(query());
    ASSERT_TRUE(processUntil([&] { return allDone(outcomes); }));
    EXPECT_EQ(postSizes, std::vector<int>{10});
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(outcomes[i]->value) << i;
        // Query i has to receive item i, so the batch keeps the order in which the queries were
        // started.
        EXPECT_EQ(outcomes[i]->value->cacheKey, QStringLiteral("key-%1").arg(i));
        ASSERT_EQ(outcomes[i]->value->frames.size(), 1u);
        EXPECT_EQ(outcomes[i]->value->frames[0].fields[1].values.toDouble(0), i);
    }
    auto later = query();
    ASSERT_TRUE(processUntil([&] { return later->done; }));
    EXPECT_EQ(postSizes, (std::vector<int>{10, 1}));
}

TEST_F(DataSourceTest, LargeFlushesAreSplitIntoChunksOf200SentTogether)
{
    std::vector<Outcome> outcomes;
    for (int i = 0; i < 450; ++i)
        outcomes.push_back(query());
    ASSERT_TRUE(processUntil([&] { return allDone(outcomes); }));
    // The chunks are sent together and may arrive in any order. 450 queries make 200, 200 and 50,
    // compared here in ascending order.
    std::sort(postSizes.begin(), postSizes.end());
    EXPECT_EQ(postSizes, (std::vector<int>{50, 200, 200}));
    for (const auto &o : outcomes)
        EXPECT_TRUE(o->value);
}

TEST_F(DataSourceTest, RequestBodyCarriesTheWindowTheDefaultsAndNoRetry)
{
    auto o = query();
    ASSERT_TRUE(processUntil([&] { return o->done; }));
    // A single request on the server shows that nothing was sent twice.
    ASSERT_EQ(server.requests().size(), 1);
    const auto body = parseBody(server.requests()[0].body);
    const auto &request = body.at("requests").as_array()[0].as_object();
    // The window goes out as strings of milliseconds since the epoch; 86400000 is one day.
    EXPECT_EQ(request.at("from"), "0");
    EXPECT_EQ(request.at("to"), "86400000");
    const auto &q = request.at("queries").as_array()[0].as_object();
    // The query named only the source "ds" and left the other field empty, so this type is filled
    // in by the code under test.
    EXPECT_EQ(q.at("datasource").at("type"), "mysql");
    EXPECT_EQ(q.at("format"), "table");
    EXPECT_EQ(q.at("maxDataPoints"), 1000);
    // The window divided by the number of points: 86,400,000 ms / 1000 = 86,400 ms.
    EXPECT_EQ(q.at("intervalMs"), 86400);
}

TEST_F(DataSourceTest, CancelledBeforeTheFlushIsNeverSentAndAllCancelledSendsNothing)
{
    auto cancel = std::make_shared<QueryCancel>();
    auto kept = query();
    auto dropped = query(cancel);
    // Still in the turn that started both queries, so the cancelled one drops out before the flush
    // and the POST carries one request.
    cancel->cancel();
    ASSERT_TRUE(processUntil([&] { return kept->done && dropped->done; }));
    EXPECT_EQ(postSizes, std::vector<int>{1});
    EXPECT_TRUE(dropped->failedWith<QueryCancelledException>([](const auto &) {}));

    postSizes.clear();
    auto c2 = std::make_shared<QueryCancel>();
    auto alone = query(c2);
    c2->cancel();
    ASSERT_TRUE(processUntil([&] { return alone->done; }));
    // The outcome is already done at this point; draining the loop gives a POST that was still
    // pending the chance to show up.
    test::drainEvents();
    EXPECT_TRUE(postSizes.empty());
    auto early = std::make_shared<QueryCancel>();
    early->cancel();
    auto never = query(early);
    // No event loop runs in between: a query given an already cancelled token fails before query()
    // returns.
    EXPECT_TRUE(never->done);
    EXPECT_TRUE(never->failedWith<QueryCancelledException>([](const auto &) {}));
}

// Once a batch is on its way, cancelling one query settles only that query. The request stays open
// because another one still needs its answer.
TEST_F(DataSourceTest, CancellingAfterSendingFailsAtOnceAndKeepsTheRequestForTheOthers)
{
    hold = true;
    auto c1 = std::make_shared<QueryCancel>();
    auto c2 = std::make_shared<QueryCancel>();
    auto first = query(c1);
    auto second = query(c2);
    ASSERT_TRUE(processUntil([&] { return held.has_value(); }));
    c1->cancel();
    // Checked straight after cancel() with no event loop turn, so the failure must not wait for
    // the server.
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(first->failedWith<QueryCancelledException>([](const auto &) {}));
    EXPECT_FALSE(second->done);
    // The default reply uses only the number of requests, so two empty objects are enough. The
    // cancelled query keeps its place in the list, and the second one reads item 1.
    held->send(reply(boost::json::array{boost::json::object{}, boost::json::object{}}));
    ASSERT_TRUE(processUntil([&] { return second->done; }));
    EXPECT_TRUE(second->value);
}

// With no query left waiting, the request itself is dropped. The reply in held is never sent, so
// the third query can succeed only through a POST of its own.
TEST_F(DataSourceTest, CancellingEveryEntryAbortsTheRequest)
{
    hold = true;
    auto c1 = std::make_shared<QueryCancel>();
    auto c2 = std::make_shared<QueryCancel>();
    auto first = query(c1);
    auto second = query(c2);
    ASSERT_TRUE(processUntil([&] { return held.has_value(); }));
    c1->cancel();
    c2->cancel();
    EXPECT_TRUE(second->failedWith<QueryCancelledException>([](const auto &) {}));
    // The aborted request reaches nobody: a new query still works.
    hold = false;
    auto third = query();
    ASSERT_TRUE(processUntil([&] { return third->done; }));
    EXPECT_TRUE(third->value);
}

TEST_F(DataSourceTest, AShortResultListFailsOnlyTheMissingPositions)
{
    answer = [](const boost::json::array &) {
        // The item carries neither a status nor a cache key. It still counts as a success, and the
        // missing key reads as empty rather than as a failure.
        boost::json::object item{{"response", test::grafanaAnswer(QStringLiteral("A"), {1})}};
        return sim::Reply::json(200, QByteArray::fromStdString(boost::json::serialize(
                                         boost::json::object{{"results", boost::json::array{item}}})));
    };
    auto a = query();
    auto b = query();
    ASSERT_TRUE(processUntil([&] { return a->done && b->done; }));
    EXPECT_TRUE(a->value);
    EXPECT_FALSE(a->value->cacheKey);
    // The second query has no item at its position. Its error names the batch path, since the
    // fault lies in the batch answer and not in the query.
    EXPECT_TRUE(b->failedWith<ApiException>([](const ApiException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("batch result missing"));
        EXPECT_EQ(e.path, QStringLiteral("/ds/batch"));
    }));
}

TEST_F(DataSourceTest, AnUnreadableItemFailsThatItemOnly)
{
    answer = [](const boost::json::array &) {
        // The error sits inside the response under the query's own letter, not beside a status on
        // the item. It is found while the response is read, which is why the path below is that of
        // the query and not of the batch.
        boost::json::object bad{{"response", {{"results", {{"A", {{"error", "syntax error"}}}}}}}};
        boost::json::object good{{"response", test::grafanaAnswer(QStringLiteral("A"), {7})}};
        return sim::Reply::json(200, QByteArray::fromStdString(boost::json::serialize(
                                         boost::json::object{{"results", boost::json::array{bad, good}}})));
    };
    auto a = query();
    auto b = query();
    ASSERT_TRUE(processUntil([&] { return a->done && b->done; }));
    EXPECT_TRUE(a->failedWith<ApiException>([](const ApiException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("syntax error"));
        EXPECT_EQ(e.path, QStringLiteral("/api/ds/query"));
    }));
    ASSERT_TRUE(b->value);
    EXPECT_EQ(b->value->frames[0].fields[1].values.toDouble(0), 7);
}

// A batch answer is read for its results: a member beside them is never
// built, so a valid answer padded with millions of zeros gives each query its
// frames. Frames that would take more than a reading may make (64 MB) fail
// every query of the chunk instead of taking the client's memory.
TEST_F(DataSourceTest, AnAnswerIsReadForItsResultsAndWithinWhatAReadingMayMake)
{
    // Writes the same item once per request as plain JSON text, with the given text as the only
    // column of values.
    const auto itemsOf = [](const boost::json::array &requests, const std::string &values) {
        std::string items;
        for (std::size_t i = 0; i < requests.size(); ++i)
            items += std::string(i ? "," : "") +
                     R"({"status":200,"response":{"results":{"A":{"frames":[{"schema":{"fields":[{"name":"v"}]},"data":{"values":[)" +
                     values + "]}}]}}}}";
        return items;
    };

    // The padding stands beside "results" as its own member, so skipping it must leave both
    // queries with their single value of 4.
    answer = [&](const boost::json::array &requests) {
        return sim::Reply::json(200, QByteArray::fromStdString(R"({"results":[)" + itemsOf(requests, "[4]") +
                                                               R"(],"pad":)" +
                                                               test::zerosArrayText(2'000'000) + "}"));
    };
    auto a = query();
    auto b = query();
    ASSERT_TRUE(processUntil([&] { return a->done && b->done; }));
    for (const auto &o : {a, b}) {
        ASSERT_TRUE(o->value);
        // This schema has a single field, so the value is at index 0, while the fixture's default
        // answer has it at index 1.
        EXPECT_EQ(o->value->frames[0].fields[0].values.toDouble(0), 4);
    }

    // Stored as eight-byte doubles, 4.5 million values take 36 MB for one query and 72 MB for the
    // two, which is over the limit for the answer as a whole. Both queries therefore fail, not
    // just the second.
    answer = [&](const boost::json::array &requests) {
        return sim::Reply::json(
            200, QByteArray::fromStdString(R"({"results":[)" +
                                           itemsOf(requests, test::zerosArrayText(4'500'000)) + "]}"));
    };
    auto c = query();
    auto d = query();
    ASSERT_TRUE(processUntil([&] { return c->done && d->done; }, 30000));
    for (const auto &o : {c, d})
        EXPECT_TRUE(o->failedWith<json::ParseTooLarge>([](const json::ParseTooLarge &) {}));
}

// A failed POST reaches the query as one of three errors: a timeout with a wait, a rejection with
// its status, or the transport error itself.
TEST_F(DataSourceTest, FailedBatchRequestsMapToQueryFailures)
{
    struct Case {
        int status;
        QByteArray body;
        QByteArray retryAfterHeader;
        const char *expect; // "timeout:<s>", "rejected:<status>", "transport"
    };
    // The wait comes from the body first and then from the header, so 12 wins over 45, and blanks
    // around the header's number are ignored. With neither present it is 30 s. A 500 whose body
    // names upstream_timeout is a timeout as well, while a 502 stays a transport error.
    const std::vector<Case> cases{
        {504, "{}", " 45 ", "timeout:45"},
        {504, R"({"retryAfterSeconds": 12})", "45", "timeout:12"},
        // A wait beyond any sane one is held to a day, not overflowed.
        {504, "{}", "888888888888888888", "timeout:86400"},
        {500, R"({"error": "upstream_timeout"})", "", "timeout:30"},
        {429, "{}", "", "rejected:429"},
        {502, "{}", "", "transport"},
    };
    for (const Case &c : cases) {
        answer = [c](const boost::json::array &) {
            sim::Reply r = sim::Reply::json(c.status, c.body);
            // The header is added only when the case has a value, so the others test an absent
            // header and not an empty one.
            if (!c.retryAfterHeader.isEmpty())
                r.headers.append({"Retry-After", c.retryAfterHeader});
            return r;
        };
        auto o = query();
        ASSERT_TRUE(processUntil([&] { return o->done; }));
        const QString expect = QString::fromLatin1(c.expect);
        if (expect.startsWith(QLatin1String("timeout:"))) {
            EXPECT_TRUE(o->failedWith<QueryTimeoutException>([&](const QueryTimeoutException &e) {
                // mid(8) skips "timeout:" and leaves the seconds; mid(9) below does the same for
                // "rejected:".
                EXPECT_EQ(e.retryAfter.count(), expect.mid(8).toInt()) << c.status;
                EXPECT_EQ(e.message, QueryTimeoutException::defaultMessage());
            })) << c.status;
        } else if (expect.startsWith(QLatin1String("rejected:"))) {
            EXPECT_TRUE(o->failedWith<QueryRejectedException>(
                [&](const QueryRejectedException &e) { EXPECT_EQ(e.status, expect.mid(9).toInt()); }));
        } else {
            EXPECT_TRUE(o->failedWith<http::TransportError>(
                [&](const http::TransportError &e) { EXPECT_EQ(e.status(), c.status); }));
        }
    }
}

// Sorts one batch item by its status and error text. A null exception pointer means the item did
// not fail, and an item without a status counts as good.
TEST(BatchItemFailure, ItemsByStatusAndError)
{
    auto failure = [](const char *json) { return batchItemFailure(boost::json::parse(json).as_object()); };
    EXPECT_FALSE(failure(R"({"status": 200})"));
    EXPECT_FALSE(failure(R"({})"));
    EXPECT_FALSE(failure(R"({"status": 200, "error": ""})"));
    // Gives the message of an ApiException and a marker for any other type. The item must be a
    // failing one, because rethrowing a null exception pointer is undefined.
    auto apiMessage = [&](const char *json) {
        try {
            std::rethrow_exception(failure(json));
        } catch (const ApiException &e) {
            return e.message();
        } catch (...) {
        }
        return QStringLiteral("<other>");
    };
    EXPECT_EQ(apiMessage(R"({"status": 500})"), QStringLiteral("query failed (HTTP 500)"));
    EXPECT_EQ(apiMessage(R"({"status": 500, "error": "boom"})"), QStringLiteral("boom"));
    // An error text fails the item even when its status is 200, and it replaces the general HTTP
    // message when both are present.
    EXPECT_EQ(apiMessage(R"({"status": 200, "error": "boom"})"), QStringLiteral("boom"));
    try {
        std::rethrow_exception(failure(R"({"status": 403})"));
    } catch (const QueryRejectedException &e) {
        EXPECT_EQ(e.status, 403);
        EXPECT_STREQ(e.what(), "QueryRejectedException(HTTP 403)");
    }
    // Empty when the failure is of another type, so the calls below, which dereference the result,
    // also depend on the item being sorted as a timeout.
    auto timeout = [&](const char *json) -> std::optional<QueryTimeoutException> {
        try {
            std::rethrow_exception(failure(json));
        } catch (const QueryTimeoutException &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    };
    EXPECT_EQ(timeout(R"({"status": 504})")->retryAfter, 30s);
    // The error name alone makes this a timeout, although 201 is a success status.
    EXPECT_EQ(timeout(R"({"status": 201, "error": "upstream_timeout"})")->retryAfter, 30s);
    // The wait is held between zero and 24 hours and loses its fraction, so -5 gives 0 and 12.7
    // gives 12. Values such as 1e300 have to be limited while still a double, since converting
    // them to an integer first would be undefined.
    EXPECT_EQ(timeout(R"({"status": 504, "retryAfterSeconds": -5})")->retryAfter, 0s);
    EXPECT_EQ(timeout(R"({"status": 504, "retryAfterSeconds": 12.7})")->retryAfter, 12s);
    EXPECT_EQ(timeout(R"({"status": 504, "retryAfterSeconds": 1e300})")->retryAfter, 24h);
    EXPECT_EQ(timeout(R"({"status": 504, "retryAfterSeconds": -1e300})")->retryAfter, 0s);
    EXPECT_EQ(timeout(R"({"status": 504, "message": "slow"})")->message, QStringLiteral("slow"));
}

TEST_F(DataSourceTest, DashboardWithoutItsKeyIsAnApiFailure)
{
    QStringList asked;
    // The capture takes one path segment. Only the known id gets a dashboard; any other gets an
    // answer with just "meta", which is valid JSON without the key.
    server.route("GET", QStringLiteral("/grafana/s1/api/dashboards/uid/([^/]+)"), [&](const sim::Call &call) {
        asked << call.captures.value(0);
        if (call.captures.value(0) == QStringLiteral("Tanks_2-a"))
            return sim::Reply::json(200,
                                    R"({"dashboard": {"uid": "Tanks_2-a", "title": "T", "panels": []}})");
        return sim::Reply::json(200, R"({"meta": {}})");
    });
    auto ok = startTask(dataSource->getDashboard(QStringLiteral("Tanks_2-a")));
    auto missing = startTask(dataSource->getDashboard(QStringLiteral("x")));
    // No dashboard can have this id: nothing is sent for it.
    auto refused = startTask(dataSource->getDashboard(QStringLiteral("../admin a")));
    ASSERT_TRUE(processUntil([&] { return ok->done && missing->done && refused->done; }));
    EXPECT_TRUE(refused->failedWith<ApiException>(
        [](const ApiException &e) { EXPECT_EQ(e.message(), QStringLiteral("Not a dashboard id")); }));
    // The two requests may reach the server in either order, so the ids are sorted before they are
    // compared.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Tanks_2-a"), QStringLiteral("x")}));
    // Prints the stored error when the read failed, as the outcome would otherwise only show as
    // having no value.
    ASSERT_TRUE(ok->value) << async::describe(ok->error).toStdString();
    EXPECT_EQ(ok->value->title, QStringLiteral("T"));
    EXPECT_TRUE(missing->failedWith<ApiException>([](const ApiException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dashboard payload missing \"dashboard\" key"));
        // The path in the error is the general one, without the id that was asked for.
        EXPECT_EQ(e.path, QStringLiteral("/api/dashboards/uid"));
    }));
}

} // namespace
} // namespace vo
