// The push cards of the alerts screen: the seven conditions of the site
// nudge, read in order so that the routing is asked for only once this device
// can receive push; "Not now" kept per site across a restart under a key that
// a slug cannot split; "Turn on" sent once however often it is tapped; and
// the priming card, whose late answer changes nothing once it is gone.

#include "app/core/observability/logger.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/push_site_nudge.h"
#include "lib/http/client.h"
#include "tests/features/notify/notify_rig.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace push_site_nudge {

// Holds the nudge provider under a subscription while a test changes one condition at a time.
// start may run several times within one test, which is how a restart is played.
struct Nudge : ::testing::Test {
    NotifyRig rig;
    // Declared after the rig, so it is destroyed first and the subscription ends while the rig
    // still exists.
    reactive::Subscription watch;

    // By default the client admin, whose push is off at North Works, on a device that receives push.
    void start(const char *email = kAdmin, SiteList alerting = {kNorthWorks, kHarbour},
               std::optional<Site> active = kNorthWorks, bool registered = true)
    {
        // The old subscription is released before the rig starts again, so it does not span two
        // starts.
        watch = {};
        rig.start(email, std::move(alerting), std::move(active));
        if (registered)
            rig.container->notifier(pushRegistrationProvider).publish(PushRegistration::registered);
        // The callback is empty because the tests read the value themselves; the subscription is
        // there to keep the provider in use.
        watch = rig.container->listen(pushSiteNudgeProvider, [](const auto &) {});
        // The result is ignored on purpose: many cases expect no nudge, and for them this is just
        // a bounded wait before settling.
        rig.runUntil([&] { return nudge().has_value(); }, 4);
        rig.settle();
    }
    std::optional<Site> nudge() { return rig.container->read(pushSiteNudgeProvider); }
    int routingReads() { return rig.sent(QStringLiteral("GET /me/notify/")); }
};

