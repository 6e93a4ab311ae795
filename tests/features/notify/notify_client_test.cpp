// The routing client on the backend chain: every refusal turned into a
// NotifyException with the fields of "detail" only, the read retried while
// no write is, ids kept to one path segment, the code sent as a number, and
// a write whose answer holds no method failing as a read-back failure.

#include "app/core/config/app_config.h"
#include "app/core/network/http_clients.h"
#include "app/features/notify/orbend_notify_client.h"
#include "lib/http/client.h"
#include "lib/http/interceptor.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace notify_client {

// Drives the routing client over real HTTP and checks both what it sends and what it makes of the
// answers. The fixture builds the full chain against the simulated backend: the recorder keeps
// requests as they pass through the client, while the server's hook lists what actually arrived.
// Time stands on fake clocks, so a retry stays pending until a test advances the one it waits on.
// The last test leaves the fixture out and uses a bare http::Client, so refusals reach the client
// with no retry in between. Failures are taken from the finished task's error through failureOf.
const QString kNorth = QStringLiteral("north-works");

// A session whose token is fixed at construction. A forced refresh returns the same token and a
// logout does nothing, so no outcome here can come from the session changing midway.
class NotifyFixedSession final : public AuthTokenController {
public:
    explicit NotifyFixedSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

// Keeps a copy of each request before passing it on, so one that ends in a failure is recorded
// too. The tests read flags and bodies from here, which the server's list of paths does not hold.
class NotifySentRecorder final : public http::Interceptor {
public:
    QList<http::Request> sent;
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // The copy has to be taken first, because the next line moves the request away.
        sent.append(request);
        co_return co_await next(std::move(request));
    }
};

// The result is optional: an error that holds no NotifyException is meant to show up as an empty
// value, which most callers assert on before reading fields.
std::optional<NotifyException> failureOf(const std::exception_ptr &error)
{
    return notifyFailureIn(error);
}

// Member order matters: sim takes the address of held, so held is declared before it and outlives
// it. The client comes last and is therefore destroyed first, while the server and the clocks it
// uses still exist.
class NotifyOnTheChain : public ::testing::Test {
protected:
    FakeClock held; // the stand-in's held answers
    SimHarness sim{7, &held};
    // Kept apart from the time-out clock, so that pendingTimers() counts retry waits alone and
    // advancing it by a second cannot set off a time-out.
    FakeClock backoff; // the transport retry's waits
    FakeClock time;    // time-outs
    // Filled by the server, so a request the client refuses to send leaves no entry, and a retried
    // one leaves two.
    QStringList seen;  // "METHOD /encoded/path"
    std::shared_ptr<NotifySentRecorder> recorder = std::make_shared<NotifySentRecorder>();
    std::shared_ptr<OrbendNotifyClient> client;

    NotifyOnTheChain()
    {
        sim.server().faults().setTimers(held);
        sim.server().onRequest([this](const QHttpServerRequest &r) {
            // The path is listed fully encoded. Decoded, "%2F" would look like a real slash and
            // the one-segment checks could not tell the two apart.
            seen << QString::fromLatin1(sim::Call{r, {}}.method()) + QLatin1Char(' ') +
                        r.url().path(QUrl::FullyEncoded);
        });
        client = clientAt(sim.server().baseUrl());
    }
    // The clocks are retired in the destructor's body, which runs before any member is destroyed,
    // so the client and the server are still there when it happens.
    ~NotifyOnTheChain() override
    {
        backoff.retire();
        time.retire();
        held.retire();
    }

