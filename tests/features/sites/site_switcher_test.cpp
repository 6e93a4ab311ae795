/*
 * Checks the site switcher at three levels: its content alone, the content inside a modal, and the
 * shell header that opens it. A simulated server answers with the sites and their fleet health;
 * most tests set those answers, wait for the site list and only then build or open the switcher.
 * The modal tests start a coroutine that sets a flag once the switcher has closed, and pump events
 * until it does. They then compare the active site and the locations opened with what was chosen.
 */
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/shell/app_shell.h"
#include "app/design_system/components/controls/solvane_header.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/sites/site_switcher.h"
#include "tests/support/site_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "lib/router/router.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::SiteFixture;
using test::ThemeScope;

// Builds the server's answer with slugs site-0, site-1 and so on, paired with the names in order.
// count may be at most 6, the number of names.
QByteArray clientsAnswer(int count)
{
    static const char *names[] = {"North Plant", "South Works", "Nordhavn Mill",
                                  "East Dock",   "West Yard",   "Harbour"};
    QByteArray out = R"({"clients":[)";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        // The first arg() fills %1 with the index and the second fills %2 with the name. For i = 2
        // this gives site-2 and Nordhavn Mill.
        out += QStringLiteral(R"({"slug":"site-%1","name":"%2"})").arg(i).arg(names[i]).toUtf8();
    }
    return out + "]}";
}

// The names in the order of the tiles, so that a comparison checks the order as well as the
// choice.
QStringList tileNames(const SiteSwitcherContent &content)
{
    QStringList out;
    for (auto *t : content.tiles())
        out << t->site().name;
    return out;
}

TEST(SiteHealthText, CountsAlarmsOrSaysAllClear)
{
    EXPECT_EQ(siteHealthText(SiteHealth{1, {}}), "1 active alarm");
    EXPECT_EQ(siteHealthText(SiteHealth{3, {}}), "3 active alarms");
    EXPECT_EQ(siteHealthText(SiteHealth{0, {}}), "All clear");
    // An unknown count is not zero: it gives no text at all, where zero says that all is clear.
    // Missing health is treated the same way.
    EXPECT_EQ(siteHealthText(SiteHealth{std::nullopt, {}}), std::nullopt);
    EXPECT_EQ(siteHealthText(std::nullopt), std::nullopt);
}

class SiteSwitcherTest : public ::testing::Test {
protected:
    // Modals open and close at once: no test waits for a fade.
    ScopedUiContext ui;
    ThemeScope theme{AppearanceMode::dark};
    // SetUp() runs after the members are built, so the setting goes to the context that is current
    // once ui exists.
    void SetUp() override { UiContext::current().setAnimationsDisabled(true); }

    // Waits until the list and the fleet have settled and the content shows them.
    static void settle(SiteFixture &f)
    {
        // The wait ends when the site list is no longer loading. The fleet's health is awaited by
        // the tests that need it, after they have built the content. This subscription ends with
        // the call, so a test that needs the list to stay watched holds its own.
        auto keepSites = f.container->listen(clientsProvider, [](const auto &) {});
        test::processUntil([&] { return !f.container->read(clientsProvider).isLoading(); });
        f.container->flush();
    }
};

TEST_F(SiteSwitcherTest, SearchAppearsAboveFiveSitesAndFiltersByNameOrSlug)
{
    // Five sites are the most that go without a search field, and six the fewest that have one.
    for (const int count : {5, 6}) {
        SiteFixture f(QJsonObject{{"site-0", "operator"}});
        f.serveClients(clientsAnswer(count));
        auto keep = f.container->listen(clientsProvider, [](const auto &) {});
        settle(f);
        SiteSwitcherContent content(*f.container, true, [](std::optional<QString>) {});
        EXPECT_EQ(content.tiles().size(), count);
        if (count == 5) {
            EXPECT_EQ(content.searchField(), nullptr);
            continue;
        }
        ASSERT_NE(content.searchField(), nullptr);
        EXPECT_EQ(content.searchField()->placeholderText(), "Search sites…");
        // Typed in capitals, it matches both names that begin with "Nor", so case doesn't count.
        QTest::keyClicks(content.searchField(), "NOR");
        EXPECT_EQ(tileNames(content), (QStringList{"North Plant", "Nordhavn Mill"}));
        // The spaces around the text are ignored. No name contains "site-5", so Harbour is found
        // by its slug alone.
        content.searchField()->setText("  site-5 ");
        EXPECT_EQ(tileNames(content), QStringList{"Harbour"});
        content.searchField()->clear();
        EXPECT_EQ(content.tiles().size(), 6);
    }
}

