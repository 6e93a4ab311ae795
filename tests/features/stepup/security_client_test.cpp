// The account-security client: the overview read leniently, and every call
// against the stand-in: the step-up header on exactly the two calls that take
// one, writes sent once, the read retried, ids kept to one path segment.

#include "app/core/config/app_config.h"
#include "app/core/network/http_clients.h"
#include "app/features/stepup/orbend_security_client.h"
#include "lib/http/client.h"
#include "lib/http/interceptor.h"
#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace security_client {

// Throws on malformed JSON or a value that is not an object, so a mistyped test body stops the
// test instead of passing as an empty one.
boost::json::object objectOf(const char *text)
{
    return boost::json::parse(text).as_object();
}

// Seconds are always zero; an expectation that needs them adds them with addSecs.
QDateTime utc(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Each case parses one JSON text and checks the result. The rule behind them is that a missing or
// wrongly typed member falls back to its default and never makes the whole overview fail.
TEST(SecurityOverviewParsing, ReadsEachMemberLeniently)
{
    struct Case {
        const char *json;
        std::function<void(const SecurityOverview &)> check;
    };
    const std::vector<Case> cases{
        {"{}",
         [](const SecurityOverview &o) {
             EXPECT_EQ(o, SecurityOverview{});
             EXPECT_FALSE(o.passkeyLoginEnabled);
         }},
        {R"({"passkeys":["text",{"id":"p1","name":"Desk key","created_at":1765879200,"backed_up":true,
             "platform":"web","device_id":"d"},7,null]})",
         [](const SecurityOverview &o) {
             // Of the four entries only the object survives; the text, the number and the null are
             // dropped. Its platform and device_id are not part of a passkey summary and are
             // ignored.
             ASSERT_EQ(o.passkeys.size(), 1u);
             // A numeric created_at counts seconds since the epoch: 1765879200 is 10:00 UTC on 16
             // December 2025. The absent last_used_at stays empty.
             EXPECT_EQ(o.passkeys[0],
                       (PasskeySummary{"p1", "Desk key", utc(2025, 12, 16, 10), std::nullopt, true}));
         }},
        {R"({"passkeys":{"id":"p1"},"approval_devices":"none","removed_approval_devices":3})",
         [](const SecurityOverview &o) {
             // A single object is not taken as a list of one, even when it holds a usable id.
             EXPECT_TRUE(o.passkeys.empty());
             EXPECT_TRUE(o.approvalDevices.empty());
             EXPECT_TRUE(o.removedApprovalDevices.empty());
         }},
        {R"({"passkeys":[{"id":7,"backed_up":"true","last_used_at":"  "}]})",
         [](const SecurityOverview &o) {
             ASSERT_EQ(o.passkeys.size(), 1u);
             EXPECT_EQ(o.passkeys[0].id, "7") << "read as text";
             EXPECT_FALSE(o.passkeys[0].backedUp) << "exactly true";
             EXPECT_EQ(o.passkeys[0].lastUsedAt, std::nullopt) << "a blank text is no instant";
         }},
        {R"({"phone":"+4477","email":"m@x","passkey_login_enabled":"true"})",
         [](const SecurityOverview &o) {
             // Phone and email must be objects. A bare text in their place is not read as the
             // masked value.
             EXPECT_EQ(o.phone, std::nullopt);
             EXPECT_EQ(o.emailMasked, "");
             EXPECT_FALSE(o.passkeyLoginEnabled);
         }},
        {R"({"email":{"masked":"m•••@plant.example"},"passkey_login_enabled":true})",
         [](const SecurityOverview &o) {
             EXPECT_EQ(o.emailMasked, "m•••@plant.example");
             EXPECT_TRUE(o.passkeyLoginEnabled);
         }},
        {R"({"phone":{"masked":"+44 •••• ••0123","verified":true,"active_from":"2026-12-16T11:00:00+01:00",
             "set_by":"Max Manager","source":"goalert-import","source_client":"  north-works "}})",
         [](const SecurityOverview &o) {
             ASSERT_TRUE(o.phone);
             // 11:00 at +01:00 is compared as 10:00 UTC, and the spaces around source_client are
             // trimmed.
             EXPECT_EQ(*o.phone, (PhoneFactor{"+44 •••• ••0123", true, utc(2026, 12, 16, 10),
                                              QStringLiteral("Max Manager"), PhoneSource::goalertImport,
                                              QStringLiteral("north-works")}));
         }},
        {R"({"phone":{"verified":"yes","active_from":1e300,"set_by":4,"source":"GOALERT-IMPORT","source_client":"   "}})",
         [](const SecurityOverview &o) {
             ASSERT_TRUE(o.phone);
             // The object is there, so a phone exists, but none of its members is usable: "yes" is
             // not true, 1e300 lies beyond any date, the source has the wrong case and the client
             // is blank. A number for set_by is not turned into text, unlike a passkey's id.
             EXPECT_EQ(*o.phone, PhoneFactor{});
         }},
        {R"({"approval_devices":[{"device_id":"a","label":"Max's iPhone","platform":"ios","enrolled_at":0,
               "enrolled_via":"passkey_signin","this_device":true},
             {"device_id":"b","enrolled_via":"passkey_added","this_device":1},
             {"enrolled_via":"Command"}],
             "removed_approval_devices":[{"device_id":"c","label":"Old","platform":"android","removed_at":"2026-01-02T03:04:05Z"}]})",
         [](const SecurityOverview &o) {
             // The third entry has no device_id and is still kept.
             ASSERT_EQ(o.approvalDevices.size(), 3u);
             // Zero is a real instant, the epoch itself, and must not be mistaken for a missing
             // time.
             EXPECT_EQ(o.approvalDevices[0],
                       (ApprovalDeviceSummary{"a", "Max's iPhone", "ios",
                                              QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                                              ApproverEnrolledVia::passkeySignIn, true}));
             EXPECT_EQ(o.approvalDevices[1].enrolledVia, ApproverEnrolledVia::passkeyAdded);
             // The number 1 does not count as true.
             EXPECT_FALSE(o.approvalDevices[1].thisDevice);
             // The capital letter alone makes the word unknown.
             EXPECT_EQ(o.approvalDevices[2].enrolledVia, ApproverEnrolledVia::unknown);
             ASSERT_EQ(o.removedApprovalDevices.size(), 1u);
             EXPECT_EQ(o.removedApprovalDevices[0],
                       (RemovedApprovalDevice{"c", "Old", "android", utc(2026, 1, 2, 3, 4).addSecs(5)}));
         }},
    };
    for (const Case &c : cases) {
        // Names the failing case by its JSON, since the checks themselves do not know which input
        // they got.
        SCOPED_TRACE(c.json);
        c.check(SecurityOverview::fromJson(objectOf(c.json)));
    }
}

