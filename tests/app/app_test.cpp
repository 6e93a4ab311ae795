/*
 * Drives the whole app widget over a reactive container in which the session, preferences and
 * platform signals are replaced. A test changes the session or asks for a navigation, lets the
 * event loop settle, then reads the result from the router's location, the widget tree and the
 * current site. Notification taps take the same path, starting from a fake plug-in channel that
 * feeds the real notifier. The last test leaves the app out and checks the notifier alone against
 * the calls that channel records.
 */
#include "app/app.h"
#include "app/feature_bindings.h"
#include "app/features/shell/app_shell.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/push/local_notifier.h"
#include "app/core/sites/site_providers.h"
#include "app/core/sites/site.h"
#include "lib/router/router.h"
#include "lib/router/router_view.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_session.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// A local-notifications plug-in that records its calls and can send taps.
class FakeNotificationsChannel final : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("local_notifications"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        // Only the first argument is kept, so show with id 5 is logged as "show:5" and a call
        // without arguments ends in a bare colon.
        calls << method + ":" + (args.isEmpty() ? QString() : args.first().toString());
        if (method == "initialize" && failInit)
            return ready(platform::ChannelReply::error("no-service", "no notification service"));
        if (method == "getActiveNotifications") {
            if (failList)
                return ready(platform::ChannelReply::error("dbus"));
            return ready(platform::ChannelReply::success(active));
        }
        // Other methods succeed without a value, so show and cancel need no case of their own;
        // cancel does not take anything out of the active list.
        return ready(platform::ChannelReply::success());
    }
    // Taps travel as channel events, not as replies to a call, so they can arrive at any time
    // after the notifier has subscribed.
    void tap(const QString &payload) { sendEvent("tap", payload); }

    QStringList calls;
    QVariantList active;
    bool failInit = false, failList = false;
};

// Member order matters: the preferences file lies in the temporary directory, and the container is
// declared last so that it is destroyed first. A SolvaneApp only gets a reference to the
// container, so tests create the app after the fixture.
struct AppFixture {
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;

    explicit AppFixture(std::vector<reactive::Override> extra = {})
    {
        std::vector<reactive::Override> o{
            appConfigProvider.overrideWithValue(
                std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
            sharedPreferencesProvider.overrideWithValue(prefs),
            test::testSessionBinding(),
            platformAppearanceSignalsProvider.overrideWithValue(
                PlatformAppearanceSignals{PlatformBrightness::dark}),
            platformReduceMotionProvider.overrideWithValue(true),
        };
        for (auto &b : featureBindings())
            o.push_back(std::move(b));
        for (auto &e : extra)
            o.push_back(std::move(e));
        container = std::make_unique<reactive::Container>(std::move(o));
    }
    // The container is flushed before the event loop is drained, so listeners run first and the
    // work they queue is done by the time a test looks at the router.
    void setSession(SessionStatus s)
    {
        container->notifier(test::testSessionProvider).set(s);
        container->flush();
        vo::test::drainEvents();
    }
};

} // namespace

