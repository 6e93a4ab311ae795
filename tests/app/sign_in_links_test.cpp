// The reset and invitation links the stand-in mails, opened by the whole
// client as the host hands them over: to a running client over its local
// socket, and as the argument of the start. Each ends signed in. A link for
// another account than the signed-in one asks first, and nothing read for
// the first account is read again with the next one's token.

#include "app/app.h"
#include "tests/app/composed_app.h"
#include "app/core/config/config_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/auth/login_screen.h"
#include "app/features/whats_new/whats_new.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/routing/app_router_provider.h"
#include "host/plugins/app_links_plugin.h"
#include "lib/jwt/jwt.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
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

    // Each request of a site ("/grafana/<site>/…", "/dashboards/<site>", …):
    // the e-mail its token names, the site and the path.
    struct SiteRequest {
        QString who, site, path;
    };
    std::vector<SiteRequest> siteRequests;

    SignInLinks()
    {
        server.listenLoopback();
        server.onRequest([this](const QHttpServerRequest &r) {
            static const QRegularExpression site(
                QStringLiteral("^/(grafana|dashboards|goalert|ws/data|clients)/([^/]+)"));
            const QString path = r.url().path();
            const auto match = site.match(path);
            if (!match.hasMatch())
                return;
            QString who;
            const QByteArray auth = r.value("Authorization");
            if (auth.startsWith("Bearer ")) {
                try {
                    const auto claims = jwt::decodeJwtPayload(QString::fromLatin1(auth.mid(7)));
                    if (const auto *email = claims.if_contains("email"); email && email->is_string())
                        who = QString::fromStdString(std::string(email->get_string()));
                } catch (...) {
                }
            }
            siteRequests.push_back({who, match.captured(2), path});
        });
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
    QString signedInEmail()
    {
        const auto session = container->read(authProvider);
        const AuthState *state = session.valueOrNull();
        const auto *a = state ? std::get_if<Authenticated>(state) : nullptr;
        return a ? a->email : QString();
    }
    bool requested(const QString &who, const QString &path)
    {
        return std::any_of(siteRequests.begin(), siteRequests.end(),
                           [&](const SiteRequest &r) { return r.who == who && r.path == path; });
    }
    // The site requests made with `who`'s token for a site `who` does not see.
    QStringList notTheirs(const QString &who)
    {
        const sim::User *user = backend->accounts().findByEmail(who);
        QStringList out;
        for (const SiteRequest &r : siteRequests) {
            if (r.who != who)
                continue;
            const bool sees = user && (user->superAdmin ||
                                       std::any_of(user->roles.begin(), user->roles.end(),
                                                   [&](const auto &role) { return role.first == r.site; }));
            if (!sees)
                out << r.path;
        }
        return out;
    }
    // A running client listening for links on its socket, signed in as `email`.
    QTemporaryDir linkSockets;
    QString linkSocket;
    std::shared_ptr<host::AppLinksPlugin> linkPlugin;
    void startSignedIn(const QString &email, const QString &password)
    {
        linkSocket = linkSockets.filePath(QStringLiteral("vorantis.sock"));
        linkPlugin = start({});
        ASSERT_TRUE(linkPlugin->listen(linkSocket));
        ASSERT_TRUE(test::processUntil([&] { return status() == SessionStatus::signedOut; }));
        signInAs(email, password);
    }
    // A second start hands the link to the running client.
    void handOver(const QString &link)
    {
        ASSERT_TRUE(host::AppLinksPlugin::forwardToRunningInstance(linkSocket, link));
    }

    void signInAs(const QString &email, const QString &password)
    {
        test::runTask(container->notifier(authProvider).loginWithPassword(email, password));
        ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
            << app->router().location().toStdString();
        // The start page's site is read as this user.
        ASSERT_TRUE(test::processUntil([&] {
            return std::any_of(siteRequests.begin(), siteRequests.end(), [&](const SiteRequest &r) {
                return r.who == email && r.path.startsWith(QStringLiteral("/dashboards/"));
            });
        }));
    }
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

// Signed in as the operator at North Works, a reset link for an account that
// sees only River Plant: the client says who is signed in and whom the link
// is for, and goes on only after the operator signed out; no read of the
// operator's sites goes out with the new account's token.
TEST_F(SignInLinks, AResetLinkForAnotherAccountAsksAndReadsNothingOfTheFirstAccountAsTheNext)
{
    const QString operatorEmail = QStringLiteral("operator@demo.vorantis.test");
    const QString reset = QStringLiteral("reset@demo.vorantis.test");
    startSignedIn(operatorEmail, QStringLiteral("Operator-demo-1"));
    ASSERT_TRUE(requested(operatorEmail, QStringLiteral("/dashboards/north-works")));

    ASSERT_TRUE(test::runTask(container->notifier(authProvider).sendPasswordResetLink(reset)));
    const QString link = lastLinkTo(reset);
    handOver(link);
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::switchAccount); }))
        << app->router().location().toStdString();
    EXPECT_EQ(findByKeyIn<QLabel>("solvane-login-switch-title")->text(), "Signed in as " + operatorEmail);
    EXPECT_EQ(findByKeyIn<QLabel>("solvane-login-switch-question")->text(),
              "Sign out and continue as " + reset + "?");
    EXPECT_EQ(status(), SessionStatus::signedIn);

    findByKeyIn<SolvaneButton>("solvane-login-switch-continue")->activate();
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::reset); }))
        << app->router().location().toStdString();
    EXPECT_EQ(status(), SessionStatus::signedOut);
    choosePassword(QStringLiteral("Harbour-lights-42!"));
    ASSERT_TRUE(test::processUntil([&] { return signedInEmail() == reset; }));
    ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    // The new account's start page has been read: its overview dashboard.
    ASSERT_TRUE(test::processUntil([&] {
        return requested(reset,
                         QStringLiteral("/grafana/river-plant/api/dashboards/uid/river-plant-overview"));
    }));
    EXPECT_EQ(notTheirs(reset), QStringList());
    EXPECT_EQ(notTheirs(operatorEmail), QStringList());
}

