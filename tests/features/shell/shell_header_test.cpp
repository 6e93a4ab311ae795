/*
 * Checks the shell header from its pure rules up to the built widget. Two free functions come
 * first: one maps a time window to a preset id, the other maps a width to a control variant. The
 * other tests build the header, or call its static refresh(), on the fixture's container. They
 * change state through notifiers, the fixture or the fake clock, call settle() so that the
 * container and the event queue catch up, and then read the header or the providers.
 */
#include "app/features/shell/shell_header.h"

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/freshness/data_feed.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/features/alerts/alert_provider.h"
#include "tests/features/shell/shell_fixture.h"
#include "tests/support/find_by_key.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::ShellFixture;
using test::ShellFixtureOptions;

// Builds a range by counting spanMs back from end, so the span is exact to the millisecond. The
// third field stays empty.
TimeRange window(const QDateTime &end, qint64 spanMs)
{
    return TimeRange{end.addMSecs(-spanMs), end, std::nullopt};
}

TEST(ShellHeader, APresetIsActiveWhenTheSpanMatchesExactly)
{
    // An end that falls on no full second, hour or day: a match can then come from the length of
    // the window alone, not from where it lies.
    const QDateTime end(QDate(2026, 3, 14), QTime(9, 30, 15, 250), Qt::UTC);
    struct Case {
        qint64 spanMs;
        std::optional<QString> id;
    };
    // The two spans one millisecond off a day match nothing, so there is no tolerance. Two hours
    // is a plausible span without a preset, and zero is the empty window. Thirty days are 30 *
    // 86'400'000 = 2'592'000'000 ms, more than a signed 32-bit number holds, hence qint64.
    for (const Case &c :
         {Case{3'600'000, "1h"}, Case{86'400'000, "24h"}, Case{2'592'000'000, "30d"},
          Case{31'536'000'000, "1y"}, Case{7'200'000, std::nullopt}, Case{86'400'001, std::nullopt},
          Case{86'399'999, std::nullopt}, Case{0, std::nullopt}}) {
        EXPECT_EQ(activePresetId(window(end, c.spanMs)), c.id) << c.spanMs;
    }
    // An absolute window dragged to exactly one day counts like the relative one.
    const TimeRange dragged{QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC),
                            QDateTime(QDate(2026, 1, 3), QTime(3, 4), Qt::UTC), std::nullopt};
    EXPECT_EQ(activePresetId(dragged), "24h");
}

TEST(ShellHeader, TheTimeRangeVariantFollowsTheWindowWidth)
{
    struct Case {
        double width;
        TimeRangeControlVariant variant;
    };
    // The steps lie at 760 and 1200, and the upper width of each pair already belongs to the wider
    // variant: 759 is compact and 760 medium, 1199 medium and 1200 expanded.
    for (const Case &c :
         {Case{400, TimeRangeControlVariant::compact}, Case{599, TimeRangeControlVariant::compact},
          Case{700, TimeRangeControlVariant::compact}, Case{759, TimeRangeControlVariant::compact},
          Case{760, TimeRangeControlVariant::medium}, Case{1199, TimeRangeControlVariant::medium},
          Case{1200, TimeRangeControlVariant::expanded}}) {
        EXPECT_EQ(timeRangeVariantFor(c.width), c.variant) << c.width;
    }
}

TEST(ShellHeader, OnlyOverviewAndDashboardsCarryTheTimeRange)
{
    ShellFixture f;
    ShellHeader header(*f.container, 2);
    // A width of 1000 gives the medium variant, which has a refresh button. At a compact width the
    // refresh lookup below would fail on branches 0 and 1 as well.
    header.resize(1000, header.sizeHint().height());
    header.show();
    // One header goes through the branches in turn. The last step, from 4 back to 1, shows that
    // the control returns after it has been removed.
    for (const int branch : {0, 1, 2, 3, 4, 1}) {
        header.setBranch(branch);
        f.settle();
        const bool shown = branch <= 1;
        EXPECT_EQ(header.timeRangeControl() != nullptr, shown) << branch;
        EXPECT_EQ(test::findByKey(&header, "solvane-time-range-control") != nullptr, shown) << branch;
        EXPECT_EQ(test::findByKey(&header, "solvane-time-range-refresh") != nullptr, shown) << branch;
    }
}

TEST(ShellHeader, AMediumWindowUnder760PixelsGetsTheCompactControl)
{
    ShellFixture f;
    struct Case {
        int width;
        bool refresh;
        bool segments;
        bool compactHeader;
    };
    // At 700 the two sizes part: the range control is already compact, without a refresh button,
    // while the header keeps its full height. At 500 both are compact. The segments come last, at
    // 1300.
    for (const Case &c : {Case{500, false, false, true}, Case{700, false, false, false},
                          Case{1000, true, false, false}, Case{1300, true, true, false}}) {
        SCOPED_TRACE(c.width);
        ShellHeader header(*f.container, 0);
        header.resize(c.width, 60);
        header.show();
        f.settle();
        ASSERT_NE(header.timeRangeControl(), nullptr);
        EXPECT_EQ(test::findByKey(&header, "solvane-time-range-refresh") != nullptr, c.refresh);
        EXPECT_EQ(test::findByKey(&header, "solvane-time-range-segment-24h") != nullptr, c.segments);
        // The header was resized to 60, so a smaller height can only be one it took on by itself.
        EXPECT_EQ(header.height() < 60, c.compactHeader);
    }
}

TEST(ShellHeader, TheTitleIsTheActiveSiteAndSwitchingNeedsASecondSite)
{
    struct Case {
        std::optional<Site> site;
        bool canSwitch;
        QString title;
    };
    // A site with an empty name falls back to its slug, and no site at all gives an empty title.
    // Being able to switch leaves the title as it is.
    for (const Case &c : {Case{Site{"North Plant", "site-a"}, false, "North Plant"},
                          Case{Site{"North Plant", "site-a"}, true, "North Plant"},
                          Case{Site{"", "site-c"}, false, "site-c"}, Case{std::nullopt, false, ""}}) {
        SCOPED_TRACE(c.title.toStdString());
        ShellFixtureOptions options;
        options.site = c.site;
        options.canSwitchSites = c.canSwitch;
        ShellFixture f(options);
        ShellHeader header(*f.container, 2);
        header.resize(1000, 60);
        f.settle();
        EXPECT_EQ(header.client()->siteName(), c.title);
        EXPECT_EQ(header.client()->accessibleName().startsWith("Switch site."), c.canSwitch);
        // The accessible role has to agree with the name: a screen reader announces a button only
        // where pressing it leads somewhere.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(header.client())->role(),
                  c.canSwitch ? QAccessible::Button : QAccessible::StaticText);
    }
}

