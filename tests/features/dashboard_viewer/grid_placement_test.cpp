/*
 * Checks the arithmetic that places dashboard panels, as plain functions over numbers and small
 * lists. On wide pages a 24-column grid is used: density and gap come first, then margin, column
 * width and row height, and from these the tile rectangles, the content height and the zoom that
 * fills the viewport. Narrow pages use a single flow in which neighbouring single-value panels may
 * share a row. Sizes are mostly whole numbers, so the expected values can be recomputed by hand,
 * and NaN or infinite inputs must end in a harmless default.
 */
#include "app/design_system/tokens/spacing.h"
#include "app/features/dashboard_viewer/grid_placement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vo;

namespace {

Panel panel(qint64 id, QString type, qint64 x, qint64 y, qint64 w, qint64 h)
{
    Panel p;
    p.id = id;
    p.type = std::move(type);
    // GridPos takes height and width before x and y, unlike this helper's parameters.
    p.gridPos = GridPos{h, w, x, y};
    return p;
}

const VorantisSpacing kSpacing{};
constexpr auto compact = DashboardDensity::compact;
constexpr auto comfortable = DashboardDensity::comfortable;

} // namespace

TEST(GridPlacement, DensityModeAndMetricsFollowTheWidth)
{
    // Automatic density turns compact from 600 upwards and comfortable below it, so the wide page
    // is the dense one. An explicit preference ignores the width.
    EXPECT_EQ(resolveDashboardDensity(DashboardDensityPref::auto_, 600), compact);
    EXPECT_EQ(resolveDashboardDensity(DashboardDensityPref::auto_, 599), comfortable);
    EXPECT_EQ(resolveDashboardDensity(DashboardDensityPref::comfortable, 1400), comfortable);
    EXPECT_EQ(resolveDashboardDensity(DashboardDensityPref::compact, 320), compact);
    EXPECT_EQ(dashboardGridGap(comfortable, kSpacing), 8);
    EXPECT_EQ(dashboardGridGap(compact, kSpacing), 4);

    // Margins step at 600 and 1200, both inclusive. Below 600 the margin is the least value passed
    // in, which the rows set to 8 or 4 like the two grid gaps.
    struct Case {
        double width, least, margin;
    } margins[] = {{1400, 8, 32}, {1200, 8, 32}, {1000, 8, 24}, {600, 8, 24}, {599, 8, 8}, {400, 4, 4}};
    for (const Case &c : margins)
        EXPECT_EQ(dashboardPageMargin(kSpacing, c.width, c.least), c.margin) << c.width;

    // Comfortable at 1000: margin 24, inner 952, columns (952 − 184) / 24 = 32,
    // rows min(0.75 × 32, 30) = 24.
    EXPECT_EQ(proportionalGridMetrics(kSpacing, 1000, 8, comfortable, 1),
              (ProportionalGridMetrics{24, 952, 32, 24}));
    // Compact rows are 20 × the type scale, whatever the columns.
    EXPECT_EQ(proportionalGridMetrics(kSpacing, 1000, 4, compact, 1.2).rowHeight, 24);
}

