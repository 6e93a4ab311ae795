// The stand-in's step-up: challenges issued and answered by code, push,
// passkey and the other device, their limits, owners, expiry and spending,
// and the fault rules the client's tests lean on.

#include "sim/stepup/stepup_store.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/software_authenticator.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace stepup_sim {

using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";
constexpr const char *kAdmin = "admin@demo.vorantis.test";
constexpr const char *kSuper = "super@vorantis.test";

// Reads detail.code from an error body. If any level is missing or has another type the result is
// empty, so a test fails on the comparison instead of on an exception.
std::string errorCode(const SimResponse &r)
{
    const auto *o = r.json().if_object();
    const auto *detail = o ? o->if_contains("detail") : nullptr;
    return detail && detail->is_object() && detail->as_object().contains("code")
               ? str(detail->as_object().at("code"))
               : std::string();
}

// Follows the keys down from the root and gives nullptr as soon as one is missing or the value is
// not an object. The result points into r, so r must outlive it.
const boost::json::value *member(const SimResponse &r, std::initializer_list<std::string_view> path)
{
    const boost::json::value *v = &r.json();
    for (auto key : path) {
        const auto *o = v->if_object();
        v = o ? o->if_contains(key) : nullptr;
        if (!v)
            return nullptr;
    }
    return v;
}

// A missing value and one that is not a string both come out empty. Use member where the
// difference matters.
std::string text(const SimResponse &r, std::initializer_list<std::string_view> path)
{
    const auto *v = member(r, path);
    return v ? str(*v) : std::string();
}

// A fresh server for each test, with two groups of helpers. issue and control use the /sim/ paths,
// which take no user token and stand for the site and the other device; call and its wrappers use
// /stepup/ as a signed-in user.
struct StepUpSim {
    SimHarness sim;

    // Takes the token straight from the account store, skipping the SRP sign-in. An unknown
    // address gives an empty token, which call turns into a request without Authorization.
    QByteArray token(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return user ? sim.backend().accounts().issueTokens(*user).idToken : QByteArray();
    }
    QString userId(const char *email)
    {
        return sim.backend().accounts().findByEmail(QString::fromLatin1(email))->userId;
    }

    // Returns the raw response, so tests can also look at refusals; issueFor is the shortcut for
    // the case that should succeed.
    SimResponse issue(boost::json::object body, const Headers &headers = {})
    {
        return sim.send("POST", QStringLiteral("/sim/stepup/challenges"),
                        QByteArray::fromStdString(boost::json::serialize(body)), headers);
    }
    std::string issueFor(const char *email, const char *purpose = "passkey_add")
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failure the id is empty.
        const SimResponse r = issue({{"email", email}, {"purpose", purpose}});
        EXPECT_EQ(r.status, 201) << r.body.toStdString();
        return text(r, {"challenge_id"});
    }

    // A request to /stepup/<id><rest> as the user whose token is given.
    SimResponse call(const QByteArray &method, const std::string &id, const char *rest,
                     const QByteArray &idToken, const boost::json::value &body = nullptr,
                     const QByteArray &deviceId = {})
    {
        // Each header is left out when its value is empty, so {} for the token means not signed in
        // and {} for the device means that the asker did not name one.
        Headers h;
        if (!idToken.isEmpty())
            h.append({"Authorization", "Bearer " + idToken});
        if (!deviceId.isEmpty())
            h.append({"X-Device-Id", deviceId});
        // A null body sends no bytes at all; anything else is serialized as JSON.
        return sim.send(
            method, QStringLiteral("/stepup/") + QString::fromStdString(id) + QLatin1String(rest),
            body.is_null() ? QByteArray() : QByteArray::fromStdString(boost::json::serialize(body)), h);
    }
    SimResponse status(const std::string &id, const QByteArray &idToken)
    {
        return call("GET", id, "/status", idToken);
    }
    SimResponse sendCode(const std::string &id, const QByteArray &idToken, const char *rung = "email")
    {
        return call("POST", id, "/code/send", idToken, boost::json::object{{"rung", rung}});
    }
    SimResponse verifyCode(const std::string &id, const QByteArray &idToken, const QString &code)
    {
        return call("POST", id, "/code/verify", idToken, boost::json::object{{"code", code.toStdString()}});
    }
    // Plays the other device's answer: action is "approve" or "deny" in these tests.
    SimResponse control(const std::string &id, const char *action)
    {
        return sim.send("POST", QStringLiteral("/sim/stepup/%1/%2").arg(QString::fromStdString(id), action),
                        {});
    }
    // The code in the last message the stand-in sent to an address or number.
    QString lastCode(const QString &to)
    {
        // Codes by email and by text land in the same mailbox store, keyed by address or number.
        // Empty when nothing was sent.
        const auto mail = sim.backend().accounts().mailbox(to);
        return mail.isEmpty() ? QString() : mail.last().code;
    }
};

