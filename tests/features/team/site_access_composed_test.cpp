// A user whose access changes while the client is open, on the whole client
// against the stand-in: a super admin removes the client admin from North
// Works, or makes her an operator there, while her Team page is shown. The
// backend's refusal makes the client read her access again: a site she lost
// is dropped and the page moves to a site she keeps, a role she lost takes
// the Team page away, and she is told either way. A refusal that changed
// nothing changes nothing, and asks once a minute at most. Without any
// refusal, the client's minutely read of who she is finds a role taken or
// given within the minute.

#include "app/app.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_access.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/team/team_providers.h"
#include "lib/router/router.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace site_access_composed {

using namespace std::chrono_literals;

struct ComposedAccessChange : ::testing::Test, ComposedClient {
    ComposedAccessChange()
        : ComposedClient(
              {freshnessClockProvider.overrideWithValue(FreshnessClock([this] { return clock.now(); }))})
    {}
    void SetUp() override
    {
        ASSERT_TRUE(openSignedIn("admin@demo.vorantis.test", "Admin-demo-1"));
        app->router().go(QStringLiteral("/team"));
        ASSERT_TRUE(processUntil([&] { return team(QStringLiteral("north-works")) != nullptr; }));
    }

    const QList<TeamMember> *team(const QString &slug)
    {
        return container->read(teamListProvider(slug)).valueOrNull();
    }
    std::optional<QString> activeSlug()
    {
        const std::optional<Site> site = container->read(activeSiteProvider);
        return site ? std::optional<QString>(site->slug) : std::nullopt;
    }
    QString snack()
    {
        SolvaneSnackHost *host = SolvaneSnackHost::of(app.get());
        return host ? host->text() : QString();
    }
    int seen(const QString &prefix) const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const QString &line) { return line.startsWith(prefix); }));
    }
    // What a super admin does from another client.
    int asSuperAdmin(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        sim::Accounts &accounts = sim.backend().accounts();
        const QByteArray token =
            accounts.issueTokens(*accounts.findByEmail(QStringLiteral("super@vorantis.test"))).idToken;
        return sim.send(method, path, body, {{"Authorization", "Bearer " + token}}).status;
    }
    QString adaId()
    {
        return sim.backend().accounts().findByEmail(QStringLiteral("admin@demo.vorantis.test"))->userId;
    }
    void refreshTeam()
    {
        QWidget *refresh = findByKey(app.get(), QStringLiteral("team-header-refresh"));
        ASSERT_TRUE(refresh);
        QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
    }
    bool offersTeam() { return findByKey(app.get(), QStringLiteral("solvane-nav-team")) != nullptr; }
    int setAdaRole(const char *from, const char *to)
    {
        return asSuperAdmin("PUT", QStringLiteral("/clients/north-works/team/") + adaId() + QStringLiteral("/role"),
                            QByteArray(R"({"current_role":")") + from + R"(","new_role":")" + to + R"("})");
    }
    // The client's next read of who she is falls due.
    void nextRead()
    {
        clock.advance(SiteAccessCheck::kReadInterval);
        sim.now = clock.now();
    }
    // Lets the client run, the refresh back-offs included, without a wall-clock wait.
    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            drainEvents();
            clock.advance(250ms);
            sim.now = clock.now();
        }
        drainEvents();
    }
};

TEST_F(ComposedAccessChange, AClientAdminRemovedFromTheSiteShownIsToldAndMovedToTheSiteSheKeeps)
{
    ASSERT_EQ(activeSlug(), QStringLiteral("north-works"));
    const int refreshesBefore = seen(QStringLiteral("POST /cognito/"));
    ASSERT_EQ(asSuperAdmin("DELETE", QStringLiteral("/clients/north-works/team/") + adaId() +
                                         QStringLiteral("?role=client_admin")),
              204);
    refreshTeam();
    ASSERT_TRUE(processUntil([&] { return activeSlug() == QStringLiteral("harbour-depot"); }));
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("You no longer have access to North Works Water Treatment. Now showing "
                                      "Harbour Fuel Depot."));
    // She is a manager at Harbour Depot: the Team page stays, on that site.
    ASSERT_TRUE(processUntil([&] { return team(QStringLiteral("harbour-depot")) != nullptr; }));
    EXPECT_EQ(app->router().location(), QStringLiteral("/team"));
    const SiteList *sites = container->read(clientsProvider).valueOrNull();
    ASSERT_TRUE(sites);
    EXPECT_EQ(*sites, (SiteList{{QStringLiteral("Harbour Fuel Depot"), QStringLiteral("harbour-depot")}}));
    EXPECT_FALSE(container->read(canSwitchSitesProvider));
    EXPECT_EQ(container->read(voClaimsProvider)->roleFor(QStringLiteral("north-works")), std::nullopt)
        << "the session carries the roles she has now";
    EXPECT_EQ(seen(QStringLiteral("POST /cognito/")) - refreshesBefore, 1) << "one refresh";
    snapshot(app.get(), QStringLiteral("site-access-removed-admin"));
}

