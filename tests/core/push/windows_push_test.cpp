/*
 * Checks how Windows push support is judged and how the push service behaves against a host that
 * is played by two fake channels. The first tests call plain functions that turn capabilities, a
 * setting text or a pair of channel addresses into an answer. The later ones build a
 * WindowsPushService on the fixture's registry and clock, script the host's replies by method name
 * and watch what the service returns or emits. Refreshes depend on the fake clock and on queued
 * events, so those tests advance the clock and then drain the event loop before they look.
 */
#include "app/core/push/windows_push.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

TEST(WindowsPush, CapabilitiesGiveTheFirstUnavailability)
{
    using U = WindowsPushUnavailable;
    using R = PushUnsupportedReason;
    // One set of capabilities with both answers expected for it: the internal cause, and the
    // reason reported to the rest of the application. The two are not one to one, as
    // runtimeMissing and unsupported both give windowsRuntimeMissing.
    struct Case {
        const char *name;
        WindowsPushCapabilities caps;
        std::optional<U> unavailable;
        std::optional<R> reason;
    };
    // Rows that meet several conditions fix their order. The runtime error row also has the flags
    // of "no identity" and "unsupported version", yet runtimeMissing wins. The "no identity" row
    // has the same false third flag that alone makes the next row elevated, so noIdentity comes
    // before elevated. A channel error counts only when it is kWrongServerIdentity; the other code
    // leaves push available.
    const std::vector<Case> cases{
        {"available", {}, std::nullopt, std::nullopt},
        {"runtime error wins over no identity",
         {QStringLiteral("dll"), true, false, std::nullopt, true},
         U::runtimeMissing,
         R::windowsRuntimeMissing},
        {"no identity",
         {std::nullopt, true, false, std::nullopt, false},
         U::noIdentity,
         R::windowsNoIdentity},
        {"elevated", {std::nullopt, false, false, std::nullopt, false}, U::elevated, R::windowsElevated},
        {"wrong server identity while unelevated",
         {std::nullopt, false, true, kWrongServerIdentity, false},
         U::elevated,
         R::windowsElevated},
        {"another channel error", {std::nullopt, false, true, 0x80070005, false}, std::nullopt, std::nullopt},
        {"unsupported version",
         {std::nullopt, false, true, std::nullopt, true},
         U::unsupported,
         R::windowsRuntimeMissing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowsPushUnavailable(c.caps), c.unavailable);
        EXPECT_EQ(windowsUnsupportedReason(c.caps), c.reason);
    }
}

TEST(WindowsPush, NotificationSettingMapsToPermission)
{
    EXPECT_EQ(windowsPermissionFromSetting(QStringLiteral("enabled")), PushPermission::authorized);
    for (const char *s :
         {"disabledForApplication", "disabledForUser", "disabledByGroupPolicy", "disabledByManifest"})
        EXPECT_EQ(windowsPermissionFromSetting(QString::fromLatin1(s)), PushPermission::denied) << s;
    // A missing setting and a text that is not known both give notDetermined, not denied. The
    // match is case-sensitive, so "Enabled" with a capital is such an unknown text.
    EXPECT_EQ(windowsPermissionFromSetting(std::nullopt), PushPermission::notDetermined);
    EXPECT_EQ(windowsPermissionFromSetting(QStringLiteral("Enabled")), PushPermission::notDetermined);
}

TEST(WindowsPush, RefreshHandsOutOnlyAChangedChannel)
{
    // With no earlier channel the new one counts as changed and is handed out; an equal one gives
    // nullopt, so listeners are not told twice of the same address.
    EXPECT_EQ(windowsRefreshedChannel(std::nullopt, QStringLiteral("https://wns/1")),
              QStringLiteral("https://wns/1"));
    EXPECT_EQ(windowsRefreshedChannel(QStringLiteral("https://wns/1"), QStringLiteral("https://wns/1")),
              std::nullopt);
    EXPECT_EQ(windowsRefreshedChannel(QStringLiteral("https://wns/1"), QStringLiteral("https://wns/2")),
              QStringLiteral("https://wns/2"));
}

TEST(NoopPushService, AnswersUnsupportedNotConfigured)
{
    NoopPushService noop;
    EXPECT_FALSE(noop.isSupported());
    EXPECT_EQ(noop.unsupportedReason(), PushUnsupportedReason::notConfigured);
    EXPECT_EQ(PushTokenUnavailable(PushRegistration::elevated).toString(), "PushTokenUnavailable(elevated)");
}

} // namespace
} // namespace vo