// Each row breaks one condition and leaves the others as start sets them, so a missing nudge can
// be put down to that one condition.
TEST_F(Nudge, TheSiteIsNudgedOnlyWhenEveryConditionHolds)
{
    struct Case {
        const char *name;
        // Receives the fixture itself, so a row can prepare the push service, faults or
        // preferences before it calls start.
        std::function<void(Nudge &)> run;
        std::optional<Site> nudged;
        // Tells the two groups of conditions apart. Support, permission, registration and the
        // active site are settled without a request, while a failed read, push already on, unknown
        // routing and a dismissal come after the routing was asked for.
        bool readsRouting;
    };
    const std::vector<Case> cases{
        {"every condition holds", [](Nudge &t) { t.start(); }, kNorthWorks, true},
        {"push not supported",
         [](Nudge &t) {
             t.rig.push->supported = false;
             t.start();
         },
         std::nullopt, false},
        {"permission not determined",
         [](Nudge &t) {
             t.rig.push->permission = PushPermission::notDetermined;
             t.start();
         },
         std::nullopt, false},
        {"not registered", [](Nudge &t) { t.start(kAdmin, {kNorthWorks}, kNorthWorks, false); }, std::nullopt,
         false},
        {"no active site", [](Nudge &t) { t.start(kAdmin, {kNorthWorks}, std::nullopt); }, std::nullopt,
         false},
        {"active site is no alerting site", [](Nudge &t) { t.start(kAdmin, {kHarbour}, kNorthWorks); },
         std::nullopt, false},
        {"routing read failed",
         [](Nudge &t) {
             // Set before start, because the routing is read while start runs.
             t.rig.fault("GET /me/notify/* status=503 count=1");
             t.start();
         },
         std::nullopt, true},
        {"push on at the site", [](Nudge &t) { t.start(kManager, {kNorthWorks}, kNorthWorks); }, std::nullopt,
         true},
        {"routing unknown",
         [](Nudge &t) {
             t.start(kAdmin, {kNorthWorks, kHarbour}, kHarbour);
         },
         std::nullopt, true},
        {"dismissed there",
         [](Nudge &t) {
             // The stored dismissal outlives a start, and the loop below does not clear it. This
             // row therefore has to stay last, or later rows at North Works would get no nudge.
             t.rig.prefs->set(PushSiteNudgeDismissed::keyFor(kNorthWorks.slug), true);
             t.start();
         },
         std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what earlier rows did to the push service, and the cleared request list makes the
        // count cover this row alone.
        rig.push->supported = true;
        rig.push->permission = PushPermission::authorized;
        rig.requests.clear();
        c.run(*this);
        EXPECT_EQ(nudge(), c.nudged);
        EXPECT_EQ(routingReads() > 0, c.readsRouting) << "the routing is read only once push can be received";
    }
}

// The dismissal is checked at once, after two further starts, and against another site, then the
// key is checked for slugs with awkward characters.
TEST_F(Nudge, NotNowStaysForThatSiteAcrossARestartAndTheKeyIsOneSegment)
{
    start();
    auto *card = new PushSiteNudgeCard(*rig.container, kNorthWorks, 16);
    rig.show(card, 600);
    EXPECT_EQ(rig.text(QStringLiteral("push-site-nudge-title")),
              QStringLiteral("Alarms at North Works Water Treatment aren't pushed to this app"));
    snapshot(&rig.window, QStringLiteral("notify-push-site-nudge"));
    ASSERT_TRUE(rig.tap(QStringLiteral("push-site-nudge-not-now")));
    EXPECT_EQ(nudge(), std::nullopt) << "gone at once";
    // The key is spelled out here instead of built with keyFor, so a change to its form fails the
    // test. Such a change would make dismissals already stored on devices unreadable.
    EXPECT_TRUE(
        rig.prefs->get(RuntimePrefKey<bool>{QStringLiteral("push_site_nudge_dismissed:north-works"), false}));
    // The card was built on the present container, so it goes before the rig is started again.
    delete card;

    // A restart: the dismissal was stored. Another site with push off is nudged.
    rig.sim.send("DELETE", QStringLiteral("/me/notify/river-plant/push"), {},
                 {{"Authorization", "Bearer " + rig.sim.backend()
                                                    .accounts()
                                                    .issueTokens(*rig.sim.backend().accounts().findByEmail(
                                                        QString::fromLatin1(kManager)))
                                                    .idToken}});
    // Push at River Plant was just turned off with the manager's own token, so the conditions hold
    // there. The dismissal stored for North Works must not reach this site.
    start(kManager, {kNorthWorks, kRiverPlant}, kRiverPlant);
    EXPECT_EQ(nudge(), kRiverPlant);
    start(kAdmin, {kNorthWorks, kHarbour}, kNorthWorks);
    EXPECT_EQ(nudge(), std::nullopt);

    EXPECT_EQ(PushSiteNudgeDismissed::keyFor(QStringLiteral("north-works")).name,
              QStringLiteral("push_site_nudge_dismissed:north-works"));
    // The slash, backslash and space become %2F, %5C and %20, which keeps the slug one segment of
    // the key.
    EXPECT_EQ(PushSiteNudgeDismissed::keyFor(QStringLiteral("a/b\\c d")).name,
              QStringLiteral("push_site_nudge_dismissed:a%2Fb%5Cc%20d"));
    // Dismissing "a/b" must leave "a" untouched, which would be at risk if the slash could split
    // the key.
    rig.prefs->set(PushSiteNudgeDismissed::keyFor(QStringLiteral("a/b")), true);
    EXPECT_FALSE(rig.prefs->get(PushSiteNudgeDismissed::keyFor(QStringLiteral("a"))));
    EXPECT_TRUE(rig.prefs->get(PushSiteNudgeDismissed::keyFor(QStringLiteral("a/b"))));
}

// The first half covers two quick taps during a slow request, the second a refusal made on the
// device before a request goes out.
TEST_F(Nudge, TurnOnIsSentOnceAndItsRefusalStaysOnTheCard)
{
    start();
    auto *card = new PushSiteNudgeCard(*rig.container, kNorthWorks, 16);
    rig.show(card, 600);
    // The delay keeps the first request open while the second click arrives. With an instant
    // answer the card might be gone by then and the test would prove nothing.
    rig.fault("POST /me/notify/*/push delay_ms=1000 count=1");
    rig.requests.clear();
    QWidget *turnOn = rig.part(QStringLiteral("push-site-nudge-turn-on"));
    QTest::mouseClick(turnOn, Qt::LeftButton);
    QTest::mouseClick(turnOn, Qt::LeftButton);
    EXPECT_TRUE(card->isBusy());
    // The nudge goes away once the routing shows push on, so the count below is taken after the
    // request has finished.
    ASSERT_TRUE(rig.runUntil([&] { return !nudge(); }));
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/notify/north-works/push")), 1);

    // Viewing read-only: the refusal shows under the sentences, nothing is sent.
    rig.sim.send("DELETE", QStringLiteral("/me/notify/north-works/push"), {},
                 {{"Authorization", "Bearer " + rig.idToken}});
    // Push was turned off again at the server just above, so the new start finds the nudge's
    // conditions met once more.
    delete card;
    start();
    card = new PushSiteNudgeCard(*rig.container, kNorthWorks, 16);
    rig.show(card, 600);
    ActingAs acting;
    acting.username = QStringLiteral("admin");
    acting.name = QStringLiteral("Ada Admin");
    // Adopted after the card is on screen, so the refusal has to come from the state at the time
    // of the tap and not from when the card was built.
    rig.container->notifier(actingAsProvider).adopt(acting);
    // Cleared after the setup, so an empty list at the end speaks for the tap alone.
    rig.requests.clear();
    ASSERT_TRUE(rig.tap(QStringLiteral("push-site-nudge-turn-on")));
    rig.settle();
    EXPECT_TRUE(rig.text(QStringLiteral("push-site-nudge-error"))
                    .startsWith(QStringLiteral("You're viewing as Ada Admin")));
    // A refusal must also release the busy state, or the button could not be used again.
    EXPECT_FALSE(card->isBusy());
    EXPECT_TRUE(rig.requests.isEmpty());
}

// The same tap is played twice, once with the card deleted while registration waits and once with
// the card kept. The second run shows that the preferences stayed unset in the first because the
// card was gone.
TEST_F(Nudge, ThePrimingCardsLateAnswerChangesNothingOnceItIsGone)
{
    // The registrar gets the rig's own clock, so its timers move with the time the test drives.
    FakeClock *clock = &rig.clock;
    DeviceRegistrar::Deps deps;
    // Shared with the rig, so the permission and the gate set below act on this registrar.
    deps.push = rig.push;
    http::ClientOptions options;
    options.baseUrl = rig.sim.server().baseUrl();
    deps.http = http::Client::create(options);
    deps.logger = std::make_shared<AppLogger>();
    // Results are dropped, so nothing the registrar publishes reaches the providers under test.
    deps.publish = [](PushRegistration) {};
    // This coroutine and the two after it finish at once with fixed values, so they add no waiting
    // of their own to the registration.
    deps.deviceId = []() -> QCoro::Task<QString> {
        co_return QStringLiteral("0123456789abcdef0123456789abcdef");
    };
    deps.descriptor = []() -> QCoro::Task<DeviceDescriptor> { co_return DeviceDescriptor{}; };
    deps.appVersion = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    deps.timers = clock;
    auto registrar = std::make_shared<DeviceRegistrar>(std::move(deps));
    // Set before start, since the priming card is meant for a permission that has not been asked
    // for yet.
    rig.push->permission = PushPermission::notDetermined;
    rig.start(kAdmin, {kNorthWorks}, kNorthWorks, {deviceRegistrarProvider.overrideWithValue(registrar)});
    auto visible = rig.container->listen(pushPrimingVisibleProvider, [](bool) {});
    ASSERT_TRUE(rig.runUntil([&] { return rig.container->read(pushPrimingVisibleProvider); }));

    // The registration waits for its token while the card goes away.
    rig.push->gate.emplace();
    auto *card = new PushPrimingCard(*rig.container, 16);
    rig.show(card, 600);
    snapshot(&rig.window, QStringLiteral("notify-push-priming"));
    ASSERT_TRUE(rig.tap(QStringLiteral("push-priming-enable")));
    delete card;
    // Lets the registration run to its end with no card left to report to.
    rig.push->gate->complete();
    rig.settle();
    // The condition is never true, so the whole wait is used up and a late write has its chance to
    // show.
    rig.runUntil([] { return false; }, 4);
    // Recording the question and the dismissal is left to a card that still exists. Once it is
    // gone, neither may be written.
    EXPECT_FALSE(rig.prefs->get(kPushPermissionAskedPref));
    EXPECT_FALSE(rig.prefs->get(kPushPrimingDismissedPref));

    // With the gate removed the token comes without waiting.
    rig.push->gate.reset();
    card = new PushPrimingCard(*rig.container, 16);
    rig.show(card, 600);
    ASSERT_TRUE(rig.tap(QStringLiteral("push-priming-enable")));
    ASSERT_TRUE(rig.runUntil([&] { return rig.prefs->get(kPushPrimingDismissedPref); }));
    EXPECT_TRUE(rig.prefs->get(kPushPermissionAskedPref));
    EXPECT_FALSE(rig.container->read(pushPrimingVisibleProvider));
}

} // namespace push_site_nudge
} // namespace vo::test
