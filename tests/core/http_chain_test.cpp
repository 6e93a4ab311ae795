/*
 * Runs whole HTTP clients against a local test server and checks what they send, what the caller
 * gets back and what is logged. The fixture holds a fake session, a fake clock and the logs, and
 * deps() wires them into the dependencies of a client. Much of that state is shared or read
 * through lambdas, so a test can change the user, token or view-as target while a request is in
 * flight. Tests start requests as tasks, pump the event loop until a condition holds, and move the
 * back-off clock by hand.
 */
#include "app/core/config/app_config.h"
#include "app/core/error/app_exception.h"
#include "app/core/error/refresh_failure.h"
#include "app/core/network/http_clients.h"
#include "app/core/network/request_options.h"
#include "app/data/grafana/grafana_data_source.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "app/features/beta_access/beta_access_interceptor.h"
#include "lib/async/spawn.h"
#include "lib/http/client.h"
#include "app/core/observability/logger.h"
#include "app/core/observability/failure_log.h"
#include "lib/http/url.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace std::chrono_literals;
using http::TransportError;

namespace {

// The session as the clients see it; refreshes can be held until released.
class FakeSession : public vo::AuthTokenController {
public:
    QString token = QStringLiteral("t1");
    bool signedIn = true;
    bool holdRefresh = false;
    // Counts refreshes that have started, not ones that have finished, so a test can wait for it
    // to reach 1 while the refresh is still held.
    int refreshes = 0;
    int logouts = 0;
    // While set, every refresh ends by throwing this, and the token stays as it was.
    std::exception_ptr refreshError;

    QCoro::Task<QString> getIdToken() override
    {
        // This is a coroutine, so the exception is kept in the task and surfaces where the task is
        // awaited, not at the call.
        if (!signedIn)
            throw vo::AuthException(QStringLiteral("Not authenticated"),
                                    vo::AuthFailureReason::unauthenticated);
        // A copy: QCoro moves from an lvalue given to co_return.
        co_return QString(token);
    }
    QCoro::Task<QString> forceRefresh() override
    {
        // Counted before the gate. If it came after, a test waiting for a held refresh to begin
        // would never see the count change.
        ++refreshes;
        if (holdRefresh)
            co_await Gate{this};
        // Looked at only after the gate, so an error set while the refresh is held still takes
        // effect on release.
        if (refreshError)
            std::rethrow_exception(refreshError);
        // The counter has already gone up, so the first refresh turns "t1" into "t2" and the
        // second gives "t3". A token that a test set by hand, such as "bob-token", is replaced by
        // the same scheme.
        token = QStringLiteral("t%1").arg(refreshes + 1);
        co_return QString(token);
    }
    QCoro::Task<> forceLogout() override
    {
        // Clearing the flag makes later getIdToken calls throw, as they would for a user who never
        // signed in.
        ++logouts;
        signedIn = false;
        co_return;
    }
    void release()
    {
        // Cleared before anything resumes, so a refresh that starts as a result of a resumed one
        // runs through instead of parking again.
        holdRefresh = false;
        // The list is emptied before the loop because resume() runs the coroutine at once. If that
        // code parked another waiter, it would otherwise grow the vector being iterated.
        for (auto h : std::exchange(m_waiting, {}))
            h.resume();
    }

private:
    // Awaiting this always suspends and hands the coroutine's handle to the session. It keeps a
    // plain pointer, so the session must outlive each held refresh.
    struct Gate {
        FakeSession *s;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h) { s->m_waiting.push_back(h); }
        void await_resume() const {}
    };
    // Handles of parked refreshes. Nothing here destroys them, so a test that sets holdRefresh has
    // to call release() for the refresh to end.
    std::vector<std::coroutine_handle<>> m_waiting;
};

// Stands in for the production configuration when the fixture's prod flag is off. The tests then
// expect the channel header to read "beta" instead of "stable".
class TestConfig final : public vo::AppConfig {
public:
    explicit TestConfig(QString base) : m_base(std::move(base)) {}
    QString apiBaseUrl() const override { return m_base; }
    QUrl supportUrl() const override { return {}; }
    QUrl termsUrl() const override { return {}; }
    QUrl privacyUrl() const override { return {}; }
    QString webDomain() const override { return QStringLiteral("vorantis.io"); }
    QUrl productionWebUrl() const override { return QUrl(QStringLiteral("https://app.vorantis.io")); }
    QString siteDomain() const override { return QStringLiteral("grafana.vorantis.io"); }

private:
    QString m_base;
};