TEST(SecurityOverviewParsing, WireWordsAreComparedExactly)
{
    // One word is the beginning of another here, goalert and goalert-import, so matching by prefix
    // would confuse them. A different case or an empty text maps to unknown.
    const std::vector<std::pair<const char *, PhoneSource>> sources{
        {"self", PhoneSource::self},       {"manager", PhoneSource::manager},
        {"goalert", PhoneSource::goalert}, {"goalert-import", PhoneSource::goalertImport},
        {"Self", PhoneSource::unknown},    {"", PhoneSource::unknown}};
    for (const auto &[wire, source] : sources)
        EXPECT_EQ(phoneSourceFromWire(QString::fromLatin1(wire)), source) << wire;
    // A hyphen in place of the underscore is enough to make the word unknown.
    const std::vector<std::pair<const char *, ApproverEnrolledVia>> vias{
        {"passkey_signin", ApproverEnrolledVia::passkeySignIn},
        {"command", ApproverEnrolledVia::command},
        {"security", ApproverEnrolledVia::security},
        {"passkey_added", ApproverEnrolledVia::passkeyAdded},
        {"passkey-signin", ApproverEnrolledVia::unknown}};
    for (const auto &[wire, via] : vias)
        EXPECT_EQ(approverEnrolledViaFromWire(QString::fromLatin1(wire)), via) << wire;
}

