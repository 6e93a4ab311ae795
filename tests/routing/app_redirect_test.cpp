/*
 * Checks the navigation rules without a router: appRedirect takes a location and a RedirectState
 * and answers with a location to go to, a site to make current, both or neither. The states are
 * built up from loading(), and each test then changes only what its case is about. The tables pair
 * a state and a location with the expected answer, where an empty optional means that nothing is
 * to change. The session rule and the settings path parser, authRedirect and settingsRouteFor, are
 * also tested on their own.
 */
#include "app/routing/app_redirect.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using vo::appRedirect;
using vo::RedirectState;
using vo::SessionStatus;

namespace {

// The flags say what may be opened: the admin section and the own-alerts child are closed.
// Appearance has no children, so any child below it is unknown.
std::vector<vo::SettingsSectionRoute> sections()
{
    return {{"appearance", "Appearance", true, {}},
            {"notifications", "Notifications", true, {{"contact-methods", true}, {"own-alerts", false}}},
            {"admin", "Admin tools", false, {}}};
}

// Manages the team of "plant-a" only; client admin of the partner "acme" only.
vo::VoClaims managerRights()
{
    vo::VoClaims c;
    c.roles = {{"plant-a", vo::VoRole::manager}, {"plant-b", vo::VoRole::operatorRole}};
    c.partnerRoles = {{"acme", vo::VoRole::clientAdmin}, {"globex", vo::VoRole::manager}};
    return c;
}

// The base of the other states: it carries the settings sections but no claims and no site.
RedirectState loading()
{
    RedirectState s;
    s.session = SessionStatus::loading;
    s.settingsSections = sections();
    return s;
}
RedirectState signedOut(bool bySelf = false)
{
    RedirectState s = loading();
    s.session = SessionStatus::signedOut;
    s.signedOutBySelf = bySelf;
    return s;
}
// The active site and the current client id get the same slug, so by default they are in step and
// no site has to be set. A test of the lag between them changes currentClientId afterwards.
RedirectState signedIn(std::optional<vo::VoClaims> claims = managerRights(), QString site = "plant-a")
{
    RedirectState s = loading();
    s.session = SessionStatus::signedIn;
    s.claims = std::move(claims);
    s.activeSiteSlug = site;
    s.currentClientId = site;
    return s;
}
RedirectState denied(RedirectState s)
{
    s.betaAccessDenied = true;
    return s;
}

} // namespace

