/*
 * These tests mount the real shell in a window over a hand-driven container and fake clock, then
 * drive it by router locations, tab presses and state changes. What comes back is read from the
 * router, from the layout the shell chose and from widget geometry. Changes made straight through
 * the container or the router need a settle() before they are checked, while the fixture's own
 * setters and selectTab() settle themselves. The fixture must be declared before the window,
 * because the window keeps a reference to it.
 */
#include "app/features/shell/app_shell.h"

#include "app/core/config/wall_mount.h"
#include "app/core/session/acting_as_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/features/shell/shell_header.h"
#include "lib/router/router.h"
#include "tests/features/shell/shell_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::ShellFixture;
using test::ShellFixtureOptions;
using test::ShellWindow;

// Keeps the order of the tabs, so one comparison checks both which tabs exist and where they
// stand.
QList<int> branchesOf(const QList<ShellTab> &tabs)
{
    QList<int> out;
    for (const auto &t : tabs)
        out << t.branch;
    return out;
}

// A tab has a fixed branch number and a position that depends on which tabs are shown. Without the
// team right the branches are 0, 1, 2, 4, so the two numbers part ways after the third tab.
TEST(ShellTabs, TeamComesOnlyWithTheRightAndAMissingTabSelectsTheFirst)
{
    const QList<ShellTab> all = tabsFor(true);
    EXPECT_EQ(branchesOf(all), (QList<int>{0, 1, 2, 3, 4}));
    QStringList labels;
    for (const auto &t : all)
        labels << t.item.label;
    EXPECT_EQ(labels, (QStringList{"Overview", "Dashboards", "Alerts", "Team", "Settings"}));
    EXPECT_EQ(all[2].item.icon, char16_t(0xE059));
    for (const auto &t : all)
        EXPECT_EQ(t.item.showsBadge, t.branch == 2) << t.branch;

    const QList<ShellTab> noTeam = tabsFor(false);
    EXPECT_EQ(branchesOf(noTeam), (QList<int>{0, 1, 2, 4}));

    struct Case {
        bool canManage;
        int branch;
        int position;
    };
    // Branch 4 is fifth of five with the right (position 4) and fourth of four without it
    // (position 3). A branch that has no tab, such as 3 without the right or the unknown 7, falls
    // back to position 0.
    for (const Case &c : {Case{true, 4, 4}, Case{false, 4, 3}, Case{false, 3, 0}, Case{true, 3, 3},
                          Case{false, 0, 0}, Case{true, 2, 2}, Case{true, 7, 0}}) {
        EXPECT_EQ(selectedTabPosition(tabsFor(c.canManage), c.branch), c.position)
            << c.canManage << " branch " << c.branch;
    }
}

// Guards the mapping from rail position to branch in both directions. Using the pressed index 3
// directly as a branch would open /team instead of /settings.
TEST(AppShell, WithoutTheTeamTabTheFourthItemStillOpensSettings)
{
    ShellFixture f({.canManageTeam = false});
    ShellWindow w(f, 1000);
    AppShell *shell = w.shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->rail(), nullptr);
    const auto items = shell->rail()->items();
    ASSERT_EQ(items.size(), 4);
    items[3]->activate();
    f.settle();
    EXPECT_EQ(w.router().currentBranch(), 4);
    EXPECT_EQ(w.router().location(), "/settings");
    EXPECT_TRUE(shell->rail()->items()[3]->isSelected());

    // The right arrives: the team tab shows, settings moves to the fifth place.
    f.setCanManageTeam(true);
    // The items are read from the rail again after each change of the right, since their number
    // and order differ from the list taken above.
    ASSERT_EQ(shell->rail()->items().size(), 5);
    EXPECT_TRUE(shell->rail()->items()[4]->isSelected());
    // selectTab() takes a branch number, so 3 means the team tab here and not simply the fourth
    // item.
    EXPECT_TRUE(w.selectTab(3));
    EXPECT_EQ(w.router().location(), "/team");

    // Losing it while on the team branch highlights the first tab.
    f.setCanManageTeam(false);
    ASSERT_EQ(shell->rail()->items().size(), 4);
    // The router still stands on branch 3, and the item now at position 3 is settings. Taking the
    // branch for a position would light up the wrong item, hence the check on both.
    EXPECT_TRUE(shell->rail()->items()[0]->isSelected());
    EXPECT_FALSE(shell->rail()->items()[3]->isSelected());
}

// Steps: "go <location>", "tab <branch>", "site <slug>|none", "expect <location>".
struct StaleCase {
    // An empty initialSite starts the shell with no active site at all, which differs from
    // starting on one and losing it.
    const char *name;
    std::optional<QString> initialSite;
    QStringList steps;
};