TEST_F(ComposedAccessChange, AClientAdminMadeAnOperatorIsToldAndLeavesTheTeamPage)
{
    ASSERT_EQ(asSuperAdmin("PUT",
                           QStringLiteral("/clients/north-works/team/") + adaId() + QStringLiteral("/role"),
                           R"({"current_role":"client_admin","new_role":"operator"})"),
              204);
    // Her own list still reads (she is no manager now, so it is refused).
    refreshTeam();
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Your role at North Works Water Treatment is now Operator."));
    EXPECT_EQ(activeSlug(), QStringLiteral("north-works"));
    ASSERT_TRUE(processUntil([&] { return app->router().location() != QStringLiteral("/team"); }));
    EXPECT_FALSE(container->read(canManageCurrentTeamProvider));
}

TEST_F(ComposedAccessChange, ARefusalThatChangedNothingAsksOnceAMinuteAndSaysNothing)
{
    // The team keeps being refused, whatever the client reads again.
    sim::FaultRuleParse parsed =
        sim::parseFaultRule(QStringLiteral("GET /clients/north-works/team status=403"));
    ASSERT_TRUE(parsed.rule);
    sim.server().faults().add(std::move(*parsed.rule));
    const int refreshesBefore = seen(QStringLiteral("POST /cognito/"));
    const auto refreshes = [&] { return seen(QStringLiteral("POST /cognito/")) - refreshesBefore; };
    refreshTeam();
    settle();
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(activeSlug(), QStringLiteral("north-works"));
    EXPECT_EQ(app->router().location(), QStringLiteral("/team"));
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
    // Refused again within the minute: not read again.
    refreshTeam();
    settle();
    EXPECT_EQ(refreshes(), 1);
    clock.advance(1min);
    sim.now = clock.now();
    refreshTeam();
    settle();
    EXPECT_EQ(refreshes(), 2);
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
}

