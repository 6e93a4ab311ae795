// The backend's own endpoints over loopback: bearer checks, /me, sites, fleet
// and the sign-in helpers under /auth.

#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const QString kOperator = QStringLiteral("operator@demo.vorantis.test");
const QString kOperatorPassword = QStringLiteral("Operator-demo-1");

TEST(Backend, EndpointsRefuseRequestsWithoutAValidIdToken)
{
    SimHarness sim;
    const SignedIn good = sim.signIn(kOperator, kOperatorPassword);
    ASSERT_FALSE(good.idToken.isEmpty());
    QByteArray tampered = good.idToken;
    // The first dot ends the header, so dot + 5 is the fifth character of the payload. Swapping
    // between 'A' and 'B' ensures the character really changes: writing a fixed 'A' over an
    // existing 'A' would leave the token valid.
    tampered[tampered.indexOf('.') + 5] = tampered[tampered.indexOf('.') + 5] == 'A' ? 'B' : 'A';
    // The last dot is kept, so "h.p.s" becomes "h.p.": still three parts, but with an empty
    // signature.
    const QByteArray unsignedToken = good.idToken.left(good.idToken.lastIndexOf('.') + 1);

    const QStringList paths{QStringLiteral("/me"), QStringLiteral("/clients"), QStringLiteral("/me/fleet"),
                            QStringLiteral("/dashboards/north-works"),
                            QStringLiteral("/grafana/north-works/api/dashboards/uid/north-works-overview")};
    // The access token comes from the same successful sign-in, so this row shows that being
    // genuinely issued is not enough: the endpoints want the ID token.
    const QList<QPair<const char *, QByteArray>> tokens{
        {"none", {}},
        {"garbage", "not-a-jwt"},
        {"tampered payload", tampered},
        {"no signature", unsignedToken},
        {"access token instead of ID token", good.accessToken}};
    for (const QString &path : paths) {
        // The valid token must get 200 on the same path first, otherwise a 401 below would not
        // show that the token made the difference.
        EXPECT_EQ(sim.get(path, good.idToken).status, 200) << path.toStdString();
        for (const auto &t : tokens) {
            const SimResponse r = sim.get(path, t.second);
            EXPECT_EQ(r.status, 401) << path.toStdString() << " with " << t.first;
            EXPECT_EQ(str(r.json().at("code")), "unauthorized");
        }
    }
    // The batch endpoint takes POST, so it is checked outside the GET loop, here with no token
    // passed at all.
    const SimResponse batch =
        sim.postJson(QStringLiteral("/grafana/north-works/ds/batch"), {{"requests", boost::json::array{}}});
    EXPECT_EQ(batch.status, 401);

    // Moving the simulated clock an hour and one second ahead expires the token that got 200 on
    // /me above. This stays last because the token is useless afterwards.
    sim.now = sim.now.addSecs(3601);
    EXPECT_EQ(sim.get(QStringLiteral("/me"), good.idToken).status, 401) << "expired";
}

TEST(Backend, MeCarriesClaimsAndTheDemoFlag)
{
    SimHarness sim;
    const SimResponse me = sim.get(QStringLiteral("/me"), sim.signIn(kOperator, kOperatorPassword).idToken);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json().at("demo"), false);
    EXPECT_EQ(str(me.json().at("email")), kOperator.toStdString());
    // Both sides are parsed JSON objects, so the order of the keys does not matter, but an extra,
    // missing or different role fails.
    EXPECT_EQ(me.json().at("vo_roles"),
              boost::json::parse(
                  R"({"north-works":"operator","river-plant":"operator","harbour-depot":"operator"})"));
    EXPECT_EQ(me.json().at("vo_super_admin"), false);

    // The credential is fetched without a token, then used for a real sign-in, so the test also
    // covers that the pair handed out works.
    const SimResponse cred = sim.get(QStringLiteral("/auth/demo-credential"));
    ASSERT_EQ(cred.status, 200);
    const SignedIn demo = sim.signIn(QString::fromStdString(str(cred.json().at("email"))),
                                     QString::fromStdString(str(cred.json().at("password"))));
    const SimResponse demoMe = sim.get(QStringLiteral("/me"), demo.idToken);
    EXPECT_EQ(demoMe.json().at("demo"), true);
}