TEST_F(SiteSwitcherTest, TilesShowFleetHealthAndTheActiveSite)
{
    SiteFixture f(QJsonObject{{"site-0", "operator"}});
    f.serveClients(clientsAnswer(4));
    // The answer mixes the cases: one alarm, a fraction (2.9 is shown as 2), zero, and a site
    // without a count, which gets no status line.
    f.server.route("GET", "/me/fleet", [](const sim::Call &) {
        return sim::Reply::json(200, R"({"sites":[{"clientId":"site-0","activeAlarms":1},
            {"clientId":"site-1","activeAlarms":2.9},{"clientId":"site-2","activeAlarms":0},{"clientId":"site-3"}]})");
    });
    auto keep = f.container->listen(clientsProvider, [](const auto &) {});
    settle(f);
    // Made current before the content is built, so the second tile is the selected one from the
    // start.
    makeSiteCurrent(*f.container, "site-1");
    SiteSwitcherContent content(*f.container, true, [](std::optional<QString>) {});
    content.resize(560, content.sizeHint().height());
    content.show();
    ASSERT_TRUE(test::processUntil([&] { return f.container->read(fleetStatusProvider).hasValue(); }));
    test::drainEvents();
    // The tiles are fetched only after the fleet's answer has been worked in. The list can be made
    // again when health arrives, and pointers taken earlier might then be stale.
    const auto tiles = content.tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0]->statusText(), "1 active alarm");
    EXPECT_TRUE(tiles[0]->hasAlarms());
    EXPECT_EQ(tiles[1]->statusText(), "2 active alarms");
    EXPECT_EQ(tiles[2]->statusText(), "All clear");
    EXPECT_FALSE(tiles[2]->hasAlarms());
    EXPECT_EQ(tiles[3]->statusText(), std::nullopt);
    std::vector<bool> selected;
    for (auto *t : tiles)
        selected.push_back(t->isSelected());
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false, false}));
    // The last tile has no status line, and even so it must not fall below 52 pixels.
    EXPECT_GE(tiles[3]->height(), 44 + 8);
    test::snapshot(&content, "site_switcher_content_dark");
}

TEST_F(SiteSwitcherTest, AFleetAnswerThatCannotBeReadOnlyHidesTheStatusLines)
{
    SiteFixture f(QJsonObject{{"site-0", "operator"}});
    f.serveClients(clientsAnswer(2));
    // Here "sites" is an object where a list is expected, so the provider ends in an error
    // although the reply has status 200. The tiles come from the site list, so they must remain.
    f.server.route("GET", "/me/fleet", [](const sim::Call &) {
        return sim::Reply::json(200, R"({"sites":{"clientId":"site-0"}})");
    });
    auto keep = f.container->listen(clientsProvider, [](const auto &) {});
    settle(f);
    SiteSwitcherContent content(*f.container, false, [](std::optional<QString>) {});
    ASSERT_TRUE(test::processUntil([&] { return f.container->read(fleetStatusProvider).hasError(); }));
    test::drainEvents();
    ASSERT_EQ(content.tiles().size(), 2);
    for (auto *t : content.tiles())
        EXPECT_EQ(t->statusText(), std::nullopt);
}

