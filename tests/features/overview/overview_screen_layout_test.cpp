// The overview screen's layout values and decisions, without widgets: widths
// to form factor, insets and columns; column rows; the trends note; which body
// the screen shows; when the composition is dimmed; the skeleton's blocks.

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/tokens/spacing.h"
#include "app/features/overview/overview_screen.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

const VorantisSpacing &sp()
{
    return VorantisSpacing::regular();
}

// The widths come in pairs on either side of each step, 599 and 600, 1199 and 1200, 1899 and 1900,
// so a comparison that is off by one shows up. The last step changes only the columns; the form
// factor stays large.
TEST(CommandCenterMetrics, WidthsGiveFormFactorInsetAndColumns)
{
    struct Case {
        double width;
        SolvaneFormFactor form;
        double inset;
        int groupColumns;
        int trendColumns;
    };
    const Case cases[] = {
        {0, SolvaneFormFactor::compact, 16, 1, 1},     {599, SolvaneFormFactor::compact, 16, 1, 1},
        {600, SolvaneFormFactor::medium, 24, 1, 1},    {1199, SolvaneFormFactor::medium, 24, 1, 1},
        {1200, SolvaneFormFactor::large, 32, 2, 2},    {1899, SolvaneFormFactor::large, 32, 2, 2},
        {1900, SolvaneFormFactor::large, 32, 3, 4},    {2448, SolvaneFormFactor::large, 32, 3, 4},
        {3000, SolvaneFormFactor::large, 300, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const CommandCenterMetrics m = commandCenterMetricsFor(c.width, sp());
        EXPECT_EQ(m.formFactor, c.form);
        EXPECT_DOUBLE_EQ(m.horizontalInset, c.inset);
        // The floor at zero matters for width 0, where two insets of 16 would otherwise give a
        // content width of -32.
        EXPECT_DOUBLE_EQ(m.contentWidth, std::max(0.0, c.width - 2 * c.inset));
        EXPECT_EQ(m.groupColumns, c.groupColumns);
        EXPECT_EQ(m.trendColumns, c.trendColumns);
        EXPECT_EQ(m.pagePadding, QMarginsF(c.inset, 4, c.inset, m.gutter));
        EXPECT_DOUBLE_EQ(m.groupGap, 16);
    }
    // The content stops growing at 2400. At 3000 the 600 left over is split between the sides,
    // which is where the inset of 300 in the table comes from.
    EXPECT_DOUBLE_EQ(commandCenterMetricsFor(3000, sp()).contentWidth, 2400);
    // NaN compares false with every number, so the outcome depends on how the width checks are
    // written; it has to end in the smallest form.
    EXPECT_EQ(commandCenterMetricsFor(std::nan(""), sp()).formFactor, SolvaneFormFactor::compact);
}

TEST(ColumnRows, TheLastOfEachRowTakesTheRest)
{
    // Five groups in three columns over 1000 with a gap of 20: cells of 320.
    const std::vector<ColumnRowCell> five = columnRowCells(5, 3, 1000, 20);
    // Each cell is its row, left edge and width. The two gaps take 40 of the 1000, leaving 960 for
    // three cells, and each next cell starts 340 further on. The last one starts at 340 and runs
    // to 1000, hence 660.
    const std::vector<ColumnRowCell> expected = {
        {0, 0, 320}, {0, 340, 320}, {0, 680, 320}, // a full row
        {1, 0, 320}, {1, 340, 660},                // the second spans two cells and the gap
    };
    EXPECT_EQ(five, expected);

    // A single card in a last row spans the whole width; one column stretches all.
    EXPECT_EQ(columnRowCells(3, 2, 500, 10)[2], (ColumnRowCell{1, 0, 500}));
    EXPECT_EQ(columnRowCells(2, 1, 500, 10), (std::vector<ColumnRowCell>{{0, 0, 500}, {1, 0, 500}}));
    // No items give no cells, not an empty row.
    EXPECT_TRUE(columnRowCells(0, 3, 500, 10).empty());
    // A width narrower than the gaps gives no negative cell.
    for (const ColumnRowCell &c : columnRowCells(4, 3, 10, 16))
        EXPECT_GE(c.width, 0);
}

TEST(ColumnRowsLayout, RowsAreAsHighAsTheirTallestChildAndFollowDirectly)
{
    QWidget host;
    // Passing the host as parent installs the layout on it and leaves its deletion to Qt, so there
    // is no delete here.
    auto *layout = new ColumnRowsLayout(2, 10, &host);
    const int heights[] = {50, 80, 30};
    for (int h : heights) {
        auto *w = new QWidget(&host);
        w->setMinimumHeight(h); // a plain child reports its minimum as its hint
        w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        layout->addWidget(w);
    }
    // At 410 wide the two columns are 200 each with the gap of 10 between them. The first row
    // takes 80 from its taller child and the second 30; the gap is not added between rows.
    EXPECT_EQ(layout->heightForWidth(410), 80 + 30);
    // The height given, 200, is more than the 110 needed. The rows must keep their own heights and
    // leave the rest empty below.
    layout->setGeometry(QRect(0, 0, 410, 200));
    EXPECT_EQ(layout->itemAt(0)->geometry(), QRect(0, 0, 200, 50));   // top-aligned in its row
    EXPECT_EQ(layout->itemAt(1)->geometry(), QRect(210, 0, 200, 80));
    EXPECT_EQ(layout->itemAt(2)->geometry(), QRect(0, 80, 410, 30));  // alone: the full width

    layout->setColumns(1);
    // Asked again at the same width, so a height remembered from the two-column arrangement would
    // be caught.
    EXPECT_EQ(layout->heightForWidth(410), 50 + 80 + 30);
}

TEST(TrendNote, NamesTheStandardPresetAndCountsTheSeries)
{
    const QDateTime end(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 spanSecs;
        int charts;
        const char *note;
    };
    // A preset is named only when the span matches it to the second: 86400 reads "24h", but one
    // second more leaves just the count.
    const Case cases[] = {
        {7 * 86400, 3, "7d · 3 time-series"},
        {86400, 5, "24h · 5 time-series"},
        {3600, 1, "1h · 1 time-series"},
        {365 * 86400, 2, "1y · 2 time-series"},
        {2 * 3600, 3, "3 time-series"}, // no preset is two hours long
        {86400 + 1, 3, "3 time-series"},
    };
    for (const Case &c : cases) {
        TimeRange range;
        range.to = end;
        range.from = end.addSecs(-c.spanSecs);
        // The notes hold a middle dot, which is not ASCII, so they are read as UTF-8.
        EXPECT_EQ(trendNoteFor(range, c.charts), QString::fromUtf8(c.note)) << c.spanSecs;
    }
}

TEST(OverviewBodies, TheScreenAndTheDashboardStates)
{
    SiteDashboards withOverview;
    withOverview.overviewUid = QStringLiteral("north-works-overview");
    const SiteDashboards withoutOverview;
    const OverviewTarget target{QStringLiteral("north-works"), QStringLiteral("north-works-overview")};

    // A list that was read but names no overview is a final answer, while nullopt means there is
    // no list yet. The two must not lead to the same body.
    EXPECT_EQ(overviewBodyFor(withoutOverview, std::nullopt), OverviewBody::noOverview);
    EXPECT_EQ(overviewBodyFor(std::nullopt, std::nullopt), OverviewBody::skeleton); // list still loading
    EXPECT_EQ(overviewBodyFor(withOverview, std::nullopt), OverviewBody::skeleton);
    EXPECT_EQ(overviewBodyFor(withOverview, target), OverviewBody::body);
    // A list that could not be read is told; one held from before still shows.
    EXPECT_EQ(overviewBodyFor(std::nullopt, std::nullopt, true), OverviewBody::listFailed);
    EXPECT_EQ(overviewBodyFor(withOverview, target, true), OverviewBody::body);
    // The failure flag counts only when no list is held; with one in hand the answer is the same
    // as without the flag.
    EXPECT_EQ(overviewBodyFor(withoutOverview, std::nullopt, true), OverviewBody::noOverview);

    struct Case {
        DashboardLoad load;
        bool cached;
        bool wallMount;
        DashboardBody body;
    };
    // The cached copy matters only while loading: a live value ignores it, and a failure is shown
    // even when a copy exists. The wall mount turns the live composition into the board and sends
    // a cached one back to the skeleton.
    const Case cases[] = {
        {DashboardLoad::value, false, false, DashboardBody::composition},
        {DashboardLoad::value, true, true, DashboardBody::board},
        {DashboardLoad::failed, true, false, DashboardBody::failed},
        {DashboardLoad::loading, true, false, DashboardBody::cachedComposition},
        {DashboardLoad::loading, false, false, DashboardBody::skeleton},
        {DashboardLoad::loading, true, true, DashboardBody::skeleton}, // the board waits for the live copy
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardBodyFor(c.load, c.cached, c.wallMount), c.body)
            << int(c.load) << c.cached << c.wallMount;

    // The preference on a compact window keeps the composition.
    EXPECT_FALSE(wallMountShown(true, SolvaneFormFactor::compact));
    EXPECT_TRUE(wallMountShown(true, SolvaneFormFactor::medium));
    EXPECT_FALSE(wallMountShown(false, SolvaneFormFactor::large));
}

TEST(CompositionOpacity, OnlyAStaleSnapshotWithMotionIsDimmed)
{
    // The opacity drops only when all three flags are set; each line below clears one of them and
    // expects full opacity.
    EXPECT_DOUBLE_EQ(compositionOpacityFor(true, true, true), 0.85);
    EXPECT_DOUBLE_EQ(compositionOpacityFor(true, true, false), 1.0); // reduced motion
    EXPECT_DOUBLE_EQ(compositionOpacityFor(true, false, true), 1.0);
    EXPECT_DOUBLE_EQ(compositionOpacityFor(false, true, true), 1.0);
}

TEST(CommandCenterSkeletonBlocks, ShapedLikeTheComposition)
{
    struct Case {
        double width;
        double heroHeight;
        std::vector<int> tiles;
    };
    // The tiles list holds the tile counts of those blocks that have tiles, in order. From 1300
    // on, where the groups stand in more than one column, there is one more such block. The hero
    // is taller only at the compact width.
    const Case cases[] = {
        {400, 236, {3, 2, 3}},
        {800, 152, {3, 2, 3}},
        {1300, 152, {3, 3, 2, 3}},
        {2000, 152, {3, 3, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const auto blocks = CommandCenterSkeleton::blocksFor(c.width, sp());
        const CommandCenterMetrics m = commandCenterMetricsFor(c.width, sp());
        // An ASSERT, because the lines below index into the blocks and must not run on a shorter
        // list.
        ASSERT_GE(blocks.size(), 4u);
        EXPECT_DOUBLE_EQ(blocks[0].rect.height(), c.heroHeight);
        EXPECT_DOUBLE_EQ(blocks[0].rect.width(), m.contentWidth);
        EXPECT_DOUBLE_EQ(blocks[0].rect.left(), m.horizontalInset);
        EXPECT_DOUBLE_EQ(blocks[2].rect.height(), 88);
        std::vector<int> tiles;
        for (const auto &b : blocks) {
            if (b.tiles > 0) {
                tiles.push_back(b.tiles);
                // The tolerance allows for rounding when a right edge is summed from fractional
                // cell widths.
                EXPECT_LE(b.rect.right(), m.horizontalInset + m.contentWidth + 1e-9);
            }
        }
        EXPECT_EQ(tiles, c.tiles);
    }
}

} // namespace
} // namespace vo::overview