TEST(GridPlacement, RowCountsPerTypeAndDensity)
{
    // Comfortable rows cap a stat at 4 and leave a table as it is. Compact rows go by type: a
    // gauge saved with 1 unit still gets 2 rows, a time series of 3 gets 8, and a stacked stat
    // needs 3 instead of 2. In the table's formula 304 is 8 × 38 and 24 is a compact row of 20
    // plus its gap of 4. Zero units stay zero.
    struct Case {
        const char *type;
        qint64 units;
        DashboardDensity density;
        bool stacked;
        int rows;
    } cases[] = {
        {"stat", 6, comfortable, false, 4},  {"stat", 3, comfortable, false, 3},
        {"table", 9, comfortable, false, 9}, {"stat", 6, compact, false, 2},
        {"stat", 6, compact, true, 3},       {"gauge", 1, compact, false, 2},
        {"bargauge", 9, compact, false, 4},  {"timeseries", 3, compact, false, 8},
        {"row", 1, compact, false, 1},       {"table", 8, compact, false, 13}, // ceil((304 − 4) / 24)
        {"text", 0, compact, false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cellRows(QString::fromLatin1(c.type), c.units, c.density, c.stacked), c.rows)
            << c.type << ' ' << c.units;
}

TEST(GridPlacement, CappingKeepsTheListWhenNothingChanges)
{
    const auto same = std::make_shared<const std::vector<Panel>>(
        std::vector<Panel>{panel(1, "stat", 0, 0, 6, 4), panel(2, "table", 6, 0, 18, 9)});
    // Comparing shared pointers checks identity and not equal contents: with nothing to change,
    // the very same list comes back, so a caller can detect a change by pointer.
    EXPECT_EQ(capSingleValuePanels(same, comfortable, {}, false), same);

    const auto tall = std::make_shared<const std::vector<Panel>>(
        std::vector<Panel>{panel(1, "stat", 0, 0, 6, 6), panel(2, "bargauge", 6, 0, 6, 3)});
    // A bar gauge whose bank needs 7 rows grows to them; the stat is capped at 4.
    const PanelList capped = capSingleValuePanels(tall, comfortable, {{2, 7}}, false);
    ASSERT_NE(capped, tall);
    EXPECT_EQ((*capped)[0].gridPos.h, 4);
    EXPECT_EQ((*capped)[1].gridPos.h, 7);
    // The input list is shared and const, so the cap is applied to a copy and the original keeps
    // its 6 rows.
    EXPECT_EQ((*tall)[0].gridPos.h, 6);

    // Bank heights to rows: ceil((bank + gap) / (row + gap)).
    EXPECT_EQ(bankMinimumRows(200, 24, 8), 7);
    // 64 / 32 is exactly 2, so an exact fit must not be rounded up to a third row.
    EXPECT_EQ(bankMinimumRows(56, 24, 8), 2);
    // A bank whose height isn't a number asks for no rows at all.
    EXPECT_EQ(bankMinimumRows(std::nan(""), 24, 8), 0);
}

TEST(GridPlacement, ContentHeightAndTiles)
{
    const auto rowIs = [](const GridItem &i) { return i.i == QLatin1String("r"); };
    // Bottom 10 units of 24 with gaps of 8: 10 × 24 + 9 × 8, plus a gap above and below.
    EXPECT_EQ(gridContentHeight({{"a", 0, 0, 12, 10}, {"b", 12, 2, 12, 4}}, rowIs, 8, 24), 312 + 16);
    // A row header ending the grid reaches one more gap down.
    EXPECT_EQ(gridContentHeight({{"a", 0, 0, 12, 9}, {"r", 0, 9, 24, 1}}, rowIs, 8, 24), 312 + 24);
    // An empty grid still has the gap above and the gap below.
    EXPECT_EQ(gridContentHeight({}, rowIs, 8, 24), 16);

    // Left is 6 × (32 + 8) and top 2 × (24 + 8). The size leaves out the gap after the last cell:
    // 6 × 32 + 5 × 8 = 232 wide and 4 × 24 + 3 × 8 = 120 high.
    EXPECT_EQ(positionedTile({"a", 6, 2, 6, 4}, false, 32, 24, 8), (GridTileRect{240, 64, 232, 120}));
    // A row header also takes the gap below it: 24 + 8.
    EXPECT_EQ(positionedTile({"r", 0, 2, 24, 1}, true, 32, 24, 8).height, 32);
}

TEST(GridPlacement, ZoomToFillOnlyWhereItHelps)
{
    const std::vector<Panel> panels = {panel(1, "stat", 0, 0, 3, 3), panel(2, "stat", 3, 0, 6, 3),
                                       panel(3, "timeseries", 0, 3, 24, 8)};
    // The 3-column stat decides; the time series is ignored, and a grid without single-value
    // panels has no answer.
    EXPECT_EQ(narrowestSingleValueWidth(panels, 32, 8), 3 * 32 + 2 * 8);
    EXPECT_EQ(narrowestSingleValueWidth({panel(3, "table", 0, 0, 24, 8)}, 32, 8), std::nullopt);
    // The grid width at which a 3-column stat is 160 wide: 23 × 4 + 24 × (160 − 2 × 4) / 3.
    EXPECT_DOUBLE_EQ(*ledgerFloorGridWidth(panels, 4, 1), 92 + 24 * 152.0 / 3);
    // A stat of zero columns can never reach the wanted width, so the floor is infinite. The
    // "infinite floor" case below shows that this turns the zoom off.
    EXPECT_TRUE(std::isinf(*ledgerFloorGridWidth({panel(1, "stat", 0, 0, 0, 3)}, 4, 1)));

    // The factor is the smallest of viewport over content height, page width over floor, and 1.6,
    // but not less than 1. In the first case 1000 / 600 and 1920 / 1150 both exceed 1.6. A floor
    // of 2000 would give 0.96, so the grid stays at 1 instead of shrinking.
    struct Case {
        const char *name;
        DashboardDensity density;
        bool zoom;
        double floor, content, viewport, width, factor;
    } cases[] = {
        {"1920 × 1000 viewport over a 600-high grid: capped at 1.6", compact, true, 1150, 600, 1000, 1920,
         1.6},
        {"capped by width over floor", compact, true, 1500, 600, 1000, 1920, 1920.0 / 1500},
        {"by the height ratio", compact, true, 1150, 800, 1000, 1920, 1.25},
        {"fill off", compact, false, 1150, 600, 1000, 1920, 1},
        {"comfortable never zooms", comfortable, true, 1150, 600, 1000, 1920, 1},
        {"floor wider than the screen", compact, true, 2000, 600, 1000, 1920, 1},
        {"taller than the viewport", compact, true, 1150, 1200, 1000, 1920, 1},
        {"unknown viewport", compact, true, 1150, 600, std::nan(""), 1920, 1},
        {"infinite floor", compact, true, INFINITY, 600, 1000, 1920, 1},
        {"empty grid", compact, true, 1150, 0, 1000, 1920, 1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(dashboardFillFactor(c.density, c.zoom, c.floor, c.content, c.viewport, c.width),
                         c.factor)
            << c.name;
}

TEST(GridPlacement, CompactFlowPairsSingleValuePanels)
{
    // At 360 with gap 8 pairs fit: (360 − 24) / 2 = 168.
    const CompactFlowShape shape = compactFlowShape({360, 8, comfortable, 1, true});
    EXPECT_TRUE(shape.pairs);
    EXPECT_EQ(shape.cellWidth, 168);
    EXPECT_FALSE(shape.stacked);
    // (340 − 24) / 2 = 158 is too narrow for a pair, so panels go one to a row.
    EXPECT_FALSE(compactFlowShape({340, 8, comfortable, 1, true}).pairs);
    EXPECT_TRUE(compactFlowShape({360, 8, comfortable, 1.2, true}).stacked); // 168 < 192
    EXPECT_TRUE(compactFlowShape({360, 8, compact, 1, false}).stacked);

    // Text and table heights start from 30 per unit: 3 units of text give 90. Tables are held
    // between 120 and 400, so 2 units rise from 60 and 20 units drop from 600. A bank of 180
    // raises a bar gauge above the usual 100, but one of 50 doesn't lower a gauge.
    struct HeightCase {
        const char *type;
        qint64 units;
        std::optional<double> bank;
        DashboardDensity density;
        double height;
    } heights[] = {
        {"stat", 4, {}, compact, 68},
        {"stat", 4, {}, comfortable, 100},
        {"bargauge", 4, 180.0, comfortable, 180},
        {"gauge", 4, 50.0, comfortable, 100},
        {"timeseries", 8, {}, comfortable, 220},
        {"row", 1, {}, comfortable, 40},
        {"text", 3, {}, comfortable, 90},
        {"table", 2, {}, comfortable, 120},
        {"table", 20, {}, comfortable, 400},
        {"table", 6, {}, comfortable, 180},
    };
    for (const HeightCase &c : heights)
        EXPECT_EQ(compactCellHeight(QString::fromLatin1(c.type), c.units, c.bank, c.density, 1), c.height)
            << c.type << ' ' << c.units;

    const QMap<QString, QString> types{{"1", "stat"},       {"2", "stat"}, {"3", "stat"},
                                       {"4", "timeseries"}, {"5", "stat"}, {"6", "gauge"}};
    const auto typeOf = [&](const GridItem &i) { return types.value(i.i); };
    const auto noBank = [](const GridItem &) { return std::optional<double>(); };
    // Saved widths are all 24 here, so the pairing below comes from the panel types and not from
    // the grid positions.
    const std::vector<GridItem> items = {{"1", 0, 0, 24, 4},  {"2", 0, 4, 24, 4},  {"3", 0, 8, 24, 4},
                                         {"4", 0, 12, 24, 8}, {"5", 0, 20, 24, 4}, {"6", 0, 24, 24, 4}};
    const auto rows = compactFlow(items, noBank, comfortable, true, typeOf, 1);
    std::vector<std::vector<QString>> shape2;
    for (const CompactRow &r : rows) {
        shape2.emplace_back();
        for (const GridItem &c : r.cells)
            shape2.back().push_back(c.i);
    }
    // Three stats make a pair and a half-empty pair; the recorder splits the rest.
    EXPECT_EQ(shape2, (std::vector<std::vector<QString>>{{"1", "2"}, {"3"}, {"4"}, {"5", "6"}}));
    // The third row holds the time series alone and keeps its full recorder height.
    EXPECT_EQ(rows[2].height, 220);
    // One gap at the top, then two rows of 100, each with a gap of 8 after it. An id that is in no
    // row has no offset.
    EXPECT_EQ(compactOffsetOf(rows, "4", 8), 8 + 108 + 108);
    EXPECT_EQ(compactOffsetOf(rows, "9", 8), std::nullopt);

    // Without pairs every panel is its own row.
    EXPECT_EQ(compactFlow(items, noBank, comfortable, false, typeOf, 1).size(), items.size());
}

TEST(GridPlacement, ScrollTargetsStayWithinTheView)
{
    // The offset is held between 0 and content less viewport, here 1200 − 800 = 400.
    EXPECT_EQ(clampedScrollOffset(500, 1200, 800), 400);
    EXPECT_EQ(clampedScrollOffset(-20, 1200, 800), 0);
    EXPECT_EQ(clampedScrollOffset(300, 600, 800), 0); // shorter than the viewport
    // NaN passes through an ordinary clamp because its comparisons are false, so this case pins
    // that it ends at the top.
    EXPECT_EQ(clampedScrollOffset(std::nan(""), 1200, 800), 0);
}