// Walks the four seeded accounts and checks which rungs a new challenge offers each of them, then
// moves the clock to see one rung open up.
TEST(SimStepUp, RungsFollowTheSeededFactors)
{
    struct Case {
        const char *email;
        int pushDevices;         // -1: no push rung
        const char *sms;         // "available", "unavailable" or "none"
        const char *smsMasked;   // when there is an sms rung
        const char *emailMasked; // every account has an address
    };
    const Case cases[] = {
        {kManager, 2, "available", "+44 •••• ••0123", "m•••@demo.vorantis.test"},
        {kOperator, -1, "unavailable", "+44 •••• ••0456", "o•••@demo.vorantis.test"}, // not verified
        {kAdmin, -1, "unavailable", "+44 •••• ••0789", "a•••@demo.vorantis.test"},    // cooling off
        {kSuper, -1, "none", "", "s•••@vorantis.test"},
    };
    StepUpSim s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        const SimResponse r = s.issue({{"email", c.email}, {"purpose", "passkey_add"}});
        ASSERT_EQ(r.status, 201) << r.body.toStdString();
        EXPECT_FALSE(text(r, {"challenge_id"}).empty());
        // Issued at 10:00:00 on the harness clock, plus five minutes.
        EXPECT_EQ(text(r, {"expires_at"}), "2026-12-16T10:05:00.000Z");
        EXPECT_EQ(member(r, {"rungs", "passkey"}), nullptr) << "no passkey registered yet";
        // A missing push rung gives -1, which keeps it apart from a rung with an empty device
        // list.
        const auto *push = member(r, {"rungs", "push", "devices"});
        EXPECT_EQ(push ? int(push->as_array().size()) : -1, c.pushDevices);
        // Three outcomes from one pointer: no rung at all is "none", while a rung that is there
        // but not usable is "unavailable".
        const auto *available = member(r, {"rungs", "sms", "available"});
        EXPECT_EQ(!available             ? "none"
                  : available->as_bool() ? "available"
                                         : "unavailable",
                  std::string(c.sms));
        // Without an sms rung there is nothing to mask, so the empty smsMasked in the last row is
        // never compared.
        if (available) {
            EXPECT_EQ(text(r, {"rungs", "sms", "masked"}), c.smsMasked);
        }
        EXPECT_EQ(text(r, {"rungs", "email", "masked"}), c.emailMasked);
        EXPECT_EQ(member(r, {"rungs", "email", "available"})->as_bool(), true);
    }

    // The manager's removed device is never offered; the active two are, in order.
    const SimResponse manager = s.issue({{"email", kManager}, {"purpose", "passkey_add"}});
    // Refers into manager, which therefore has to stay a named variable.
    const auto &devices = member(manager, {"rungs", "push", "devices"})->as_array();
    EXPECT_EQ(str(devices[0].at("device_id")), "approver-manager-iphone");
    EXPECT_EQ(str(devices[0].at("label")), "Max's iPhone");
    EXPECT_EQ(str(devices[0].at("platform")), "ios");
    EXPECT_EQ(str(devices[1].at("device_id")), "approver-manager-mac");

    // Once the admin's number has cooled off it takes codes.
    s.sim.now = s.sim.now.addDays(1);
    // A day on, the admin's first challenge is long past its five minutes, so the rungs are read
    // from a new one.
    const SimResponse admin = s.issue({{"email", kAdmin}, {"purpose", "passkey_add"}});
    EXPECT_TRUE(member(admin, {"rungs", "sms", "available"})->as_bool());
}