TEST(SolvaneApp, ShowsTheSignInRouteSignedOutAndTheShellSignedIn)
{
    AppFixture f;
    SolvaneApp app(*f.container);
    app.resize(1000, 640);
    app.show();
    vo::test::drainEvents();
    EXPECT_EQ(app.router().location(), "/login");
    EXPECT_NE(app.findChild<QWidget *>("solvane-login"), nullptr);
    EXPECT_EQ(app.findChild<AppShell *>(), nullptr);
    vo::test::snapshot(&app, "app_signed_out");

    int signedIn = 0;
    // Connected before the session changes, so the first sign-in is counted as well.
    QObject::connect(&app, &SolvaneApp::signedIn, [&] { ++signedIn; });
    f.setSession(SessionStatus::signedIn);
    EXPECT_EQ(signedIn, 1);
    EXPECT_TRUE(app.router().shellShown()) << app.router().location().toStdString();
    auto *shell = app.findChild<AppShell *>("solvane-app-shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->isVisible());
    // A tab's key is also the object name of its button in the rail, which ties the shell's tab
    // list to what is really built.
    for (const auto &tab : shell->tabs())
        EXPECT_NE(shell->findChild<SolvaneNavItemButton *>(tab.key), nullptr) << tab.key.toStdString();

    QTest::mouseClick(shell->findChild<SolvaneNavItemButton *>("solvane-nav-alerts"), Qt::LeftButton);
    EXPECT_EQ(app.router().currentBranch(), 2);
    EXPECT_TRUE(app.router().location().startsWith("/alerts")) << app.router().location().toStdString();
    EXPECT_TRUE(shell->findChild<SolvaneNavItemButton *>("solvane-nav-alerts")->isSelected());
    vo::test::snapshot(&app, "app_signed_in_alerts");

    // A new session value that is still signed in is not a new sign-in.
    f.setSession(SessionStatus::signedIn);
    EXPECT_EQ(signedIn, 1);

    f.setSession(SessionStatus::signedOut);
    // Only the part before the question mark is compared, because the location may carry a query
    // after sign-out: "/login?x=1" would still count as "/login".
    EXPECT_EQ(app.router().location().section('?', 0, 0), "/login");
    EXPECT_EQ(app.findChild<AppShell *>(), nullptr);
}

TEST(SolvaneApp, ShowsTheSplashWhileTheSessionLoads)
{
    AppFixture f;
    // Set on the notifier before the app exists, so loading is the first state the app sees.
    f.container->notifier(test::testSessionProvider).set(SessionStatus::loading);
    SolvaneApp app(*f.container);
    app.show();
    vo::test::drainEvents();
    EXPECT_NE(app.router().location(), "/login");
    EXPECT_EQ(app.findChild<AppShell *>(), nullptr);
}

TEST(SolvaneApp, AnOpenedTargetSetsTheSiteBeforeItNavigates)
{
    AppFixture f;
    f.setSession(SessionStatus::signedIn);
    SolvaneApp app(*f.container);
    vo::test::drainEvents();

    // Holds the site as it was at each location change. If navigation came first, the first entry
    // would be "none", although the site read afterwards would still be right.
    QStringList siteAtNavigation;
    QObject::connect(&app.router(), &router::Router::locationChanged, [&](const QString &) {
        siteAtNavigation << f.container->read(currentClientIdProvider).value_or("none");
    });
    // Only the container is passed in, yet the location checked below is that of the app's own
    // router.
    navigateToTarget(*f.container, NavigationTarget{QString("plant-b"), "/alerts"});
    EXPECT_EQ(f.container->read(currentClientIdProvider), "plant-b");
    // The chosen site is also written to the preferences, not just held in the container.
    EXPECT_EQ(f.prefs->get(kActiveSiteSlug), "plant-b");
    EXPECT_TRUE(app.router().location().startsWith("/alerts"));
    ASSERT_FALSE(siteAtNavigation.isEmpty());
    EXPECT_EQ(siteAtNavigation.first(), "plant-b");

    // Without a site the current one stays.
    navigateToTarget(*f.container, NavigationTarget{std::nullopt, "/dashboards"});
    EXPECT_EQ(f.container->read(currentClientIdProvider), "plant-b");
    EXPECT_TRUE(app.router().location().startsWith("/dashboards"));
}

TEST(SolvaneApp, NotificationTapsNavigateAndUndecodablePayloadsChangeNothing)
{
    // The notifier gets a plain pointer to the registry, so the registry is declared first and
    // outlives it.
    platform::ChannelRegistry registry;
    auto channel = std::make_shared<FakeNotificationsChannel>();
    registry.registerChannel(channel);
    auto notifier = std::make_shared<PluginLocalNotifier>(&registry);
    vo::test::runTask(notifier->initialize());

    AppFixture f({localNotifierProvider.overrideWithValue(std::shared_ptr<LocalNotifier>(notifier))});
    f.setSession(SessionStatus::signedIn);
    SolvaneApp app(*f.container);
    vo::test::drainEvents();
    const QString before = app.router().location();

    // Neither text decodes to a target, so both the location and the unset site must stay as they
    // were.
    channel->tap("not a target");
    channel->tap("");
    EXPECT_EQ(app.router().location(), before);
    EXPECT_EQ(f.container->read(currentClientIdProvider), std::nullopt);

    // The payload is built with the app's own encoder, so this covers the round trip from target
    // to text and back, site included.
    channel->tap(encodeAppLinkTarget({QString("plant-c"), "/alerts"}));
    EXPECT_EQ(f.container->read(currentClientIdProvider), "plant-c");
    EXPECT_TRUE(app.router().location().startsWith("/alerts")) << app.router().location().toStdString();
}

TEST(PluginLocalNotifier, ShowsByTagCancelsDuplicatesAndFailsToStartWithoutThePlugin)
{
    platform::ChannelRegistry registry;
    auto channel = std::make_shared<FakeNotificationsChannel>();
    registry.registerChannel(channel);
    PluginLocalNotifier notifier(&registry);
    vo::test::runTask(notifier.initialize());

    vo::test::runTask(notifier.show("Tank 3 high", "Level 92 %", QString("{}"), QString("alert-7")));
    vo::test::runTask(notifier.show("No tag", "body", std::nullopt, std::nullopt));
    // mid(1) skips the logged initialize call. The id is derived from the tag, or from the title
    // when there is no tag, so "No tag" is hashed here as a title.
    EXPECT_EQ(channel->calls.mid(1), (QStringList{"show:" + QString::number(localNotificationId("alert-7")),
                                                  "show:" + QString::number(localNotificationId("No tag"))}));

    const int id = localNotificationId("alert-7");
    // Four cases in one list: the tag under its derived id, the same tag under a foreign id, an
    // empty tag, and another tag.
    channel->active = {QVariantMap{{"id", id}, {"tag", "alert-7"}},
                       QVariantMap{{"id", 5}, {"tag", "alert-7"}}, QVariantMap{{"id", 6}, {"tag", ""}},
                       QVariantMap{{"id", 8}, {"tag", "other"}}};
    // The empty tag is dropped, while a tag shown twice is listed twice.
    EXPECT_EQ(vo::test::runTask(notifier.activeTags()), (QStringList{"alert-7", "alert-7", "other"}));
    channel->calls.clear();
    vo::test::runTask(notifier.cancelByTag("alert-7"));
    // The derived id is cancelled at once, before the list is asked for. From the list only id 5
    // follows: it has the same tag, the derived id is not cancelled again, and 6 and 8 do not
    // match.
    EXPECT_EQ(channel->calls,
              (QStringList{"cancel:" + QString::number(id), "getActiveNotifications:", "cancel:5"}));

    // A failing list reads as no tags instead of throwing, and cancelling still reaches the
    // derived id because that step does not depend on the list.
    channel->failList = true;
    EXPECT_TRUE(vo::test::runTask(notifier.activeTags()).isEmpty());
    channel->calls.clear();
    vo::test::runTask(notifier.cancelByTag("alert-7"));
    EXPECT_EQ(channel->calls.first(), "cancel:" + QString::number(id));

    platform::ChannelRegistry empty;
    PluginLocalNotifier missing(&empty);
    EXPECT_THROW(vo::test::runTask(missing.initialize()), std::runtime_error);
    // Here the plug-in is registered but answers initialize with an error; the caller sees the
    // same exception type as when it is absent.
    channel->failInit = true;
    PluginLocalNotifier failing(&registry);
    EXPECT_THROW(vo::test::runTask(failing.initialize()), std::runtime_error);
}