class HttpChain : public ::testing::Test {
protected:
    vo::test::TestServer server;
    // Must be declared before the logger and the failure log: members are built in declaration
    // order, and both take the clock in their constructors.
    vo::test::FakeClock clock;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<vo::AppLogger> logger = std::make_shared<vo::AppLogger>(clock);
    std::shared_ptr<vo::FailureLog> failures = std::make_shared<vo::FailureLog>(clock);
    // Read through a lambda, so setting or resetting it also reaches clients that were built
    // earlier.
    std::optional<vo::ActingAs> acting;
    int expiries = 0;
    std::vector<vo::BetaAccessDenial> denials;
    // Read only while deps() runs. A change has no effect on an existing client, so a test must
    // set it before making the client it is meant for.
    bool prod = true;
    // Who is signed in, as opposed to FakeSession::signedIn, which decides whether a token is
    // given at all. A test that switches users changes this together with the session's token.
    std::optional<QString> signedIn = QStringLiteral("ann"); // the session's subject

    // Each call makes new interceptors and a new refresh client but hands out the same session,
    // logger and failure log, so counts add up over all clients of a test. The lambdas capture the
    // fixture, so a client must not send once the fixture is gone.
    vo::HttpClientDeps deps()
    {
        vo::HttpClientDeps d;
        // Cuts at most one trailing slash, so that request paths beginning with a slash do not
        // follow another one.
        const QString base = server.baseUrl()
                                 .toString(QUrl::FullyEncoded)
                                 .chopped(server.baseUrl().path().endsWith(QLatin1Char('/')) ? 1 : 0);
        // The first branch names the base pointer type because the two make_shared results are
        // unrelated types, and the conditional operator would find no common type for them.
        d.config = prod ? std::shared_ptr<const vo::AppConfig>(std::make_shared<vo::ProdConfig>(QUrl(base)))
                        : std::make_shared<TestConfig>(base);
        d.tokens = session;
        d.refreshHttp = vo::makeRefreshHttp();
        d.logger = logger;
        d.failureLog = failures;
        // The composition's session interceptors: view-as, then beta access.
        d.sessionInterceptors = {
            vo::actingAsInterceptor([this] { return acting; }, [this] { ++expiries; }),
            std::make_shared<vo::BetaAccessInterceptor>(
                d.config, [this](const vo::BetaAccessDenial &x) { denials.push_back(x); }),
        };
        d.sessionSubject = [this] { return signedIn; };
        // A coroutine lambda should capture nothing here: captures live in the lambda object, not
        // in the coroutine frame, and would dangle if the object went away before the coroutine
        // resumed.
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        // Back-off on the fake clock; time-outs stay on real timers and never
        // come due here, so the only fake timers are the back-off waits.
        d.timers = &clock;
        return d;
    }

    // True means only that the task has ended, by value or by error, so callers still check which.
    // Waiting for several tasks in turn is fine, because they all progress on the same event loop.
    template <typename T> bool finish(const std::shared_ptr<vo::test::TaskOutcome<T>> &o)
    {
        return vo::test::processUntil([&] { return o->done; });
    }

    // Searches the whole history of the shared logger, so records from earlier requests of the
    // same test are included.
    int countKey(const QString &key) const
    {
        int n = 0;
        for (const auto &r : logger->history())
            n += r.key == key;
        return n;
    }

    // The server accepts only the token that the first refresh gives.
    void routeMeRequiringCurrentToken()
    {
        // With the fake session this gives 401 for "t1" and 200 for the replay with "t2". When the
        // refresh fails the token stays "t1", so no request can succeed.
        server.route("GET", QStringLiteral("/me"), [this](const sim::Call &c) {
            if (c.header("Authorization") == "Bearer t2")
                return sim::Reply::json(200, "{\"ok\":true}");
            return sim::Reply::json(401, "{\"detail\":\"expired\"}");
        });
    }
};

// The path is relative. The client's base URL supplies the host and, for a site client, the prefix
// with the slug.
http::Request get(const QString &path)
{
    return http::Request::get(QUrl(path));
}

vo::ActingAs viewing(const QString &username)
{
    vo::ActingAs a;
    a.username = username;
    return a;
}

