// The stand-in's device endpoints, as the registrar and the mute talk to them.

#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const QString kOperator = QStringLiteral("operator@demo.vorantis.test");
const QString kOperatorPassword = QStringLiteral("Operator-demo-1");

// Always attaches a token, so the signed-out case goes through postJson instead.
SimResponse put(SimHarness &sim, const QString &path, const boost::json::value &body, const QByteArray &idToken)
{
    return sim.send("PUT", path, QByteArray::fromStdString(boost::json::serialize(body)),
                    {{"Authorization", "Bearer " + idToken}});
}

TEST(SimDeviceRoutes, RegistrationAndMuteForTheSignedInUser)
{
    SimHarness sim;
    const QByteArray token = sim.signIn(kOperator, kOperatorPassword).idToken;
    // Stops here on a failed sign-in; otherwise the status checks below would fail for an
    // unrelated reason.
    ASSERT_FALSE(token.isEmpty());
    const boost::json::object registration{{"deviceId", "dev-1"},
                                           {"fcmToken", "tok"},
                                           {"platform", "linux"},
                                           {"notificationsEnabled", false}};

    // The same body is accepted below once a token comes with it, so the 401 is for the missing
    // sign-in alone.
    EXPECT_EQ(sim.postJson(QStringLiteral("/me/devices"), registration).status, 401);
    // Has to run before dev-1 is registered. The 404 also shows that the refused registration
    // above stored no device.
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", nullptr}}, token).status,
              404)
        << "unknown device";

    EXPECT_EQ(sim.postJson(QStringLiteral("/me/devices"), registration, token).status, 200);
    // With the device known, mutedUntil may be a number or null.
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", 1'800'000'000}}, token)
                  .status,
              200);
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", nullptr}}, token).status,
              200);

    struct Bad {
        const char *path;
        boost::json::object body;
    };
    // Each body breaks one rule: the first leaves out fcmToken, the second gives
    // notificationsEnabled as a string. The token is the one accepted above, so the 400 is for the
    // body.
    const std::vector<Bad> bad{
        {"/me/devices", {{"deviceId", "dev-1"}, {"platform", "linux"}, {"notificationsEnabled", true}}},
        {"/me/devices", {{"deviceId", "dev-1"}, {"fcmToken", "t"}, {"platform", "linux"}, {"notificationsEnabled", "yes"}}},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(sim.postJson(QString::fromLatin1(b.path), b.body, token).status, 400) << boost::json::serialize(b.body);
    // The device exists by now, so the answer is 400 for the string and no longer 404.
    EXPECT_EQ(put(sim, QStringLiteral("/me/devices/mute"), {{"deviceId", "dev-1"}, {"mutedUntil", "soon"}}, token).status,
              400);
}

} // namespace
} // namespace vo::test