// Compares only the location; the site in the answer has a test of its own below.
TEST(AppRedirect, RuleTable)
{
    struct Case {
        const char *what;
        RedirectState state;
        // Written as it stands in the address bar, with the query still encoded:
        // from=%2Falerts%3Fshow%3Dx stands for the return place /alerts?show=x.
        QString location;
        // Empty means stay, which ends a chain of redirects. A page that a rule sends to, such as
        // /beta-access under a denial, must itself give this answer or the router would go round
        // in circles.
        std::optional<QString> expected;
    };
    vo::VoClaims operatorRights;
    operatorRights.roles = {{"plant-a", vo::VoRole::operatorRole}};
    // A reset link needs a code and an invite link a token; a code of %20 decodes to a blank and
    // does not count, so a signed-in user goes home. A return place must be a path within the app:
    // //elsewhere, https:elsewhere, a backslash or a line break all lead to / instead.
    // %2F%252F%252Fevil decodes once to /%2F%2Fevil, which hides further slashes, and is refused
    // too. Going back to /login is also refused. The partner id is decoded before the check, so
    // %61cme is acme.
    const std::vector<Case> cases{
        // beta-access denial wins over everything
        {"denial sends home away", denied(signedIn()), "/", "/beta-access"},
        {"denial sends login away", denied(signedOut()), "/login?reset=1&email=a%40b&code=1", "/beta-access"},
        {"denial while loading", denied(loading()), "/splash", "/beta-access"},
        {"denial stays on its page", denied(signedIn()), "/beta-access", std::nullopt},
        // the beta-access page without a denial
        {"beta page while loading", loading(), "/beta-access", "/splash"},
        {"beta page signed in", signedIn(), "/beta-access", "/"},
        {"beta page signed out", signedOut(), "/beta-access", "/login"},
        // sign-in links stay in every session state
        {"reset link signed in", signedIn(), "/login?reset=1&email=a%40b&code=123", std::nullopt},
        {"reset link loading", loading(), "/login?reset=1&email=a%40b&code=123", std::nullopt},
        {"invite link signed in", signedIn(), "/login?invite=1&email=a%40b&token=t", std::nullopt},
        {"reset link without code", signedIn(), "/login?reset=1&email=a%40b", "/"},
        {"reset link with blank code", signedIn(), "/login?reset=1&email=a%40b&code=%20", "/"},
        {"invite without token", signedIn(), "/login?invite=1&email=a%40b&code=1", "/"},
        // loading
        {"loading keeps the return", loading(), "/alerts?show=x", "/splash?from=%2Falerts%3Fshow%3Dx"},
        {"loading at home", loading(), "/", "/splash"},
        {"loading at splash", loading(), "/splash?from=%2Falerts", std::nullopt},
        {"loading at login keeps from", loading(), "/login?from=%2Fteam", "/splash?from=%2Fteam"},
        {"loading drops unsafe from", loading(), "/login?from=%2F%2Fevil", "/splash"},
        // signed out
        {"signed out", signedOut(), "/dashboards", "/login?from=%2Fdashboards"},
        {"signed out by self", signedOut(true), "/dashboards", "/login"},
        {"signed out at login", signedOut(), "/login?from=%2Fdashboards", std::nullopt},
        {"signed out at splash", signedOut(), "/splash?from=%2Falerts", "/login?from=%2Falerts"},
        // signed in, leaving the entry pages
        {"return to from", signedIn(), "/splash?from=%2Falerts%3Fshow%3Dx", "/alerts?show=x"},
        {"login without from", signedIn(), "/login", "/"},
        {"from //elsewhere", signedIn(), "/login?from=%2F%2Felsewhere", "/"},
        {"from https:elsewhere", signedIn(), "/login?from=https%3Aelsewhere", "/"},
        {"from with backslash", signedIn(), "/login?from=%2F%5Cevil", "/"},
        {"from with line break", signedIn(), "/login?from=%2Fa%0Ab", "/"},
        {"from /login", signedIn(), "/login?from=%2Flogin", "/"},
        {"from /", signedIn(), "/splash?from=%2F", "/"},
        {"from doubly encoded //", signedIn(), "/login?from=%2F%252F%252Fevil", "/"},
        // settings fallback
        {"unknown section", signedIn(), "/settings/nosuchsection", "/settings"},
        {"unknown child", signedIn(), "/settings/appearance/nosuchchild", "/settings"},
        {"known child", signedIn(), "/settings/notifications/contact-methods", std::nullopt},
        {"too deep", signedIn(), "/settings/notifications/contact-methods/x", "/settings"},
        {"settings hub", signedIn(), "/settings", std::nullopt},
        {"stray slashes go to the page's own location", signedIn(), "/settings//appearance/",
         "/settings/appearance"},
        {"stray slashes keep the query", signedIn(), "/settings/notifications//contact-methods?site=a",
         "/settings/notifications/contact-methods?site=a"},
        {"empty section", signedIn(), "/settings//", "/settings"},
        // rights
        {"operator opens team", signedIn(operatorRights), "/team", "/"},
        {"no claims opens team", signedIn(std::nullopt), "/team", "/"},
        {"manager opens team", signedIn(), "/team", std::nullopt},
        {"manager of another site", signedIn(managerRights(), "plant-b"), "/team", "/"},
        {"partner without right", signedIn(), "/team/partners/other", "/team"},
        {"partner with right", signedIn(), "/team/partners/acme", std::nullopt},
        {"encoded partner is checked decoded", signedIn(), "/team/partners/%61cme", std::nullopt},
        {"home", signedIn(), "/", std::nullopt},
        {"unknown location passes", signedIn(), "/nowhere?x=1", std::nullopt},
    };
    // Each row gets the whole state, so rows do not depend on one another or on their order.
    for (const Case &c : cases)
        EXPECT_EQ(appRedirect(c.location, c.state).location, c.expected) << c.what;
}

TEST(AppRedirect, PartnerPageWithoutActiveSiteStillNeedsThePartnerRight)
{
    RedirectState s = signedIn(managerRights());
    // Without an active site there is no role to test for the team page, so /team itself stays
    // open. The partner page asks for the partner right all the same, and x is not among the
    // partners in managerRights.
    s.activeSiteSlug.reset();
    EXPECT_EQ(appRedirect("/team", s).location, std::nullopt);
    EXPECT_EQ(appRedirect("/team/partners/x", s).location, "/team");
}