// The three requests run at the same time, so their order at the server is not fixed and each is
// looked up by its path.
TEST_F(HttpChain, BackendAndSiteClientsSendTheirHeaderSets)
{
    server.route("GET", QStringLiteral("/.*"), [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
    acting = viewing(QStringLiteral("jo.target"));
    auto backend = vo::makeOrbendHttp(deps());
    // The slug holds a space and a slash to show that it stays a single path segment: it has to
    // arrive as north%20plant%2F1, since a bare slash would split it in two.
    auto site = vo::makeSiteApiHttp(deps(), QStringLiteral("north plant/1"));
    auto actorOnly = get(QStringLiteral("/me/devices"));
    actorOnly.extra = vo::actorOnlyOptions();
    // Set by the caller on purpose. The header must be missing at the server, which shows that the
    // actor-only option strips it and does not merely leave it unset.
    actorOnly.headers.set("X-Acting-As", "smuggled");
    auto a = vo::test::startTask(backend->send(get(QStringLiteral("/me"))));
    auto b = vo::test::startTask(site->send(get(QStringLiteral("/api/dashboards/uid/x"))));
    auto c = vo::test::startTask(backend->send(actorOnly));
    ASSERT_TRUE(finish(a) && finish(b) && finish(c));
    ASSERT_EQ(server.requests().size(), 3);

    // Matching by suffix keeps the paths apart, since "/me/devices" does not end in "/me".
    const auto find = [&](const QString &suffix) {
        for (const auto &r : server.requests())
            if (r.url.path(QUrl::FullyEncoded).endsWith(suffix))
                return r;
        return vo::test::RecordedRequest{};
    };
    const auto me = find(QStringLiteral("/me"));
    EXPECT_EQ(me.header("Authorization"), QByteArray("Bearer t1"));
    EXPECT_EQ(me.header("X-Acting-As"), QByteArray("jo.target"));
    EXPECT_EQ(me.header("X-Device-Id"), QByteArray("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(me.header("X-App-Channel"), QByteArray("stable"));

    const auto grafana = find(QStringLiteral("/api/dashboards/uid/x"));
    EXPECT_EQ(grafana.url.path(QUrl::FullyEncoded),
              QStringLiteral("/grafana/north%20plant%2F1/api/dashboards/uid/x"));
    EXPECT_EQ(grafana.header("Authorization"), QByteArray("Bearer t1"));
    EXPECT_EQ(grafana.header("X-Acting-As"), QByteArray("jo.target"));
    EXPECT_TRUE(grafana.header("X-Device-Id").isEmpty());
    EXPECT_TRUE(grafana.header("X-App-Channel").isEmpty());

    const auto devices = find(QStringLiteral("/me/devices"));
    EXPECT_TRUE(devices.header("X-Acting-As").isEmpty());

    // Request and answer records, as "[title] [METHOD] URI" plus the status.
    QStringList lines;
    for (const auto &r : logger->history())
        lines.append(r.text());
    const QString uri = server.baseUrl().toString(QUrl::RemovePath) + QStringLiteral("/me");
    EXPECT_TRUE(lines.contains(QStringLiteral("[http-request] [GET] ") + uri)) << qPrintable(lines.join('|'));
    EXPECT_TRUE(lines.contains(QStringLiteral("[http-response] [GET] ") + uri +
                               QStringLiteral("\nStatus: 200\nMessage: OK")))
        << qPrintable(lines.join('|'));

    // The configuration is chosen in deps(), so the flag is flipped first and a new client is
    // made. The earlier requests have all finished, so the last recorded one belongs to this
    // client.
    prod = false;
    auto beta = vo::makeOrbendHttp(deps());
    acting.reset();
    auto d = vo::test::startTask(beta->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(server.requests().last().header("X-App-Channel"), QByteArray("beta"));
    EXPECT_TRUE(server.requests().last().header("X-Acting-As").isEmpty());
}

// Both requests go out with "t1" and are refused. The refresh is held so that the second refusal
// can meet the first one's refresh while it is still running.
TEST_F(HttpChain, ConcurrentUnauthorizedRequestsShareOneRefresh)
{
    routeMeRequiringCurrentToken();
    session->holdRefresh = true;
    auto client = vo::makeOrbendHttp(deps());
    auto a = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    auto b = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(
        vo::test::processUntil([&] { return session->refreshes == 1 && server.requests().size() == 2; }));
    // Gives both 401 answers a chance to reach the client before the release. If the refresh ended
    // earlier, the second request might not overlap with it and the sharing would go untested.
    vo::test::drainEvents();
    session->release();
    ASSERT_TRUE(finish(a) && finish(b));
    ASSERT_TRUE(a->value && b->value);
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(session->logouts, 0);
    // Two refused sends and two replays. The replays come after the release, so they are the
    // entries at index 2 and 3.
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests()[2].header("Authorization"), QByteArray("Bearer t2"));
    EXPECT_EQ(server.requests()[3].header("Authorization"), QByteArray("Bearer t2"));
    // The replay carries every header the chain had set.
    EXPECT_EQ(server.requests()[3].header("X-App-Channel"), QByteArray("stable"));
    EXPECT_FALSE(server.requests()[3].header("X-Device-Id").isEmpty());
    EXPECT_TRUE(failures->entries().empty());
}

// The route refuses every token: "t1" gets 401, one refresh gives "t2", the replay gets 401 too,
// and the request ends there. That makes two sends, one refresh and one error record.
TEST_F(HttpChain, ASecond401AfterTheReplayReachesTheCallerWithoutAnotherRefresh)
{
    server.route("GET", QStringLiteral("/me"), [](const sim::Call &) { return sim::Reply::json(401, "{}"); });
    auto client = vo::makeOrbendHttp(deps());
    auto out = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(session->logouts, 0);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.status(), 401);
        // The error holds the request as it was replayed, not as it was first sent.
        EXPECT_EQ(e.request.headers.value("Authorization"), QByteArray("Bearer t2"));
        auto mapped = vo::mapHttpException(e);
        auto *auth = dynamic_cast<const vo::AuthException *>(mapped.get());
        ASSERT_TRUE(auth);
        EXPECT_EQ(auth->reason, vo::AuthFailureReason::expired);
    }));
    EXPECT_EQ(countKey(QStringLiteral("http-error")), 1);
}

