/*
 * Checks how a device is registered with the backend and how its notifications are muted, using a
 * fake push service, a loopback server and a fake clock. A registration takes a token from the
 * push service, gathers the device details, posts them and publishes the outcome. The tests cover
 * the content of the request, retries, failures before and after the post, permission changes and
 * the queueing of overlapping registrations. Back-off and the wait for slow details run on the
 * fake clock, so a test must advance it for them to end.
 */
#include "app/core/push/device_registrar.h"
#include "lib/http/retry_interceptor.h"
#include "tests/support/fake_push_service.h"
#include "tests/support/fake_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace vo {
namespace device_registrar_test {

using test::FakePushService;

// Returned by value, because the parsed document it comes from is gone at the end of the
// statement.
boost::json::object bodyOf(const test::RecordedRequest &r)
{
    return boost::json::parse(r.body.toStdString()).as_object();
}

// Wires a registrar to test doubles that answer at once by default. Tests change the public fields
// after construction to bring about failures.
struct Fixture {
    test::TestServer server;
    test::FakeClock clock;
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    std::vector<PushRegistration> published;
    int status = 200;
    int busyAnswers = 0; // answered with 503 before the status
    std::shared_ptr<DeviceRegistrar> registrar;

    // retrying: the backend client's transport retry, with its back-off on the fake clock.
    explicit Fixture(bool retrying = false)
    {
        // Reads the fields at the time of each request, so a test can change them at any point. It
        // captures this fixture's address, so the fixture must stay where it was built.
        auto answer = [this](const sim::Call &) {
            if (busyAnswers > 0) {
                // With busyAnswers = 1 the first request gets 503 and the count drops to 0; the
                // next one gets the normal status.
                --busyAnswers;
                return sim::Reply::json(503, "{}");
            }
            return sim::Reply::json(status, "{}");
        };
        server.route("POST", QStringLiteral("/me/devices"), answer);
        server.route("PUT", QStringLiteral("/me/devices/mute"), answer);
        http::ClientOptions options;
        options.baseUrl = server.url();
        DeviceRegistrar::Deps deps;
        deps.push = push;
        deps.http = http::Client::create(options);
        if (retrying) {
            http::RetryOptions retry;
            // 503 is the status the busy answers use, so those are the ones sent again.
            retry.retryStatuses = {503};
            retry.timers = &clock;
            deps.http->addInterceptor(std::make_shared<http::RetryInterceptor>(retry));
        }
        // Keeps each published state in order, so tests can check both the last outcome and how
        // many there were.
        deps.publish = [this](PushRegistration r) { published.push_back(r); };
        deps.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); };
        deps.descriptor = []() -> QCoro::Task<DeviceDescriptor> {
            co_return DeviceDescriptor{QStringLiteral("Control room PC"), QStringLiteral("Debian 12")};
        };
        deps.appVersion = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1.4.0"); };
        deps.timers = &clock;
        registrar = std::make_shared<DeviceRegistrar>(std::move(deps));
    }

    // Leaves out the mute requests, which go by PUT to the same server; tests that want both look
    // at server.requests().
    QList<test::RecordedRequest> posts() const
    {
        QList<test::RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.method == "POST")
                out.append(r);
        return out;
    }
};

TEST(DeviceRegistrar, PostsTheRegistrationAndPublishesTheOutcome)
{
    Fixture f;
    test::runTask(f.registrar->sync());
    ASSERT_EQ(f.posts().size(), 1);
    const auto body = bodyOf(f.posts()[0]);
    EXPECT_EQ(body.at("deviceId"), "dev-1");
    EXPECT_EQ(body.at("fcmToken"), "tok-1");
    EXPECT_EQ(body.at("platform"), "linux");
    EXPECT_EQ(body.at("notificationsEnabled"), true);
    EXPECT_EQ(body.at("label"), "Control room PC");
    EXPECT_EQ(body.at("osVersion"), "Debian 12");
    EXPECT_EQ(body.at("appVersion"), "1.4.0");
    // Compares the whole list, so an extra state published on the way would fail too.
    EXPECT_EQ(f.published, std::vector{PushRegistration::registered});
}

// Gives a task without a result a value to return, so that startTask() has an outcome to record.
// The task is taken by value and lives in this coroutine's frame while it is awaited.
QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