    std::shared_ptr<OrbendNotifyClient> clientAt(const QUrl &base)
    {
        // The account must be among the simulated backend's seeded users, as the token below is
        // issued from this pointer.
        const sim::User *user =
            sim.backend().accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(base);
        // The token is issued by the same backend that will receive it, so requests are made as
        // the manager.
        d.tokens = std::make_shared<NotifyFixedSession>(sim.backend().accounts().issueTokens(*user).idToken);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        // The fixture shares ownership of the recorder with the chain, so a test can read what was
        // sent after the client has finished with it.
        d.sessionInterceptors.push_back(recorder);
        d.timers = &backoff;
        d.timeoutTimers = &time;
        return std::make_shared<OrbendNotifyClient>(makeOrbendHttp(d));
    }
    // Returns void because ASSERT_TRUE needs it. A rule that does not parse ends this helper, and
    // the test goes on with a recorded failure.
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromLatin1(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // Looks a method up by its label, since ids are the backend's to give. No match yields an
    // empty id, which the client refuses before sending.
    QString idOf(const NotifySelf &doc, const char *label)
    {
        for (const NotifyMethod &m : doc.methods)
            if (m.label == QLatin1String(label))
                return m.id;
        return {};
    }
};

// Checks the retry rule twice: first by the flags on five healthy requests, then by behaviour,
// with a 503 given to one read and to one write.
TEST_F(NotifyOnTheChain, TheReadIsRetriedWhileNoWriteIsEverSentTwice)
{
    const NotifySelf doc = runTask(client->read(kNorth));
    const QString cell = idOf(doc, "Cell");
    ASSERT_FALSE(cell.isEmpty());
    runTask(client->setRules(kNorth, cell, {0}, false));
    runTask(client->rename(kNorth, cell, QStringLiteral("Cell")));
    runTask(client->setStatusUpdates(kNorth, cell, true));
    runTask(client->enablePush(kNorth));
    // One read and four writes. The exact count keeps the loop below from passing on an empty or
    // partial list.
    ASSERT_EQ(recorder->sent.size(), 5);
    for (const http::Request &r : recorder->sent) {
        // The equality works both ways: a GET must not carry the flag, and a request with another
        // method must. A write that lost the flag fails here even though no fault has been set
        // yet.
        EXPECT_EQ(r.extraFlag(QStringLiteral("ro_disable_retry")), r.method != "GET") << r.method.constData();
        // The read does not opt in either, so its retry below comes from the chain's default for a
        // GET.
        EXPECT_FALSE(r.extraFlag(QStringLiteral("ro_enable_retry"))) << r.method.constData();
    }

    // count=1 spends the rule on the first attempt, so the second one reaches the real handler.
    fault("GET /me/notify/* status=503 count=1");
    // Cleared so that the sizes checked below count the attempts of a single call.
    seen.clear();
    auto read = startTask(client->read(kNorth));
    // The clock may move only once the retry has set its timer. Advanced earlier, it would have
    // nothing to fire and the read would wait on.
    ASSERT_TRUE(processUntil([&] { return backoff.pendingTimers() == 1; }));
    backoff.advance(1s);
    ASSERT_TRUE(processUntil([&] { return read->done; }));
    EXPECT_TRUE(read->value) << "the retried read succeeds";
    EXPECT_EQ(seen.size(), 2);

    fault("PUT /me/notify/*/methods/*/rules status=503 count=1");
    seen.clear();
    auto put = startTask(client->setRules(kNorth, cell, {0, 5}, false));
    // The wait ends on either outcome. A write that did schedule a retry would stop here with a
    // pending timer and fail the next line, rather than run into the wait's limit.
    ASSERT_TRUE(processUntil([&] { return put->done || backoff.pendingTimers() > 0; }));
    EXPECT_EQ(backoff.pendingTimers(), 0) << "no retry is waiting";
    ASSERT_TRUE(put->done);
    EXPECT_EQ(failureOf(put->error)->status, 503);
    EXPECT_EQ(seen.size(), 1);
}

// Covers ids the client must refuse outright, then ids it must encode, and last the form of the
// code in the body.
TEST_F(NotifyOnTheChain, IdsStayOneSegmentAndTheCodeTravelsAsANumber)
{
    // These three cannot be rescued by percent-encoding: an empty segment vanishes between
    // slashes, and "." and ".." are path steps that URL handling resolves. "DELETE .../methods/.."
    // would then name another resource.
    for (const char *bad : {"", ".", ".."}) {
        const QString id = QString::fromLatin1(bad);
        // The bad value stands in for the site slug here and in enablePush, and for the method id
        // in the calls between them.
        EXPECT_THROW(runTask(client->read(id)), NotifyException) << bad;
        EXPECT_THROW(runTask(client->verify(kNorth, id, 123456)), NotifyException) << bad;
        EXPECT_THROW(runTask(client->resend(kNorth, id)), NotifyException) << bad;
        EXPECT_THROW(runTask(client->setRules(kNorth, id, {0}, false)), NotifyException) << bad;
        EXPECT_THROW(runTask(client->deleteMethod(kNorth, id)), NotifyException) << bad;
        EXPECT_THROW(runTask(client->enablePush(id)), NotifyException) << bad;
    }
    // An exception alone could also be the backend's refusal. The empty list proves that none of
    // these calls left the client.
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();

    // A slug or id with a "/" stays one segment.
    EXPECT_THROW(runTask(client->read(QStringLiteral("north-works/../river-plant"))), NotifyException);
    // The "?" matters as much as the "/": unencoded, it would start a query and cut "/verify" off
    // the path.
    auto gone = startTask(client->verify(kNorth, QStringLiteral("a/b?c"), 12345));
    ASSERT_TRUE(processUntil([&] { return gone->done; }));
    // Both calls did reach the server, unlike the ones above. Had the slug been resolved as a
    // path, this entry would read "/me/notify/river-plant", another site.
    EXPECT_EQ(seen.value(0), QStringLiteral("GET /me/notify/north-works%2F..%2Friver-plant"));
    EXPECT_EQ(seen.value(1), QStringLiteral("POST /me/notify/north-works/methods/a%2Fb%3Fc/verify"));
    // Six digits that begin with 0 arrive as the number without it.
    EXPECT_EQ(recorder->sent.last().body, QByteArray(R"({"code":12345})"));
    // The code comes from the backend's own refusal, so the encoded id was routed to the verify
    // handler and looked up as one id.
    EXPECT_EQ(failureOf(gone->error)->code, QStringLiteral("method_not_found"));
}

// Both writes are answered with status 200, so the failure can come from nothing but reading the
// body.
TEST_F(NotifyOnTheChain, AWriteWhoseAnswerHoldsNoMethodFailsAsAReadBackFailure)
{
    const NotifySelf doc = runTask(client->read(kNorth));
    fault("POST /me/notify/*/methods/*/verify status=200 body={}");
    // A well-formed object with a field in it, but still no method: being valid JSON is not enough
    // for the answer to count.
    fault("POST /me/notify/*/push status=200 body={\"deleted\":true}");
    // Both tasks are started before either is awaited. Their paths differ, so each rule can match
    // just one of them whatever order they arrive in.
    for (auto outcome : {startTask(client->verify(kNorth, idOf(doc, "Work email"), 123456)),
                         startTask(client->enablePush(kNorth))}) {
        ASSERT_TRUE(processUntil([&] { return outcome->done; }));
        const std::optional<NotifyException> e = failureOf(outcome->error);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, QStringLiteral("read_back_failed"));
        // No status, although the server said 200: the number is kept for refusals, and a caller
        // must not take this for one.
        EXPECT_EQ(e->status, std::nullopt);
        EXPECT_EQ(e->cause->message(), QStringLiteral("Unreadable response"));
        // The wording must not claim that nothing was saved, since the server accepted the write
        // before its answer proved unreadable.
        EXPECT_EQ(e->text(),
                  QStringLiteral("Your change may have been saved, but we could not read the result. "
                                 "Reload this screen before trying again."));
    }
}