TEST_F(SiteSwitcherTest, ChoosingASiteClosesItMakesTheSiteActiveAndOpensTheOverview)
{
    SiteFixture f(QJsonObject{{"site-0", "operator"}});
    f.serveClients(clientsAnswer(3));
    auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
    settle(f);
    QWidget window;
    window.resize(1000, 700); // medium: a dialog with a close button
    window.show();
    QStringList opened;
    bool done = false;
    // A coroutine lambda reads its captures from the lambda object, not from the coroutine's
    // frame. run must therefore stay alive until the coroutine has finished, which is why it is a
    // named local and isn't called in place.
    auto run = [&]() -> QCoro::Task<> {
        co_await showSiteSwitcher(*f.container, &window, [&](const QString &l) { opened << l; });
        done = true;
    };
    auto task = run();
    // The coroutine runs as far as the open switcher and waits there; draining the queue lets the
    // modal be built before it is looked for.
    test::drainEvents();
    auto *overlay = window.findChild<ModalRoute *>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->presentation(), ModalPresentation::generalDialog);
    EXPECT_EQ(overlay->frame().width(), 560);
    EXPECT_LE(overlay->frame().height(), 640);
    auto *content = test::findByKey<SiteSwitcherContent>(overlay, "site-switcher");
    ASSERT_NE(content, nullptr);
    EXPECT_NE(test::findByKey(content, "site-switcher-close"), nullptr);
    test::snapshot(&window, "site_switcher_dialog_dark");

    content->tiles()[2]->activate();
    // The flag is set after showSiteSwitcher() has returned, so by then the choice has been
    // carried out and can be checked.
    ASSERT_TRUE(test::processUntil([&] { return done; }));
    EXPECT_EQ(f.container->read(activeSiteProvider)->slug, "site-2");
    // The choice is also written to the preferences, not just held in the container.
    EXPECT_EQ(f.prefs->get(kActiveSiteSlug), "site-2");
    EXPECT_EQ(opened, QStringList{"/"});
    // The overlay may be removed by a queued event, so the queue is emptied before the test looks
    // for it again.
    test::drainEvents();
    EXPECT_EQ(window.findChild<ModalRoute *>(), nullptr);
}

TEST_F(SiteSwitcherTest, ACompactWindowGetsASheetAndClosingChangesNothing)
{
    ThemeScope light(AppearanceMode::light);
    SiteFixture f(QJsonObject{{"site-0", "operator"}});
    f.serveClients(clientsAnswer(6));
    f.server.route("GET", "/me/fleet", [](const sim::Call &) {
        return sim::Reply::json(
            200,
            R"({"sites":[{"clientId":"site-0","activeAlarms":2},{"clientId":"site-1","activeAlarms":0}]})");
    });
    auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
    settle(f);
    // Both forms are closed without a choice: the sheet at 420 wide, the dialog at 1300. The same
    // container serves both passes, so a change left by the first would show in the second.
    for (const bool large : {false, true}) {
        QWidget window;
        window.resize(large ? 1300 : 420, 760);
        window.show();
        QStringList opened;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await showSiteSwitcher(*f.container, &window, [&](const QString &l) { opened << l; });
            done = true;
        };
        auto task = run();
        ASSERT_TRUE(test::processUntil([&] { return f.container->read(fleetStatusProvider).hasValue(); }));
        test::drainEvents();
        auto *overlay = window.findChild<ModalRoute *>();
        ASSERT_NE(overlay, nullptr);
        auto *content = test::findByKey<SiteSwitcherContent>(overlay, "site-switcher");
        if (large) {
            EXPECT_EQ(overlay->presentation(), ModalPresentation::generalDialog);
            // In a window 1300 wide the dialog takes 720, against 560 in the window of 1000 above.
            EXPECT_EQ(overlay->frame().width(), 720);
            // A tap beside the general dialog does not close it.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
            test::drainEvents();
            EXPECT_FALSE(done);
            test::snapshot(&window, "site_switcher_dialog_light");
            // Escape, where the keyboard focus is, does what its close button does;
            // in the search field too.
            QApplication::setActiveWindow(&window);
            ASSERT_NE(content->searchField(), nullptr);
            content->searchField()->setFocus(Qt::TabFocusReason);
            // The key press below goes to whatever has the focus, and Qt gives a widget the focus
            // only in an active window. Without this check Escape could miss the field.
            ASSERT_EQ(QApplication::focusWidget(), content->searchField());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            EXPECT_EQ(overlay->presentation(), ModalPresentation::bottomSheet);
            EXPECT_EQ(overlay->frame().width(), 420);
            // QRect::bottom() is top + height - 1, so a sheet that reaches the edge of a window
            // 760 high ends at 759.
            EXPECT_EQ(overlay->frame().bottom(), 759) << "on the bottom edge";
            EXPECT_NE(test::findByKey<SheetWithDismissHandle>(overlay, "solvane-sheet"), nullptr);
            EXPECT_FALSE(content->inDialog());
            EXPECT_EQ(test::findByKey(content, "site-switcher-close"), nullptr);
            test::snapshot(&window, "site_switcher_sheet_light");
            QTest::keyClick(overlay, Qt::Key_Escape);
        }
        ASSERT_TRUE(test::processUntil([&] { return done; }));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(f.container->read(activeSiteProvider)->slug, "site-0");
        // site-0 is active without having been chosen. Closing the switcher must not store it as
        // if it had been.
        EXPECT_FALSE(f.prefs->contains(kActiveSiteSlug));
    }
}

