// The stand-in's /me/security: the seeded overview, each change and what it
// refuses, the step-up a passkey removal spends, the texted code and its
// cool-down, and the fault rules the client's tests lean on.

#include "sim/faults/fault_rule.h"
#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace security_sim {

using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr const char *kManager = "manager@demo.vorantis.test";
constexpr const char *kOperator = "operator@demo.vorantis.test";
constexpr const char *kAdmin = "admin@demo.vorantis.test";

std::string errorCode(const SimResponse &r)
{
    const auto *o = r.json().if_object();
    const auto *detail = o ? o->if_contains("detail") : nullptr;
    return detail && detail->is_object() && detail->as_object().contains("code")
               ? str(detail->as_object().at("code"))
               : std::string();
}

std::vector<std::string> names(const boost::json::value &list)
{
    std::vector<std::string> out;
    for (const auto &p : list.as_array())
        out.push_back(str(p.at("name")));
    return out;
}

struct SecuritySim {
    SimHarness sim;

    QByteArray token(const char *email)
    {
        const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
        return sim.backend().accounts().issueTokens(*user).idToken;
    }
    SimResponse call(const QByteArray &method, const QString &path, const QByteArray &idToken,
                     const boost::json::value &body = nullptr, Headers headers = {})
    {
        if (!idToken.isEmpty())
            headers.append({"Authorization", "Bearer " + idToken});
        return sim.send(
            method, QStringLiteral("/me/security") + path,
            body.is_null() ? QByteArray() : QByteArray::fromStdString(boost::json::serialize(body)), headers);
    }
    boost::json::object overview(const QByteArray &idToken)
    {
        const SimResponse r = call("GET", {}, idToken);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().is_object() ? r.json().as_object() : boost::json::object{};
    }
    // A security challenge of this user, verified by the e-mailed code.
    std::string verifiedChallenge(const char *email, const QByteArray &idToken)
    {
        const SimResponse issued = call("POST", QStringLiteral("/challenge"), idToken);
        EXPECT_EQ(issued.status, 201) << issued.body.toStdString();
        const std::string id = str(issued.json().at("challenge_id"));
        const Headers auth{{"Authorization", "Bearer " + idToken}};
        const QString base = QStringLiteral("/stepup/") + QString::fromStdString(id);
        EXPECT_EQ(sim.send("POST", base + "/code/send", R"({"rung":"email"})", auth).status, 200);
        const QString code = sim.backend().accounts().mailbox(QString::fromLatin1(email)).last().code;
        const QByteArray body = QByteArray(R"({"code":")") + code.toLatin1() + "\"}";
        EXPECT_EQ(sim.send("POST", base + "/code/verify", body, auth).status, 200);
        return id;
    }
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }
};

TEST(SimSecurity, TheOverviewFollowsTheSeeds)
{
    SecuritySim s;
    EXPECT_EQ(s.call("GET", {}, {}).status, 401);

    const boost::json::object manager = s.overview(s.token(kManager));
    EXPECT_EQ(names(manager.at("passkeys")), (std::vector<std::string>{"Max's MacBook", "YubiKey 5C"}));
    const auto &macBook = manager.at("passkeys").as_array()[0].as_object();
    EXPECT_EQ(macBook.at("backed_up"), true);
    EXPECT_EQ(str(macBook.at("created_at")), "2026-11-06T10:00:00.000Z");
    EXPECT_TRUE(manager.at("passkeys").as_array()[1].at("last_used_at").is_null());
    EXPECT_EQ(manager.at("phone").at("verified"), true);
    EXPECT_EQ(str(manager.at("phone").at("source")), "self");
    EXPECT_EQ(str(manager.at("email").at("masked")), "m•••@demo.vorantis.test");
    EXPECT_EQ(manager.at("approval_devices").as_array().size(), 2u);
    EXPECT_EQ(str(manager.at("removed_approval_devices").at(0).at("device_id")),
              "approver-manager-old-phone");
    EXPECT_EQ(manager.at("passkey_login_enabled"), true);

    const boost::json::object op = s.overview(s.token(kOperator));
    EXPECT_EQ(names(op.at("passkeys")), std::vector<std::string>{"Work phone"});
    EXPECT_EQ(op.at("phone").at("verified"), false);
    EXPECT_EQ(str(op.at("phone").at("source_client")), "north-works");
    EXPECT_TRUE(s.overview(s.token(kAdmin)).at("passkeys").as_array().empty());

    // This device is told apart by its id.
    const SimResponse mine =
        s.call("GET", {}, s.token(kManager), nullptr, {{"X-Device-Id", "approver-manager-mac"}});
    for (const auto &d : mine.json().at("approval_devices").as_array())
        EXPECT_EQ(d.at("this_device"), str(d.at("device_id")) == "approver-manager-mac");
}