// The moment is passed in, so the boundary can be tested to the millisecond without a clock. The
// usable-from instant itself is already outside the cooling-off period: one millisecond before
// gives true, the exact instant gives false.
TEST(SecurityOverviewParsing, ANumberCoolsOffOnlyWhileVerifiedAndBeforeItsUsableFrom)
{
    const QDateTime from = utc(2026, 12, 17, 10);
    struct Case {
        const char *what;
        bool verified;
        // Empty means that no start was given, and then the number never cools off.
        std::optional<QDateTime> activeFrom;
        QDateTime at;
        bool coolingOff;
    };
    const std::vector<Case> cases{
        {"verified, before", true, from, from.addMSecs(-1), true},
        {"verified, exactly at", true, from, from, false},
        {"verified, after", true, from, from.addSecs(60), false},
        {"unverified, before", false, from, from.addDays(-1), false},
        {"verified, no usable-from", true, std::nullopt, from, false},
    };
    for (const Case &c : cases) {
        PhoneFactor phone;
        phone.verified = c.verified;
        phone.activeFrom = c.activeFrom;
        EXPECT_EQ(phone.isCoolingOffAt(c.at), c.coolingOff) << c.what;
    }
}

TEST(SecurityOverviewParsing, RegistrationOptionsAreCopiedWhole)
{
    const auto options = PasskeyRegistrationOptions::fromJson(
        objectOf(R"({"challenge_id":"reg-1","options":{"rp":{"id":"vorantis.io"},"challenge":"Y2g"}})"));
    EXPECT_EQ(options.challengeId, "reg-1");
    // The nested options must come through unchanged, members and all, not picked apart into known
    // fields.
    EXPECT_EQ(options.options, objectOf(R"({"rp":{"id":"vorantis.io"},"challenge":"Y2g"})"));
    // Options that are not an object become an empty object, and the missing challenge_id does not
    // make parsing throw either.
    EXPECT_TRUE(PasskeyRegistrationOptions::fromJson(objectOf(R"({"options":[1]})")).options.empty());
}

TEST(SecurityClientAnswers, ARecordIsReadWrappedOrBare)
{
    TestServer server;
    // The route captures this by reference, so assigning a new text changes the next answer
    // without registering the route again.
    QByteArray answer;
    const auto reply = [&](const sim::Call &) { return sim::Reply{200, answer, "application/json", {}}; };
    // Covers the methods used below: GET for the overview, POST for adding a passkey and verifying
    // the phone, PATCH for renaming.
    for (const char *method : {"GET", "POST", "PATCH"})
        server.route(method, QStringLiteral("/me/security.*"), reply);
    http::ClientOptions options;
    options.baseUrl = server.baseUrl();
    OrbendSecurityClient client(http::Client::create(options));

    // The expected record for both shapes. Its created_at arrives as ISO text here, so that form
    // must give the same kind of value as the number of seconds does.
    const PasskeySummary key{"p1", "Desk key", utc(2026, 12, 16, 10), std::nullopt, true};
    const char *bareKey =
        R"({"id":"p1","name":"Desk key","created_at":"2026-12-16T10:00:00Z","backed_up":true})";
    // The same record is sent twice, first inside a passkey member and then as the whole body, and
    // must read equal both times.
    for (const QByteArray &body : {QByteArray("{\"passkey\":") + bareKey + "}", QByteArray(bareKey)}) {
        answer = body;
        EXPECT_EQ(runTask(client.renamePasskey(QStringLiteral("p1"), QStringLiteral("Desk key"))), key)
            << body.constData();
        // Adding goes through another call and method but must accept the same two shapes.
        EXPECT_EQ(runTask(client.addPasskey(QStringLiteral("r"), {}, QStringLiteral("Desk key"))), key);
    }
    // A wrapper key that holds no object leaves the whole body as the record.
    answer = R"({"passkey":"p1","id":"p2"})";
    EXPECT_EQ(runTask(client.renamePasskey(QStringLiteral("p2"), QString())).id, "p2");

    const char *barePhone = R"({"masked":"+44 •••• ••0456","verified":true,"source":"manager"})";
    // The phone record follows the same wrapped-or-bare rule under its own key.
    for (const QByteArray &body : {QByteArray("{\"phone\":") + barePhone + "}", QByteArray(barePhone)}) {
        answer = body;
        const PhoneFactor phone = runTask(client.phoneVerify(QStringLiteral("123456")));
        EXPECT_TRUE(phone.verified);
        EXPECT_EQ(phone.source, PhoneSource::manager);
    }

    answer = "";
    EXPECT_EQ(runTask(client.get()), SecurityOverview{}) << "an empty body is an empty overview";
    answer = "[1]";
    // The body is valid JSON but not an object. The caller must see the client's own exception
    // type, not an error from the JSON library.
    EXPECT_THROW(runTask(client.get()), StepUpException);
}

