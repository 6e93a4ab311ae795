// One run of the whole client against the stand-in, two users: the manager
// signs in, looks, signs out, and the client admin signs in. Nothing read as
// the manager is shown to the client admin.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/network/network_providers.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/sites/site_switcher.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;
using namespace std::chrono_literals;

namespace {

// Both users share this one container, window, preferences and keychain, so whatever the first
// leaves behind is there for the second to meet. dir stays declared above prefs, whose initializer
// takes its path from it.
struct NextUser : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    // The backend clients' retries wait until stepped; requests may outlive the test (see lastingClock).
    test::FakeClock &backoff = test::lastingClock();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;

    NextUser()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&backoff)));
        // As start-up binds them: the sites' health and the alerts from the backend.
        overrides.push_back(orbendFleetStatusSourceOverride());
        for (auto &o : alertSourceOverrides())
            overrides.push_back(std::move(o));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        // Nobody is signed in yet, so each test starts from the login screen. This is an EXPECT
        // because a fatal assertion returns, which a constructor does not allow.
        EXPECT_TRUE(test::processUntil([&] { return app->router().location().startsWith("/login"); }));
    }

    ~NextUser() override
    {
        // The window was built over the container, so it goes first. The clock is retired last,
        // because the container was given a plain pointer to it.
        app.reset();
        test::endClient(container);
        backoff.retire();
    }

    void signIn(const char *email, const char *password)
    {
        test::runTask(container->notifier(authProvider)
                          .loginWithPassword(QString::fromUtf8(email), QString::fromUtf8(password)));
        ASSERT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
            << app->router().location().toStdString();
    }

    void signOut()
    {
        test::runTask(container->notifier(authProvider).logout());
        ASSERT_TRUE(test::processUntil([&] { return app->router().location().startsWith("/login"); }));
    }

    // The site switcher's tiles once the sites' health is in: slug and status line.
    QMap<QString, QString> switcher()
    {
        // Each call builds new content over the same container, so anything left from the last
        // user comes from the providers and not from a widget that was kept.
        SiteSwitcherContent content(*container, true, [](std::optional<QString>) {});
        content.resize(560, 600);
        content.show();
        // The result is not checked: if the wait gives up, the map holds whatever tiles there are
        // and the caller's comparison of keys fails.
        test::processUntil([&] {
            const auto &fleet = container->read(fleetStatusProvider);
            return !fleet.isLoading() && !content.tiles().isEmpty();
        });
        test::drainEvents();
        QMap<QString, QString> out;
        // QMap orders by slug, so keys() compares against an alphabetical list whatever order the
        // tiles have. A tile without a status line is kept as "(none)", which the tests look for.
        for (SiteTile *tile : content.tiles())
            out.insert(tile->site().slug, tile->statusText().value_or(QStringLiteral("(none)")));
        return out;
    }

    QStringList listedSlugs()
    {
        test::processUntil([&] {
            const auto &sites = container->read(clientsProvider);
            return !sites.isLoading() && sites.hasValue();
        });
        QStringList out;
        // Without a value the result is an empty list; otherwise the slugs keep the provider's
        // order.
        if (const SiteList *sites = container->read(clientsProvider).valueOrNull())
            for (const Site &s : *sites)
                out << s.slug;
        return out;
    }
};

// The two users share north-works only. Health kept from the manager would cover north-works and
// river-plant, so harbour-depot is the tile that would show "(none)".
TEST_F(NextUser, TheSiteSwitcherReadsTheNextUsersHealth)
{
    signIn("manager@demo.vorantis.test", "Manager-demo-1");
    const auto manager = switcher();
    EXPECT_EQ(manager.keys(), (QStringList{"north-works", "river-plant"}));
    for (const QString &status : manager)
        EXPECT_NE(status, "(none)");
    signOut();

    signIn("admin@demo.vorantis.test", "Admin-demo-1");
    const auto admin = switcher();
    EXPECT_EQ(admin.keys(), (QStringList{"harbour-depot", "north-works"}));
    for (auto it = admin.begin(); it != admin.end(); ++it)
        EXPECT_NE(it.value(), "(none)") << it.key().toStdString() << " has no health line";
    // Read from the provider as well, since an entry for a site that has no tile would not show in
    // the switcher.
    const FleetStatus *fleet = container->read(fleetStatusProvider).valueOrNull();
    ASSERT_TRUE(fleet);
    EXPECT_FALSE(fleet->contains(QStringLiteral("river-plant"))) << "the manager's site";
}

// While the backend cannot list the sites, the next user's list comes from
// their own token, not from the list kept for the last user.
TEST_F(NextUser, AnUnlistedSiteListIsNotTheLastUsers)
{
    signIn("manager@demo.vorantis.test", "Manager-demo-1");
    ASSERT_EQ(listedSlugs(), (QStringList{"north-works", "river-plant"}));
    signOut();

    // Added only after the manager's list has been read, so there is an earlier list that could
    // wrongly reappear.
    server.faults().add(*sim::parseFaultRule(QStringLiteral("GET /clients status=503")).rule);
    // Not signIn(), whose wait never steps the backoff clock: retries of the failing request would
    // stay pending there.
    test::runTask(
        container->notifier(authProvider)
            .loginWithPassword(QStringLiteral("admin@demo.vorantis.test"), QStringLiteral("Admin-demo-1")));
    ASSERT_TRUE(test::processUntil([&] {
        // Moves the fake clock four seconds per pass, and only while a retry is waiting, so the
        // retries run out without real delay.
        if (backoff.pendingTimers() > 0)
            backoff.advance(4s);
        const auto &sites = container->read(clientsProvider);
        return !sites.isLoading() && sites.hasValue();
    }));
    QStringList slugs = listedSlugs();
    // Only which sites are listed matters here, not their order.
    slugs.sort();
    EXPECT_EQ(slugs, (QStringList{"harbour-depot", "north-works"}));
}

} // namespace