namespace vo {
namespace {

// The host's Windows side: answers the "solvane/wns" methods and sends activations.
class FakeWns final : public platform::Channel {
public:
    QString name() const override { return QString::fromLatin1(kWnsChannel); }
    // Replies by method name, which a test may change between calls. A method with no entry
    // answers notImplemented, just as if the host lacked it.
    QMap<QString, platform::ChannelReply> replies;
    int channelRequests = 0;
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        // Only channel requests are counted, so that a test can tell how often the service asked
        // Windows for a channel, apart from its other calls.
        if (method == QLatin1String("createChannel"))
            ++channelRequests;
        return ready(replies.value(method, platform::ChannelReply::notImplemented(method)));
    }
};

// The event side is one way: the service listens, the test pushes events with send, and a call in
// the other direction is answered with notImplemented.
class FakeWnsEvents final : public platform::Channel {
public:
    QString name() const override { return QString::fromLatin1(kWnsEventChannel); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        return ready(platform::ChannelReply::notImplemented(method));
    }
    void send(const QVariantMap &event) { sendEvent(QStringLiteral("event"), event); }
};

// Both channels are registered before a service is built on the registry. The fixture keeps its
// own shared pointers to them, so replies can be changed afterwards. Services take the registry's
// address, so a test declares the fixture first and it outlives them.
struct WnsFixture {
    platform::ChannelRegistry registry;
    std::shared_ptr<FakeWns> wns = std::make_shared<FakeWns>();
    std::shared_ptr<FakeWnsEvents> events = std::make_shared<FakeWnsEvents>();
    test::FakeClock clock;
    WnsFixture()
    {
        registry.registerChannel(wns);
        registry.registerChannel(events);
    }
};

TEST(WindowsPushService, TokenPermissionAndMissingHost)
{
    WnsFixture f;
    WindowsPushService push(&f.registry, {}, f.clock);
    EXPECT_TRUE(push.isSupported());
    // No reply is set yet, so createChannel answers notImplemented. That gives no token rather
    // than an exception, and the permission is likewise undetermined.
    EXPECT_EQ(test::runTask(push.token()), std::nullopt) << "no host implementation";
    EXPECT_EQ(test::runTask(push.permissionStatus()), PushPermission::notDetermined);

    f.wns->replies["createChannel"] = platform::ChannelReply::success(QStringLiteral("https://wns/1"));
    EXPECT_EQ(test::runTask(push.token()), QStringLiteral("https://wns/1"));
    // The error text decides: "elevated" throws PushTokenUnavailable, while another error, such as
    // the code set next, just yields no token.
    f.wns->replies["createChannel"] = platform::ChannelReply::error(QStringLiteral("elevated"));
    EXPECT_THROW(test::runTask(push.token()), PushTokenUnavailable);
    f.wns->replies["createChannel"] = platform::ChannelReply::error(QStringLiteral("0x80070490"));
    EXPECT_EQ(test::runTask(push.token()), std::nullopt);

    f.wns->replies["notificationSetting"] =
        platform::ChannelReply::success(QStringLiteral("disabledByGroupPolicy"));
    EXPECT_EQ(test::runTask(push.permissionStatus()), PushPermission::denied);
    EXPECT_EQ(test::runTask(push.requestPermission()), PushPermission::denied) << "Windows has no prompt";
    // A successful reply that holds no value is treated like a missing setting, not like a
    // refusal.
    f.wns->replies["notificationSetting"] = platform::ChannelReply::success(QVariant());
    EXPECT_EQ(test::runTask(push.permissionStatus()), PushPermission::notDetermined);
    EXPECT_FALSE(test::runTask(push.openSystemSettings()));

    // The host's replies play no part here: the capabilities alone, with the third flag false,
    // make the service unsupported.
    WindowsPushService elevated(&f.registry, {std::nullopt, false, false, std::nullopt, false}, f.clock);
    EXPECT_FALSE(elevated.isSupported());
    EXPECT_EQ(elevated.unsupportedReason(), PushUnsupportedReason::windowsElevated);
}

TEST(WindowsPushService, DailyRefreshEmitsOnlyAChangedChannel)
{
    WnsFixture f;
    WindowsPushService push(&f.registry, {}, f.clock);
    QStringList refreshed;
    QObject::connect(&push, &PushService::tokenRefreshes, [&](const QString &t) { refreshed << t; });
    f.wns->replies["createChannel"] = platform::ChannelReply::success(QStringLiteral("https://wns/1"));
    test::runTask(push.token());
    test::runTask(push.start());

    f.clock.advance(kWnsRefreshInterval);
    // The clock only starts the refresh; its result arrives through the event loop, so the loop is
    // drained before the list is checked.
    test::drainEvents();
    EXPECT_TRUE(refreshed.isEmpty()) << "same channel";
    // A failed refresh emits nothing and ends neither the schedule nor the memory of the last
    // channel: one interval later the new address is still found and emitted.
    f.wns->replies["createChannel"] = platform::ChannelReply::error(QStringLiteral("network"));
    f.clock.advance(kWnsRefreshInterval);
    test::drainEvents();
    f.wns->replies["createChannel"] = platform::ChannelReply::success(QStringLiteral("https://wns/2"));
    f.clock.advance(kWnsRefreshInterval);
    test::drainEvents();
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("https://wns/2")});
    // One request from token() and one from each of the three intervals make 4, so start() itself
    // asks for no channel.
    EXPECT_EQ(f.wns->channelRequests, 4);
}