// Refusals in each shape the backend answers with, from a server that says only that.
TEST(NotifyFailures, OnlyTheDetailObjectIsReadAndTheCauseIsTheFallback)
{
    TestServer server;
    // An empty optional is an expectation too: the field must be absent from the exception, not
    // merely unchecked.
    struct Case {
        const char *name;
        int status;
        const char *body;
        std::optional<QString> code, message, text;
        std::optional<qint64> attempts, retryAfter;
        std::optional<QDateTime> cooldown;
    };
    // The first case shows the reading rules: the message is trimmed and 2.7 attempts become 2. In
    // the second, the code beside "detail" is ignored. A message of blanks counts as none, so
    // text() falls back to the cause, "API error: 500". A field of the wrong type is dropped and
    // not converted: the attempts given as the text "2" stay empty.
    const std::vector<Case> cases{
        {"fields inside detail", 400,
         R"({"detail":{"code":"code_invalid","message":" That code doesn't match. ","attemptsRemaining":2.7,)"
         R"("retryAfter":30,"cooldownEndsAt":"2026-12-16T10:01:00Z"}})",
         QStringLiteral("code_invalid"), QStringLiteral("That code doesn't match."),
         QStringLiteral("That code doesn't match."), 2, 30,
         QDateTime(QDate(2026, 12, 16), QTime(10, 1), Qt::UTC)},
        {"a text detail", 409, R"({"code":"top_level","detail":"  Already set up.  "})", std::nullopt,
         QStringLiteral("Already set up."), QStringLiteral("Already set up."), std::nullopt, std::nullopt,
         std::nullopt},
        {"a blank message", 500, R"({"detail":{"code":"boom","message":"   "}})", QStringLiteral("boom"),
         std::nullopt, QStringLiteral("API error: 500"), std::nullopt, std::nullopt, std::nullopt},
        {"ill-typed fields", 403, R"({"detail":{"code":7,"message":false,"attemptsRemaining":"2"}})",
         std::nullopt, std::nullopt, QStringLiteral("Forbidden"), std::nullopt, std::nullopt, std::nullopt},
        {"no JSON", 502, "Bad gateway", std::nullopt, std::nullopt, QStringLiteral("API error: 502"),
         std::nullopt, std::nullopt, std::nullopt},
    };
    int index = 0;
    for (const Case &c : cases) {
        // A path of its own for each case, case-0 to case-4, so that no route is registered twice
        // on the shared server.
        const QString path = QStringLiteral("/me/notify/case-%1").arg(index++);
        const int status = c.status;
        const QByteArray body(c.body);
        server.route("GET", path, [status, body](const sim::Call &) {
            // Only "Bad gateway" lacks the opening brace, so it alone is sent as plain text.
            return body.startsWith('{') ? sim::Reply::json(status, body) : sim::Reply::text(status, body);
        });
        http::ClientOptions options;
        options.baseUrl = server.baseUrl();
        OrbendNotifyClient client(http::Client::create(options));
        // The client adds "/me/notify/" itself, so the prefix is cut off again:
        // "/me/notify/case-0" is read as the slug "case-0".
        auto read = startTask(client.read(path.mid(QStringLiteral("/me/notify/").size())));
        ASSERT_TRUE(processUntil([&] { return read->done; })) << c.name;
        const std::optional<NotifyException> e = failureOf(read->error);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->status, c.status) << c.name;
        EXPECT_EQ(e->code, c.code) << c.name;
        EXPECT_EQ(e->message, c.message) << c.name;
        EXPECT_EQ(e->text(), c.text) << c.name;
        EXPECT_EQ(e->attemptsRemaining, c.attempts) << c.name;
        EXPECT_EQ(e->retryAfter, c.retryAfter) << c.name;
        EXPECT_EQ(e->cooldownEndsAt, c.cooldown) << c.name;
    }

    // No answer at all: no status, and the mapped exception speaks.
    http::ClientOptions options;
    // Port 1 on the loopback, where nothing is expected to listen, so the connection fails before
    // any HTTP answer.
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
    OrbendNotifyClient unreachable(http::Client::create(options));
    auto read = startTask(unreachable.read(kNorth));
    ASSERT_TRUE(processUntil([&] { return read->done; }));
    const std::optional<NotifyException> e = failureOf(read->error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, std::nullopt);
    EXPECT_EQ(e->text(), QStringLiteral("No network connection"));
    // The missing parts keep their places: "null" for the status and "-" for the code, followed by
    // what text() gives.
    EXPECT_EQ(e->toString(), QStringLiteral("NotifyException(null, -: No network connection)"));
    EXPECT_FALSE(e->isIdentityFailure());
    // The cause is reused and the status is the same for the three, so the code is what decides.
    for (const char *code : {"not_provisioned", "identity_ambiguous", "identity_unresolved"})
        EXPECT_TRUE(
            NotifyException(e->cause, 404, QString::fromLatin1(code), std::nullopt).isIdentityFailure());
}

} // namespace notify_client
} // namespace vo::test
