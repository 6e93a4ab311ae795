// The whole client against the stand-in while who is signed in changes: the
// alert socket, the data socket and the dashboard-change subscription are
// each opened for the user signed in, and closed as soon as that user gives
// way, whether by a sign-out, by another account signed in over the session,
// or by who they are being read anew. What each socket carries afterwards is
// what the next user may see.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/network/network_providers.h"
#include "app/core/push/local_notifier.h"
#include "app/core/session/signed_in.h"
#include "app/features/alerts/alert_socket.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/live_updates/data_socket.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/alerts/alert_socket_endpoint.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// Shows nothing; keeps the tags of what it was asked to show.
class RecordingNotifier final : public LocalNotifier {
public:
    QCoro::Task<> show(QString, QString, std::optional<QString>, std::optional<QString> tag) override
    {
        if (tag)
            shown << *tag;
        co_return;
    }
    QCoro::Task<QStringList> activeTags() override { co_return shown; }
    QCoro::Task<> cancelByTag(QString tag) override
    {
        shown.removeAll(tag);
        co_return;
    }
    QStringList shown;
};

struct LiveIdentityClient : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    test::FakeClock &backoff = test::lastingClock();
    std::shared_ptr<RecordingNotifier> notifications = std::make_shared<RecordingNotifier>();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;

    const QString operatorEmail = QStringLiteral("operator@demo.vorantis.test");
    const QString adminEmail = QStringLiteral("admin@demo.vorantis.test"); // North Works and Harbour Depot

    LiveIdentityClient()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                                    std::make_shared<InMemorySecureStorage>());
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&backoff)));
        overrides.push_back(
            localNotifierProvider.overrideWithValue(std::shared_ptr<LocalNotifier>(notifications)));
        test::addStartupSources(overrides);
        container = std::make_unique<reactive::Container>(std::move(overrides));
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(test::processUntil([&] { return app->router().location().startsWith("/login"); }));
    }

    ~LiveIdentityClient() override
    {
        app.reset();
        test::endClient(container);
        backoff.retire();
    }

    QString idOf(const QString &email) { return backend->accounts().findByEmail(email)->userId; }

    void signIn(const QString &email, const QString &password)
    {
        test::runTask(container->notifier(authProvider).loginWithPassword(email, password));
        ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
            << app->router().location().toStdString();
    }

    // The users behind the stand-in's open connections of each kind.
    QStringList alertSocketUsers() { return backend->alerts().socket().sessionUsers(); }
    QStringList dataSocketUsers()
    {
        QStringList out;
        for (const auto &[user, site] : backend->dataSocket().sessionUsers())
            out << user;
        return out;
    }
    QStringList changeFeedUsers()
    {
        QStringList out;
        for (const auto &[user, site] : backend->grafanaLive().sessionUsers())
            out << user;
        return out;
    }
    // Every connection of every kind is `user`'s, one of each.
    bool allOpenFor(const QString &user)
    {
        return alertSocketUsers() == QStringList{user} && dataSocketUsers() == QStringList{user} &&
               changeFeedUsers() == QStringList{user};
    }

    // Fires the first quiet rule of the site; its alert id as the socket names it.
    void fireAt(const QString &slug)
    {
        sim::AlertBook &book = backend->alerts().book();
        for (const sim::AlertRule &rule : book.site(slug)->rules)
            if (book.fire(slug, rule.uid) == sim::AlertBook::Outcome::done)
                return;
        FAIL() << "no rule left to fire at " << slug.toStdString();
    }
    QStringList framesSentTo(const QString &user, const QString &slug)
    {
        QStringList out;
        for (const auto &s : backend->alerts().socket().sent())
            if (s.userId == user && s.clientId == slug)
                out << s.alertId;
        return out;
    }
    bool notifiedAbout(const QString &slug)
    {
        return std::any_of(notifications->shown.begin(), notifications->shown.end(),
                           [&](const QString &tag) { return tag.startsWith(slug + QLatin1Char(':')); });
    }

    // The admin's reset link, opened while the operator is signed in: the
    // sign-in screen shows, and no shell reads the live feeds meanwhile.
    QString openAdminResetLink()
    {
        const QString code =
            backend->accounts().startPasswordReset(*backend->accounts().findByEmail(adminEmail));
        app->router().go(QStringLiteral("/login?reset=1&email=") + QUrl::toPercentEncoding(adminEmail) +
                         QStringLiteral("&code=") + code);
        EXPECT_TRUE(test::processUntil([&] {
            return app->findChild<QWidget *>("solvane-login-stage-switch");
        })) << app->router().location().toStdString();
        return code;
    }
    void resetAdminPassword(const QString &code)
    {
        const auto result =
            test::runTask(container->notifier(authProvider)
                              .resetPassword(adminEmail, code, QStringLiteral("Harbour-lights-42!")));
        ASSERT_EQ(result, PasswordResetResult::ok);
        app->router().go(QStringLiteral("/")); // as the reset stage does once signed in
        ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
            << app->router().location().toStdString();
    }
    std::string openConnections()
    {
        return (alertSocketUsers().join(',') + " / " + dataSocketUsers().join(',') + " / " +
                changeFeedUsers().join(','))
            .toStdString();
    }
};