// Records each request as it leaves for the transport, with the per-request
// options the server never sees.
class SentRecorder final : public http::Interceptor {
public:
    // Requests in the order they were sent.
    QList<http::Request> sent;
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        // The copy has to be taken before the request is moved on to the next step, or there would
        // be nothing left to record.
        sent.append(request);
        co_return co_await next(std::move(request));
    }
};

// Sends every call of the client once and looks at the retry flag on each request. Repeating a
// write could apply it twice, so only the GET may leave the flag unset.
TEST(SecurityClientAnswers, EveryCallButTheReadSwitchesTheRetryOff)
{
    TestServer server;
    // An empty object is enough for every call to finish, because the answers are read leniently.
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        server.route(method, QStringLiteral("/me/security.*"), [](const sim::Call &) {
            return sim::Reply{200, "{}", "application/json", {}};
        });
    http::ClientOptions options;
    options.baseUrl = server.baseUrl();
    auto http = http::Client::create(options);
    auto recorder = std::make_shared<SentRecorder>();
    // Has to be added before the first call, or that request would go unrecorded.
    http->addInterceptor(recorder);
    OrbendSecurityClient client(http);

    runTask(client.get());
    runTask(client.setPasskeyLogin(true));
    runTask(client.passkeyOptions(std::nullopt));
    runTask(client.addPasskey(QStringLiteral("r"), {}, QStringLiteral("n")));
    runTask(client.renamePasskey(QStringLiteral("p"), QStringLiteral("n")));
    runTask(client.deletePasskey(QStringLiteral("p"), std::nullopt));
    runTask(client.phoneVerifySend());
    runTask(client.phoneVerify(QStringLiteral("1")));
    runTask(client.challenge());
    runTask(client.allowApprover(QStringLiteral("d")));
    runTask(client.removeApprover(QStringLiteral("d")));
    // One GET and ten writes. Without this count the loop below would also pass if a call had sent
    // nothing.
    ASSERT_EQ(recorder->sent.size(), 11);
    for (const http::Request &r : recorder->sent)
        EXPECT_EQ(r.extraFlag(QStringLiteral("ro_disable_retry")), r.method != "GET")
            << r.method.constData() << ' ' << r.url.toString().toStdString();
}

// A signed-in session as the clients see it: the stand-in's real ID token.
class StandInSession final : public AuthTokenController {
public:
    explicit StandInSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    // This and forceRefresh() hand out the same token, so a refresh never changes what the server
    // sees.
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

// What the stand-in received of one request.
struct Seen {
    QString line;      // "METHOD /encoded/path"
    QByteArray stepUp; // its "X-Step-Up", or empty
};

// Runs the client with the full HTTP setup against the simulated server. Two clocks keep retry
// waits apart from time-outs, so a test can let a retry go ahead without also moving the
// time-outs. The client is declared after the server and the clocks it uses and is therefore
// destroyed before them.
class SecurityClientAgainstStandIn : public ::testing::Test {
protected:
    SimHarness sim;
    FakeClock backoff; // the transport retry's waits
    FakeClock time;    // time-outs
    std::vector<Seen> seen;
    std::shared_ptr<OrbendSecurityClient> client;
    QByteArray token;

    SecurityClientAgainstStandIn()
    {
        sim.server().faults().setTimers(time);
        // Notes each request as it arrives, before any test looks at results. The path is kept
        // fully encoded, so an escaped slash stays visible as %2F and can be told from a real
        // separator.
        sim.server().onRequest([this](const QHttpServerRequest &r) {
            seen.push_back({QString::fromLatin1(sim::Call{r, {}}.method()) + QLatin1Char(' ') +
                                r.url().path(QUrl::FullyEncoded),
                            r.value("X-Step-Up")});
        });
        const sim::User *manager =
            sim.backend().accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"));
        // The simulated backend issues the token itself, so the client's calls run as a user it
        // knows.
        token = sim.backend().accounts().issueTokens(*manager).idToken;
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<StandInSession>(token);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        // Retry waits run on this clock alone. A waiting retry shows up as a pending timer and
        // goes on only when a test advances it.
        d.timers = &backoff;
        d.timeoutTimers = &time;
        client = std::make_shared<OrbendSecurityClient>(makeOrbendHttp(d));
    }
    ~SecurityClientAgainstStandIn() override
    {
        // The destructor body runs before any member is destroyed, so both clocks are retired
        // while the client and the server still exist.
        backoff.retire();
        time.retire();
    }