// A change from one known site to another marks the branches, and a marked branch opens at its
// root when next selected. Navigating inside a branch after the switch removes its mark, so the
// new location survives.
TEST(AppShell, ABranchLeftForAnotherSiteRestartsAtItsRoot)
{
    const std::optional<QString> a = QStringLiteral("site-a");
    // Cases that expect a kept location first move to another branch, because selecting the tab
    // already shown returns to its root even without a site change. Going from site-a to none and
    // back to site-a must mark nothing, so the comparison has to be with the last known site and
    // not with the gap between.
    const std::vector<StaleCase> cases{
        {"every branch of the old site restarts, the current one too",
         a,
         {"go /alerts/a/1", "go /dashboards/d/x", "site site-b", "tab 2", "expect /alerts", "tab 1",
          "expect /dashboards"}},
        {"a navigation after the switch clears the current branch's mark",
         a,
         {"go /alerts/a/1", "go /dashboards/d/x", "site site-b", "go /dashboards/d/y", "tab 2",
          "expect /alerts", "tab 1", "expect /dashboards/d/y"}},
        {"a branch visited again after the switch keeps its location",
         a,
         {"go /dashboards/d/x", "site site-b", "tab 2", "go /alerts/a/2", "tab 1", "tab 2",
          "expect /alerts/a/2"}},
        {"the first site seen marks nothing",
         std::nullopt,
         {"go /alerts/a/1", "go /dashboards/d/x", "site site-a", "tab 2", "expect /alerts/a/1", "tab 1",
          "expect /dashboards/d/x"}},
        {"losing the site marks nothing",
         a,
         {"go /alerts/a/1", "go /dashboards", "site none", "tab 2", "expect /alerts/a/1"}},
        {"the same site again marks nothing",
         a,
         {"go /alerts/a/1", "go /dashboards", "site none", "site site-a", "tab 2", "expect /alerts/a/1"}},
        {"without a site change every branch keeps its location",
         a,
         {"go /alerts/a/1", "tab 1", "tab 2", "expect /alerts/a/1"}},
        {"selecting the shown tab returns to its root", a, {"go /alerts/a/1", "tab 2", "expect /alerts"}},
    };
    for (const StaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixtureOptions options;
        options.site = c.initialSite ? std::optional(Site{*c.initialSite, *c.initialSite}) : std::nullopt;
        // Each case gets its own fixture and window, so no marks or branch locations carry over.
        ShellFixture f(options);
        ShellWindow w(f, 1000);
        for (const QString &step : c.steps) {
            // The verb ends at the first space and the rest is the argument. A verb other than go,
            // tab or site is taken as an expectation.
            const QString verb = step.section(' ', 0, 0);
            const QString arg = step.section(' ', 1);
            if (verb == "go") {
                w.router().go(arg);
                f.settle();
            } else if (verb == "tab") {
                // A tab that can't be selected makes the later steps meaningless, so this ends the
                // whole test, remaining cases included.
                ASSERT_TRUE(w.selectTab(arg.toInt())) << step.toStdString();
            } else if (verb == "site") {
                f.setSite(arg == "none" ? std::nullopt : std::optional(Site{arg, arg}));
            } else {
                EXPECT_EQ(w.router().location(), arg) << step.toStdString();
            }
        }
    }
}

// Pins both edges of each width range: 599 still has the bottom bar, 600 to 1199 the medium rail,
// and 1200 upwards the expanded one. One window is resized through all widths, so the swap between
// navigations is tested too.
TEST(AppShell, TheFormFactorChoosesTheNavigation)
{
    struct Case {
        int width;
        ShellLayout layout;
        const char *snapshot;
    };
    ShellFixture f;
    ShellWindow w(f, 1000);
    for (const Case &c :
         {Case{599, ShellLayout::bottomBar, "shell_599"}, Case{600, ShellLayout::railMedium, nullptr},
          Case{1000, ShellLayout::railMedium, "shell_1000"}, Case{1199, ShellLayout::railMedium, nullptr},
          Case{1200, ShellLayout::railExpanded, nullptr},
          Case{1300, ShellLayout::railExpanded, "shell_1300"}}) {
        SCOPED_TRACE(c.width);
        w.resize(c.width);
        AppShell *shell = w.shell();
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->layout(), c.layout);
        const bool rail = c.layout != ShellLayout::bottomBar;
        ASSERT_EQ(shell->rail() != nullptr, rail);
        ASSERT_EQ(shell->bottomBar() != nullptr, !rail);
        EXPECT_TRUE(shell->header()->isVisible());
        // Exactly one overview item may exist, which shows that the former navigation is gone
        // after a swap and not merely covered.
        EXPECT_EQ(test::findAllByKey(shell, "solvane-nav-overview").size(), 1);
        if (rail) {
            // Only the expanded rail carries the clock.
            EXPECT_EQ(shell->rail()->railClock() != nullptr, c.layout == ShellLayout::railExpanded);
            EXPECT_EQ(shell->rail()->geometry().top(), shell->header()->height());
        } else {
            // QRect::bottom() is the last row inside the rectangle, so a bar flush with the lower
            // edge of a shell 800 high reports 799.
            EXPECT_EQ(shell->bottomBar()->geometry().bottom(), shell->height() - 1);
        }
        if (c.snapshot)
            test::snapshot(w.window(), c.snapshot);
    }
}

