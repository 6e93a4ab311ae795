// The devices client: the requests it makes (list, removal, test push) and
// what it makes of the backend's answers and refusals.

#include "app/core/session/acting_as_providers.h"
#include "app/core/network/network_providers.h"
#include "app/features/devices/orbend_devices_client.h"
#include "tests/features/settings/notify_fixture.h"
#include "tests/support/task_outcome.h"
#include "tests/support/event_loop.h"
#include "lib/json/reader.h"

#include <boost/json.hpp>

namespace vo::test {
namespace {

TEST(TestPushAnswer, ReadsTheOutcomeAndFallsBackToAFixedMessage)
{
    struct Case {
        const char *body;
        TestPushResult result;
    };
    const QString unknown = QStringLiteral("The server didn't say what happened to the test.");
    // The message is trimmed, so "  On its way. " reads as "On its way.". A blank one counts as
    // missing: an accepted push then says "Sent.", and other outcomes use the fixed text. A
    // message that is not a string, such as 7, is treated the same way. An outcome that isn't
    // recognised, or a body that isn't an object, gives unknown.
    const std::vector<Case> cases{
        {R"({"outcome":"accepted","message":"  On its way. "})", {TestPushOutcome::accepted, "On its way."}},
        {R"({"outcome":"accepted","message":"   "})", {TestPushOutcome::accepted, "Sent."}},
        {R"({"outcome":"unregistered"})", {TestPushOutcome::unregistered, unknown}},
        {R"({"outcome":"failed","message":"FCM said no"})", {TestPushOutcome::failed, "FCM said no"}},
        {R"({"outcome":"notifications_off","message":7})", {TestPushOutcome::notificationsOff, unknown}},
        {R"({"outcome":"queued"})", {TestPushOutcome::unknown, unknown}},
        {R"([])", {TestPushOutcome::unknown, unknown}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const boost::json::value body = boost::json::parse(c.body);
        EXPECT_EQ(testPushResultFromJson(&body), c.result);
    }
    // A null pointer stands for an answer without a JSON body and reads like one that says
    // nothing.
    EXPECT_EQ(testPushResultFromJson(nullptr), (TestPushResult{TestPushOutcome::unknown, unknown}));
}

// Serves the test push route from two members. The handler reads status and answer when a request
// arrives, so a test can change them between sends without setting up the route again.
class DevicesClient : public NotifyTest {
protected:
    int status = 200;
    QByteArray answer = R"({"outcome":"accepted","message":"Queued."})";
    DevicesClient()
    {
        server.route("POST", QStringLiteral("/me/devices/.*/test"),
                     [this](const sim::Call &) { return sim::Reply::json(status, answer); });
    }
    std::shared_ptr<TaskOutcome<TestPushResult>> send(const QString &id)
    {
        auto client = std::make_shared<OrbendDevicesClient>(container->read(orbendHttpProvider));
        auto outcome = startTask(client->testPush(id));
        // Unlike run() in DevicesListClient, this wait does not advance the clock, so a push that
        // waited on it for a retry would not finish here. The local client stays alive until the
        // wait ends.
        EXPECT_TRUE(processUntil([&] { return outcome->done; }));
        return outcome;
    }
};

TEST_F(DevicesClient, PostsOnceToTheDeviceAsTheRealUser)
{
    ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    // The acting user is adopted before the client sends, so the empty X-Acting-As header checked
    // below shows that the push leaves it out on purpose, not for want of a value.
    container->notifier(actingAsProvider).adopt(acting);
    auto sent = send(QStringLiteral("a/b?c"));
    ASSERT_TRUE(sent->value);
    EXPECT_EQ(*sent->value, (TestPushResult{TestPushOutcome::accepted, QStringLiteral("Queued.")}));
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
    // The slash and question mark in the id become %2F and %3F, keeping it one path segment. The
    // fully encoded form is needed here, because QUrl's default path() decodes and would hide the
    // difference.
    EXPECT_EQ(request.url.path(QUrl::FullyEncoded), QStringLiteral("/me/devices/a%2Fb%3Fc/test"));
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_TRUE(request.header("X-Acting-As").isEmpty());
}

TEST_F(DevicesClient, RefusalsCarryTheBackendsExplanation)
{
    struct Case {
        int status;
        QByteArray body;
        QString text;
        std::optional<QString> code;
        std::optional<int> retryAfter;
    };
    // The text comes from the first source that is present: the backend's message, then a sentence
    // built from the wait (12 gives "Try again in 12 s."), then the same sentence with "in a
    // moment". A detail that is plain text is used as it stands and leaves the code unset. With no
    // detail at all, the status makes the text.
    const std::vector<Case> cases{
        {429, R"({"detail":{"code":"too_soon","message":"Wait 9 s.","retryAfterSeconds":9}})", "Wait 9 s.",
         "too_soon", 9},
        {429, R"({"detail":{"code":"too_soon","retryAfterSeconds":12}})",
         "A test was just sent to this device. Try again in 12 s.", "too_soon", 12},
        {429, R"({"detail":{"code":"too_soon"}})",
         "A test was just sent to this device. Try again in a moment.", "too_soon", std::nullopt},
        {404, R"({"detail":"No such device."})", "No such device.", std::nullopt, std::nullopt},
        {503, R"({})", "API error: 503", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        status = c.status;
        answer = c.body;
        // Cleared for each row so that the count below covers this send alone.
        server.clearRequests();
        auto sent = send(QStringLiteral("dev-1"));
        EXPECT_EQ(server.requests().size(), 1) << "never sent twice";
        EXPECT_TRUE(sent->failedWith<TestPushException>([&](const TestPushException &e) {
            EXPECT_EQ(e.text(), c.text);
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.retryAfterSeconds, c.retryAfter);
        }));
    }
}

// Serves the list and removal routes from one shared status and answer, read at the time of each
// request. Tests set those members, then pass a client call to run(), which drives the task to its
// end.
class DevicesListClient : public NotifyTest {
protected:
    int status = 200;
    QByteArray answer = R"({"devices":[{"deviceId":"b","platform":"ios"},{"deviceId":"a"}]})";
    DevicesListClient()
    {
        server.route("GET", QStringLiteral("/me/devices"),
                     [this](const sim::Call &) { return sim::Reply::json(status, answer); });
        server.route("DELETE", QStringLiteral("/me/devices/.*"), [this](const sim::Call &) {
            // A 204 carries no body. Any other status answers with JSON, so the same route also
            // serves refused removals.
            return status == 204 ? sim::Reply{204, {}, "application/json", {}}
                                 : sim::Reply::json(status, answer);
        });
    }
    // In run(client()->list()) the temporary client lives until the whole expression ends, and
    // that includes the wait inside run(). Storing the task first and running it in a later
    // statement would destroy the client before the task is done.
    std::shared_ptr<OrbendDevicesClient> client()
    {
        return std::make_shared<OrbendDevicesClient>(container->read(orbendHttpProvider));
    }
    // A task without a value, as one that answers true when it ends.
    static QCoro::Task<bool> ended(QCoro::Task<void> task)
    {
        // If the awaited task throws, the exception leaves from here and true is never returned,
        // so the outcome holds the error instead of a value.
        co_await std::move(task);
        co_return true;
    }
    // Wrapping turns the task into a Task<bool>, so the inner call picks the template below and
    // does not recurse.
    std::shared_ptr<TaskOutcome<bool>> run(QCoro::Task<void> task) { return run(ended(std::move(task))); }
    template <typename T> std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T> task)
    {
        auto outcome = startTask(std::move(task));
        // The transport's retries wait on the fake clock.
        EXPECT_TRUE(processUntil([&] {
            // Each poll moves the clock on by 30 seconds, so retry delays pass without real
            // waiting.
            clock.advance(std::chrono::seconds(30));
            return outcome->done;
        }));
        return outcome;
    }
};

// The backend's order is "b" before "a", so a client that sorted by id would fail. The second
// entry has only an id, which is enough for it to be accepted.
TEST_F(DevicesListClient, ListsInTheBackendsOrder)
{
    const auto listed = run(client()->list());
    ASSERT_TRUE(listed->value);
    ASSERT_EQ(listed->value->size(), 2);
    EXPECT_EQ(listed->value->at(0).deviceId, QStringLiteral("b"));
    EXPECT_EQ(listed->value->at(0).platform, DevicePlatform::ios);
    EXPECT_EQ(listed->value->at(1).deviceId, QStringLiteral("a"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(server.requests().back().url.path(), QStringLiteral("/me/devices"));

    answer = R"({"devices":[]})";
    const auto none = run(client()->list());
    ASSERT_TRUE(none->value);
    EXPECT_TRUE(none->value->isEmpty());
    // An answer that lists no devices at all is no word that there are none.
    for (const QByteArray &unlisted : {QByteArray(""), QByteArray("{}"), QByteArray(R"({"devices":null})")}) {
        SCOPED_TRACE(unlisted.toStdString());
        answer = unlisted;
        // The status is still 200, so the failure comes from reading the body, not from the HTTP
        // answer.
        const auto failed = run(client()->list());
        EXPECT_FALSE(failed->value);
        EXPECT_TRUE(failed->error);
    }
}

TEST_F(DevicesListClient, FailuresReachTheCallerAsTheAppsExceptions)
{
    status = 503;
    answer = R"({"code":"unavailable"})";
    EXPECT_TRUE(run(client()->list())->failedWith<ApiException>([](const ApiException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("API error: 503"));
    }));
    // The body is still the one from the 503 case; the changed status alone turns the failure into
    // an AuthException.
    status = 401;
    EXPECT_TRUE(run(client()->list())->failedWith<AuthException>([](const AuthException &) {}));
    status = 404;
    EXPECT_TRUE(
        run(client()->remove(QStringLiteral("gone")))->failedWith<ApiException>([](const ApiException &) {}));

    // An entry of the wrong shape fails the whole list, naming the member.
    status = 200;
    // The first entry is valid and the second has text where a bool belongs. Indexes count from
    // zero, so the path names devices[1], and the valid entry is not returned on its own.
    answer = R"({"devices":[{"deviceId":"a"},{"deviceId":"b","alertsEnabled":"yes"}]})";
    EXPECT_TRUE(run(client()->list())->failedWith<json::JsonError>([](const json::JsonError &e) {
        EXPECT_EQ(e.path(), "devices[1].alertsEnabled");
    }));
}

TEST_F(DevicesListClient, RemovesTheDeviceNamedAsOneSegment)
{
    status = 204;
    // The id holds each character that would split a URL: slashes, a question mark and a hash.
    // Left unencoded, they would make several segments, a query and a fragment. The dots stay as
    // they are, since between encoded slashes they no longer form a segment of their own.
    const auto removed = run(client()->remove(QStringLiteral("a/../b?c#d")));
    EXPECT_FALSE(removed->error);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().back().method, "DELETE");
    EXPECT_EQ(server.requests().back().url.path(QUrl::FullyEncoded),
              QStringLiteral("/me/devices/a%2F..%2Fb%3Fc%23d"));
}

TEST_F(DevicesListClient, AnIdThatNamesNoDeviceSendsNothing)
{
    // With 204 set, a removal that did reach the server would succeed, so the failure below has to
    // come from the client itself.
    status = 204;
    // An empty id would leave the path without a device, and "." and ".." are dot segments that
    // URL resolution removes. Encoding cannot help, as dots are unreserved characters, so these
    // ids are refused before sending.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(run(client()->remove(id))->failedWith<ApiException>([](const ApiException &) {}));
        EXPECT_TRUE(
            run(client()->testPush(id))->failedWith<TestPushException>([](const TestPushException &e) {
                // No request was made, so there is no HTTP status to report, but the exception
                // still has a text to show.
                EXPECT_FALSE(e.status);
                EXPECT_FALSE(e.text().isEmpty());
            }));
    }
    // Checked once after the loop, with no clearing in between, so it covers both calls for all
    // three ids.
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace vo::test