    // Adds one rule, such as "GET /me/security status=503 count=1", which makes the first matching
    // request fail with 503 and lets the next one through. The function returns void because
    // ASSERT_TRUE needs that.
    void fault(const QString &text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(text);
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
    // A security challenge of the manager, verified by the e-mailed code.
    QString verifiedChallenge()
    {
        // The order is fixed: the challenge gives the id for both paths, sending creates the code,
        // and only then can the mailbox be read and the code verified.
        const StepUpChallenge challenge = runTask(client->challenge());
        // These two requests bypass the client, so they have to bring their own authorization.
        const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", "Bearer " + token}};
        const QString base = QStringLiteral("/stepup/") + challenge.challengeId;
        EXPECT_EQ(sim.send("POST", base + "/code/send", R"({"rung":"email"})", auth).status, 200);
        // The newest mail is the one just sent; earlier mails may hold codes of other challenges.
        const QString code =
            sim.backend().accounts().mailbox(QStringLiteral("manager@demo.vorantis.test")).last().code;
        EXPECT_EQ(
            sim.send("POST", base + "/code/verify", "{\"code\":\"" + code.toLatin1() + "\"}", auth).status,
            200);
        return challenge.challengeId;
    }
    // Makes a real read, which lands in seen as well. Call it before clearing seen when a test
    // counts requests.
    std::vector<QString> passkeyIds()
    {
        std::vector<QString> ids;
        for (const PasskeySummary &p : runTask(client->get()).passkeys)
            ids.push_back(p.id);
        return ids;
    }
};

// Turns a task of any result type into one of bool, so that different calls fit into one list. The
// result is dropped, but an exception from the inner task still passes through. Taking the task by
// value keeps it alive in this coroutine while it is awaited.
template <typename T> QCoro::Task<bool> finished(QCoro::Task<T> task)
{
    co_await std::move(task);
    co_return true;
}

TEST_F(SecurityClientAgainstStandIn, ReadsTheOverviewAndMakesEachChange)
{
    const SecurityOverview overview = runTask(client->get());
    ASSERT_EQ(overview.passkeys.size(), 2u);
    EXPECT_EQ(overview.passkeys[0].name, "Max's MacBook");
    EXPECT_EQ(overview.emailMasked, "m•••@demo.vorantis.test");
    EXPECT_EQ(overview.approvalDevices.size(), 2u);

    // The id must stay the same and only the name change.
    const PasskeySummary renamed =
        runTask(client->renamePasskey(overview.passkeys[1].id, QStringLiteral("Desk key")));
    EXPECT_EQ(renamed.id, overview.passkeys[1].id);
    EXPECT_EQ(renamed.name, "Desk key");
    runTask(client->setPasskeyLogin(false));
    runTask(client->removeApprover(QStringLiteral("approver-manager-mac")));
    SecurityOverview after = runTask(client->get());
    EXPECT_FALSE(after.passkeyLoginEnabled);
    EXPECT_EQ(after.approvalDevices.size(), 1u);
    // Allowing the removed device again brings it back at the end of the list, now marked as
    // enrolled from the security settings and not by its earlier way.
    runTask(client->allowApprover(QStringLiteral("approver-manager-mac")));
    after = runTask(client->get());
    ASSERT_EQ(after.approvalDevices.size(), 2u);
    EXPECT_EQ(after.approvalDevices[1].enrolledVia, ApproverEnrolledVia::security);

    // Refusals come back as step-up failures with the backend's code.
    try {
        // The demo manager's number is already verified, so asking for a code is a conflict.
        // Reaching the next line means that nothing was thrown.
        runTask(client->phoneVerifySend());
        ADD_FAILURE() << "a verified number takes no code";
    } catch (const StepUpException &e) {
        EXPECT_EQ(e.status, 409);
        EXPECT_EQ(e.code, "phone_verified");
    }
}

TEST_F(SecurityClientAgainstStandIn, TheStepUpRidesOnExactlyTheOptionsAndTheRemoval)
{
    // Ids and challenge are fetched first because both need requests of their own.
    const std::vector<QString> ids = passkeyIds();
    const QString verified = verifiedChallenge();
    // Drops the requests made while preparing, so that seen matches the calls below one to one.
    seen.clear();
    // Only the header is of interest for the options call, so any recognisable value will do. The
    // removal uses the really verified challenge instead, because it has to succeed.
    const QString stepUp = QStringLiteral("su-1");
    // Each entry is a function, so no task exists until the loop calls it and the requests arrive
    // in this order.
    const std::vector<std::function<QCoro::Task<bool>()>> calls{
        [&] { return finished(client->get()); },
        [&] { return finished(client->setPasskeyLogin(true)); },
        [&] { return finished(client->passkeyOptions(stepUp)); },
        [&] {
            return finished(
                client->addPasskey(QStringLiteral("reg-1"), objectOf(R"({"id":"c"})"), QStringLiteral("n")));
        },
        [&] { return finished(client->renamePasskey(ids[0], QStringLiteral("n"))); },
        [&] { return finished(client->deletePasskey(ids[0], verified)); },
        [&] { return finished(client->phoneVerifySend()); },
        [&] { return finished(client->phoneVerify(QStringLiteral("123456"))); },
        [&] { return finished(client->challenge()); },
        [&] { return finished(client->allowApprover(QStringLiteral("approver-manager-mac"))); },
        [&] { return finished(client->removeApprover(QStringLiteral("approver-manager-mac"))); },
    };
    // Outcomes are not checked here: some calls are refused, such as the code for a verified
    // number, and only what was sent matters. Waiting for each one keeps the order.
    for (const auto &call : calls) {
        auto out = startTask(call());
        ASSERT_TRUE(processUntil([&] { return out->done; }));
    }
    ASSERT_EQ(seen.size(), calls.size()) << "each call one request";
    std::vector<QString> carrying;
    for (const Seen &s : seen)
        if (!s.stepUp.isEmpty())
            carrying.push_back(s.line + QLatin1Char('=') + QString::fromUtf8(s.stepUp));
    // Comparing the whole list shows both that these two carry the right value and that none of
    // the other seven does.
    EXPECT_EQ(carrying, (std::vector<QString>{"POST /me/security/passkeys/options=su-1",
                                              "DELETE /me/security/passkeys/" + ids[0] + "=" + verified}));
    EXPECT_EQ(passkeyIds(), std::vector<QString>{ids[1]}) << "the verified challenge removed it";

    // Without a step-up the removal is sent bare and refused.
    seen.clear();
    // The client does not stop this call itself: one request goes out without the header and the
    // backend refuses it.
    try {
        runTask(client->deletePasskey(ids[1], std::nullopt));
        ADD_FAILURE() << "removed without a step-up";
    } catch (const StepUpException &e) {
        EXPECT_EQ(e.status, 403);
        EXPECT_EQ(e.code, "stepup_required");
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].stepUp.isEmpty());
}

TEST_F(SecurityClientAgainstStandIn, WritesAreSentOnceWhileTheReadIsRetried)
{
    // Read before any rule is set, so that this request cannot use one up.
    const QString passkey = passkeyIds()[0];
    struct Case {
        // Method and path the rule applies to; a star stands for the id.
        QString rule;
        std::function<QCoro::Task<bool>()> call;
    };
    // The placeholder ids and codes need not exist on the backend, since the first answer to each
    // call is the 503 from the rule.
    const std::vector<Case> cases{
        {"PUT /me/security/passkey-login", [&] { return finished(client->setPasskeyLogin(false)); }},
        {"POST /me/security/passkeys/options",
         [&] { return finished(client->passkeyOptions(std::nullopt)); }},
        {"POST /me/security/passkeys",
         [&] { return finished(client->addPasskey(QStringLiteral("r"), {}, QStringLiteral("n"))); }},
        {"PATCH /me/security/passkeys/*",
         [&] { return finished(client->renamePasskey(passkey, QStringLiteral("n"))); }},
        {"DELETE /me/security/passkeys/*",
         [&] { return finished(client->deletePasskey(passkey, QStringLiteral("x"))); }},
        {"POST /me/security/phone/verify/send", [&] { return finished(client->phoneVerifySend()); }},
        {"POST /me/security/phone/verify",
         [&] { return finished(client->phoneVerify(QStringLiteral("1"))); }},
        {"POST /me/security/challenge", [&] { return finished(client->challenge()); }},
        {"POST /me/security/approver/*/allow",
         [&] { return finished(client->allowApprover(QStringLiteral("d"))); }},
        {"DELETE /me/security/approver/*",
         [&] { return finished(client->removeApprover(QStringLiteral("d"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule.toStdString());
        // With a count of one, a repeated write would get past the rule and show up as a second
        // request.
        fault(c.rule + QStringLiteral(" status=503 count=1"));
        seen.clear();
        auto out = startTask(c.call());
        // Also stops at a pending timer. A wrongly scheduled retry would wait on a clock that
        // nobody advances, and the task would never be done.
        ASSERT_TRUE(processUntil([&] { return out->done || backoff.pendingTimers() > 0; }));
        EXPECT_EQ(backoff.pendingTimers(), 0) << "no retry is waiting";
        ASSERT_TRUE(out->done);
        // The 503 reaches the caller as the client's own exception with the status kept.
        EXPECT_TRUE(
            out->failedWith<StepUpException>([](const StepUpException &e) { EXPECT_EQ(e.status, 503); }));
        EXPECT_EQ(seen.size(), 1u);
    }

    // The counterpart: the same single fault on the read has to be covered by the retry.
    fault(QStringLiteral("GET /me/security status=503 count=1"));
    seen.clear();
    auto read = startTask(client->get());
    // The first answer has failed and the retry is now waiting; nothing more happens until the
    // clock moves.
    ASSERT_TRUE(processUntil([&] { return backoff.pendingTimers() == 1; }));
    // One second is enough to cover the first retry wait.
    backoff.advance(1s);
    ASSERT_TRUE(processUntil([&] { return read->done; }));
    ASSERT_TRUE(read->value) << "the retried read succeeds";
    EXPECT_EQ(read->value->passkeys.size(), 2u);
    // The failed request and its repeat.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SecurityClientAgainstStandIn, IdsStayOneSegmentAndDotIdsAreNeverSent)
{
    seen.clear();
    // These ids cannot be made harmless by escaping. In a URL path "." and ".." are resolved away,
    // so "passkeys/.." would address /me/security itself, and an empty id would leave the path of
    // the whole collection.
    for (const char *id : {"", ".", ".."}) {
        SCOPED_TRACE(id);
        const QString bad = QString::fromLatin1(id);
        EXPECT_THROW(runTask(client->renamePasskey(bad, QStringLiteral("n"))), StepUpException);
        EXPECT_THROW(runTask(client->deletePasskey(bad, QStringLiteral("su"))), StepUpException);
        EXPECT_THROW(runTask(client->allowApprover(bad)), StepUpException);
        EXPECT_THROW(runTask(client->removeApprover(bad)), StepUpException);
    }
    // The exceptions must come before anything is sent, not from a refusal by the backend.
    EXPECT_TRUE(seen.empty()) << "nothing reached the stand-in";

    // Ids with separators inside are allowed and sent. Whether the backend knows them does not
    // matter, so the outcome is not checked, only the path that arrived.
    for (const auto &call : std::vector<std::function<QCoro::Task<bool>()>>{
             [&] { return finished(client->renamePasskey(QStringLiteral("a/../b"), QStringLiteral("n"))); },
             [&] { return finished(client->deletePasskey(QStringLiteral("a?b#c"), std::nullopt)); },
             [&] { return finished(client->allowApprover(QStringLiteral("desk/1"))); },
             [&] { return finished(client->removeApprover(QStringLiteral("../x"))); }}) {
        auto out = startTask(call());
        ASSERT_TRUE(processUntil([&] { return out->done; }));
    }
    std::vector<QString> lines;
    for (const Seen &s : seen)
        lines.push_back(s.line);
    // Slashes, the question mark and the hash are escaped, so each id stays a single segment and
    // cannot start a query or a fragment. The dots in "a/../b" remain as they are, which is
    // harmless once the slashes around them are escaped.
    EXPECT_EQ(lines, (std::vector<QString>{"PATCH /me/security/passkeys/a%2F..%2Fb",
                                           "DELETE /me/security/passkeys/a%3Fb%23c",
                                           "POST /me/security/approver/desk%2F1/allow",
                                           "DELETE /me/security/approver/..%2Fx"}));
}

} // namespace security_client
} // namespace vo::test
