// The passkey offer as the composed client makes it after sign-in: a
// password sign-in is asked, a restored session is not, and release notes
// to show come first.

#include "app/app.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/security/passkey_offer.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// A device that can hold passkeys (the question is declined, so none is made).
class PasskeyCapableDevice final : public PasskeyBridge {
public:
    // Answers yes, so a missing authenticator can never be the reason the offer stays away in the
    // tests below.
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override { co_return true; }
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine:
        // the exception is kept in the task and reaches whoever awaits it, rather than being
        // thrown at the call.
        throw PasskeyCancelledException();
        co_return boost::json::object{};
    }
    QCoro::Task<boost::json::object> authenticate(boost::json::object) override
    {
        throw PasskeyCancelledException();
        co_return boost::json::object{};
    }
};

// Member order matters: dir comes before prefs, whose initialiser asks it for a path, and
// container comes last, so it is destroyed before the server, backend and stores it was built on.
struct OfferAfterSignIn : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;

    OfferAfterSignIn()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        // With 86 stored, a sign-in is expected to land on "/"; ReleaseNotesToShowComeFirst stores
        // 83 instead and expects "/whats-new".
        prefs->set(kWhatsNewLastSeenSeq, 86);
    }
    ~OfferAfterSignIn() override
    {
        // Null when a test ends before start() has built a client.
        if (container)
            test::endClient(container);
    }

    // Each call builds a new client over the same server, preferences, cache path and keychain,
    // which is what makes a second call a second run. End the earlier client first: the assignment
    // builds the new container before it destroys the old one.
    void start()
    {
        auto o = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        // Cast to the interface because the override holds a PasskeyBridge pointer, and added
        // before the container is built, since the list is moved into it.
        o.push_back(passkeyBridgeProvider.overrideWithValue(
            std::static_pointer_cast<PasskeyBridge>(std::make_shared<PasskeyCapableDevice>())));
        container = std::make_unique<reactive::Container>(std::move(o));
    }
    SessionStatus status() { return container->read(appSessionStatusProvider); }
    void signInWithPassword()
    {
        test::runTask(container->notifier(authProvider)
                          .loginWithPassword(QStringLiteral("admin@demo.vorantis.test"),
                                             QStringLiteral("Admin-demo-1")));
        // A failed ASSERT returns from this helper only; the calling test goes on, already marked
        // as failed.
        ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedIn; }));
    }
    // A stored false does not count as marked; the tests look at contains() alone to show that
    // nothing was written.
    bool marked() { return prefs->contains(kPasskeyOfferShown) && prefs->get(kPasskeyOfferShown); }
};

TEST_F(OfferAfterSignIn, APasswordSignInIsAskedOnceARestoredSessionNever)
{
    start();
    {
        // No SolvaneApp exists in this first run, so this subscription watches the session
        // instead. The block ends it before endClient takes the container down.
        auto keep = container->listen(authProvider, [](const auto &) {});
        ASSERT_TRUE(test::processUntil([&] { return status() != SessionStatus::loading; }));
        signInWithPassword();
    }
    // A new run with the same keychain restores the session: nothing is offered.
    test::endClient(container);
    start();
    {
        // Holds a reference to the container, so the block has to close before the fixture's
        // destructor ends the client.
        SolvaneApp app(*container);
        app.resize(1280, 800);
        app.show();
        ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedIn; }));
        ASSERT_TRUE(test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }));
        // An absence cannot be waited for: once the shell is reached, the pending events are run
        // so that an offer on its way would have opened before the check.
        test::drainEvents();
        EXPECT_EQ(test::findByKey(&app, QStringLiteral("passkey-offer-title")), nullptr);
        EXPECT_FALSE(prefs->contains(kPasskeyOfferShown));

        // Signed out and in again with the password: asked, and marked before the answer.
        test::runTask(container->notifier(authProvider).logout());
        ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedOut; }));
        signInWithPassword();
        ASSERT_TRUE(test::processUntil(
            [&] { return test::findByKey(&app, QStringLiteral("passkey-offer-cancel")); }));
        EXPECT_TRUE(marked());
        QTest::mouseClick(test::findByKey(&app, QStringLiteral("passkey-offer-cancel")), Qt::LeftButton);
        // Each poll sends the deferred deletes itself, so the wait does not depend on processUntil
        // delivering them.
        ASSERT_TRUE(test::processUntil([&] {
            // A closed dialog goes by deleteLater.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !test::findByKey(&app, QStringLiteral("passkey-offer-cancel"));
        }));

        // Declined: the next password sign-in is not asked again.
        test::runTask(container->notifier(authProvider).logout());
        ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedOut; }));
        signInWithPassword();
        ASSERT_TRUE(test::processUntil([&] { return app.router().location() == QStringLiteral("/"); }));
        test::drainEvents();
        EXPECT_EQ(test::findByKey(&app, QStringLiteral("passkey-offer-title")), nullptr);
        app.hide();
    }
}

TEST_F(OfferAfterSignIn, ReleaseNotesToShowComeFirst)
{
    // Replaces the constructor's 86 before the client exists, so the lower number is there from
    // its first read.
    prefs->set(kWhatsNewLastSeenSeq, 83);
    start();
    SolvaneApp app(*container);
    app.resize(1280, 800);
    app.show();
    ASSERT_TRUE(test::processUntil([&] { return status() != SessionStatus::loading; }));
    signInWithPassword();
    ASSERT_TRUE(test::processUntil([&] { return app.router().location() == QStringLiteral("/whats-new"); }));
    test::drainEvents();
    EXPECT_EQ(test::findByKey(&app, QStringLiteral("passkey-offer-title")), nullptr);
    EXPECT_FALSE(prefs->contains(kPasskeyOfferShown)) << "left for a later sign-in";
    app.hide();
}

} // namespace