// Signed in as the operator, invitations mailed to addresses that only look
// like the operator's: one with a long s, which the user pool keys as another
// account, and one behind a right-to-left override. Neither opens: the client
// says why where the operator is, stays signed in as the operator, and the
// invitations stay open.
TEST_F(SignInLinks, ALinkForALookAlikeOfTheSignedInAddressOpensNothing)
{
    const QString operatorEmail = QStringLiteral("operator@demo.vorantis.test");
    startSignedIn(operatorEmail, QStringLiteral("Operator-demo-1"));
    const QString lookAlikes[] = {QString::fromUtf8("operator@demo.vorantis.te\u017Ft"),
                                  QString::fromUtf8("\u202Eoperator@demo.vorantis.test")};
    int n = 20;
    for (const QString &email : lookAlikes) {
        sim::User user;
        user.userId = QStringLiteral("7d0c1f52-0a6e-4c1b-9b1e-0000000000%1").arg(++n);
        user.email = email;
        user.name = QStringLiteral("Look Alike");
        user.roles = {{QStringLiteral("river-plant"), QStringLiteral("operator")}};
        backend->accounts().invite(user);
        const QString link = lastLinkTo(email);
        ASSERT_FALSE(link.isEmpty());
        SolvaneSnackHost::of(app.get())->hideMessage();

        handOver(link);
        ASSERT_TRUE(test::processUntil([&] { return SolvaneSnackHost::of(app.get())->isShowing(); }));
        EXPECT_EQ(SolvaneSnackHost::of(app.get())->text(),
                  "This link names an email address that isn’t valid, so it wasn’t opened.");
        test::drainEvents();
        EXPECT_EQ(app->router().location(), QStringLiteral("/"));
        EXPECT_EQ(login(), nullptr);
        EXPECT_EQ(signedInEmail(), operatorEmail);
        EXPECT_TRUE(backend->accounts().hasPendingInvite(email));
    }
}

// "Stay signed in" drops the link: the operator stays, and the code is not spent.
TEST_F(SignInLinks, StayingSignedInDropsTheLink)
{
    const QString operatorEmail = QStringLiteral("operator@demo.vorantis.test");
    const QString invitee = QStringLiteral("invitee@demo.vorantis.test");
    startSignedIn(operatorEmail, QStringLiteral("Operator-demo-1"));

    handOver(lastLinkTo(invitee));
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::switchAccount); }));
    EXPECT_EQ(findByKeyIn<QLabel>("solvane-login-switch-detail")->text(),
              "This link accepts an invitation for " + invitee + " and signs that account in.");
    QTest::mouseClick(findByKeyIn<QWidget>("solvane-login-switch-stay"), Qt::LeftButton);
    ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    EXPECT_EQ(signedInEmail(), operatorEmail);
    EXPECT_EQ(backend->accounts().findByEmail(invitee), nullptr) << "the invitation is still open";
}

// A super admin viewing the app as the operator, and a client that starts
// with a stored session and a link: each asks first, naming the signed-in
// account; going on ends the view-as session with the sign-out.
TEST_F(SignInLinks, ALinkAsksInEverySignedInState)
{
    const QString super = QStringLiteral("super@vorantis.test");
    const QString invitee = QStringLiteral("invitee@demo.vorantis.test");
    startSignedIn(super, QStringLiteral("Super-demo-1"));
    const sim::User *op = backend->accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"));
    test::runTask(container->notifier(actingAsProvider).start(op->userId, QStringLiteral("support call")));
    ASSERT_TRUE(container->read(actingAsProvider).has_value());

    handOver(lastLinkTo(invitee));
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::switchAccount); }));
    EXPECT_EQ(findByKeyIn<QLabel>("solvane-login-switch-title")->text(), "Signed in as " + super);
    EXPECT_TRUE(findByKeyIn<QLabel>("solvane-login-switch-detail")
                    ->text()
                    .endsWith("Viewing as Olivia Operator ends too."));
    findByKeyIn<SolvaneButton>("solvane-login-switch-continue")->activate();
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::invite); }));
    EXPECT_FALSE(container->read(actingAsProvider).has_value());
    EXPECT_EQ(status(), SessionStatus::signedOut);

    // Back to sign in, the super admin signs in again and quits; the next
    // start, with the stored session restoring, is handed the link.
    QTest::mouseClick(findByKeyIn<QWidget>("solvane-login-back"), Qt::LeftButton);
    ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/login"); }));
    signInAs(super, QStringLiteral("Super-demo-1"));
    app.reset();
    test::endClient(container);
    start({QStringLiteral("--backend"), server.baseUrl().toString(), lastLinkTo(invitee)});
    ASSERT_TRUE(test::processUntil([&] { return onStage(LoginStage::switchAccount); }))
        << app->router().location().toStdString();
    EXPECT_EQ(status(), SessionStatus::signedIn);
    EXPECT_EQ(findByKeyIn<QLabel>("solvane-login-switch-title")->text(), "Signed in as " + super);
}

} // namespace