// The refused code is what ends the session. The throttled case further down has the same
// refreshFailed reason with another code and must leave the user signed in.
TEST_F(HttpChain, ARefusedRefreshSignsOutAndLeavesNoErrorRecord)
{
    routeMeRequiringCurrentToken();
    session->refreshError = std::make_exception_ptr(vo::AuthException(QStringLiteral("Refresh refused"),
                                                                      vo::AuthFailureReason::refreshFailed,
                                                                      QString(vo::kRefreshTokenRefusedCode)));
    auto client = vo::makeOrbendHttp(deps());
    auto out = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(session->logouts, 1);
    // Only the first send: without a new token there is nothing to replay.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_EQ(e.status(), 401);
        // The caller sees the plain 401 text and not the message of the failed refresh.
        EXPECT_EQ(vo::mapHttpException(e)->message(), QStringLiteral("Unauthorized"));
    }));
    EXPECT_EQ(countKey(QStringLiteral("http-error")), 0);
    EXPECT_TRUE(failures->entries().empty());
    EXPECT_EQ(clock.pendingTimers(), 0) << "no retry may be scheduled";
}

// Here the caller is told the refresh's own reason instead of a plain 401, and the session stays
// signed in.
TEST_F(HttpChain, AnUnreachableRefreshKeepsTheSessionAndSaysWhy)
{
    routeMeRequiringCurrentToken();
    session->refreshError = std::make_exception_ptr(
        vo::AuthException(QStringLiteral("Sign-in service unreachable"), vo::AuthFailureReason::unreachable));
    auto client = vo::makeOrbendHttp(deps());
    auto out = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(session->logouts, 0);
    EXPECT_TRUE(session->signedIn);
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        auto mapped = vo::mapHttpException(e);
        auto *auth = dynamic_cast<const vo::AuthException *>(mapped.get());
        ASSERT_TRUE(auth);
        EXPECT_EQ(auth->reason, vo::AuthFailureReason::unreachable);
        EXPECT_EQ(auth->message(), QStringLiteral("Sign-in service unreachable"));
    }));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(HttpChain, AFailedRefreshThatIsNoRefusalKeepsTheSession)
{
    using Kind = TransportError::Kind;
    // Only fills the transport errors below, which need a request to refer to. It is never sent.
    const http::Request pool = http::Request::post(QUrl(QStringLiteral("https://pool.example/")), {});
    struct Case {
        const char *name;
        std::exception_ptr failure;
        QString message; // what the caller is told
    };
    // A failure that is an AuthException passes its own message on to the caller. The other kinds,
    // whatever they hold, come out as one general sentence, so "boom" is not shown.
    const Case cases[] = {
        {"throttled",
         std::make_exception_ptr(vo::AuthException(QStringLiteral("Rate exceeded"),
                                                   vo::AuthFailureReason::refreshFailed,
                                                   QStringLiteral("TooManyRequestsException"))),
         QStringLiteral("Rate exceeded")},
        {"tls",
         std::make_exception_ptr(
             TransportError(Kind::BadCertificate, pool, QStringLiteral("bad certificate"))),
         QStringLiteral("The session could not be refreshed")},
        {"unknown transport", std::make_exception_ptr(TransportError(Kind::Unknown, pool)),
         QStringLiteral("The session could not be refreshed")},
        {"unexpected", std::make_exception_ptr(std::runtime_error("boom")),
         QStringLiteral("The session could not be refreshed")},
    };
    routeMeRequiringCurrentToken();
    auto client = vo::makeOrbendHttp(deps());
    // One client serves all the cases, so a failed refresh must not stick: if the first result
    // were kept, the second case would report "Rate exceeded".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session->refreshError = c.failure;
        // The route accepts only "t2", so starting from "t1" makes sure each case meets a 401 and
        // has to refresh.
        session->token = QStringLiteral("t1");
        auto out = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
        ASSERT_TRUE(finish(out));
        EXPECT_EQ(session->logouts, 0);
        EXPECT_TRUE(session->signedIn);
        EXPECT_TRUE(out->failedWith<TransportError>(
            [&](const TransportError &e) { EXPECT_EQ(vo::mapHttpException(e)->message(), c.message); }));
    }
    EXPECT_EQ(clock.pendingTimers(), 0) << "no retry may be scheduled";
}

