/*
 * Tests the dashboard list, from the rule that picks its body up to the finished screen. The rule,
 * dashboardListBodyFor(), is run through a table of site, site list and dashboard states. The
 * screen tests reach those bodies through a SiteFixture whose server answers the requests, with
 * the routes set up before the screen is created. They wait for the expected body or message
 * before casting bodyWidget(), because the widget's class depends on which body is showing.
 */
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/dashboards/dashboard_list_screen.h"
#include "tests/support/site_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::SiteFixture;
using test::ThemeScope;

const QByteArray kOneSite = R"({"clients":[{"slug":"north","name":"North Plant"}]})";
// Five dashboards fill one row of three and begin a second. "ov" is named as the overview but is
// not first, so the tests can see that the order is kept, and the slash in "p/2" shows whether the
// link is escaped.
const QByteArray kDashboards = R"({"overviewUid":"ov","dashboards":[
    {"uid":"b1","title":"Boiler House"},{"uid":"ov","title":"Plant Overview"},{"uid":"p/2","title":"Feedwater Pumps"},
    {"uid":"t3","title":"Tank Farm"},{"uid":"c4","title":"Air Compressors"}]})";

// The key has to match the slug in kOneSite, so that the role applies to the site being served.
QJsonObject northRoles()
{
    return QJsonObject{{"north", "operator"}};
}