TEST(DeviceRegistrar, RegistrationAndMuteAreSentAgainAfterABusyAnswer)
{
    Fixture f(true);
    f.busyAnswers = 1;
    auto registered = test::startTask(completed(f.registrar->sync()));
    // The pending timer shows that the 503 has arrived and the retry is waiting. Advancing the
    // clock before that would be wasted, as the timer would be set afterwards and not fire.
    ASSERT_TRUE(test::processUntil([&] { return f.clock.pendingTimers() == 1; }));
    f.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::processUntil([&] { return registered->done; }));
    // The first post was answered with 503 and the second with 200.
    EXPECT_EQ(f.posts().size(), 2);
    EXPECT_EQ(f.published.back(), PushRegistration::registered);

    f.busyAnswers = 1;
    auto muted = test::startTask(completed(f.registrar->setMutedUntil(std::nullopt)));
    ASSERT_TRUE(test::processUntil([&] { return f.clock.pendingTimers() == 1; }));
    f.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::processUntil([&] { return muted->done; }));
    EXPECT_FALSE(muted->error);
    // Two posts for the registration and two requests for the mute, each a busy answer followed by
    // a good one.
    EXPECT_EQ(f.server.requests().size(), 4);
}

TEST(DeviceRegistrar, OutcomesOfFailedRegistrations)
{
    // In each row arrange() changes the fixture before the sync. An empty outcome means that
    // nothing at all may be published, which is different from publishing a failure.
    struct Case {
        const char *name;
        std::function<void(Fixture &)> arrange;
        std::optional<PushRegistration> outcome;
        int expectedPosts;
    };
    const std::vector<Case> cases{
        {"unsupported does nothing", [](Fixture &f) { f.push->supported = false; }, std::nullopt, 0},
        {"no token", [](Fixture &f) { f.push->nextToken = std::nullopt; }, PushRegistration::noToken, 0},
        {"empty token", [](Fixture &f) { f.push->nextToken = QString(); }, PushRegistration::noToken, 0},
        {"token refused for an elevated process",
         [](Fixture &f) { f.push->tokenFailure = std::make_exception_ptr(PushTokenUnavailable(PushRegistration::elevated)); },
         PushRegistration::elevated, 0},
        {"token failure", [](Fixture &f) { f.push->tokenFailure = std::make_exception_ptr(std::runtime_error("x")); },
         PushRegistration::noToken, 0},
        {"backend refuses", [](Fixture &f) { f.status = 500; }, PushRegistration::failed, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so posts and published states start from nothing.
        Fixture f;
        c.arrange(f);
        test::runTask(f.registrar->sync());
        EXPECT_EQ(f.posts().size(), c.expectedPosts);
        if (c.outcome)
            EXPECT_EQ(f.published.back(), *c.outcome);
        else
            EXPECT_TRUE(f.published.empty());
    }
}

TEST(DeviceRegistrar, DeniedPermissionRegistersWithNotificationsOffAndUnchangedPermissionSendsNothing)
{
    Fixture f;
    f.push->permission = PushPermission::denied;
    // Nothing has been registered yet, so there is no earlier permission to match and the first
    // call posts even though permission is denied.
    test::runTask(f.registrar->syncIfPermissionChanged());
    ASSERT_EQ(f.posts().size(), 1);
    EXPECT_EQ(bodyOf(f.posts()[0]).at("notificationsEnabled"), false);

    test::runTask(f.registrar->syncIfPermissionChanged());
    EXPECT_EQ(f.posts().size(), 1) << "same permission as last registered";

    // Going from denied to authorized differs from what was last registered, so the count rises
    // from 1 to 2.
    f.push->permission = PushPermission::authorized;
    test::runTask(f.registrar->syncIfPermissionChanged());
    EXPECT_EQ(f.posts().size(), 2);
}

TEST(DeviceRegistrar, RegistrationsRunOneAfterAnother)
{
    Fixture f;
    async::Completer<void> gate;
    // Holds the first registration at its token request, which gives the other two time to pile up
    // behind it.
    f.push->gate = gate;
    QObject context;
    f.registrar->listenTokenRefreshes(&context);

    bool firstDone = false, secondDone = false;
    // The registrar and the flag are parameters, not captures, because parameters are copied into
    // the coroutine's frame and stay valid across suspension. The shared pointer also keeps the
    // registrar alive until the task ends.
    auto first = [](std::shared_ptr<DeviceRegistrar> r, bool *done) -> QCoro::Task<> {
        co_await r->sync();
        *done = true;
    };
    auto second = [](std::shared_ptr<DeviceRegistrar> r, bool *done) -> QCoro::Task<> {
        co_await r->enableAndRegister();
        *done = true;
    };
    auto t1 = first(f.registrar, &firstDone);
    auto t2 = second(f.registrar, &secondDone);
    // Comes after the two explicit calls, so it is third in the queue.
    emit f.push->tokenRefreshes(QStringLiteral("tok-refreshed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.push->tokenCalls, 1) << "later registrations wait for the one in flight";
    EXPECT_TRUE(f.server.requests().isEmpty());

    // Taken away before it is completed, so the queued registrations ask for their tokens with no
    // gate in place; completing it then releases the one already waiting.
    f.push->gate.reset();
    gate.complete();
    // All three answered (the refresh is not awaited by anyone here).
    ASSERT_TRUE(test::processUntil([&] { return firstDone && secondDone && f.published.size() == 3; }));
    // The refreshed token arrives last, so the backend is left with the newest one. Registrations
    // running side by side could have let an older token overwrite it.
    ASSERT_EQ(f.posts().size(), 3);
    EXPECT_EQ(bodyOf(f.posts()[0]).at("fcmToken"), "tok-1");
    EXPECT_EQ(bodyOf(f.posts()[1]).at("fcmToken"), "tok-1");
    EXPECT_EQ(bodyOf(f.posts()[2]).at("fcmToken"), "tok-refreshed");
}

TEST(DeviceRegistrar, SlowExtrasAreLeftOutAfterTheirWait)
{
    Fixture f;
    // Not completed anywhere in this test, so the descriptor stays pending and only the time limit
    // can end the wait.
    async::Completer<DeviceDescriptor> never;
    // Built by hand without publish or appVersion, so the registration must also manage when those
    // are unset.
    DeviceRegistrar::Deps deps;
    deps.push = f.push;
    http::ClientOptions options;
    options.baseUrl = f.server.url();
    deps.http = http::Client::create(options);
    deps.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); };
    deps.descriptor = [never]() -> QCoro::Task<DeviceDescriptor> { co_return co_await never.task(); };
    deps.timers = &f.clock;
    auto registrar = std::make_shared<DeviceRegistrar>(std::move(deps));
    bool done = false;
    auto run = [](std::shared_ptr<DeviceRegistrar> r, bool *d) -> QCoro::Task<> {
        co_await r->sync();
        *d = true;
    };
    auto task = run(registrar, &done);
    QCoreApplication::processEvents();
    // Nothing goes out while the wait lasts; the details are not sent later in a second request.
    EXPECT_TRUE(f.server.requests().isEmpty());
    f.clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(test::processUntil([&] { return done; }));
    ASSERT_EQ(f.posts().size(), 1);
    const auto body = bodyOf(f.posts()[0]);
    EXPECT_FALSE(body.contains("label"));
    // The label is missing because its source ran out of time, the version because no source was
    // given. In both cases the key is left out, not sent as null.
    EXPECT_FALSE(body.contains("appVersion"));
}

TEST(DeviceRegistrar, MuteSendsWholeSecondsOrNull)
{
    Fixture f;
    // 1'700'000'000'999 ms becomes 1'700'000'000 s: the 999 ms are cut off, not rounded up.
    test::runTask(f.registrar->setMutedUntil(QDateTime::fromMSecsSinceEpoch(1'700'000'000'999, Qt::UTC)));
    test::runTask(f.registrar->setMutedUntil(std::nullopt));
    ASSERT_EQ(f.server.requests().size(), 2);
    EXPECT_EQ(bodyOf(f.server.requests()[0]).at("mutedUntil"), 1'700'000'000);
    // Unmuting sends an explicit null. If the key were left out, at() would throw here.
    EXPECT_TRUE(bodyOf(f.server.requests()[1]).at("mutedUntil").is_null());
    EXPECT_EQ(bodyOf(f.server.requests()[1]).at("deviceId"), "dev-1");
}

} // namespace device_registrar_test
} // namespace vo