// Issues a challenge for a command from a known device and checks that the owner reads back the
// same command, together with where the request came from.
TEST(SimStepUp, TheChallengeReadShowsTheCommandAndWhoAsked)
{
    StepUpSim s;
    // Mixes strings and a number, and is kept in a variable so the answer can be compared with
    // exactly what was sent.
    const boost::json::array steps{
        {{"label", "Open vent"}, {"device_name", "PLC-2"}, {"kind", "relay"}, {"n", 3}, {"mode", "on"}}};
    // The X-Device-Id header does two things here: it takes that device out of the push rung and
    // supplies the label and platform shown under requested_from.
    const SimResponse issued = s.issue(
        {{"email", kManager},
         {"purpose", "command"},
         {"client", "north-works"},
         {"run_id", "run-42"},
         {"command",
          {{"label", "Vent boiler 1"}, {"description", "Opens the vent for 30 s"}, {"steps", steps}}}},
        {{"X-Device-Id", "approver-manager-iphone"}});
    ASSERT_EQ(issued.status, 201) << issued.body.toStdString();
    EXPECT_EQ(text(issued, {"run_id"}), "run-42");
    // The device that asks is not asked to approve.
    const auto &devices = member(issued, {"rungs", "push", "devices"})->as_array();
    // The manager has two active devices; without the asking one, one is left.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(str(devices[0].at("device_id")), "approver-manager-mac");

    const std::string id = text(issued, {"challenge_id"});
    const SimResponse info = s.call("GET", id, "", s.token(kManager));
    ASSERT_EQ(info.status, 200) << info.body.toStdString();
    EXPECT_EQ(text(info, {"status"}), "pending");
    EXPECT_EQ(text(info, {"purpose"}), "command");
    EXPECT_EQ(text(info, {"client"}), "north-works");
    EXPECT_EQ(text(info, {"command", "label"}), "Vent boiler 1");
    EXPECT_EQ(text(info, {"command", "description"}), "Opens the vent for 30 s");
    // Comparing the whole array also catches a step that is lost, reordered or changed in type.
    EXPECT_EQ(*member(info, {"command", "steps"}), boost::json::value(steps));
    // The request carried only the device id, so the label and platform come from the seeded
    // device record.
    EXPECT_EQ(text(info, {"requested_from", "device_label"}), "Max's iPhone");
    EXPECT_EQ(text(info, {"requested_from", "platform"}), "ios");
    EXPECT_EQ(text(info, {"requested_from", "ip_masked"}), "127.0.0.•");
    EXPECT_EQ(text(info, {"expires_at"}), "2026-12-16T10:05:00.000Z");
    // The manager has no passkey in this test, so the key is absent altogether.
    EXPECT_EQ(member(info, {"passkey_options"}), nullptr);

    // Bodies the control refuses.
    EXPECT_EQ(s.issue({{"email", "nobody@example.com"}, {"purpose", "x"}}).status, 404);
    // An unknown account is a 404, but a malformed body is a 400: here no purpose, then a command
    // that is not an object, then a run_id that is not a string.
    EXPECT_EQ(s.issue({{"email", kManager}}).status, 400);
    EXPECT_EQ(s.issue({{"email", kManager}, {"purpose", "x"}, {"command", "vent"}}).status, 400);
    EXPECT_EQ(s.issue({{"email", kManager}, {"purpose", "x"}, {"run_id", 42}}).status, 400);
}

// Follows one challenge through its whole life: pending, verified by an emailed code, then
// consumed once the action has spent it.
TEST(SimStepUp, AnEmailedCodeVerifiesOnceAndTheChallengeIsThenSpent)
{
    StepUpSim s;
    const QByteArray manager = s.token(kManager);
    const std::string id = s.issueFor(kManager);

    const SimResponse sent = s.sendCode(id, manager, "email");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    // Compares the whole body, so an extra field would fail as well.
    EXPECT_EQ(sent.json(),
              boost::json::parse(R"({"sent":true,"masked":"m•••@demo.vorantis.test","resend_after_s":30})"));

    // The mailbox is where people and tests read it.
    const SimResponse mailbox = s.sim.get(QStringLiteral("/sim/mailbox?to=manager@demo.vorantis.test"));
    ASSERT_EQ(mailbox.status, 200);
    const auto &messages = mailbox.json().at("messages").as_array();
    ASSERT_EQ(messages.size(), 1u);
    const QString code = QString::fromStdString(str(messages[0].at("code")));
    EXPECT_EQ(code.size(), 6);
    // The code field is a convenience for tests; the message text has to carry the same code.
    EXPECT_NE(str(messages[0].at("body")).find(code.toStdString()), std::string::npos);

    // Picks a code that is certain to be wrong: if the real one happens to be 000000, 111111 is
    // sent instead.
    const SimResponse wrong = s.verifyCode(id, manager, code == "000000" ? "111111" : "000000");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(errorCode(wrong), "code_invalid");
    // Five attempts are allowed and one has been used, so 4 are left.
    EXPECT_EQ(member(wrong, {"detail", "attempts_left"})->as_int64(), 4);
    EXPECT_FALSE(text(wrong, {"detail", "detail"}).empty()) << "the client reads detail.detail";

    // The wrong guess above must not have spoiled the code.
    const SimResponse ok = s.verifyCode(id, manager, code);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(ok.json(), boost::json::parse(R"({"status":"verified"})"));
    const SimResponse status = s.status(id, manager);
    // Verified means answered but not yet used. It turns to consumed only when the store spends it
    // below.
    EXPECT_EQ(text(status, {"status"}), "verified");
    EXPECT_EQ(text(status, {"verified_rung"}), "email");

    // Answered: every further submission is refused as spent.
    for (const char *rest : {"/code/verify", "/code/send", "/push", "/passkey", "/deny"}) {
        SCOPED_TRACE(rest);
        // The body holds both a code and a rung, so no endpoint can refuse it for a missing field
        // and the 409 can come only from the challenge's state.
        const SimResponse again = s.call(
            "POST", id, rest, manager, boost::json::object{{"code", code.toStdString()}, {"rung", "email"}});
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(errorCode(again), "challenge_consumed");
    }

    // Spending it for the action it was issued for, once.
    auto &store = s.sim.backend().stepUp();
    const QString qid = QString::fromStdString(id);
    // The two mismatched attempts come first on purpose: they must leave the challenge unspent, or
    // the proper spend after them would fail. Both get the same answer as a challenge that was
    // never verified.
    EXPECT_EQ(store.spend(qid, s.userId(kOperator), QStringLiteral("passkey_add")),
              sim::StepUpStore::Spend::notVerified)
        << "another user's";
    EXPECT_EQ(store.spend(qid, s.userId(kManager), QStringLiteral("passkey_remove")),
              sim::StepUpStore::Spend::notVerified)
        << "another action's";
    EXPECT_EQ(store.spend(qid, s.userId(kManager), QStringLiteral("passkey_add")),
              sim::StepUpStore::Spend::consumed);
    // The same arguments a second time: one verification pays for one action.
    EXPECT_EQ(store.spend(qid, s.userId(kManager), QStringLiteral("passkey_add")),
              sim::StepUpStore::Spend::alreadySpent);
    // The short status and the full read have to agree.
    EXPECT_EQ(text(s.status(id, manager), {"status"}), "consumed");
    EXPECT_EQ(text(s.call("GET", id, "", manager), {"status"}), "consumed");
}