TEST_F(ComposedAccessChange, AClientAdminRemovedFromHerLastSiteSeesOneScreenThatSaysSoAndNothingLive)
{
    const int listsBefore = seen(QStringLiteral("GET /clients 200"));
    ASSERT_EQ(asSuperAdmin("DELETE", QStringLiteral("/clients/north-works/team/") + adaId() +
                                         QStringLiteral("?role=client_admin")),
              204);
    refreshTeam();
    ASSERT_TRUE(processUntil([&] { return activeSlug() == QStringLiteral("harbour-depot"); }));
    // Then from the site she kept, while her Team page is open there.
    ASSERT_TRUE(processUntil([&] { return team(QStringLiteral("harbour-depot")) != nullptr; }));
    // Read again with the new roles, the list is settled before the next change.
    ASSERT_TRUE(processUntil([&] { return seen(QStringLiteral("GET /clients 200")) >= listsBefore + 2; }));
    ASSERT_EQ(asSuperAdmin("DELETE", QStringLiteral("/clients/harbour-depot/team/") + adaId() +
                                         QStringLiteral("?role=manager")),
              204);
    nextRead();
    const auto stranded = [&] {
        QWidget *screen = findByKey(app.get(), QStringLiteral("no-sites-screen"));
        return screen && screen->isVisible();
    };
    ASSERT_TRUE(processUntil(stranded));
    ASSERT_TRUE(processUntil([&] { return snack().startsWith(QStringLiteral("You no longer have access to Harbour")); }))
        << snack().toStdString();
    EXPECT_EQ(snack(), QStringLiteral("You no longer have access to Harbour Fuel Depot."));
    EXPECT_EQ(activeSlug(), std::nullopt);
    const auto shown = [&](const char *key) {
        QWidget *w = findByKey(app.get(), QString::fromLatin1(key));
        return w && w->isVisible();
    };
    EXPECT_TRUE(shown("no-sites-heading"));
    EXPECT_TRUE(shown("no-sites-sign-out"));
    EXPECT_TRUE(shown("site-switcher-request-access"));
    // No header (site chip, freshness), no navigation, no page of a site.
    for (const char *key : {"solvane-shell-header", "solvane-nav-overview", "solvane-nav-team",
                            "solvane-nav-settings"})
        EXPECT_FALSE(shown(key)) << key;
    auto *heading = qobject_cast<QLabel *>(findByKey(app.get(), QStringLiteral("no-sites-heading")));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("No sites available"));
    snapshot(app.get(), QStringLiteral("site-access-no-sites-left"));

    // Given a site again: the next read brings the client back to it.
    ASSERT_EQ(asSuperAdmin("POST", QStringLiteral("/clients/harbour-depot/team"),
                           R"({"email":"admin@demo.vorantis.test","role":"manager"})"),
              200);
    nextRead();
    ASSERT_TRUE(processUntil([&] { return activeSlug() == QStringLiteral("harbour-depot") && !stranded(); }));
    EXPECT_TRUE(shown("solvane-shell-header"));
    EXPECT_TRUE(shown("solvane-nav-overview"));
}

TEST_F(ComposedAccessChange, ARoleTakenAndGivenBackElsewhereShowsWithinTheMinuteWithoutARefusal)
{
    ASSERT_TRUE(offersTeam());
    const int refreshesBefore = seen(QStringLiteral("POST /cognito/"));
    const int readsBefore = seen(QStringLiteral("GET /me 200"));
    // A minute in which nothing changed reads who she is and nothing more.
    nextRead();
    ASSERT_TRUE(processUntil([&] { return seen(QStringLiteral("GET /me 200")) == readsBefore + 1; }));
    settle();
    EXPECT_EQ(seen(QStringLiteral("POST /cognito/")), refreshesBefore) << "the same roles refresh nothing";

    // Made an operator from the super admin's desk, while she reads no team.
    app->router().go(QStringLiteral("/"));
    ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    const QDateTime demoted = clock.now();
    ASSERT_EQ(setAdaRole("client_admin", "operator"), 204);
    nextRead();
    ASSERT_TRUE(processUntil([&] { return !offersTeam(); }));
    EXPECT_LE(demoted.secsTo(clock.now()), SiteAccessCheck::kReadInterval.count());
    EXPECT_FALSE(container->read(canManageCurrentTeamProvider));
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Your role at North Works Water Treatment is now Operator."));
    app->router().go(QStringLiteral("/team"));
    ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/"); }))
        << "the Team page is no longer hers";
    snapshot(app.get(), QStringLiteral("site-access-demoted-admin"));

    // Made a client admin again: the Team page comes back, and works.
    const QDateTime promoted = clock.now();
    ASSERT_EQ(setAdaRole("operator", "client_admin"), 204);
    nextRead();
    ASSERT_TRUE(processUntil([&] { return offersTeam(); }));
    EXPECT_LE(promoted.secsTo(clock.now()), SiteAccessCheck::kReadInterval.count());
    ASSERT_TRUE(processUntil([&] { return snack().endsWith(QStringLiteral("is now Client admin.")); }));
    EXPECT_EQ(snack(), QStringLiteral("Your role at North Works Water Treatment is now Client admin."));
    app->router().go(QStringLiteral("/team"));
    ASSERT_TRUE(processUntil([&] { return app->router().location() == QStringLiteral("/team"); }));
    ASSERT_TRUE(processUntil([&] { return team(QStringLiteral("north-works")) != nullptr; }));
    EXPECT_EQ(seen(QStringLiteral("POST /cognito/")) - refreshesBefore, 2) << "one refresh for each change";
    snapshot(app.get(), QStringLiteral("site-access-promoted-admin"));
}

} // namespace site_access_composed
} // namespace vo::test