TEST(Backend, SiteListFollowsRolesAndSuperAdminSeesAll)
{
    SimHarness sim;
    // Slugs are returned in the order served, so the comparisons below check the order of the
    // sites as well as which ones appear.
    auto slugs = [&](const QString &email, const QString &password) {
        const SimResponse r = sim.get(QStringLiteral("/clients"), sim.signIn(email, password).idToken);
        std::vector<std::string> out;
        for (const auto &c : r.json().at("clients").as_array()) {
            EXPECT_FALSE(str(c.at("name")).empty());
            out.push_back(str(c.at("slug")));
        }
        return out;
    };
    EXPECT_EQ(slugs(kOperator, kOperatorPassword),
              (std::vector<std::string>{"north-works", "river-plant", "harbour-depot"}));
    EXPECT_EQ(slugs(QStringLiteral("super@vorantis.test"), QStringLiteral("Super-demo-1")),
              (std::vector<std::string>{"north-works", "river-plant", "harbour-depot", "demo"}));
    EXPECT_EQ(slugs(QStringLiteral("demo@vorantis.test"), QStringLiteral("Shared-demo-1")),
              (std::vector<std::string>{"demo"}));
}

TEST(Backend, FleetGivesAlarmCountsAndEpochSeconds)
{
    SimHarness sim;
    const SimResponse r =
        sim.get(QStringLiteral("/me/fleet"), sim.signIn(kOperator, kOperatorPassword).idToken);
    ASSERT_EQ(r.status, 200);
    const auto &sites = r.json().at("sites").as_array();
    ASSERT_EQ(sites.size(), 3u);
    for (const auto &s : sites) {
        // A count sent as a string, a null or a fraction such as 2.0 is not int64 and fails here.
        EXPECT_TRUE(s.at("activeAlarms").is_int64());
        const qint64 resolved = s.at("lastResolvedAt").as_int64();
        // The time must lie strictly within the last day. With now at 1790000000, it may run from
        // 1789913601 to 1789999999; a value in milliseconds would be about a thousand times too
        // large and fail.
        EXPECT_LT(resolved, sim.now.toSecsSinceEpoch());
        EXPECT_GT(resolved, sim.now.toSecsSinceEpoch() - 86400);
    }
    EXPECT_EQ(str(sites[0].at("clientId")), "north-works");
}

TEST(Backend, ForgotPasswordAndInvitationAnswerAsTheClientReadsThem)
{
    SimHarness sim;
    EXPECT_EQ(
        sim.postJson(QStringLiteral("/auth/password/forgot"), {{"email", kOperator.toStdString()}}).status,
        204);
    EXPECT_EQ(sim.postJson(QStringLiteral("/auth/password/forgot"), {{"email", "nobody@x.test"}}).status, 204)
        << "the same answer for unknown addresses";
    // A body without an email is refused, so the 204 for unknown addresses is not simply given to
    // every request.
    EXPECT_EQ(sim.postJson(QStringLiteral("/auth/password/forgot"), boost::json::object{}).status, 400);

    // The array is copied out with plain auto because the response it comes from is a temporary
    // that ends with this statement.
    const auto mail = sim.get(QStringLiteral("/sim/mailbox?to=invitee@demo.vorantis.test"))
                          .json()
                          .at("messages")
                          .as_array();
    ASSERT_EQ(mail.size(), 1u);
    const std::string token = str(mail[0].at("code"));
    auto invite = [&](const std::string &t, const char *password) {
        return sim.postJson(
            QStringLiteral("/auth/invite"),
            {{"email", "invitee@demo.vorantis.test"}, {"token", t}, {"new_password", password}});
    };
    // The password is acceptable here, leaving the token as the only reason to refuse; the next
    // call reverses that with the real token and a weak password.
    const SimResponse wrong = invite("wrong", "Good-pass-1234");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(str(wrong.json().at("detail")), "invite_invalid");
    const SimResponse weak = invite(token, "weak");
    EXPECT_EQ(weak.status, 400);
    EXPECT_EQ(str(weak.json().at("detail")), "password_policy");
    // The same token still works after the weak password was refused, so a failed attempt must not
    // use up the invitation.
    const SimResponse ok = invite(token, "Good-pass-1234");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(str(ok.json().at("status")), "ok");
    // Signing in with the new password shows that the invitation set it, beyond merely answering
    // "ok".
    EXPECT_FALSE(sim.signIn(QStringLiteral("invitee@demo.vorantis.test"), QStringLiteral("Good-pass-1234"))
                     .idToken.isEmpty());
    EXPECT_EQ(str(invite(token, "Good-pass-1234").json().at("detail")), "invite_invalid")
        << "an invitation is used once";
}

TEST(Backend, UnknownPathsAndBadBodiesGetErrorBodies)
{
    SimHarness sim;
    // No token is sent, so an unknown path answers 404 rather than 401 even to a caller who is not
    // signed in.
    const SimResponse missing = sim.get(QStringLiteral("/no/such/thing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(str(missing.json().at("code")), "not_found");
    // The body is an unclosed array, sent raw through send because postJson builds its body from a
    // JSON value and could not produce it.
    const SimResponse bad = sim.send("POST", QStringLiteral("/auth/invite"), "[1,2");
    EXPECT_EQ(bad.status, 400);
    EXPECT_FALSE(str(bad.json().at("detail")).empty());
}

} // namespace
} // namespace vo::test
