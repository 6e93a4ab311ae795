/*
 * Checks when the card that offers to turn on push notifications is visible. Visibility depends on
 * the system permission, on flags kept in the preferences, on whether push is supported and on
 * whether this is a demo session. The fixture overrides those inputs in a container, waits for the
 * permission to load and reads the result. Other tests call the askable rule directly and check
 * that the flags outlive a container.
 */
#include "app/core/push/push_state.h"
#include "tests/support/fake_push_service.h"
#include "tests/support/event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vo {
namespace push_priming_test {

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<test::FakePushService> push = std::make_shared<test::FakePushService>();
    std::unique_ptr<reactive::Container> c;
    // Declared after the container, so the subscription ends before the container is destroyed.
    reactive::Subscription watching;

    explicit Fixture(PushPermission permission, bool demo = false, bool supported = true)
    {
        // Set before the container exists, so that the first permission lookup already sees the
        // wanted state.
        push->permission = permission;
        push->supported = supported;
        c = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            sharedPreferencesProvider.overrideWithValue(std::make_shared<Preferences>(dir.filePath("prefs.ini"))),
            pushServiceProvider.overrideWithValue(std::shared_ptr<PushService>(push)),
            pushDemoSessionProvider.overrideWithValue(demo),
        });
        watching = c->listen(pushPrimingVisibleProvider, [](bool) {});
    }
    bool visible()
    {
        // The permission loads asynchronously, and a read during loading would not yet reflect it.
        // The flush then brings the dependent providers up to date.
        test::processUntil([&] { return c->read(notificationPermissionProvider).kind()
                                        != reactive::AsyncValue<PushPermission>::Kind::Loading; });
        c->flush();
        return c->read(pushPrimingVisibleProvider);
    }
};

TEST(PushPriming, AskableFollowsThePermissionAndTheAskedFlag)
{
    test::FakePushService push;
    // The last argument says whether the user was asked before. It matters for denied, which is
    // askable once, but not for notDetermined, which stays askable.
    EXPECT_TRUE(pushPermissionAskable(push, PushPermission::notDetermined, true));
    EXPECT_TRUE(pushPermissionAskable(push, PushPermission::denied, false));
    EXPECT_FALSE(pushPermissionAskable(push, PushPermission::denied, true));
    EXPECT_FALSE(pushPermissionAskable(push, PushPermission::authorized, false));
}

TEST(PushPriming, CardShowsWhileAskingIsWorthItAndNotAfterEnable)
{
    Fixture denied(PushPermission::denied);
    EXPECT_TRUE(denied.visible()) << "denied, never asked from the card";
    // "Enable": the system is asked (and refuses again), then the card marks itself.
    denied.push->answerWhenAsked = PushPermission::denied;
    // Sets by hand the flags that pressing the button leaves behind. Invalidating makes the
    // permission load again, so the next visible() works from a new lookup.
    denied.c->notifier(pushPermissionAskedProvider).setAsked();
    denied.c->notifier(pushPrimingDismissedProvider).setDismissed();
    denied.c->invalidate(notificationPermissionProvider);
    EXPECT_FALSE(denied.visible());

    // Each temporary fixture has its own preferences folder, so the flags set above do not affect
    // these cases.
    EXPECT_FALSE(Fixture(PushPermission::authorized).visible());
    EXPECT_TRUE(Fixture(PushPermission::notDetermined).visible());
    EXPECT_FALSE(Fixture(PushPermission::notDetermined, true).visible()) << "demo session";

    EXPECT_FALSE(Fixture(PushPermission::notDetermined, false, false).visible()) << "push unsupported";
}

TEST(PushPriming, FlagsPersistInThePreferences)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    {
        // The inner scope destroys this container, so the next one can learn the flags only from
        // the shared preferences.
        reactive::Container c({sharedPreferencesProvider.overrideWithValue(prefs)});
        c.notifier(pushPrimingDismissedProvider).setDismissed();
        c.notifier(pushConfirmedProvider).confirm();
    }
    reactive::Container c({sharedPreferencesProvider.overrideWithValue(prefs)});
    EXPECT_TRUE(c.read(pushPrimingDismissedProvider));
    // This flag was not set, which shows that the three are stored separately.
    EXPECT_FALSE(c.read(pushPermissionAskedProvider));
    EXPECT_TRUE(c.read(pushConfirmedProvider));
    c.notifier(pushConfirmedProvider).reset();
    // Read straight from the preferences, to show that reset() changes the stored value and not
    // just the provider's state.
    EXPECT_FALSE(prefs->get(kPushConfirmedPref));
}

} // namespace push_priming_test
} // namespace vo