// Sends a code by text and reads it under the phone number, then tries rungs that cannot take a
// code.
TEST(SimStepUp, ATextedCodeGoesToTheNumberAndOnlyWhenItIsUsable)
{
    StepUpSim s;
    const std::string id = s.issueFor(kManager);
    const SimResponse sent = s.sendCode(id, s.token(kManager), "sms");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(text(sent, {"masked"}), "+44 •••• ••0123");
    // %2B is an encoded plus sign; a bare + in a query may be read as a space.
    const SimResponse mailbox = s.sim.get(QStringLiteral("/sim/mailbox?to=%2B447700900123"));
    ASSERT_EQ(mailbox.json().at("messages").as_array().size(), 1u);
    const QString code = QString::fromStdString(str(mailbox.json().at("messages").at(0).at("code")));
    ASSERT_EQ(s.verifyCode(id, s.token(kManager), code).status, 200);
    EXPECT_EQ(text(s.status(id, s.token(kManager)), {"verified_rung"}), "sms");

    // An unverified number, a number cooling off, no number, a rung that sends no code.
    const std::pair<const char *, const char *> refused[] = {
        {kOperator, "sms"}, {kAdmin, "sms"}, {kSuper, "sms"}, {kManager, "push"}, {kManager, "passkey"}};
    // Each pair gets its own challenge, so no cool-down or attempt count carries over from the one
    // before.
    for (const auto &[email, rung] : refused) {
        SCOPED_TRACE(std::string(email) + " " + rung);
        const SimResponse r = s.sendCode(s.issueFor(email), s.token(email), rung);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(errorCode(r), "rung_unavailable");
    }
    // An unknown rung name is a bad request, unlike push and passkey above, which are real rungs
    // that just do not send codes.
    EXPECT_EQ(errorCode(s.sendCode(s.issueFor(kManager), s.token(kManager), "carrier-pigeon")),
              "invalid_request");
}

// Uses up all the attempts on the code and checks that the limit closes only that way of
// answering.
TEST(SimStepUp, FiveWrongCodesEndTheCodesButNotTheChallenge)
{
    StepUpSim s;
    const QByteArray manager = s.token(kManager);
    const std::string id = s.issueFor(kManager);
    ASSERT_EQ(s.sendCode(id, manager).status, 200);
    const QString code = s.lastCode(QString::fromLatin1(kManager));
    // As above, chosen so that it cannot match the real code.
    const QString wrong = code == "123456" ? "654321" : "123456";

    // The fifth wrong code is still answered with code_invalid and 0 left; only the attempt after
    // it gets the 429.
    for (int left : {4, 3, 2, 1, 0}) {
        const SimResponse r = s.verifyCode(id, manager, wrong);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(errorCode(r), "code_invalid");
        EXPECT_EQ(member(r, {"detail", "attempts_left"})->as_int64(), left);
    }
    // Now even the right code is refused, and no new code goes out.
    for (const SimResponse &r : {s.verifyCode(id, manager, code), s.sendCode(id, manager)}) {
        // Both calls were made, in list order, before the loop body first runs: first the right
        // code, then a request for a new one.
        EXPECT_EQ(r.status, 429);
        EXPECT_EQ(errorCode(r), "too_many_attempts");
    }
    // Still the one message from the start, so the refused send delivered nothing.
    EXPECT_EQ(s.sim.backend().accounts().mailbox(QString::fromLatin1(kManager)).size(), 1);
    EXPECT_EQ(text(s.status(id, manager), {"status"}), "pending");
    // Another rung still answers it.
    ASSERT_EQ(s.call("POST", id, "/push", manager).status, 200);
    // The push above puts the question to the other devices, and this answers for one of them.
    ASSERT_EQ(s.control(id, "approve").status, 200);
    EXPECT_EQ(text(s.status(id, manager), {"status"}), "verified");
}