TEST(DashboardListBody, FollowsTheSiteListAndTheDashboards)
{
    using AV = reactive::AsyncValue<SiteList>;
    using DV = reactive::AsyncValue<SiteDashboards>;
    const Site north{"North", "north"};
    const auto failed = std::make_exception_ptr(std::runtime_error("down"));
    SiteDashboards some;
    some.dashboards.push_back({"u", "Tank", std::nullopt, false});
    some.slug = "north";
    // Differs from the first list in its slug alone, so the case using it shows that dashboards
    // count only when they belong to the active site.
    SiteDashboards otherSite = some;
    otherSite.slug = "south";
    struct Case {
        const char *name;
        std::optional<Site> site;
        AV sites;
        DV dashboards;
        DashboardListBody expected;
        bool listFailing = false;
    };
    // One state serves the last two cases: a load that carries an earlier failure. Only
    // listFailing tells them apart, giving the failure message when true and the skeleton when
    // false.
    const DV readAgain = DV::loading().withPrevious(DV::error(failed));
    const Case cases[] = {
        {"site list loading", std::nullopt, AV::loading(), DV::loading(), DashboardListBody::skeleton},
        {"site list failed", std::nullopt, AV::error(failed), DV::loading(), DashboardListBody::sitesFailed},
        {"no sites", std::nullopt, AV::data({}), DV::data({}), DashboardListBody::noSites},
        {"sites but none active yet", std::nullopt, AV::data({north}), DV::loading(),
         DashboardListBody::skeleton},
        {"dashboards loading", north, AV::data({north}), DV::loading(), DashboardListBody::skeleton},
        {"dashboards failed", north, AV::data({north}), DV::error(failed),
         DashboardListBody::dashboardsFailed},
        {"no dashboards", north, AV::data({north}), DV::data(SiteDashboards{}),
         DashboardListBody::noDashboards},
        {"dashboards", north, AV::data({north}), DV::data(some), DashboardListBody::grid},
        {"another site's list", north, AV::data({north}), DV::data(otherSite), DashboardListBody::skeleton},
        // The failed list is read again on its back-off: the failure stays
        // told meanwhile, while the new site's list after a switch loads as usual.
        {"failed list read again", north, AV::data({north}), readAgain, DashboardListBody::dashboardsFailed,
         true},
        {"another site's failure", north, AV::data({north}), readAgain, DashboardListBody::skeleton, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardListBodyFor(c.site, c.sites, c.dashboards, c.listFailing), c.expected) << c.name;
}

class DashboardListScreenTest : public ::testing::Test {
protected:
    ThemeScope theme{AppearanceMode::dark};
    QStringList opened;

    // The screen is built on the fixture's container, so callers declare the fixture first and the
    // screen is destroyed before it. Links that the screen asks to open are collected in opened
    // instead of being followed.
    std::unique_ptr<DashboardListScreen> screenFor(SiteFixture &f, int width = 1000)
    {
        auto screen =
            std::make_unique<DashboardListScreen>(*f.container, [this](const QString &l) { opened << l; });
        screen->resize(width, 640);
        screen->show();
        return screen;
    }
};

TEST_F(DashboardListScreenTest, ShowsTheSitesDashboardsAsCardsThatOpenThem)
{
    SiteFixture f(northRoles());
    f.serveClients(kOneSite);
    f.server.route("GET", "/dashboards/north",
                   [](const sim::Call &) { return sim::Reply::json(200, kDashboards); });
    auto screen = screenFor(f);
    ASSERT_TRUE(test::processUntil([&] { return screen->body() == DashboardListBody::grid; }));
    // The cast gives null for any other body class, so the assertion below also confirms the type.
    auto *grid = qobject_cast<DashboardListGrid *>(screen->bodyWidget());
    ASSERT_NE(grid, nullptr);
    test::drainEvents();
    const auto tiles = grid->tiles();
    ASSERT_EQ(tiles.size(), 5);
    QStringList titles;
    for (auto *t : tiles) {
        // The accessible name holds the title on its first line, and the overview tile adds
        // "Overview" on a second. Only the first line is compared here.
        titles << t->accessibleName().section('\n', 0, 0);
        EXPECT_EQ(t->isOverview(), t->uid() == "ov");
    }
    EXPECT_EQ(titles, (QStringList{"Boiler House", "Plant Overview", "Feedwater Pumps", "Tank Farm",
                                   "Air Compressors"}));
    EXPECT_EQ(tiles[1]->accessibleName(), "Plant Overview\nOverview");

    // 1000 wide: medium, three columns of 309.33.
    EXPECT_EQ(grid->metrics().columns, 3);
    // 1000 less a margin of 24 on each side and two gaps of 12 leaves 928, a third of which is
    // 309.33. Widget widths are whole pixels, hence 309.
    EXPECT_EQ(tiles[0]->width(), 309);
    EXPECT_EQ(tiles[0]->x(), 24);
    // The fourth tile starts the second row, in line with the first.
    EXPECT_EQ(tiles[3]->x(), tiles[0]->x());
    EXPECT_GT(tiles[3]->y(), tiles[0]->y());
    test::snapshot(screen.get(), "dashboards_home_grid_dark");

    tiles[2]->activate();
    // The slash in the uid becomes %2F, which keeps "p/2" a single path segment.
    EXPECT_EQ(opened, QStringList{"/dashboards/d/p%2F2"});
    // One fetch of the site list and one of the dashboards.
    QStringList paths;
    for (const auto &r : f.server.requests())
        paths << r.url.path();
    // Compares the complete request log, so a repeated fetch would fail the test as well as a
    // missing one.
    EXPECT_EQ(paths, (QStringList{"/clients", "/dashboards/north"}));
}

TEST_F(DashboardListScreenTest, ColumnsFollowTheBodyWidth)
{
    SiteFixture f(northRoles());
    f.serveClients(kOneSite);
    f.server.route("GET", "/dashboards/north",
                   [](const sim::Call &) { return sim::Reply::json(200, kDashboards); });
    struct Case {
        int width;
        int columns;
        int tileWidth;
    };
    // At 700, two columns share 700 - 48 - 12 = 640, so each gets 320. At 1400 there are still
    // three columns, and their 1095 pixels fall far short of the window, so the content stops
    // growing with it. At 590 the single tile takes all but 32 pixels.
    for (const Case c : {Case{1000, 3, 309}, Case{700, 2, 320}, Case{1400, 3, 365}, Case{590, 1, 558}}) {
        auto screen = screenFor(f, c.width);
        ASSERT_TRUE(test::processUntil([&] { return screen->body() == DashboardListBody::grid; }));
        auto *grid = qobject_cast<DashboardListGrid *>(screen->bodyWidget());
        test::drainEvents();
        EXPECT_EQ(grid->metrics().columns, c.columns) << c.width;
        EXPECT_EQ(grid->tiles()[0]->width(), c.tileWidth) << c.width;
    }
}

TEST_F(DashboardListScreenTest, ExplainsWhyThereIsNothingToList)
{
    struct Case {
        const char *name;
        QJsonObject roles;
        QByteArray clients;
        int dashboardsStatus;
        QByteArray dashboards;
        QString title;
        QString snapshot;
    };
    const Case cases[] = {
        {"no sites", {}, R"({"clients":[]})", 200, "{}", "No sites available", "dashboards_home_no_sites"},
        {"no dashboards", northRoles(), kOneSite, 200, "", "No dashboards yet", "dashboards_home_empty"},
        {"dashboards fail", northRoles(), kOneSite, 500, "{}", "Couldn’t load dashboards",
         "dashboards_home_failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SiteFixture f(c.roles);
        f.serveClients(c.clients);
        // The handler captures its own copies of the status and body, so it does not refer back to
        // the case.
        const int status = c.dashboardsStatus;
        const QByteArray body = c.dashboards;
        f.server.route("GET", "/dashboards/north",
                       [status, body](const sim::Call &) { return sim::Reply::json(status, body); });
        auto screen = screenFor(f);
        // While another kind of body is showing, the cast is null and the poll simply goes on.
        // Comparing the title tells the messages apart, since they share one widget class.
        ASSERT_TRUE(test::processUntil([&] {
            auto *m = qobject_cast<DashboardListMessage *>(screen->bodyWidget());
            return m && m->title() == c.title;
        }));
        EXPECT_NE(test::findByKey(screen.get(), "dashboard-list-message"), nullptr);
        test::snapshot(screen.get(), c.snapshot);
    }
}

// A failed load says so and offers to load the list again; the site list's
// failure and the empty states have nothing to try again.
TEST_F(DashboardListScreenTest, AFailedLoadOffersToTryAgain)
{
    SiteFixture f(northRoles());
    f.serveClients(kOneSite);
    int status = 500;
    // The status is captured by reference, so changing the variable later changes the server's
    // next reply.
    f.server.route("GET", "/dashboards/north",
                   [&status](const sim::Call &) { return sim::Reply::json(status, kDashboards); });
    auto screen = screenFor(f);
    ASSERT_TRUE(test::processUntil([&] { return screen->body() == DashboardListBody::dashboardsFailed; }));
    test::drainEvents();
    auto *retry = test::findByKey(screen.get(), "dashboard-list-retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Try again"));
    // Below the detail, centred.
    auto *message = qobject_cast<DashboardListMessage *>(screen->bodyWidget());
    ASSERT_NE(message, nullptr);
    // Allows one pixel, because the centre of a whole-pixel rectangle is rounded.
    EXPECT_NEAR(retry->geometry().center().x(), message->width() / 2.0, 1);
    EXPECT_GT(retry->y(), message->height() / 2);
    test::snapshot(screen.get(), "dashboards_home_failed_retry");

    // Must be set before the click, so that the reload gets a good reply and the grid can appear.
    status = 200;
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::processUntil([&] { return screen->body() == DashboardListBody::grid; }));

    // A separate fixture, with its own server, covers the contrast: a successful reply that lists
    // no dashboards is not a failure, so no retry button is expected.
    SiteFixture empty(northRoles());
    empty.serveClients(kOneSite);
    empty.server.route("GET", "/dashboards/north",
                       [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
    auto none = screenFor(empty);
    ASSERT_TRUE(test::processUntil([&] { return none->body() == DashboardListBody::noDashboards; }));
    EXPECT_EQ(test::findByKey(none.get(), "dashboard-list-retry"), nullptr);
}

TEST_F(DashboardListScreenTest, ShowsTheSkeletonWhileTheDashboardsLoad)
{
    SiteFixture f(northRoles());
    f.serveClients(kOneSite);
    // Keeps the unanswered request. The load cannot finish until the test replies through it, so
    // the skeleton can be examined without racing the server.
    std::optional<sim::Deferred> pending;
    f.server.routeDeferred("GET", "/dashboards/north",
                           [&](const sim::Call &, sim::Deferred d) { pending = d; });
    auto screen = screenFor(f, 1000);
    // A stored request proves that the dashboards were asked for, so the skeleton seen next
    // belongs to their loading.
    ASSERT_TRUE(test::processUntil([&] { return pending.has_value(); }));
    EXPECT_EQ(screen->body(), DashboardListBody::skeleton);
    auto *skeleton = test::findByKey<DashboardListSkeleton>(screen.get(), "dashboard-list-skeleton");
    ASSERT_NE(skeleton, nullptr);
    const auto rects = skeleton->tileRects();
    // Six placeholders make two full rows at three columns, so rects[3] is the first of the second
    // row.
    ASSERT_EQ(rects.size(), 6);
    // These rectangles hold fractions, unlike the real tiles' 309. The near-exact comparison means
    // that the width is already cut to two decimals, as 928 / 3 itself would not match.
    EXPECT_DOUBLE_EQ(rects[0].width(), 309.33);
    EXPECT_DOUBLE_EQ(rects[0].height(), 64);
    // bottom() on a floating-point rectangle is the true lower edge, so the gap of 12 needs no
    // extra pixel.
    EXPECT_DOUBLE_EQ(rects[3].top(), rects[0].bottom() + 12);
    test::snapshot(screen.get(), "dashboards_home_skeleton_dark");
    {
        // Switches the theme under a screen that already exists, so the snapshot shows whether the
        // skeleton follows. The reply is sent inside the same block, so the grid is also built and
        // captured in light.
        ThemeScope light(AppearanceMode::light);
        test::drainEvents();
        test::snapshot(screen.get(), "dashboards_home_skeleton_light");
        pending->send(sim::Reply::json(200, kDashboards));
        ASSERT_TRUE(test::processUntil([&] { return screen->body() == DashboardListBody::grid; }));
        test::drainEvents();
        test::snapshot(screen.get(), "dashboards_home_grid_light");
    }
}

} // namespace
} // namespace vo