TEST(ShellHeader, RefreshMovesAPresetToNowKeepsACustomRangeAndReloadsAlertsAndDashboards)
{
    ShellFixture f;
    // These subscriptions are held to the end of the test, so the range and both loads have a
    // watcher whenever refresh() runs.
    auto keep = f.container->listen(timeRangeProvider, [](const TimeRange &) {});
    auto dashboards = f.container->listen(siteDashboardsProvider, [](const auto &) {});
    auto alertList = f.container->listen(alerts::activeAlertsProvider, [](const auto &) {});
    f.settle();
    // Five hours back, so that a range moved to now can't be mistaken for one left alone.
    const QDateTime earlier = f.clock.now().addSecs(-3600 * 5);

    struct Case {
        qint64 spanMs;
        bool movesToNow;
    };
    // Both ranges are set by hand with a fixed end. The first is 24 hours long, which is a preset,
    // so refresh slides it; two hours match no preset, so that range has to stay.
    for (const Case &c : {Case{86'400'000, true}, Case{7'200'000, false}}) {
        SCOPED_TRACE(c.spanMs);
        const TimeRange dragged = window(earlier, c.spanMs);
        f.container->notifier(timeRangeProvider).setState(dragged);
        f.clock.advance(std::chrono::seconds(1));
        // Both counts are read after the clock has moved, so a load started by a timer during that
        // second isn't put down to refresh().
        const int loads = *f.dashboardLoadCount;
        const int alertLoads = *f.alertLoadCount;
        ShellHeader::refresh(*f.container);
        f.settle();
        const TimeRange now = f.container->read(timeRangeProvider);
        if (c.movesToNow) {
            EXPECT_EQ(now.to, f.clock.now());
            EXPECT_EQ(now.durationMs(), c.spanMs);
            // The moved range is relative again, with its old length, although it was set as two
            // fixed points in time.
            EXPECT_EQ(f.container->notifier(timeRangeProvider).relativeLength(),
                      std::chrono::milliseconds(c.spanMs));
        } else {
            EXPECT_EQ(now, dragged);
        }
        // Exactly one new load of each kind, in both cases. The test answers none of them, so a
        // refresh starts a load even while earlier ones are still waiting.
        EXPECT_EQ(*f.dashboardLoadCount, loads + 1);
        EXPECT_EQ(*f.alertLoadCount, alertLoads + 1);
    }
}

TEST(ShellHeader, ChoosingAPresetMakesTheRangeRelative)
{
    ShellFixture f;
    ShellHeader header(*f.container, 1);
    // The segments exist only in the expanded variant, so the header must be at least 1200 wide
    // here.
    header.resize(1300, 60);
    header.show();
    f.settle();
    auto *segment = test::findByKey<SolvaneControl>(&header, "solvane-time-range-segment-7d");
    ASSERT_NE(segment, nullptr);
    segment->activate();
    f.settle();
    const TimeRange range = f.container->read(timeRangeProvider);
    // The fake clock hasn't moved since the segment was activated, so the end can be compared
    // exactly.
    EXPECT_EQ(range.to, f.clock.now());
    EXPECT_EQ(activePresetId(range), "7d");
}