// The bare layout needs three things together: the preference on, the overview location, and a
// width above the bottom bar's range. Each of the last three cases takes one of them away.
TEST(AppShell, TheWallMountBoardShowsTheOverviewAlone)
{
    struct Case {
        bool prefOn;
        int width;
        QString location;
        ShellLayout layout;
    };
    for (const Case &c :
         {Case{true, 1000, "/", ShellLayout::bare}, Case{true, 1300, "/", ShellLayout::bare},
          Case{true, 500, "/", ShellLayout::bottomBar}, Case{true, 1000, "/alerts", ShellLayout::railMedium},
          Case{false, 1000, "/", ShellLayout::railMedium}}) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.location.toStdString());
        ShellFixture f;
        f.prefs->set(kWallMountDisplayPref, c.prefOn);
        ShellWindow w(f, c.width);
        w.router().go(c.location);
        f.settle();
        AppShell *shell = w.shell();
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->layout(), c.layout);
        const bool bare = c.layout == ShellLayout::bare;
        EXPECT_EQ(shell->header()->isVisible(), !bare);
        EXPECT_EQ(shell->rail() == nullptr && shell->bottomBar() == nullptr, bare);
        if (bare) {
            QWidget *overview = test::findByKey(shell, "page overview");
            ASSERT_NE(overview, nullptr);
            // The page's top left corner in shell coordinates must be the origin, so no space is
            // left for the hidden header or rail.
            EXPECT_EQ(overview->mapTo(shell, QPoint(0, 0)), QPoint(0, 0));
            EXPECT_EQ(overview->width(), shell->width());
        }
        // The shell starts the wake-lock keeper, which holds the lock while the mode is on.
        EXPECT_EQ(f.wakeLock->held(), c.prefOn);
        // The board and the shell share one motion budget either way.
        EXPECT_EQ(AmbientMotionScope::maybeOf(shell->header()), shell->ledger());
    }
}

TEST(AppShell, LeavingTheBoardBringsTheHeaderBackWithItsTimeRange)
{
    ShellFixture f;
    f.prefs->set(kWallMountDisplayPref, true);
    ShellWindow w(f, 1920);
    w.router().go("/");
    f.settle();
    AppShell *shell = w.shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(shell->layout(), ShellLayout::bare);

    f.container->notifier(wallMountPrefProvider).setEnabled(false);
    f.settle();
    EXPECT_EQ(shell->layout(), ShellLayout::railExpanded);
    ASSERT_TRUE(shell->header()->isVisible());
    TimeRangeControl *range = shell->header()->timeRangeControl();
    ASSERT_NE(range, nullptr);
    // The header was hidden while the board was up, so being visible again doesn't prove it was
    // laid out. The control must also have a width and lie fully inside the header.
    EXPECT_TRUE(range->isVisible());
    EXPECT_GT(range->width(), 0);
    EXPECT_TRUE(shell->header()->rect().contains(range->geometry()));
}

TEST(AppShell, TheStripSlotShowsWhileViewingAsSomeoneElse)
{
    ShellFixture f;
    ShellWindow w(f, 1000);
    AppShell *shell = w.shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_FALSE(shell->stripSlot()->isVisible());
    ActingAs acting;
    acting.username = "viewed";
    acting.email = "viewed@plant.example";
    f.container->notifier(actingAsProvider).adopt(acting);
    f.settle();
    EXPECT_TRUE(shell->stripSlot()->isVisible());
    // bottom() is the header's last row, so one more is the first row below it: a header 60 high
    // at the top ends at row 59 and the strip starts at 60.
    EXPECT_EQ(shell->stripSlot()->geometry().top(), shell->header()->geometry().bottom() + 1);
    f.container->notifier(actingAsProvider).end();
    f.settle();
    EXPECT_FALSE(shell->stripSlot()->isVisible());
}

TEST(AppShell, TheSlideTimerRunsOnlyWhileTheShellLives)
{
    ShellFixture f;
    // This subscription outlives the window, so the range is still listened to when it is read
    // after the shell is gone.
    auto range = f.container->listen(timeRangeProvider, [](const TimeRange &) {});
    const QDateTime start = f.clock.now();
    ShellWindow w(f, 1000);
    ASSERT_NE(w.shell(), nullptr);
    // A 24-hour window slides once its end lags by its 86.4 s interval.
    f.clock.advance(std::chrono::seconds(75));
    EXPECT_EQ(f.container->read(timeRangeProvider).to, start);
    f.clock.advance(std::chrono::seconds(15));
    // The end moves to the clock's time when the slide happens, 90 s, and not to the 86.4 s at
    // which it became due.
    EXPECT_EQ(f.container->read(timeRangeProvider).to, start.addSecs(90));

    // The fixture and its clock stay alive. The 600 s that follow span more than six slide
    // intervals, so a timer left running would move the end.
    w.closeView();
    f.clock.advance(std::chrono::seconds(600));
    EXPECT_EQ(f.container->read(timeRangeProvider).to, start.addSecs(90));
}

} // namespace
} // namespace vo