TEST_F(SiteSwitcherTest, ASuperAdminWhoSeesEverySiteIsNotOfferedToRequestAccess)
{
    SiteFixture f(QJsonObject{}, true, true);
    f.serveClients(clientsAnswer(3));
    settle(f);
    SiteSwitcherContent content(*f.container, true, [](std::optional<QString>) {});
    EXPECT_EQ(content.tiles().size(), 3);
    // The same lookup finds the button for an operator in content that is likewise never shown, so
    // null means that there is no button, not that it isn't visible yet.
    EXPECT_EQ(test::findByKey<SolvaneControl>(&content, "site-switcher-request-access"), nullptr);
}

// Tab walks the switcher in the order it reads, and every stop shows the focus
// ring whole: none is cut off by the row or the list around it, and no stop
// is left without one. Escape on a tile closes the dialog without a choice.
TEST_F(SiteSwitcherTest, TabWalksTheSwitcherWithAWholeRingAtEveryStop)
{
    SiteFixture f(QJsonObject{{"site-0", "operator"}});
    f.serveClients(clientsAnswer(3));
    // Each answer carries one alarm more than the last: the first says 0, the next 1. A tile that
    // reads "1 active alarm" therefore proves that a second answer has arrived.
    int fleetAnswers = 0;
    f.server.route("GET", "/me/fleet", [&](const sim::Call &) {
        return sim::Reply::json(200, QStringLiteral(R"({"sites":[{"clientId":"site-2","activeAlarms":%1}]})")
                                         .arg(fleetAnswers++)
                                         .toUtf8());
    });
    auto keep = f.container->listen(activeSiteProvider, [](const auto &) {});
    settle(f);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    // Qt reports a focus widget only for an active window, and the whole walk below reads it.
    QApplication::setActiveWindow(&window);
    bool done = false;
    QStringList opened;
    auto run = [&]() -> QCoro::Task<> {
        co_await showSiteSwitcher(*f.container, &window, [&](const QString &l) { opened << l; });
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(test::processUntil([&] { return f.container->read(fleetStatusProvider).hasValue(); }));
    test::drainEvents();
    auto *content = test::findByKey<SiteSwitcherContent>(&window, "site-switcher");
    ASSERT_NE(content, nullptr);
    // Turned on by hand, because no key has been pressed yet and the first stop must already show
    // its ring.
    UiContext::current().setKeyboardFocusMode(true);

    // The keys start on the first site, past the close button; Tab stops once
    // among the sites, whose arrows walk them.
    const QStringList expected{"site-switcher-tile", "site-switcher-request-access", "site-switcher-close",
                               "site-switcher-tile"};
    QStringList stops;
    // The focus is read before Tab is pressed, so four stops take three presses. The fourth is a
    // tile again: the walk goes round inside the dialog.
    for (int i = 0; i < expected.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        stops << focus->objectName();
        auto *control = qobject_cast<SolvaneControl *>(focus);
        ASSERT_NE(control, nullptr) << "a stop without a ring: " << focus->metaObject()->className();
        EXPECT_TRUE(control->focusRingShown()) << i;
        // The ring is drawn 2 outside the control, on a widget that clips it.
        const QWidget *host = control->focusRing()->parentWidget();
        // The control's rectangle is moved into the host's coordinates and grown by 2 on each
        // side. A control at x = 0 in its host would give a ring starting at -2, outside the host,
        // and fail the check.
        const QRect ring = QRect(control->mapTo(host, QPoint()), control->size()).adjusted(-2, -2, 2, 2);
        EXPECT_TRUE(host->rect().contains(ring))
            << i << ": the ring of " << focus->objectName().toStdString() << " is cut off";
        if (i + 1 < expected.size())
            QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(stops, expected);

    // The list made again (the health of the sites came in anew) keeps the focus on its site.
    content->tiles()[2]->setFocus(Qt::TabFocusReason);
    f.container->invalidate(fleetStatusProvider);
    // tiles() is called afresh on every round, since the tiles may be replaced while the test
    // waits.
    ASSERT_TRUE(test::processUntil([&] { return content->tiles()[2]->statusText() == "1 active alarm"; }));
    test::drainEvents();
    auto *focused = qobject_cast<SiteTile *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    // The focus must be on the tile now in the list, not on one from before the reload.
    EXPECT_EQ(focused, content->tiles()[2]);
    EXPECT_TRUE(focused->focusRingShown());
    // The sites are one group of choices: the arrow keys move through them.
    const struct {
        Qt::Key key;
        int to;
    } steps[] = {{Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_Right, 1}, {Qt::Key_End, 2}, {Qt::Key_Down, 2}};
    for (const auto &step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), content->tiles()[step.to]) << QTest::toString(step.key);
    }
    EXPECT_TRUE(opened.isEmpty()) << "moving chooses nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::processUntil([&] { return done; }));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(f.container->read(activeSiteProvider)->slug, "site-0");
}