TEST(WindowsPushService, AWindowsStartUpChoosesItAsThePushService)
{
    WnsFixture f;
    f.wns->replies["initialActivation"] = platform::ChannelReply::success(QStringLiteral("type=test"));
    const WindowsPushCapabilities caps{std::nullopt, false, true, std::nullopt, false};
    std::shared_ptr<PushService> chosen = test::runTask(startWindowsPush(&f.registry, caps, f.clock));
    // The application connects in the same turn; the launch toast comes after.
    QList<NavigationTarget> routes;
    QObject::connect(chosen.get(), &PushService::deepLinkRoutes,
                     [&](const NavigationTarget &t) { routes << t; });
    // Advancing by zero is enough to release the launch route. It is held back just until the
    // caller has had its turn to connect; sent at once, it would be lost, as nobody was listening
    // yet.
    f.clock.advance(std::chrono::milliseconds(0));
    test::drainEvents();
    EXPECT_EQ(routes.size(), 1);

    // The diagnostics follow the chosen service: with the Windows one in place they give the
    // capabilities it was started with, and in a container without this override they are nullopt.
    reactive::Container windows({pushServiceProvider.overrideWithValue(chosen)});
    EXPECT_EQ(windows.read(pushServiceProvider), chosen);
    EXPECT_EQ(windows.read(windowsPushDiagnosticsProvider), caps);
    reactive::Container elsewhere;
    EXPECT_EQ(elsewhere.read(windowsPushDiagnosticsProvider), std::nullopt);
}

TEST(WindowsPushService, RoutesStartWithTheLaunchToastThenFollowClicks)
{
    WnsFixture f;
    WindowsPushService push(&f.registry, {}, f.clock);
    QList<NavigationTarget> routes;
    QObject::connect(&push, &PushService::deepLinkRoutes, [&](const NavigationTarget &t) { routes << t; });
    f.wns->replies["initialActivation"] = platform::ChannelReply::success(QStringLiteral("type=test"));
    // Here the listener is connected before start(), so the launch route has arrived when start()
    // is done and the clock need not move.
    test::runTask(push.start());
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes[0].location, "/settings/notifications");

    f.events->send({{"kind", "activation"}, {"argument", "clientId=north;uid=boilers"}});
    f.events->send({{"kind", "activation"}, {"argument", "payload=x"}}); // a local toast: the tap path's
    f.events->send({{"kind", "dismissed"}, {"argument", "type=test"}});
    // The argument has to be text, so a number is passed over. The next event has text but no key
    // that leads anywhere, and is passed over too.
    f.events->send({{"kind", "activation"}, {"argument", 7}});
    f.events->send({{"kind", "activation"}, {"argument", "nothing=here"}});
    // Of the five events just the first adds a route: 1 from the launch toast + 1 = 2. The
    // assertion also guards the index below.
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[1].clientId, QStringLiteral("north"));
}

} // namespace
} // namespace vo