// Steps the clock through the 30 second cool-down, then checks that a resend makes the earlier
// code useless.
TEST(SimStepUp, ACodeCanBeSentAgainOnlyAfterTheCoolDown)
{
    StepUpSim s;
    const QByteArray manager = s.token(kManager);
    const std::string id = s.issueFor(kManager);
    // Each case is an offset from this moment, not from the case before it.
    const QDateTime start = s.sim.now;
    ASSERT_EQ(s.sendCode(id, manager).status, 200);
    const QString first = s.lastCode(QString::fromLatin1(kManager));

    struct Case {
        int afterMs;
        int status;
        int resendAfter; // when refused
    };
    // The wait is rounded up to whole seconds: at 10,000 ms 20 are left, and at 29,500 ms half a
    // second is reported as 1. At exactly 30,000 ms the send goes through, which also shows that
    // the refused tries did not restart the cool-down.
    for (const Case &c :
         {Case{0, 429, 30}, Case{10'000, 429, 20}, Case{29'500, 429, 1}, Case{30'000, 200, 0}}) {
        SCOPED_TRACE(c.afterMs);
        s.sim.now = start.addMSecs(c.afterMs);
        const SimResponse r = s.sendCode(id, manager);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        if (c.status == 429) {
            EXPECT_EQ(errorCode(r), "resend_cooldown");
            EXPECT_EQ(member(r, {"detail", "resend_after_s"})->as_int64(), c.resendAfter);
        }
    }
    // The new code replaced the first.
    const QString second = s.lastCode(QString::fromLatin1(kManager));
    // Has to hold for the next check to mean anything: with equal codes, the old one would be
    // accepted.
    ASSERT_NE(first, second);
    EXPECT_EQ(errorCode(s.verifyCode(id, manager, first)), "code_invalid");
    // Trying the old code cost an attempt but did not harm the new one.
    EXPECT_EQ(s.verifyCode(id, manager, second).status, 200);
}

// Checks how many devices a push reaches, depending on which device asks for it.
TEST(SimStepUp, APushAsksTheOtherApprovalDevicesOnly)
{
    StepUpSim s;
    struct Case {
        const char *email;
        // Sent as X-Device-Id; when empty, the header is left out.
        QByteArray askingDevice;
        int status;
        // The active approval devices less the asking one, if it is among them: 2 - 1 = 1 for the
        // iPhone, but still 2 for an id that is not in the list.
        int sent;
    };
    const Case cases[] = {
        {kManager, {}, 200, 2},
        {kManager, "approver-manager-iphone", 200, 1},
        {kManager, "approver-manager-old-phone", 200, 2}, // removed: was never among them
        {kManager, "a-laptop", 200, 2},
        {kOperator, {}, 400, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.email) + " " + c.askingDevice.toStdString());
        // A new challenge each time, so an earlier push cannot affect the count.
        const SimResponse r =
            s.call("POST", s.issueFor(c.email), "/push", s.token(c.email), nullptr, c.askingDevice);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        if (c.status == 200)
            EXPECT_EQ(r.json(), boost::json::value({{"sent", c.sent}}));
        else
            EXPECT_EQ(errorCode(r), "rung_unavailable");
    }
}

// An approval is final, but a denial is not: a new push or a new code opens the challenge again.
TEST(SimStepUp, TheOtherDeviceApprovesOrDeniesAndADenialCanBeOvercome)
{
    StepUpSim s;
    const QByteArray manager = s.token(kManager);

    const std::string approved = s.issueFor(kManager);
    ASSERT_EQ(s.call("POST", approved, "/push", manager).status, 200);
    EXPECT_EQ(text(s.status(approved, manager), {"status"}), "pending");
    // The control answers with the new state itself; the status read that follows checks that the
    // owner sees it too.
    const SimResponse yes = s.control(approved, "approve");
    ASSERT_EQ(yes.status, 200) << yes.body.toStdString();
    EXPECT_EQ(text(yes, {"status"}), "verified");
    EXPECT_EQ(text(s.status(approved, manager), {"verified_rung"}), "push");
    // Once verified, the challenge cannot be turned into a denied one by a late answer.
    EXPECT_EQ(errorCode(s.control(approved, "deny")), "challenge_consumed");

    const std::string denied = s.issueFor(kManager);
    ASSERT_EQ(s.call("POST", denied, "/push", manager).status, 200);
    ASSERT_EQ(s.control(denied, "deny").status, 200);
    EXPECT_EQ(text(s.status(denied, manager), {"status"}), "denied");
    // The asking device's own deny says the same, again.
    EXPECT_EQ(s.call("POST", denied, "/deny", manager).status, 200);
    // Asked again, the challenge is open again; a code still answers it.
    ASSERT_EQ(s.call("POST", denied, "/push", manager).status, 200);
    // The second push moved it from denied back to pending.
    EXPECT_EQ(text(s.status(denied, manager), {"status"}), "pending");
    // Denied a second time, so that reopening by code is tested apart from reopening by push.
    ASSERT_EQ(s.control(denied, "deny").status, 200);
    ASSERT_EQ(s.sendCode(denied, manager).status, 200);
    EXPECT_EQ(text(s.status(denied, manager), {"status"}), "pending");
    EXPECT_EQ(s.verifyCode(denied, manager, s.lastCode(QString::fromLatin1(kManager))).status, 200);

    EXPECT_EQ(s.control("no-such-challenge", "approve").status, 404);
}

// Tries each endpoint with another user's token, with an unknown id and with no token.
TEST(SimStepUp, OnlyTheOwnerReachesAChallenge)
{
    StepUpSim s;
    const std::string id = s.issueFor(kManager);
    const QByteArray other = s.token(kOperator);
    const std::pair<QByteArray, const char *> endpoints[] = {
        {"GET", ""},       {"GET", "/status"},   {"POST", "/code/send"}, {"POST", "/code/verify"},
        {"POST", "/push"}, {"POST", "/passkey"}, {"POST", "/deny"}};
    for (const auto &[method, rest] : endpoints) {
        SCOPED_TRACE(method.toStdString() + rest);
        // The POST body is complete for any of these endpoints, so a refusal cannot be put down to
        // a missing field. GET sends none.
        const boost::json::value body = method == "POST"
                                            ? boost::json::value{{"rung", "email"}, {"code", "123456"}}
                                            : boost::json::value(nullptr);
        const SimResponse foreign = s.call(method, id, rest, other, body);
        // 404 and not 403, so the answer does not reveal that the id exists.
        EXPECT_EQ(foreign.status, 404);
        EXPECT_EQ(errorCode(foreign), "not_found");
        EXPECT_EQ(s.call(method, "no-such-challenge", rest, s.token(kManager), body).status, 404)
            << "the same as an id nobody has";
        // Without a token the answer is 401 even though the id is real.
        EXPECT_EQ(s.call(method, id, rest, {}, body).status, 401);
    }
    // Nothing the others sent reached it.
    EXPECT_TRUE(s.sim.backend().accounts().mailbox(QString::fromLatin1(kManager)).isEmpty());
    // The other user's /deny was among the calls above, and it must not have changed the state
    // either.
    EXPECT_EQ(text(s.status(id, s.token(kManager)), {"status"}), "pending");
}

// Checks both sides of the five minute limit, for a pending challenge and for one already
// verified.
TEST(SimStepUp, AChallengeExpiresAfterFiveMinutes)
{
    StepUpSim s;
    const std::string id = s.issueFor(kManager);
    const std::string verified = s.issueFor(kManager);
    // Approved without a push first: the control does not ask for one.
    ASSERT_EQ(s.control(verified, "approve").status, 200);
    const QDateTime start = s.sim.now;

    // One second before the end it is still open.
    s.sim.now = start.addSecs(299);
    EXPECT_EQ(text(s.status(id, s.token(kManager)), {"status"}), "pending");

    // The limit itself counts as expired: 300 seconds is already too late, and there is no grace
    // second.
    s.sim.now = start.addSecs(300);
    const QByteArray manager = s.token(kManager);
    // Reads keep working and report the expiry as a state, while the actions below are refused
    // with 410.
    EXPECT_EQ(text(s.status(id, manager), {"status"}), "expired");
    EXPECT_EQ(text(s.call("GET", id, "", manager), {"status"}), "expired");
    for (const char *rest : {"/code/send", "/code/verify", "/push", "/passkey", "/deny"}) {
        SCOPED_TRACE(rest);
        const SimResponse r =
            s.call("POST", id, rest, manager, boost::json::object{{"rung", "email"}, {"code", "123456"}});
        EXPECT_EQ(r.status, 410);
        EXPECT_EQ(errorCode(r), "challenge_expired");
    }
    // The other device's answer is bound by the same limit.
    EXPECT_EQ(errorCode(s.control(id, "approve")), "challenge_expired");
    // A verified one is no longer good for its action either.
    EXPECT_EQ(text(s.status(verified, manager), {"status"}), "verified");
    // The status still says verified, so code that guards an action has to go by what spend
    // returns and not by the status.
    EXPECT_EQ(s.sim.backend().stepUp().spend(QString::fromStdString(verified), s.userId(kManager)),
              sim::StepUpStore::Spend::expired);
}

// A challenge can carry a callback that hands its command over once it is verified. Whatever the
// callback returns decides the answer to the call that did the verifying.
TEST(SimStepUp, AnOwnersCallbackRunsOnceAndItsHandOverFailureAnswersTheVerifyingCall)
{
    using sim::HandOverFailure;
    struct Case {
        // Empty means that the hand-over worked.
        std::optional<HandOverFailure> failure;
        int status;
        const char *code;
    };
    const Case cases[] = {
        {std::nullopt, 200, ""},
        {HandOverFailure::dispatchFailed, 502, "dispatch_failed"},
        {HandOverFailure::dispatchUnknown, 504, "dispatch_unknown"},
        {HandOverFailure::commandIncomplete, 409, "command_incomplete"},
    };
    StepUpSim s;
    const QByteArray manager = s.token(kManager);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Captured by reference and fresh for each case, so the count covers this case's challenge
        // only.
        int calls = 0;
        // Issued straight in the store, because a callback cannot be sent in a request body.
        const auto &issued = s.sim.backend().stepUp().issue(
            {.userId = s.userId(kManager),
             .purpose = QStringLiteral("command"),
             .command = sim::StepUpCommand{QStringLiteral("Vent boiler 1"), {}, {}},
             .client = QStringLiteral("north-works"),
             .runId = QStringLiteral("run-7"),
             .confirmationText = {},
             .requestedFrom = {},
             .onVerified = [&calls, failure = c.failure](const sim::StepUpChallenge &challenge) {
                 ++calls;
                 // The state is changed before the callback runs, so the callback already sees a
                 // verified challenge.
                 EXPECT_EQ(challenge.state, sim::StepUpState::verified);
                 return failure;
             }});
        const std::string id = issued.id.toStdString();
        // All four challenges belong to one user and the clock stands still, so this 200 also
        // shows that the cool-down is kept per challenge and not per user.
        ASSERT_EQ(s.sendCode(id, manager).status, 200);
        // The code is right in each case; an error status here comes from the hand-over alone.
        const SimResponse r = s.verifyCode(id, manager, s.lastCode(QString::fromLatin1(kManager)));
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        // On success the run id is added to the answer, so the client knows which run to follow.
        if (c.status == 200)
            EXPECT_EQ(r.json(), boost::json::parse(R"({"status":"verified","run_id":"run-7"})"));
        else
            EXPECT_EQ(errorCode(r), c.code);
        EXPECT_EQ(calls, 1);
        // Used up by its command, whatever the hand-over did; the run is the one to follow.
        const SimResponse status = s.status(id, manager);
        // With a callback the challenge goes straight to consumed, without a separate spend. This
        // holds for a failed hand-over too, so trying again takes a new challenge.
        EXPECT_EQ(text(status, {"status"}), "consumed");
        EXPECT_EQ(text(status, {"run_id"}), "run-7");
        EXPECT_EQ(errorCode(s.control(id, "approve")), "challenge_consumed");
        // Counted again after the late approval, which must not start the command a second time.
        EXPECT_EQ(calls, 1);
    }
}

