// The stand-in's device endpoints, as the registrar and the mute talk to them.

#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const QString kOperator = QStringLiteral("operator@demo.vorantis.test");
const QString kOperatorPassword = QStringLiteral("Operator-demo-1");

// The harness is given a JSON helper for POST in these tests; a PUT goes through the general send,
// so the body is serialized and the bearer header built here.
SimResponse put(SimHarness &sim, const QString &path, const boost::json::value &body, const QByteArray &idToken)
{
    return sim.send("PUT", path, QByteArray::fromStdString(boost::json::serialize(body)),
                    {{"Authorization", "Bearer " + idToken}});
}

TEST(SimDeviceRoutes, RegistrationAndMuteForTheSignedInUser)
{
    SimHarness sim;
    const QByteArray token = sim.signIn(kOperator, kOperatorPassword).idToken;
    ASSERT_FALSE(token.isEmpty());
    const boost::json::object registration{{"deviceId", "dev-1"},
                                           {"fcmToken", "tok"},
                                           {"platform", "linux"},
                                           {"notificationsEnabled", false}};

    // The refused call must leave nothing behind: the mute on the next line still finds no dev-1
    // and answers 404, although its own token is good.
    EXPECT_EQ(sim.postJson(QStringLiteral("/me/devices"), registration).status, 401);
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", nullptr}}, token).status,
              404)
        << "unknown device";

    EXPECT_EQ(sim.postJson(QStringLiteral("/me/devices"), registration, token).status, 200);
    // mutedUntil takes a whole number or null, and the same device answers 200 to both, one after
    // the other.
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", 1'800'000'000}}, token)
                  .status,
              200);
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", nullptr}}, token).status,
              200);

    struct Bad {
        const char *path;
        boost::json::object body;
    };
    // Each body departs from the good registration in one place, so the 400 has one cause: the
    // first has no fcmToken, the second gives notificationsEnabled as text instead of a boolean.
    const std::vector<Bad> bad{
        {"/me/devices", {{"deviceId", "dev-1"}, {"platform", "linux"}, {"notificationsEnabled", true}}},
        {"/me/devices", {{"deviceId", "dev-1"}, {"fcmToken", "t"}, {"platform", "linux"}, {"notificationsEnabled", "yes"}}},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(sim.postJson(QString::fromLatin1(b.path), b.body, token).status, 400) << boost::json::serialize(b.body);
    // dev-1 is registered by now, so the 400 comes from the text in mutedUntil and not from an
    // unknown device, which would be 404.
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", "soon"}}, token).status,
              400);
}

TEST(SimDeviceRoutes, TestPushAnswersAsTheBackendDoes)
{
    SimHarness sim;
    const QByteArray token = sim.signIn(kOperator, kOperatorPassword).idToken;
    ASSERT_FALSE(token.isEmpty());
    auto registration = [&](const char *id, bool enabled) {
        return sim.postJson(QStringLiteral("/me/devices"),
                            boost::json::object{{"deviceId", id},
                                                {"fcmToken", "tok"},
                                                {"platform", "linux"},
                                                {"notificationsEnabled", enabled}},
                            token);
    };
    auto test = [&](const char *id) {
        return sim.send("POST", QStringLiteral("/me/devices/%1/test").arg(QLatin1String(id)), {},
                        {{"Authorization", "Bearer " + token}});
    };
    // Both devices must be known before the outcomes are compared; they differ in
    // notificationsEnabled alone, which decides between "accepted" and "notifications_off".
    ASSERT_EQ(registration("dev-1", true).status, 200);
    ASSERT_EQ(registration("dev-off", false).status, 200);

    // A call without a token does not count as a test sent: the first signed-in test of dev-1
    // below is still accepted, not refused as too soon.
    EXPECT_EQ(sim.send("POST", QStringLiteral("/me/devices/dev-1/test")).status, 401);
    // A device that is not registered is no HTTP error here, unlike the mute's 404: the status is
    // 200 and the outcome carries the reason.
    SimResponse unknown = test("nobody");
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.json().at("outcome"), "unregistered");
    EXPECT_EQ(test("dev-off").json().at("outcome"), "notifications_off");

    SimResponse first = test("dev-1");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json().at("outcome"), "accepted");
    EXPECT_FALSE(first.json().at("message").as_string().empty());

    // The waiting time is measured on the harness's own clock, so the test moves it by hand. At 10
    // s after the accepted push 20 s are left, which makes the whole wait 30 s.
    sim.now = sim.now.addSecs(10);
    SimResponse again = test("dev-1");
    EXPECT_EQ(again.status, 429);
    const boost::json::object &detail = again.json().at("detail").as_object();
    EXPECT_EQ(detail.at("code"), "too_soon");
    EXPECT_EQ(detail.at("retryAfterSeconds"), 20);
    EXPECT_EQ(detail.at("message"), "A test was just sent to this device. Try again in 20 s.");

    // 10 + 20 = 30 s since the accepted push. The refused try at 10 s did not start the wait anew,
    // or 10 s would still be left now.
    sim.now = sim.now.addSecs(20);
    EXPECT_EQ(test("dev-1").json().at("outcome"), "accepted");
}

} // namespace
} // namespace vo::test
