// The reset and invitation links the stand-in mails, opened by the whole
// client as the host hands them over: to a running client over its local
// socket, and as the argument of the start. Each ends signed in.

#include "app/app.h"
#include "tests/app/composed_app.h"
#include "app/core/config/config_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/login_screen.h"
#include "app/features/whats_new/whats_new.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/routing/app_router_provider.h"
#include "host/plugins/app_links_plugin.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vo;

namespace {

struct SignInLinks : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;
    platform::ChannelRegistry registry;
    std::unique_ptr<SolvaneApp> app;

    SignInLinks()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
    }
    ~SignInLinks() override
    {
        app.reset();
        test::endClient(container);
    }

    // The client as the host starts it with these arguments.
    std::shared_ptr<host::AppLinksPlugin> start(const QStringList &arguments)
    {
        auto links = std::make_shared<host::AppLinksPlugin>(QStringList{"vorantis"} + arguments, nullptr);
        registry.registerChannel(links);
        container = std::make_unique<reactive::Container>(
            test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain));
        app = std::make_unique<SolvaneApp>(*container, &registry);
        app->resize(1100, 700);
        app->show();
        return links;
    }

    QString lastLinkTo(const QString &to)
    {
        const auto mail = backend->accounts().mailbox(to);
        return mail.isEmpty() ? QString() : mail.last().link;
    }
    QString linkValue(const QString &link, const QString &key)
    {
        return QUrlQuery(QUrl(link)).queryItemValue(key, QUrl::FullyDecoded);
    }

    SessionStatus status() { return container->read(appSessionStatusProvider); }
    LoginScreen *login() { return app->findChild<LoginScreen *>(); }
    bool onStage(LoginStage stage)
    {
        return app->router().location().startsWith(QStringLiteral("/login?")) && login() &&
               login()->isVisible() && login()->stage() == stage;
    }

    void choosePassword(const QString &password)
    {
        findByKeyIn<QLineEdit>("solvane-login-new-password")->setText(password);
        findByKeyIn<QLineEdit>("solvane-login-confirm-password")->setText(password);
        findByKeyIn<SolvaneButton>("solvane-login-set-password")->activate();
    }
    template <typename T>
    T *findByKeyIn(const char *key)
    {
        T *w = test::findByKey<T>(login(), QString::fromLatin1(key));
        EXPECT_NE(w, nullptr) << key;
        return w;
    }
};

TEST_F(SignInLinks, AResetLinkHandedToTheRunningClientSetsTheNewPasswordAndSignsIn)
{
    const QString reset = QStringLiteral("reset@demo.vorantis.test");
    QTemporaryDir sockets;
    const QString socket = sockets.filePath(QStringLiteral("vorantis.sock"));
    auto links = start({});
    ASSERT_TRUE(links->listen(socket));
    ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedOut; }));

    // The account must choose a new password: the user asks for the mail.
    ASSERT_TRUE(test::runTask(container->notifier(authProvider).sendPasswordResetLink(reset)));
    const QString link = lastLinkTo(reset);
    ASSERT_FALSE(link.isEmpty());

    // A second start hands its link over and ends.
    ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(socket, link));
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::reset); }))
        << app->router().location().toStdString();
    EXPECT_EQ(login()->links().resetEmail, reset);
    EXPECT_EQ(login()->links().resetCode, linkValue(link, QStringLiteral("code")));
    EXPECT_EQ(findByKeyIn<QLineEdit>("solvane-login-email")->text(), reset);

    choosePassword(QStringLiteral("Harbour-lights-42!"));
    ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedIn; }));
    ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
        << app->router().location().toStdString();
    EXPECT_EQ(container->notifier(authProvider).signInMethod(), SignInMethod::password);
}

TEST_F(SignInLinks, AnInvitationLinkThatStartsTheClientSetsTheFirstPasswordAndSignsIn)
{
    const QString invitee = QStringLiteral("invitee@demo.vorantis.test");
    const QString link = lastLinkTo(invitee);
    ASSERT_FALSE(link.isEmpty());

    start({QStringLiteral("--backend"), server.baseUrl().toString(), link});
    ASSERT_TRUE(test::processUntil([&] { return status() != SessionStatus::loading; }));
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::invite); }))
        << app->router().location().toStdString();
    EXPECT_EQ(login()->links().inviteEmail, invitee);
    EXPECT_EQ(login()->links().inviteToken, linkValue(link, QStringLiteral("token")));
    EXPECT_EQ(findByKeyIn<QLineEdit>("solvane-login-email")->text(), invitee);

    choosePassword(QStringLiteral("First-shift-2026!"));
    ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedIn; }));
    ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
        << app->router().location().toStdString();
    EXPECT_NE(backend->accounts().findByEmail(invitee), nullptr) << "the invitation made the account";
}

} // namespace