// Registers a passkey for each of two users, then answers the manager's challenge with four
// unacceptable assertions before the proper one.
TEST(SimStepUp, APasskeyOfTheUserAnswersThroughTheSignInsAssertionCheck)
{
    StepUpSim s;
    SoftwareAuthenticator mine, theirs;
    for (auto [key, email] : {std::pair{&mine, kManager}, std::pair{&theirs, kOperator}}) {
        const SimResponse r =
            s.sim.postJson(QStringLiteral("/sim/passkeys"),
                           {{"email", email},
                            {"public_key", SoftwareAuthenticator::b64(key->publicKeyDer()).toStdString()}});
        ASSERT_EQ(r.status, 201);
        // The server picks the credential id, so the software key has to take it over before it
        // can sign for it.
        key->credentialId = QString::fromStdString(str(r.json().at("credential_id")));
    }
    const QByteArray manager = s.token(kManager);
    // Issued after the registration, because the passkey rung is offered only to a user who has
    // one.
    const SimResponse issued = s.issue({{"email", kManager}, {"purpose", "passkey_remove"}});
    const std::string id = text(issued, {"challenge_id"});
    const auto &options = member(issued, {"rungs", "passkey", "options"})->as_object();
    EXPECT_EQ(str(options.at("rpId")), "vorantis.io");
    // Lists the manager's credential only, not the operator's.
    EXPECT_EQ(options.at("allowCredentials"),
              boost::json::value({{{"type", "public-key"}, {"id", mine.credentialId.toStdString()}}}));
    // The approving device reads the same options.
    EXPECT_EQ(member(s.call("GET", id, "", manager), {"passkey_options"})->as_object(), options);

    // A second challenge for the same user, so the only thing wrong with its assertion is the
    // challenge that it signs.
    const SimResponse other = s.issue({{"email", kManager}, {"purpose", "x"}});
    const auto &otherOptions = member(other, {"rungs", "passkey", "options"})->as_object();
    // A good assertion with just the id swapped, so that the lookup is what fails.
    auto unknown = mine.assert_(options);
    unknown["id"] = "not-a-credential";
    struct Case {
        const char *what;
        boost::json::object credential;
        const char *code;
    };
    // A known credential that does not fit gives passkey_invalid; an id that nobody registered
    // gives passkey_not_found.
    const Case refused[] = {
        {"another user's passkey", theirs.assert_(options), "passkey_invalid"},
        {"another challenge's options", mine.assert_(otherOptions), "passkey_invalid"},
        {"a wrong origin", mine.assert_(options, QStringLiteral("https://evil.example")), "passkey_invalid"},
        {"an unknown credential", unknown, "passkey_not_found"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        const SimResponse r =
            s.call("POST", id, "/passkey", manager, boost::json::object{{"credential", c.credential}});
        // All four are sent to the same challenge, and the good assertion after the loop shows
        // that refusals do not use it up.
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(errorCode(r), c.code);
    }
    const SimResponse ok =
        s.call("POST", id, "/passkey", manager, boost::json::object{{"credential", mine.assert_(options)}});
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(text(s.status(id, manager), {"verified_rung"}), "passkey");
}

// Puts fault rules in front of the step-up endpoints one after another: a ready-made refusal, a
// lost answer, a single failed poll and a delayed answer. Each rule has count=1, so it is used up
// before the next step.
TEST(SimStepUp, FaultRulesRefuseOrDropTheCodeCheckAndHoldOrFailTheStatus)
{
    FakeClock clock; // outlives the server that holds answers on it
    StepUpSim s;
    const QByteArray manager = s.token(kManager);
    auto &faults = s.sim.server().faults();
    auto add = [&](const char *text) {
        auto parsed = sim::parseFaultRule(QString::fromUtf8(text));
        // ASSERT leaves only this lambda, not the test; a rule that did not parse is reported and
        // not added.
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        faults.add(std::move(*parsed.rule));
    };

    // Refusals as the real backend words them pass through as written, and the code check never runs.
    struct Refusal {
        const char *body;
        int status;
        const char *code;
    };
    const Refusal refusals[] = {
        {R"({"detail":{"code":"challenge_busy","retry_after_s":2}})", 409, "challenge_busy"},
        {R"({"detail":{"code":"dispatch_failed","detail":"Site offline"}})", 502, "dispatch_failed"},
        {R"({"detail":{"code":"dispatch_unknown"}})", 504, "dispatch_unknown"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.code);
        const std::string id = s.issueFor(kManager);
        ASSERT_EQ(s.sendCode(id, manager).status, 200);
        // The body is filled in by the last arg call, so nothing in its text can be taken for a
        // placeholder. count=1 lets the next check through to the backend.
        add(QStringLiteral("POST /stepup/*/code/verify status=%1 count=1 body=%2")
                .arg(r.status)
                .arg(QString::fromUtf8(r.body))
                .toUtf8()
                .constData());
        const QString code = s.lastCode(QString::fromLatin1(kManager));
        const SimResponse refused = s.verifyCode(id, manager, code);
        EXPECT_EQ(refused.status, r.status);
        EXPECT_EQ(refused.json(), boost::json::parse(r.body));
        // The same code works right away, so the refused call neither used it up nor changed the
        // challenge.
        EXPECT_EQ(s.verifyCode(id, manager, code).status, 200) << "the refused check counted nothing";
    }

    // Commit then drop: the answer is lost, the verification stands. (Qt sends
    // a request once more when its connection closes unanswered: that second
    // one finds the challenge answered.)
    const std::string dropped = s.issueFor(kManager);
    ASSERT_EQ(s.sendCode(dropped, manager).status, 200);
    add("POST /stepup/*/code/verify commit_then_drop count=1");
    const SimResponse lost = s.verifyCode(dropped, manager, s.lastCode(QString::fromLatin1(kManager)));
    // Either outcome is possible: status 0 if the drop is all that is seen, or a 409 if the
    // repeated request got through.
    EXPECT_NE(lost.status, 200);
    EXPECT_TRUE(lost.status == 0 || errorCode(lost) == "challenge_consumed") << lost.status;
    // back() is the rule just added. It fired once, so a repeated request was not dropped again.
    EXPECT_EQ(faults.rules().back().hits, 1);
    EXPECT_EQ(text(s.status(dropped, manager), {"status"}), "verified");

    // A status poll that fails once, then answers.
    add("GET /stepup/*/status status=503 count=1");
    // The first poll uses up the rule, and the second reaches the backend.
    EXPECT_EQ(s.status(dropped, manager).status, 503);
    EXPECT_EQ(s.status(dropped, manager).status, 200);

    // A held status answer, on the test's clock.
    faults.setTimers(clock);
    // The delay now runs on the fake clock, so the answer is held until the test moves the time.
    add("GET /stepup/*/status delay_ms=1500 count=1");
    // Sent by hand, because s.status waits for the reply and would leave no chance to advance the
    // clock.
    QNetworkAccessManager nam;
    QNetworkRequest request(
        s.sim.url(QStringLiteral("/stepup/%1/status").arg(QString::fromStdString(dropped))));
    request.setRawHeader("Authorization", "Bearer " + manager);
    QNetworkReply *held = nam.get(request);
    // The timer appears only once the request has reached the server. Advancing earlier would move
    // the clock with nothing waiting on it.
    ASSERT_TRUE(processUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(1499ms);
    // Lets an answer sent too early arrive; without this, the check below would pass no matter
    // what.
    drainEvents();
    EXPECT_FALSE(held->isFinished());
    // The 1500th millisecond is the one that releases the answer.
    clock.advance(1ms);
    ASSERT_TRUE(processUntil([&] { return held->isFinished(); }));
    EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    held->deleteLater();
    // Goes back to the real timers, so the server no longer depends on the test's clock.
    faults.setTimers(async::systemTimers());
}

} // namespace stepup_sim
} // namespace vo::test
