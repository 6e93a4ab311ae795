// The stand-in's account deletion and Linux update feed.

#include "host/plugins/appcast.h"
#include "sim/updates/update_feed_routes.h"
#include "tests/sim/sim_harness.h"

#include <gtest/gtest.h>

using namespace vo::test;

namespace {

// For sim.send, which takes raw headers instead of a token.
QList<QPair<QByteArray, QByteArray>> bearer(const QByteArray &token)
{
    return {{"Authorization", "Bearer " + token}};
}

TEST(SimAccountDeletion, SchedulesTheDeletionAndTurnsTheAccountOff)
{
    SimHarness sim;
    // Without a token the request is refused and has no effect: the operator can still sign in
    // just below.
    EXPECT_EQ(sim.postJson(QStringLiteral("/me/account-deletion"), boost::json::object{}).status, 401);

    const SignedIn op =
        sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"));
    ASSERT_FALSE(op.idToken.isEmpty());
    const SimResponse r =
        sim.postJson(QStringLiteral("/me/account-deletion"), boost::json::object{}, op.idToken);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(str(r.json().at("status")), "scheduled");
    // Compared as exact text, so the sim has to give a fixed date and not one counted from today's
    // clock.
    EXPECT_EQ(str(r.json().at("deleteBy")), "2026-12-30T10:00:00Z");

    // Turned off: the session's tokens and every new sign-in are refused.
    EXPECT_EQ(sim.get(QStringLiteral("/me"), op.idToken).status, 401);
    // The password is the one that worked above, so the refusal comes from the account's state and
    // not from wrong credentials.
    const SimResponse again =
        sim.srpSignIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"));
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(str(again.json().at("__type")), "NotAuthorizedException");
    EXPECT_EQ(str(again.json().at("message")), "User is disabled.");
    // This refresh token was issued before the deletion. If it still worked, the session could
    // fetch new tokens for an account that is turned off.
    const SimResponse refresh =
        sim.pool("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                  {"AuthParameters", {{"REFRESH_TOKEN", op.refreshToken.toStdString()}}}});
    EXPECT_EQ(refresh.status, 400);

    // Other accounts are untouched.
    EXPECT_FALSE(sim.signIn(QStringLiteral("manager@demo.vorantis.test"), QStringLiteral("Manager-demo-1"))
                     .idToken.isEmpty());
}

TEST(SimAccountDeletion, RefusesTheSharedDemoAccount)
{
    SimHarness sim;
    const SignedIn demo = sim.signIn(QStringLiteral("demo@vorantis.test"), QStringLiteral("Shared-demo-1"));
    ASSERT_FALSE(demo.idToken.isEmpty());
    const SimResponse r =
        sim.send("POST", QStringLiteral("/me/account-deletion"), "{}", bearer(demo.idToken));
    ASSERT_EQ(r.status, 409);
    EXPECT_EQ(str(r.json().at("detail").at("error")), "demo_account");
    EXPECT_EQ(str(r.json().at("detail").at("message")), "The shared demo account can't be deleted.");
    // The same token still works, so the refused request left the account and its session as they
    // were.
    EXPECT_EQ(sim.get(QStringLiteral("/me"), demo.idToken).status, 200);
}

TEST(SimUpdateFeed, OffersTheGivenVersionOrAnswers404)
{
    SimHarness sim;
    // Until a version is offered the feed doesn't exist, rather than being an empty list.
    EXPECT_EQ(sim.get(QStringLiteral("/linux/production/appcast.xml")).status, 404);
    sim.backend().offerUpdate(QStringLiteral("9.1.0"));
    const SimResponse r = sim.get(QStringLiteral("/linux/production/appcast.xml"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("Content-Type").startsWith("application/rss+xml"));
    const QByteArray xml = r.body;
    EXPECT_TRUE(xml.contains("<pubDate>"));
    // The feed is read with the host's own parser, so the sim's XML and the reader are checked
    // against each other. 9.1.0 is newer than the running 0.1.0 and is therefore offered.
    const host::AppcastReading reading = host::readAppcast(xml, QStringLiteral("0.1.0"));
    // Stops here when there is no offer, because the lines below dereference it, and prints the
    // parser's error.
    ASSERT_TRUE(reading.offer) << reading.error.toStdString();
    EXPECT_EQ(reading.offer->version, QStringLiteral("9.1.0"));
    // Only the link's host and scheme are checked; its path is left open.
    EXPECT_EQ(reading.offer->link.host(), QStringLiteral("vorantis.io"));
    EXPECT_EQ(reading.offer->link.scheme(), QStringLiteral("https"));
    // The running version itself is not an update.
    EXPECT_FALSE(host::readAppcast(xml, QStringLiteral("9.1.0")).offer);
}

} // namespace