TEST(SimSecurity, RenamingAndTheSignInSwitch)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    const std::string id = str(s.overview(manager).at("passkeys").at(1).at("id"));
    const QString path = QStringLiteral("/passkeys/") + QString::fromStdString(id);

    const SimResponse renamed = s.call("PATCH", path, manager, {{"name", "  Desk key  "}});
    ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
    EXPECT_EQ(str(renamed.json().at("passkey").at("name")), "Desk key");
    EXPECT_EQ(names(s.overview(manager).at("passkeys"))[1], "Desk key");

    struct Refusal {
        const char *what;
        QString path;
        boost::json::value body;
        int status;
        const char *code;
    };
    const std::vector<Refusal> refusals{
        {"no name", path, boost::json::object{}, 400, "invalid_request"},
        {"a name not text", path, {{"name", 3}}, 400, "invalid_request"},
        {"too long", path, {{"name", std::string(65, 'k')}}, 400, "invalid_request"},
        {"unknown id", QStringLiteral("/passkeys/nope"), {{"name", "x"}}, 404, "passkey_not_found"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        const SimResponse answer = s.call("PATCH", r.path, manager, r.body);
        EXPECT_EQ(answer.status, r.status);
        EXPECT_EQ(errorCode(answer), r.code);
    }
    // Another user's passkey is not found.
    EXPECT_EQ(s.call("PATCH", path, s.token(kOperator), {{"name", "mine"}}).status, 404);

    EXPECT_EQ(s.call("PUT", QStringLiteral("/passkey-login"), manager, {{"enabled", false}}).status, 200);
    EXPECT_EQ(s.overview(manager).at("passkey_login_enabled"), false);
    EXPECT_EQ(s.call("PUT", QStringLiteral("/passkey-login"), manager, {{"enabled", "no"}}).status, 400);
    EXPECT_EQ(s.overview(manager).at("passkey_login_enabled"), false);
}

