/*
 * Runs the whole application object against a fake push service and a loopback server to check
 * that session and push events lead to the right effects. Changing the test session to signed in
 * makes the app post the device's token to the server, and a token refresh while signed in makes
 * it post again. A foreground test message ends in a receipt that can be read from the container.
 * The work is asynchronous, so the tests pump the event loop until the expected state is reached.
 */
#include "app/app.h"
#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/core/network/network_providers.h"
#include "tests/support/fake_push_service.h"
#include "tests/support/event_loop.h"
#include "tests/support/test_server.h"
#include "tests/support/test_session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace vo {
namespace {

// The application root with a working push service and the backend on loopback.
struct Fixture {
    QTemporaryDir dir;
    test::TestServer server;
    std::shared_ptr<test::FakePushService> push = std::make_shared<test::FakePushService>();
    // Declared last and so destroyed first, while the preferences folder, the server and the push
    // service behind its overrides still exist.
    std::unique_ptr<reactive::Container> container;

    Fixture()
    {
        server.route("POST", QStringLiteral("/me/devices"),
                     [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
        // The server is constructed by now, so its address is known; the client in the overrides
        // below sends its requests there.
        http::ClientOptions options;
        options.baseUrl = server.url();
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            appConfigProvider.overrideWithValue(
                std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
            sharedPreferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(dir.filePath("prefs.ini"))),
            test::testSessionBinding(),
            platformAppearanceSignalsProvider.overrideWithValue(PlatformAppearanceSignals{}),
            platformReduceMotionProvider.overrideWithValue(true),
            pushServiceProvider.overrideWithValue(std::shared_ptr<PushService>(push)),
            orbendHttpProvider.overrideWithValue(http::Client::create(options)),
        });
    }
    // Flushing passes the new status on to dependants, and draining lets the work they queued
    // start. The server's answer may still be outstanding afterwards, so callers wait for the
    // result themselves.
    void setSession(SessionStatus s)
    {
        container->notifier(test::testSessionProvider).set(s);
        container->flush();
        test::drainEvents();
    }
    // Lists tokens in the order the server received them. A registration without "fcmToken" makes
    // at() throw, so it cannot pass unnoticed.
    QStringList postedTokens() const
    {
        QStringList out;
        for (const auto &r : server.requests())
            if (r.method == "POST" && r.url.path() == "/me/devices")
                out << QString::fromStdString(std::string(
                    boost::json::parse(r.body.toStdString()).as_object().at("fcmToken").as_string()));
        return out;
    }
};

TEST(AppPushWiring, SignInAndRefreshedTokensRegisterTheDevice)
{
    Fixture f;
    // Built after the fixture and therefore destroyed before it, as it works on the fixture's
    // container.
    SolvaneApp app(*f.container);
    test::drainEvents();
    EXPECT_TRUE(f.postedTokens().isEmpty()) << "signed out";

    f.setSession(SessionStatus::signedIn);
    // Waits for the published state, not for the request, because the state follows the server's
    // answer.
    ASSERT_TRUE(test::processUntil(
        [&] { return f.container->read(pushRegistrationProvider) == PushRegistration::registered; }));
    EXPECT_EQ(f.postedTokens().size(), 1);

    // The session does not change here, so the second post can come only from the refresh signal.
    emit f.push->tokenRefreshes(QStringLiteral("tok-2"));
    ASSERT_TRUE(test::processUntil([&] { return f.postedTokens().size() == 2; }));
    EXPECT_EQ(f.postedTokens(), (QStringList{"tok-1", "tok-2"}));

    // A second sign-in registers again.
    f.setSession(SessionStatus::signedOut);
    f.setSession(SessionStatus::signedIn);
    // Two posts came before, so the third belongs to the round of signing out and in.
    ASSERT_TRUE(test::processUntil([&] { return f.postedTokens().size() == 3; }));
}

TEST(AppPushWiring, ForegroundTestPushRecordsAReceipt)
{
    Fixture f;
    SolvaneApp app(*f.container);
    // Keeps a listener on the receipt provider while the message arrives.
    reactive::Subscription watch = f.container->listen(pushTestReceiptProvider, [](const auto &) {});
    emit f.push->foregroundMessages(
        PushMessage{{{"type", "test"}, {"deviceId", "dev-9"}}, PushNotificationPart{"Test", ""}});
    // The id comes from the message's data, and 1 marks the first receipt. Nobody signed in, so a
    // receipt needs no session.
    EXPECT_EQ(f.container->read(pushTestReceiptProvider), (TestReceipt{"dev-9", 1}));
}

} // namespace
} // namespace vo