TEST(AppRedirect, TheCurrentSiteFollowsTheActiveSiteWhileSignedIn)
{
    // Changes the current id only and leaves the active site as it was, which produces the lag
    // that appRedirect has to close. The state is taken by value, so the caller's own is not
    // touched.
    const auto lagging = [](RedirectState s, std::optional<QString> current) {
        s.currentClientId = std::move(current);
        return s;
    };
    vo::VoClaims operatorRights;
    operatorRights.roles = {{"plant-a", vo::VoRole::operatorRole}};
    RedirectState noSite = lagging(signedIn(), std::nullopt);
    // With no active site there is nothing to follow, and an empty current id is left alone.
    noSite.activeSiteSlug.reset();
    struct Case {
        const char *what;
        RedirectState state;
        QString location;
        // The id to make current. Empty means leave the current one as it is, not clear it.
        std::optional<QString> site;
        // The location is independent of the site: the operator who opens /team is sent home and
        // gets plant-a as the current site in the same answer.
        std::optional<QString> go;
    };
    // A current id of elsewhere is replaced by the active plant-a just as a missing one is,
    // without leaving the page.
    const std::vector<Case> cases{
        {"reset to none", lagging(signedIn(), std::nullopt), "/alerts", "plant-a", std::nullopt},
        {"another site", lagging(signedIn(), QString("elsewhere")), "/", "plant-a", std::nullopt},
        {"in step", signedIn(), "/", std::nullopt, std::nullopt},
        {"no active site", noSite, "/", std::nullopt, std::nullopt},
        {"set on the way to another page", lagging(signedIn(operatorRights), std::nullopt), "/team",
         "plant-a", "/"},
        // Leaving the sign-in page is a redirect of its own; the next page sets the site.
        {"leaving the sign-in page", lagging(signedIn(), std::nullopt), "/login", std::nullopt, "/"},
        {"signed out",
         [&] {
             RedirectState s = signedOut();
             // An active site with no matching current id would call for a change if the user were
             // signed in, so only the session state holds it back.
             s.activeSiteSlug = "plant-a";
             return s;
         }(),
         "/login", std::nullopt, std::nullopt},
        {"loading",
         [&] {
             RedirectState s = lagging(signedIn(), std::nullopt);
             // Set last, on a state that is signed in and lagging, so that the session is the only
             // difference from the first row.
             s.session = SessionStatus::loading;
             return s;
         }(),
         "/splash", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto d = appRedirect(c.location, c.state);
        // Both halves of the answer are checked for each row, so a site set by mistake during a
        // redirect is noticed as well.
        EXPECT_EQ(d.currentClientId, c.site) << c.what;
        EXPECT_EQ(d.location, c.go) << c.what;
    }
}

// The arguments are the place to return to, whether the user is signed in, the current path and
// whether the session is loading.
TEST(AuthRedirect, SessionRule)
{
    using vo::authRedirect;
    EXPECT_EQ(authRedirect(QString("/alerts"), false, "/alerts", true), "/splash?from=%2Falerts");
    EXPECT_EQ(authRedirect(std::nullopt, false, "/splash", true), std::nullopt);
    // The return place is used only when leaving an entry page: from /splash it leads to /team,
    // while a signed-in user already on /team stays there.
    EXPECT_EQ(authRedirect(QString("/team"), true, "/splash", false), "/team");
    // A return place starting with two slashes would name another host, so home is used instead.
    EXPECT_EQ(authRedirect(QString("//x"), true, "/login", false), "/");
    EXPECT_EQ(authRedirect(QString("/team"), true, "/team", false), std::nullopt);
    EXPECT_EQ(authRedirect(std::nullopt, false, "/team", false), "/login");
    // A signed-out user already on the login page must stay, or the redirect would lead to itself.
    EXPECT_EQ(authRedirect(QString("/x"), false, "/login", false), std::nullopt);
}

TEST(SettingsRouteFor, Shapes)
{
    const auto s = sections();
    EXPECT_EQ(vo::settingsRouteFor("/settings/appearance", s),
              (vo::SettingsRoute{"appearance", std::nullopt}));
    EXPECT_EQ(vo::settingsRouteFor("/settings/notifications/contact-methods", s),
              (vo::SettingsRoute{"notifications", QString("contact-methods")}));
    // Empty segments are dropped.
    for (const QString p : {"/settings/appearance/", "/settings//appearance", "/settings///appearance//"})
        EXPECT_EQ(vo::settingsRouteFor(p, s), (vo::SettingsRoute{"appearance", std::nullopt}))
            << p.toStdString();
    // Empty segments are dropped between section and child as well, so the stray slash does not
    // count as a level.
    EXPECT_EQ(vo::settingsRouteFor("/settings/notifications//contact-methods/", s),
              (vo::SettingsRoute{"notifications", QString("contact-methods")}));
    // No section, an unknown one, one in the wrong case, a path that merely begins with the same
    // letters, too many levels and an unknown child all give no route. In /settings//x the empty
    // segment is dropped, so x is looked up as a section and not found.
    for (const QString p : {"/settings", "/settings/", "/settings//", "/settings//x", "/settings/Appearance",
                            "/settingsx/a", "/settings/a/b/c", "/settings/notifications/other"})
        EXPECT_EQ(vo::settingsRouteFor(p, s), std::nullopt) << p.toStdString();
}