TEST(SimSecurity, RemovingAPasskeySpendsAVerifiedChallengeOfThisUser)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    const QByteArray op = s.token(kOperator);
    const auto passkeys = s.overview(manager).at("passkeys").as_array();
    const QString first = QStringLiteral("/passkeys/") + QString::fromStdString(str(passkeys[0].at("id")));
    const QString second = QStringLiteral("/passkeys/") + QString::fromStdString(str(passkeys[1].at("id")));

    const SimResponse issued = s.call("POST", QStringLiteral("/challenge"), manager);
    const QByteArray pending = QByteArray::fromStdString(str(issued.json().at("challenge_id")));
    const QByteArray theirs = QByteArray::fromStdString(s.verifiedChallenge(kOperator, op));
    struct Case {
        const char *what;
        Headers headers;
    };
    for (const Case &c : std::vector<Case>{{"no step-up", {}},
                                           {"not verified yet", {{"X-Step-Up", pending}}},
                                           {"another user's", {{"X-Step-Up", theirs}}},
                                           {"unknown", {{"X-Step-Up", "nope"}}}}) {
        SCOPED_TRACE(c.what);
        const SimResponse refused = s.call("DELETE", first, manager, nullptr, c.headers);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(errorCode(refused), "stepup_required");
    }
    EXPECT_EQ(s.overview(manager).at("passkeys").as_array().size(), 2u);

    const QByteArray verified = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    EXPECT_EQ(s.call("DELETE", first, manager, nullptr, {{"X-Step-Up", verified}}).status, 204);
    EXPECT_EQ(names(s.overview(manager).at("passkeys")), std::vector<std::string>{"YubiKey 5C"});
    // Spent on use: the second passkey needs a challenge of its own.
    const SimResponse again = s.call("DELETE", second, manager, nullptr, {{"X-Step-Up", verified}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(errorCode(again), "challenge_consumed");
    // An unknown passkey is refused before a challenge is spent.
    const QByteArray another = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    EXPECT_EQ(s.call("DELETE", first, manager, nullptr, {{"X-Step-Up", another}}).status, 404);
    EXPECT_EQ(s.call("DELETE", second, manager, nullptr, {{"X-Step-Up", another}}).status, 204);
}

TEST(SimSecurity, TheNumberIsVerifiedByATextedCode)
{
    SecuritySim s;
    const QByteArray op = s.token(kOperator);
    const QString number = QStringLiteral("+447700900456");
    const SimResponse sent = s.call("POST", QStringLiteral("/phone/verify/send"), op);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json().at("resend_after_s"), 30);
    EXPECT_EQ(str(sent.json().at("masked")), "+44 •••• ••0456");
    ASSERT_EQ(s.sim.backend().accounts().mailbox(number).size(), 1);

    s.sim.now = s.sim.now.addSecs(10);
    const SimResponse early = s.call("POST", QStringLiteral("/phone/verify/send"), op);
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(errorCode(early), "resend_cooldown");
    EXPECT_EQ(early.json().at("detail").at("resend_after_s"), 20);
    s.sim.now = s.sim.now.addSecs(20);
    ASSERT_EQ(s.call("POST", QStringLiteral("/phone/verify/send"), op).status, 200);
    const QString code = s.sim.backend().accounts().mailbox(number).last().code;

    const SimResponse wrong = s.call("POST", QStringLiteral("/phone/verify"), op, {{"code", "000000x"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json().at("detail").at("attempts_left"), 4);
    const SimResponse right =
        s.call("POST", QStringLiteral("/phone/verify"), op, {{"code", code.toStdString()}});
    ASSERT_EQ(right.status, 200) << right.body.toStdString();
    EXPECT_EQ(right.json().at("phone").at("verified"), true);
    EXPECT_EQ(s.overview(op).at("phone").at("verified"), true);
    EXPECT_EQ(errorCode(s.call("POST", QStringLiteral("/phone/verify/send"), op)), "phone_verified");
}

TEST(SimSecurity, ApprovalDevicesAreRemovedAndAllowedBack)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    EXPECT_EQ(s.call("DELETE", QStringLiteral("/approver/approver-manager-mac"), manager).status, 204);
    boost::json::object o = s.overview(manager);
    EXPECT_EQ(o.at("approval_devices").as_array().size(), 1u);
    EXPECT_EQ(o.at("removed_approval_devices").as_array().size(), 2u);
    EXPECT_EQ(s.call("DELETE", QStringLiteral("/approver/approver-manager-mac"), manager).status, 404);

    EXPECT_EQ(s.call("POST", QStringLiteral("/approver/approver-manager-mac/allow"), manager).status, 204);
    o = s.overview(manager);
    ASSERT_EQ(o.at("approval_devices").as_array().size(), 2u);
    EXPECT_EQ(str(o.at("approval_devices").at(1).at("enrolled_via")), "security");
    EXPECT_EQ(s.call("POST", QStringLiteral("/approver/nobody/allow"), manager).status, 404);

    // A device registered for push becomes an approver under its own label.
    const Headers auth{{"Authorization", "Bearer " + manager}};
    ASSERT_EQ(
        s.sim
            .send("POST", QStringLiteral("/me/devices"),
                  R"({"deviceId":"desk/1","fcmToken":"t","platform":"linux","notificationsEnabled":true,)"
                  R"("label":"Control room PC"})",
                  auth)
            .status,
        200);
    EXPECT_EQ(s.call("POST", QStringLiteral("/approver/desk%2F1/allow"), manager).status, 204);
    o = s.overview(manager);
    EXPECT_EQ(str(o.at("approval_devices").as_array().back().at("label")), "Control room PC");
}

TEST(SimSecurity, FaultRulesTakeTheRoutes)
{
    SecuritySim s;
    const QByteArray manager = s.token(kManager);
    s.fault("GET /me/security status=503 count=1");
    EXPECT_EQ(s.call("GET", {}, manager).status, 503);
    EXPECT_EQ(s.call("GET", {}, manager).status, 200);

    const QString path = QStringLiteral("/passkeys/") +
                         QString::fromStdString(str(s.overview(manager).at("passkeys").at(0).at("id")));
    const QByteArray verified = QByteArray::fromStdString(s.verifiedChallenge(kManager, manager));
    s.fault("DELETE /me/security/passkeys/* commit_then_drop count=1");
    const SimResponse dropped = s.call("DELETE", path, manager, nullptr, {{"X-Step-Up", verified}});
    // The answer is lost, the removal stands. (Qt sends a request once more
    // when its connection closes unanswered: that one finds no such passkey.)
    EXPECT_TRUE(dropped.status == 0 || errorCode(dropped) == "passkey_not_found") << dropped.status;
    EXPECT_EQ(s.overview(manager).at("passkeys").as_array().size(), 1u);
}

} // namespace security_sim
} // namespace vo::test
