/*
 * Checks the site providers as they work together in a reactive container, with a local fake
 * server as backend and real preferences files. The claims and the server's answer go in through
 * SiteFixture; the site list settles first, and the active site, rights and dashboards are derived
 * from it. Tests that follow changes keep a listener open and flush the container before reading.
 * Where preferences or the HTTP client are replaced, the container is built again, because its
 * overrides come from the fixture's fields.
 */
#include "app/data/grafana/dashboard_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "tests/support/site_fixture.h"

#include <gtest/gtest.h>

namespace vo {
namespace site_providers_test {

using test::SiteFixture;

const QByteArray kAbcAnswer =
    R"({"clients":[{"slug":"a","name":"Alpha"},{"slug":"b","name":"Bravo"},{"slug":"c","name":"Charlie"}]})";
const SiteList kAbc{{"Alpha", "a"}, {"Bravo", "b"}, {"Charlie", "c"}};

// Builds the claims' role object, slug to role name, in the text form a token carries.
QJsonObject roles(std::initializer_list<std::pair<QString, QString>> r)
{
    QJsonObject o;
    for (const auto &[k, v] : r)
        o.insert(k, v);
    return o;
}

TEST(SiteProviders, SignedOutListsNothingAndAsksNothing)
{
    SiteFixture f({}, false);
    // The route is served although it should not be used, so the empty request list at the end
    // shows that the provider did not ask, not that there was nobody to answer.
    f.serveClients(kAbcAnswer);
    const auto sites = f.settledSites();
    ASSERT_TRUE(sites.hasValue());
    EXPECT_TRUE(sites.value().isEmpty());
    EXPECT_EQ(f.container->read(activeSiteProvider), std::nullopt);
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(SiteProviders, ViewingAsSomeoneListsTheirSitesWithoutAsking)
{
    // The three possible sources name different sites: the token has "x", the backend a, b and c,
    // and the acted-as user "y". A result of "y" can therefore come from the acting state alone.
    SiteFixture f(roles({{"x", "operator"}}), true);
    f.serveClients(kAbcAnswer);
    ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    acting.sites = {{"Yankee", "y"}};
    f.container->notifier(actingAsProvider).adopt(acting);
    const auto sites = f.settledSites();
    ASSERT_TRUE(sites.hasValue());
    EXPECT_EQ(sites.value(), (SiteList{{"Yankee", "y"}}));
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(SiteProviders, FallsBackFromTheBackendToTheCacheToTheTokenSites)
{
    // Declared outside the fixtures, so the preferences file lives on from the first block, which
    // fills the cache, into the table of failures that relies on it.
    QTemporaryDir shared;
    const QString prefsPath = shared.filePath("prefs.ini");
    const QJsonObject claims = roles({{"x", "operator"}, {"y", "manager"}});
    {
        // The backend answers: its list is used and cached.
        SiteFixture f(claims, true, false);
        f.prefs = std::make_shared<Preferences>(prefsPath);
        // The fixture's container was made with its former preferences; it has to be built again
        // after the pointer changes for the providers to use the shared file.
        f.container = std::make_unique<reactive::Container>(f.baseOverrides());
        f.serveClients(kAbcAnswer);
        EXPECT_EQ(f.settledSites().value(), kAbc);
        ASSERT_EQ(f.server.requests().size(), 1);
        EXPECT_EQ(f.server.requests().first().url.path(), "/clients");
        EXPECT_TRUE(f.server.requests().first().header("Authorization").isEmpty()); // no interceptors here
        EXPECT_EQ(decodeCachedClients(f.prefs->get(kCachedClients)), kAbc);
    }
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool keepCache;
        SiteList expected;
    };
    const SiteList fromClaims{{"x", "x"}, {"y", "y"}};
    // The order of the rows matters: the first two need the cache written above, and the last
    // removes it from the shared file for good. The claims name the sites by slug only, so the
    // slug serves as the name too.
    const Case cases[] = {
        {"server error uses the cache", 500, kAbcAnswer, true, kAbc},
        {"a body that is no object uses the cache", 200, "[1,2]", true, kAbc},
        {"no cache: the token's sites", 503, "{}", false, fromClaims},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SiteFixture f(claims);
        auto prefs = std::make_shared<Preferences>(prefsPath);
        if (!c.keepCache)
            prefs->remove(kCachedClients);
        f.prefs = prefs;
        f.container = std::make_unique<reactive::Container>(f.baseOverrides());
        f.serveClients(c.body, c.status);
        const auto sites = f.settledSites();
        ASSERT_TRUE(sites.hasValue());
        EXPECT_EQ(sites.value(), c.expected);
    }
}

TEST(SiteProviders, ARefreshedSessionListsASiteAddedMeanwhile)
{
    SiteFixture f(roles({{"a", "operator"}}));
    QByteArray answer = R"({"clients":[{"slug":"a","name":"Alpha"}]})";
    // The handler holds a reference to the local answer, so assigning to it later changes what the
    // next request gets.
    f.server.route("GET", "/clients", [&answer](const sim::Call &) { return sim::Reply::json(200, answer); });
    // Keeping a listener makes the provider stay in use, so it can react when the session changes
    // further down.
    auto keep = f.container->listen(clientsProvider, [](const auto &) {});
    EXPECT_EQ(f.settledSites().value(), (SiteList{{"Alpha", "a"}}));

    // The user is given more sites; the next token refresh carries the same claims.
    answer = kAbcAnswer;
    const AuthState *state = f.container->read(authProvider).valueOrNull();
    ASSERT_TRUE(state && std::holds_alternative<Authenticated>(*state));
    Authenticated refreshed = std::get<Authenticated>(*state);
    // Token and expiry change while the claims stay the same. The list must still be fetched
    // again, because a site added on the backend need not show in the claims.
    refreshed.idToken += QStringLiteral("-refreshed");
    refreshed.expiresAt = refreshed.expiresAt.addSecs(3600);
    f.container->notifier(authProvider).setData(AuthState(refreshed));
    f.container->flush();
    EXPECT_EQ(f.settledSites().value(), kAbc);
    // One request from the first read and one after the refresh; a smaller count would mean the
    // old list was reused.
    EXPECT_EQ(f.server.requests().size(), 2);
}

TEST(SiteProviders, AnUnreachableBackendWithACachedEmptyNameKeepsIt)
{
    SiteFixture f(roles({{"z", "operator"}}));
    f.prefs->set(kCachedClients, QStringLiteral(R"([{"slug":"a"},{"slug":"b","name":"Bravo"}])"));
    http::ClientOptions unreachable;
    // Nothing is expected to answer at this port, so the request fails without a status, unlike
    // the 500 and 503 cases above.
    unreachable.baseUrl = QUrl("http://127.0.0.1:1");
    f.http = http::Client::create(unreachable);
    f.container = std::make_unique<reactive::Container>(f.baseOverrides());
    // The cached entry without a name keeps an empty one; in a fresh answer from the backend the
    // slug would take its place. The claims' "z" is not used, since there is a cache.
    EXPECT_EQ(f.settledSites().value(), (SiteList{{"", "a"}, {"Bravo", "b"}}));
}

TEST(SiteProviders, ActiveSiteFollowsTheChoiceThenThePersistedSlugThenTheFirst)
{
    SiteFixture f(roles({{"a", "operator"}}));
    f.serveClients(kAbcAnswer);
    auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
    f.settledSites();
    f.container->flush();
    // No site has been chosen or persisted yet, so the first of the list is active.
    EXPECT_EQ(f.container->read(activeSiteProvider), kAbc[0]);

    // One call does both: it sets the current site for this run and persists its slug for the
    // next.
    makeSiteCurrent(*f.container, "b");
    EXPECT_EQ(f.container->read(activeSiteProvider), kAbc[1]);
    EXPECT_EQ(f.prefs->get(kActiveSiteSlug), "b");
    EXPECT_EQ(f.container->read(currentSiteConfigProvider).slug, "b");

    // A slug from a link that names none of the user's sites is never used:
    // the persisted choice stays active, and the Grafana configuration stays its.
    f.container->notifier(currentClientIdProvider).set(QStringLiteral("evil"));
    EXPECT_EQ(f.container->read(activeSiteProvider), kAbc[1]);
    EXPECT_EQ(f.container->read(currentSiteConfigProvider).slug, "b");

    // The current id is still "evil", and now the persisted slug matches no site either, so just
    // the first site is left.
    f.prefs->set(kActiveSiteSlug, QStringLiteral("gone"));
    // Writing to the preferences does not by itself make the provider compute again, so it is
    // invalidated to read the slug afresh.
    f.container->invalidate(activeSiteProvider);
    EXPECT_EQ(f.container->read(activeSiteProvider), kAbc[0]);
}

TEST(SiteProviders, TheChosenSiteIsActiveAgainAfterARestart)
{
    QTemporaryDir shared;
    auto prefs = std::make_shared<Preferences>(shared.filePath("prefs.ini"));
    // Each run has a new fixture and container and shares only the preferences. The second run
    // makes no choice of its own, so "b" can only come from the slug the first one stored.
    for (int run = 0; run < 2; ++run) {
        SiteFixture f(roles({{"a", "operator"}}));
        f.prefs = prefs;
        f.container = std::make_unique<reactive::Container>(f.baseOverrides());
        f.serveClients(kAbcAnswer);
        auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
        f.settledSites();
        f.container->flush();
        if (run == 0) {
            EXPECT_EQ(f.container->read(activeSiteProvider), kAbc[0]);
            makeSiteCurrent(*f.container, "b");
        }
        EXPECT_EQ(f.container->read(activeSiteProvider), kAbc[1]) << "run " << run;
    }
}

TEST(SiteProviders, RightsFollowTheListAndTheClaims)
{
    // One user with the rights expected for them: alerting is the number of sites they may get
    // alerts from, and single is the slug when that number is 1.
    struct Case {
        const char *name;
        QByteArray answer;
        QJsonObject roles;
        bool superAdmin;
        bool canSwitch;
        int alerting;
        std::optional<QString> single;
        bool manageTeam;
    };
    // No site is chosen, so "a" is active in each row and manageTeam is about "a". The operator at
    // "b" may switch among three sites but has no role at the active one, hence false; the manager
    // at "a" gets true. A super admin needs no roles: all three sites count as alerting.
    const Case cases[] = {
        {"one site", R"({"clients":[{"slug":"a"}]})", roles({{"a", "operator"}}), false, false, 1, "a",
         false},
        {"operator at one of three", kAbcAnswer, roles({{"b", "operator"}}), false, true, 1, "b", false},
        {"manager of the active site", kAbcAnswer, roles({{"a", "manager"}, {"c", "operator"}}), false, true,
         2, std::nullopt, true},
        {"super admin", kAbcAnswer, {}, true, true, 3, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SiteFixture f(c.roles, true, c.superAdmin);
        f.serveClients(c.answer);
        auto keep = f.container->listen(canSetUpOwnAlertsProvider, [](bool) {});
        auto keep2 = f.container->listen(canSwitchSitesProvider, [](bool) {});
        f.settledSites();
        f.container->flush();
        EXPECT_EQ(f.container->read(canSwitchSitesProvider), c.canSwitch);
        const auto alerting = f.container->read(alertingSitesProvider);
        // nullopt would mean the site list is not known yet; the check comes before the size is
        // read through the pointer.
        ASSERT_TRUE(alerting.has_value());
        EXPECT_EQ(alerting->size(), c.alerting);
        const auto single = f.container->read(singleAlertingSiteProvider);
        EXPECT_EQ(single ? std::optional(single->slug) : std::nullopt, c.single);
        EXPECT_TRUE(f.container->read(canSetUpOwnAlertsProvider));
        EXPECT_EQ(f.container->read(canManageCurrentTeamProvider), c.manageTeam);
        // False even in the super admin row, because the active site is "a" and not the demo site.
        EXPECT_FALSE(f.container->read(canControlDemoScenariosProvider));
    }
}

TEST(SiteProviders, OnlyASuperAdminControlsTheDemoSite)
{
    for (const bool superAdmin : {false, true}) {
        // The role at the demo site is the same in both runs, so the flag alone makes the
        // difference.
        SiteFixture f(roles({{"demo", "client_admin"}}), true, superAdmin);
        f.serveClients(R"({"clients":[{"slug":"demo","name":"Demo plant"}]})");
        auto keep = f.container->listen(canControlDemoScenariosProvider, [](bool) {});
        f.settledSites();
        f.container->flush();
        EXPECT_EQ(f.container->read(canControlDemoScenariosProvider), superAdmin);
    }
}

TEST(SiteProviders, DashboardsOfTheActiveSiteAreFetchedWithTheSlugAsOneSegment)
{
    // The slug holds a space and a slash on purpose: put into a path unescaped, the slash would
    // split it into two segments.
    SiteFixture f(roles({{"a b/c", "operator"}}));
    f.serveClients(R"({"clients":[{"slug":"a b/c","name":"Odd"}]})");
    f.server.route("GET", "/dashboards/.*", [](const sim::Call &) {
        return sim::Reply::json(200,
                                R"({"overviewUid":"ov","dashboards":[{"uid":"ov","title":"Overview"}]})");
    });
    auto keep = f.container->listen(siteDashboardsProvider, [](const auto &) {});
    ASSERT_TRUE(test::processUntil([&] { return f.container->read(siteDashboardsProvider).hasValue(); }));
    const SiteDashboards list = f.container->read(siteDashboardsProvider).value();
    EXPECT_EQ(list.slug, "a b/c");
    EXPECT_EQ(list.overviewUid, "ov");
    // Two requests, in this order: the client list, which settles the active site, and then that
    // site's dashboards.
    ASSERT_EQ(f.server.requests().size(), 2);
    // Section 3 onwards drops the scheme, the empty part after it and the host. The fully encoded
    // form is needed to see %2F, which shows that the slash was sent as data and not as a
    // separator.
    EXPECT_EQ(f.server.requests().last().url.toString(QUrl::FullyEncoded).section('/', 3),
              "dashboards/a%20b%2Fc");
}

TEST(FleetStatus, ReadsCountsAndSkipsWhatItCannotPlace)
{
    SiteFixture f(roles({{"a", "operator"}}));
    f.server.route("GET", "/me/fleet", [](const sim::Call &) {
        return sim::Reply::json(200, R"({"sites":[{"clientId":"a","activeAlarms":1},
            {"clientId":"b","activeAlarms":2.9,"lastResolvedAt":1700000000.7},{"clientId":"c","activeAlarms":0},
            {"clientId":"d"},{"activeAlarms":4},"x",{"clientId":"a","activeAlarms":3}]})");
    });
    auto keep = f.container->listen(fleetStatusProvider, [](const auto &) {});
    ASSERT_TRUE(test::processUntil([&] { return !f.container->read(fleetStatusProvider).isLoading(); }));
    const FleetStatus fleet = f.container->read(fleetStatusProvider).value();
    // Seven entries give 4 sites: the one without a clientId and the bare text are skipped, and
    // the two for "a" become one.
    EXPECT_EQ(fleet.size(), 4);
    EXPECT_EQ(fleet["a"].activeAlarms, 3); // the later entry wins
    EXPECT_EQ(fleet["b"].activeAlarms, 2);
    EXPECT_EQ(fleet["b"].lastResolvedAt->toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(fleet["c"].activeAlarms, 0);
    // A site that sends no count is still listed, with the count unknown; that differs from "c",
    // which reports 0.
    EXPECT_EQ(fleet["d"].activeAlarms, std::nullopt);

    // Kept once read: a second read asks nothing more.
    keep.close();
    f.container->flush();
    f.container->read(fleetStatusProvider);
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST(FleetStatus, AMalformedAnswerFailsTheProvider)
{
    for (const QByteArray &body :
         {QByteArray(R"({"sites":{"clientId":"a"}})"), QByteArray(R"({"sites":[{"clientId":5}]})")}) {
        SiteFixture f;
        f.server.route("GET", "/me/fleet", [body](const sim::Call &) { return sim::Reply::json(200, body); });
        auto keep = f.container->listen(fleetStatusProvider, [](const auto &) {});
        // Waits for the end of loading and not for a value, as these answers end in an error and a
        // value would never come.
        ASSERT_TRUE(test::processUntil([&] { return !f.container->read(fleetStatusProvider).isLoading(); }));
        EXPECT_TRUE(f.container->read(fleetStatusProvider).hasError()) << body.toStdString();
    }
}

} // namespace site_providers_test
} // namespace vo
