// Sending a test push: the request the client makes, and what it makes of
// the backend's answers and refusals.

#include "app/core/session/acting_as_providers.h"
#include "app/core/network/network_providers.h"
#include "app/features/devices/orbend_devices_client.h"
#include "tests/settings/notify_fixture.h"
#include "tests/support/task_outcome.h"
#include "tests/support/event_loop.h"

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
    // The outcome and the message fall back separately. Messages are trimmed, and a blank one with
    // accepted becomes "Sent.". A missing message or the number 7 gives the fixed text but keeps
    // the outcome. An unlisted outcome such as "queued", or a body that is no object, gives
    // unknown.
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
    // The body is passed by pointer, and null stands for an answer without JSON.
    EXPECT_EQ(testPushResultFromJson(nullptr), (TestPushResult{TestPushOutcome::unknown, unknown}));
}

class DevicesClient : public NotifyTest {
protected:
    // The route's handler reads both fields at each call, so a test can change them between sends.
    int status = 200;
    QByteArray answer = R"({"outcome":"accepted","message":"Queued."})";
    DevicesClient()
    {
        server.route("POST", QStringLiteral("/me/devices/.*/test"),
                     [this](const sim::Call &) { return sim::Reply::json(status, answer); });
    }
    // Runs the event loop until the task is done, so callers can look at the value or the error at
    // once. The client is held here for the whole wait.
    std::shared_ptr<TaskOutcome<TestPushResult>> send(const QString &id)
    {
        auto client = std::make_shared<OrbendDevicesClient>(container->read(orbendHttpProvider));
        auto outcome = startTask(client->testPush(id));
        EXPECT_TRUE(processUntil([&] { return outcome->done; }));
        return outcome;
    }
};

TEST_F(DevicesClient, PostsOnceToTheDeviceAsTheRealUser)
{
    ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    // Acting as someone else is switched on before the send, so the missing X-Acting-As header
    // checked below shows that this request leaves it out on purpose.
    container->notifier(actingAsProvider).start(acting);
    // Unescaped, the slash would add a path segment and the question mark would start a query, so
    // the id has to arrive as a%2Fb%3Fc.
    auto sent = send(QStringLiteral("a/b?c"));
    ASSERT_TRUE(sent->value);
    EXPECT_EQ(*sent->value, (TestPushResult{TestPushOutcome::accepted, QStringLiteral("Queued.")}));
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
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
    // The backend's own message wins. Without one, too_soon gets a text built from the seconds,
    // "in 12 s." for 12, or "in a moment" when they are missing too. A detail that is plain text
    // is shown as it is, with no code, and an empty object leaves only the status to report.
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
        // The server lives through the whole loop, so without this the count would grow with each
        // case.
        server.clearRequests();
        auto sent = send(QStringLiteral("dev-1"));
        // Holds for 429 and 503 too, the statuses that retrying clients commonly repeat.
        EXPECT_EQ(server.requests().size(), 1) << "never sent twice";
        EXPECT_TRUE(sent->failedWith<TestPushException>([&](const TestPushException &e) {
            EXPECT_EQ(e.text(), c.text);
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.retryAfterSeconds, c.retryAfter);
        }));
    }
}

} // namespace
} // namespace vo::test