TEST_F(SiteSwitcherTest, RequestingAccessOpensAMailToSupport)
{
    SiteFixture f(QJsonObject{{"site-0", "operator"}});
    f.serveClients(clientsAnswer(1));
    settle(f);
    SiteSwitcherContent content(*f.container, true, [](std::optional<QString>) {});
    auto *button = test::findByKey<SolvaneControl>(&content, "site-switcher-request-access");
    ASSERT_NE(button, nullptr) << "offered to someone who is not a super admin";
    EXPECT_GE(button->sizeHint().height(), 48);
    button->activate();
    ASSERT_EQ(f.launched.size(), 1);
    EXPECT_EQ(f.launched.first().scheme(), "mailto");
    // FullyEncoded keeps the spaces as %20; the default form of toString() would decode them. Only
    // the end is compared, so the check doesn't depend on the address.
    EXPECT_TRUE(f.launched.first().toString(QUrl::FullyEncoded).endsWith("?subject=Site%20access%20request"));
}

TEST_F(SiteSwitcherTest, TheShellOffersTheSwitcherOnlyWithMoreThanOneSite)
{
    for (const int count : {1, 2}) {
        SiteFixture f(QJsonObject{{"site-0", "operator"}});
        f.serveClients(clientsAnswer(count));
        router::Router router(router::RouterConfig{});
        // Declared after the fixture and the router, the shell is destroyed before them, so both
        // outlive it.
        AppShell shell(*f.container, router, new QWidget);
        shell.resize(900, 600);
        shell.show();
        // Waits for a value, not merely for the end of loading: a failed list would say nothing
        // about the number of sites.
        ASSERT_TRUE(test::processUntil([&] { return f.container->read(clientsProvider).hasValue(); }));
        test::drainEvents();
        auto *button = test::findByKey<SolvaneHeaderClient>(&shell, "solvane-header-client");
        ASSERT_NE(button, nullptr);
        // With one site the header still shows its name, but must not announce that it can be
        // switched.
        EXPECT_EQ(button->accessibleName().startsWith("Switch site."), count == 2) << count;
        EXPECT_EQ(button->siteName(), "North Plant");
        if (count == 2) {
            button->activate();
            test::drainEvents();
            auto *overlay = shell.findChild<ModalRoute *>();
            ASSERT_NE(overlay, nullptr);
            // Closed without a choice, and the queue drained after it, so that the switcher has
            // ended before the shell and its container go at the end of the pass.
            overlay->finish(std::nullopt);
            test::drainEvents();
        }
    }
    // The shell's live feeds were still connecting when their container went:
    // let their aborted reads end.
    test::drainEvents();
}

} // namespace
} // namespace vo