// Signed in as the operator, a reset link for the admin: going on signs the
// operator out on the sign-in screen, which closes every connection opened
// for the operator at once; the admin's password set, each connection is the
// admin's. A rule firing at River Plant, which the admin cannot see, reaches
// neither a connection of the operator nor the client; one at North Works
// reaches the admin's.
TEST_F(LiveIdentityClient, ALinkForAnotherAccountLeavesNothingOpenForTheFirst)
{
    signIn(operatorEmail, QStringLiteral("Operator-demo-1"));
    const QString op = idOf(operatorEmail), admin = idOf(adminEmail);
    ASSERT_TRUE(test::processUntil([&] { return allOpenFor(op); })) << openConnections();

    const QString code = openAdminResetLink();
    test::runTask(container->notifier(authProvider).logout()); // "Sign out and continue"
    EXPECT_TRUE(test::processUntil([&] {
        return alertSocketUsers().isEmpty() && dataSocketUsers().isEmpty() && changeFeedUsers().isEmpty();
    })) << openConnections();

    resetAdminPassword(code);
    ASSERT_TRUE(test::processUntil([&] { return allOpenFor(admin); })) << openConnections();
    fireAt(QStringLiteral("river-plant"));
    fireAt(QStringLiteral("north-works"));
    ASSERT_TRUE(test::processUntil([&] { return notifiedAbout(QStringLiteral("north-works")); }))
        << notifications->shown.join(',').toStdString();
    test::drainEvents();
    EXPECT_EQ(framesSentTo(op, QStringLiteral("river-plant")), QStringList());
    EXPECT_EQ(framesSentTo(op, QStringLiteral("north-works")), QStringList());
    EXPECT_EQ(framesSentTo(admin, QStringLiteral("river-plant")), QStringList());
    EXPECT_EQ(framesSentTo(admin, QStringLiteral("north-works")).size(), 1);
    EXPECT_FALSE(notifiedAbout(QStringLiteral("river-plant")))
        << notifications->shown.join(',').toStdString();
}

// The same link completed without signing out first, as a look-alike address
// once allowed: the admin is signed in over the operator's session, and the
// operator's connections give way to the admin's all the same.
TEST_F(LiveIdentityClient, AnotherAccountSignedInOverTheSessionGetsConnectionsOfItsOwn)
{
    signIn(operatorEmail, QStringLiteral("Operator-demo-1"));
    const QString op = idOf(operatorEmail), admin = idOf(adminEmail);
    ASSERT_TRUE(test::processUntil([&] { return allOpenFor(op); })) << openConnections();

    resetAdminPassword(openAdminResetLink());
    EXPECT_TRUE(test::processUntil([&] { return allOpenFor(admin); })) << openConnections();
    fireAt(QStringLiteral("river-plant")); // the stand-in sends its frames as the rule fires
    EXPECT_EQ(framesSentTo(op, QStringLiteral("river-plant")), QStringList());
}

// Who the user is read anew (the identity generation moves on) while the
// shell is shown: each connection is closed and opened again, once.
TEST_F(LiveIdentityClient, ANewIdentityGenerationOpensEveryConnectionAgain)
{
    signIn(operatorEmail, QStringLiteral("Operator-demo-1"));
    const QString op = idOf(operatorEmail);
    ASSERT_TRUE(test::processUntil([&] { return allOpenFor(op); })) << openConnections();
    const std::shared_ptr<alerts::AlertSocket> alertSocket = container->read(alerts::alertSocketProvider);
    const std::shared_ptr<DataSocket> dataSocket = container->read(dataSocketProvider);

    container->notifier(identityGenerationProvider).bump();
    ASSERT_TRUE(test::processUntil([&] {
        return container->read(alerts::alertSocketProvider) != alertSocket &&
               container->read(dataSocketProvider) != dataSocket && alertSocket->isStopped() &&
               allOpenFor(op);
    })) << openConnections();
    EXPECT_FALSE(alertSocket->isConnected());
    EXPECT_FALSE(dataSocket->isConnected());
}

} // namespace