// The label's age grows on the cluster's own tick, between two changes of the
// freshness: the bar makes room for it, so a wide bar keeps "Live · " in
// front of the age instead of falling back to the age alone.
TEST(ShellHeader, TheFreshnessLabelKeepsItsFullFormAsTheAgeGrows)
{
    ShellFixture f;
    f.setOnline(true);
    // Branch 0 has the range control beside the label and branch 2 has none, so the label is tried
    // with both amounts of room.
    for (const int branch : {0, 2}) {
        SCOPED_TRACE(branch);
        ShellHeader header(*f.container, branch);
        header.resize(1300, 60);
        header.show();
        // A delivery stamped with the current time sets the age to zero. The second branch needs
        // this too, as the clock is by then a minute further on.
        f.container->notifier(panelDeliverySignalProvider).deliverFetched(f.clock.now());
        f.settle();
        auto *cluster = test::findByKey<FreshnessCluster>(&header, "solvane-freshness-cluster");
        ASSERT_NE(cluster, nullptr);
        // Without a running tick the label would keep its first age, and the steps below would
        // test nothing.
        ASSERT_TRUE(cluster->isTicking());
        struct Step {
            int seconds;
            const char *label;
        };
        // The steps add up: 10, then 20, then 60 seconds after the delivery, where the label
        // changes from seconds to minutes.
        for (const Step &step : {Step{10, "Live \u00B7 10s ago"}, Step{10, "Live \u00B7 20s ago"},
                                 Step{40, "Live \u00B7 1m ago"}}) {
            f.clock.advance(std::chrono::seconds(step.seconds));
            f.settle();
            EXPECT_EQ(cluster->shownLabel().toStdString(), step.label);
        }
    }
}

// The sockets drop and come back, reads fail and loads run: the label changes
// with each, and the range control beside it stays where it stands.
TEST(ShellHeader, TheRangeControlStaysPutWhateverTheFreshnessLabelSays)
{
    ShellFixture f;
    f.setOnline(true);
    // One width for each variant of the range control: expanded, medium and compact.
    for (const int width : {1280, 1000, 700}) {
        SCOPED_TRACE(width);
        ShellHeader header(*f.container, 0);
        header.resize(width, 60);
        header.show();
        // Every width starts from a live feed and a fresh delivery, because the pass before it
        // ended with an age of four minutes.
        f.container->notifier(dataFeedStatusProvider).set(true);
        f.container->notifier(panelDeliverySignalProvider).deliverFetched(f.clock.now());
        f.settle();
        auto *cluster = test::findByKey<FreshnessCluster>(&header, "solvane-freshness-cluster");
        ASSERT_NE(cluster, nullptr);
        ASSERT_NE(header.timeRangeControl(), nullptr);
        // Both positions are taken once the first label has settled. They are what each later step
        // is compared with.
        const QRect control = header.timeRangeControl()->geometry();
        const QRect status = cluster->geometry();
        const PanelIdentity panel{"dash", 4, "site-a"};
        const auto loads = f.container->read(windowedLoadsProvider);
        // The steps build on one another, so their order matters: each disturbance is undone
        // before the next kind begins, and the load is begun and settled under the same key.
        const std::vector<std::pair<const char *, std::function<void()>>> steps{
            {"feed down", [&] { f.container->notifier(dataFeedStatusProvider).set(false); }},
            {"feed back", [&] { f.container->notifier(dataFeedStatusProvider).set(true); }},
            {"a panel fails", [&] { f.container->notifier(failingPanelsProvider).mark(panel); }},
            {"offline", [&] { f.setOnline(false); }},
            {"online, panel read", [&] {
                 f.setOnline(true);
                 f.container->notifier(failingPanelsProvider).clear(panel);
             }},
            {"a load", [&] { loads->begin(QueryKey{}); }},
            {"settled", [&] { loads->settle(QueryKey{}); }},
            {"minutes later", [&] { f.clock.advance(std::chrono::minutes(4)); }},
        };
        QStringList seen;
        for (const auto &[name, step] : steps) {
            step();
            f.settle();
            seen << cluster->shownLabel();
            EXPECT_EQ(header.timeRangeControl()->geometry().x(), control.x()) << name;
            EXPECT_EQ(cluster->geometry().x(), status.x()) << name;
            // The cluster keeps its width too. If it grew or shrank with its text, it would push
            // its neighbour aside.
            EXPECT_EQ(cluster->geometry().width(), status.width()) << name;
            EXPECT_EQ(cluster->shownLabel(), cluster->labels().full) << name << ": the room fits every full form";
        }
        // removeDuplicates() returns how many entries it removed: eight steps less two repeats
        // leave six different labels. A label that failed to change would raise the number.
        EXPECT_EQ(seen.removeDuplicates(), 2) << seen.join(u'|').toStdString(); // six labels, each shown
    }
}

} // namespace
} // namespace vo