// getIdToken throws before anything is sent. The caller gets a cancelled transport error, and
// mapping it brings back the session's own message.
TEST_F(HttpChain, WithoutASessionNothingIsSentAndTheSessionsExceptionSurfaces)
{
    session->signedIn = false;
    auto client = vo::makeOrbendHttp(deps());
    auto out = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(finish(out));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &e) {
        EXPECT_TRUE(e.isCancel());
        EXPECT_EQ(vo::mapHttpException(e)->message(), QStringLiteral("Not authenticated"));
    }));
    EXPECT_EQ(countKey(QStringLiteral("http-error")), 0);
    EXPECT_TRUE(failures->entries().empty());
}

TEST_F(HttpChain, RetriesBusyAnswersThroughTheWholeChainUnlessOptedOut)
{
    int busy = 0;
    server.route("GET", QStringLiteral("/me/fleet"), [&](const sim::Call &) {
        ++busy;
        // The extra field, like the id_token in the query further down, is there to be searched
        // for in the logs, where neither value may appear.
        return sim::Reply::json(503, "{\"detail\":\"busy\",\"secret\":\"hunter2\"}");
    });
    server.route("POST", QStringLiteral("/me/fleet"), [&](const sim::Call &) {
        ++busy;
        return sim::Reply::json(503, "{}");
    });
    auto client = vo::makeOrbendHttp(deps());
    auto out = vo::test::startTask(
        client->send(http::Request::get(QUrl(QStringLiteral("/me/fleet?page=2&id_token=abc")))));
    // One first send and three retries, with waits that double. Each wait is checked at its edge:
    // 999 ms after the first answer nothing new has been sent, and 1 ms later the retry arrives.
    for (const auto wait : {1s, 2s, 4s}) {
        // The timer has to exist before the clock moves, because time advanced earlier would not
        // count towards the wait.
        ASSERT_TRUE(vo::test::processUntil([&] { return clock.pendingTimers() == 1; }));
        const int before = busy;
        clock.advance(wait - 1ms);
        vo::test::drainEvents();
        EXPECT_EQ(busy, before);
        clock.advance(1ms);
        ASSERT_TRUE(vo::test::processUntil([&] { return busy == before + 1; }));
    }
    ASSERT_TRUE(finish(out));
    EXPECT_EQ(busy, 4);
    EXPECT_EQ(countKey(QStringLiteral("http-request")), 4);
    // Four busy answers leave one failure entry, since only the final outcome is recorded, while
    // each send has its own request record.
    ASSERT_EQ(failures->entries().size(), 1u);
    const auto entry = failures->entries().front();
    EXPECT_EQ(entry.url, QStringLiteral("/me/fleet?page=2&id_token=***"));
    EXPECT_EQ(entry.status, 503);
    EXPECT_EQ(entry.method, QStringLiteral("GET"));
    EXPECT_TRUE(entry.message->startsWith(QStringLiteral("badResponse")));

    // The error record carries the backend's detail, never the whole body or a token.
    QString errorText;
    // With no matching record the text stays empty, and the positive checks below then fail.
    for (const auto &r : logger->history())
        if (r.key == QStringLiteral("http-error"))
            errorText = r.text();
    EXPECT_TRUE(errorText.contains(QStringLiteral("Status: 503")));
    EXPECT_TRUE(errorText.contains(QStringLiteral("\"detail\": \"busy\"")));
    EXPECT_FALSE(errorText.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(errorText.contains(QStringLiteral("abc")));

    // Opted out, and a write that did not opt in: sent once each.
    busy = 0;
    auto optedOut = get(QStringLiteral("/me/fleet"));
    optedOut.extra.insert(QStringLiteral("ro_disable_retry"), true);
    auto once = vo::test::startTask(client->send(optedOut));
    auto write =
        vo::test::startTask(client->send(http::Request::post(QUrl(QStringLiteral("/me/fleet")), "{}")));
    ASSERT_TRUE(finish(once) && finish(write));
    EXPECT_EQ(busy, 2);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// A request made for one user never carries another's token: not in a
// retry after a sign-out and another sign-in, not when it was tied to the
// user who made it (a queued report), and not on the replay after a 401.
TEST_F(HttpChain, ARequestCarriesOnlyTheTokenOfTheUserItWasSentFor)
{
    QList<QByteArray> sent;
    // Number of busy answers still to give. The first call sees 1 and answers 503; later calls see
    // 0 or less and answer 200.
    int busy = 1;
    server.route("GET", QStringLiteral("/me/fleet"), [&](const sim::Call &c) {
        sent << c.header("Authorization");
        if (busy-- > 0)
            return sim::Reply::json(503, "{}");
        return sim::Reply::json(200, "{}");
    });
    server.route("GET", QStringLiteral("/me"), [&](const sim::Call &c) {
        sent << c.header("Authorization");
        return sim::Reply::json(401, "{}");
    });
    // Tells whether a request was stopped because the user changed. The outer error must be a
    // settled cancellation that wraps SessionIdentityChanged; a success, another error or another
    // inner cause gives false. An exception_ptr can be inspected only by rethrowing it, hence the
    // nested try blocks.
    const auto heldBack = [](const vo::test::TaskOutcome<http::Response> &o) {
        if (!o.error)
            return false;
        try {
            std::rethrow_exception(o.error);
        } catch (const TransportError &e) {
            if (!e.settled || e.kind != TransportError::Kind::Cancelled || !e.inner)
                return false;
            try {
                std::rethrow_exception(e.inner);
            } catch (const vo::SessionIdentityChanged &) {
                return true;
            } catch (...) {
            }
        } catch (...) {
        }
        return false;
    };
    auto client = vo::makeOrbendHttp(deps());
    session->token = QStringLiteral("ann-token");

    // Ann's read is busy; in its back-off Ann signs out and Bob signs in.
    auto retried = vo::test::startTask(client->send(get(QStringLiteral("/me/fleet"))));
    // A pending timer means that the 503 has arrived and the back-off has begun, so the switch of
    // users falls between the two attempts.
    ASSERT_TRUE(vo::test::processUntil([&] { return clock.pendingTimers() == 1; }));
    signedIn = QStringLiteral("bob");
    session->token = QStringLiteral("bob-token");
    clock.advance(1s);
    ASSERT_TRUE(finish(retried));
    EXPECT_TRUE(heldBack(*retried));
    // Still only Ann's first send: the retry was stopped before it reached the server.
    EXPECT_EQ(sent, QList<QByteArray>{"Bearer ann-token"});

    // Tied to Ann when it was made: it waits while Bob is signed in.
    auto request = get(QStringLiteral("/me/fleet"));
    // The call does not stay pending until Ann returns. It ends with the held-back error while Bob
    // is signed in, and nothing reaches the server.
    request.extra.insert(vo::sentByOptions(QStringLiteral("ann")));
    auto tied = vo::test::startTask(client->send(request));
    ASSERT_TRUE(finish(tied));
    EXPECT_TRUE(heldBack(*tied));
    EXPECT_EQ(sent.size(), 1);

    // Bob's own read goes out as Bob.
    auto own = vo::test::startTask(client->send(get(QStringLiteral("/me/fleet"))));
    ASSERT_TRUE(finish(own));
    EXPECT_FALSE(own->error);
    EXPECT_EQ(sent.last(), "Bearer bob-token");

    // Refused with 401, the replay goes with a refreshed token only while
    // the same user is signed in.
    sent.clear();
    session->holdRefresh = true;
    auto refused = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    // The refresh has started and is parked, so the user changes after the 401 but before the
    // replay.
    ASSERT_TRUE(vo::test::processUntil([&] { return session->refreshes == 1; }));
    signedIn = QStringLiteral("cy");
    session->release();
    ASSERT_TRUE(finish(refused));
    EXPECT_TRUE(heldBack(*refused));
    // The refresh itself succeeds with a new token, yet no replay is sent, because the subject is
    // no longer Bob.
    EXPECT_EQ(sent, QList<QByteArray>{"Bearer bob-token"});
}

TEST_F(HttpChain, ExpiryAnswersAndBetaRefusalsReachTheirOwners)
{
    server.route("GET", QStringLiteral("/admin/x"), [](const sim::Call &) {
        // The expiry code sits one level down, inside "detail". The other 410 carries a different
        // code and must not count, which is why one expiry is expected for two such answers.
        return sim::Reply::json(410, R"({"detail":{"code":"impersonation_expired","detail":"over"}})");
    });
    server.route("GET", QStringLiteral("/admin/y"),
                 [](const sim::Call &) { return sim::Reply::json(410, R"({"code":"gone"})"); });
    server.route("GET", QStringLiteral("/me"), [](const sim::Call &) {
        // The padded message has to arrive trimmed, and the address in the answer must not be
        // passed on: the denial carries the production address the app already knows.
        return sim::Reply::json(
            403,
            R"({"error":"beta_access_required","message":" no ","productionUrl":"https://evil.example/"})");
    });
    acting = viewing(QStringLiteral("jo"));
    auto client = vo::makeOrbendHttp(deps());
    auto a = vo::test::startTask(client->send(get(QStringLiteral("/admin/x"))));
    auto b = vo::test::startTask(client->send(get(QStringLiteral("/admin/y"))));
    auto c = vo::test::startTask(client->send(get(QStringLiteral("/me"))));
    ASSERT_TRUE(finish(a) && finish(b) && finish(c));
    EXPECT_EQ(expiries, 1);
    ASSERT_EQ(denials.size(), 1u);
    EXPECT_EQ(denials[0].message, QStringLiteral("no"));
    EXPECT_EQ(denials[0].productionUrl, QStringLiteral("https://app.vorantis.io"));
    EXPECT_TRUE(c->failedWith<TransportError>([](const TransportError &e) {
        auto mapped = vo::mapHttpException(e);
        EXPECT_EQ(mapped->message(), QStringLiteral("Forbidden"));
    }));
}

TEST_F(HttpChain, EachKindOfAnswerStopsAtItsOwnLimit)
{
    // Everything but a dashboard and a query batch keeps a few megabytes, on
    // the backend's client and on a site's Grafana client alike.
    const QByteArray nineMb = "[\"" + QByteArray(9 * 1024 * 1024, 'a') + "\"]";
    for (const char *path : {"/me/alerts", "/grafana/north/api/alertmanager/grafana/api/v2/alerts"})
        server.route("GET", QString::fromLatin1(path),
                     [&](const sim::Call &) { return sim::Reply::json(200, nineMb); });
    // A dashboard as large as Grafana's store keeps one (16 MB of JSON) still loads.
    boost::json::object panel{
        {"id", 1},
        {"type", "text"},
        {"title", "Notes"},
        {"gridPos", boost::json::object{{"x", 0}, {"y", 0}, {"w", 24}, {"h", 8}}},
        {"options", boost::json::object{{"content", std::string(16 * 1024 * 1024, 'n')}}}};
    const QByteArray dashboard = QByteArray::fromStdString(boost::json::serialize(boost::json::object{
        {"dashboard",
         boost::json::object{{"uid", "large"}, {"title", "Large"}, {"panels", boost::json::array{panel}}}},
        {"meta", boost::json::object{}}}));
    server.route("GET", QStringLiteral("/grafana/north/api/dashboards/uid/large"),
                 [&](const sim::Call &) { return sim::Reply::json(200, dashboard); });
    server.faults().add(
        *sim::parseFaultRule(QStringLiteral("GET /grafana/north/api/dashboards/uid/endless endless")).rule);
    // A batch beyond the few megabytes loads; one that announces more than its limit does not.
    const QByteArray tenMb = QByteArray::fromStdString(boost::json::serialize(boost::json::object{
        {"results", boost::json::array{boost::json::object{
                        {"status", 200}, {"cacheKey", std::string(10 * 1024 * 1024, 'k')}}}}}));
    server.route("POST", QStringLiteral("/grafana/north/ds/batch"),
                 [&](const sim::Call &) { return sim::Reply::json(200, tenMb); });
    // The announced 34,000,000 bytes exceed 32 MB, which is 33,554,432 bytes. With count=1 the
    // rule covers one request, so the next batch falls through to the 10 MB route above.
    server.faults().add(
        *sim::parseFaultRule(QStringLiteral("POST /grafana/north/ds/batch endless length=34000000 count=1"))
             .rule);

    auto backend = vo::makeOrbendHttp(deps());
    auto site = vo::makeSiteApiHttp(deps(), QStringLiteral("north"));
    const auto tooLarge = [](const QString &limit) {
        // The limit is captured by copy, since the returned lambda outlives the reference
        // parameter.
        return [limit](const TransportError &e) {
            EXPECT_TRUE(e.isBodyTooLarge());
            // What the user reads where the answer was wanted.
            EXPECT_EQ(vo::mapHttpException(e)->message(),
                      QStringLiteral("The answer is larger than the %1 this client accepts").arg(limit));
        };
    };
    for (auto *client : {backend.get(), site.get()}) {
        auto alerts = vo::test::startTask(
            client->send(get(client == site.get() ? QStringLiteral("/api/alertmanager/grafana/api/v2/alerts")
                                                  : QStringLiteral("/me/alerts"))));
        ASSERT_TRUE(finish(alerts));
        EXPECT_TRUE(alerts->failedWith<TransportError>(tooLarge(QStringLiteral("8 MB"))));
    }

    vo::GrafanaDataSourceProvider grafana(site);
    auto large = vo::test::startTask(grafana.getDashboard(QStringLiteral("large")));
    auto endless = vo::test::startTask(grafana.getDashboard(QStringLiteral("endless")));
    const std::vector<vo::Target> targets{
        vo::Target{QStringLiteral("A"), QStringLiteral("SELECT 1"), std::nullopt, std::nullopt}};
    const vo::TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(86'400'000, Qt::UTC), std::nullopt};
    const auto query = [&] {
        return vo::test::startTask(
            grafana.query(vo::DataSourceRef{QStringLiteral("ds"), std::nullopt}, {}, targets, range, {}));
    };
    auto refusedBatch = query();
    // The refused batch has to finish before the second query starts. Sent together, either one
    // could use up the single fault, and the expectations might be swapped.
    ASSERT_TRUE(finish(large) && finish(endless) && finish(refusedBatch));
    auto batch = query();
    ASSERT_TRUE(finish(batch));
    ASSERT_TRUE(large->value) << async::describe(large->error).toStdString();
    EXPECT_EQ(large->value->title, QStringLiteral("Large"));
    EXPECT_TRUE(endless->failedWith<TransportError>(tooLarge(QStringLiteral("32 MB"))));
    EXPECT_TRUE(refusedBatch->failedWith<TransportError>(tooLarge(QStringLiteral("32 MB"))));
    ASSERT_TRUE(batch->value) << async::describe(batch->error).toStdString();
    EXPECT_EQ(batch->value->cacheKey.value_or(QString()).size(), 10 * 1024 * 1024);
    // Two alert lists, the endless dashboard and the first batch. A retry of an oversized answer
    // would add its own cost without a chance of success, so each is sent once.
    EXPECT_EQ(countKey(QStringLiteral("http-error")), 4) << "each one logged once: none was sent again";
}

TEST_F(HttpChain, AnEmptySlugGivesAClientWhoseRequestsFail)
{
    auto site = vo::makeSiteApiHttp(deps(), QString());
    EXPECT_TRUE(site->options().baseUrl.isEmpty());
    auto out = vo::test::startTask(site->send(get(QStringLiteral("/api/x"))));
    // Moves the clock on every check, so any back-off wait comes due and the test does not depend
    // on whether this failure is retried.
    ASSERT_TRUE(vo::test::processUntil([&] {
        clock.advance(1s);
        return out->done;
    }));
    // Only the type of the error matters here, so the check has nothing more to look at.
    EXPECT_TRUE(out->failedWith<TransportError>([](const TransportError &) {}));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
