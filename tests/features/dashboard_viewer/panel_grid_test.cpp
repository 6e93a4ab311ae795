/*
 * Checks how a dashboard's panel list becomes grid cells: layoutPanels applies collapse overrides
 * to rows, panelCells turns a list into sorted grid items, and PanelLayoutResolver keeps the last
 * cells it worked out. Contents are compared by value and sharing by pointer, since an unchanged
 * dashboard should hand out its own list and a repeated request the same answer. plant() supplies
 * the dashboard for the override and resolver cases.
 */
#include "app/features/dashboard_viewer/panel_grid.h"

#include <gtest/gtest.h>

using namespace vo;

namespace panel_grid_test {

Panel panel(qint64 id, QString type, qint64 x, qint64 y, qint64 w, qint64 h)
{
    Panel p;
    p.id = id;
    p.type = std::move(type);
    // GridPos takes height and width before x and y, unlike this helper's own parameters.
    p.gridPos = GridPos{h, w, x, y};
    return p;
}

// Builds a header 24 wide and 1 high. Leaving out the collapsed argument keeps that flag unset,
// which plant() uses for the expanded row 1.
Panel row(qint64 id, qint64 y, std::optional<bool> collapsed = {}, std::vector<Panel> members = {})
{
    Panel p = panel(id, QStringLiteral("row"), 0, y, 24, 1);
    p.collapsed = collapsed;
    if (!members.empty())
        p.panels = std::move(members);
    return p;
}

// Id and y of every panel, in list order.
std::vector<std::pair<qint64, qint64>> placesOf(const std::vector<Panel> &panels)
{
    std::vector<std::pair<qint64, qint64>> out;
    for (const Panel &p : panels)
        out.emplace_back(p.id, p.gridPos.y);
    return out;
}

// Rows 1 (expanded, holding 2 and 3), 4 (collapsed, holding 5 and 6 authored
// at y 20..26) and 7 (expanded, holding 8).
std::shared_ptr<const Dashboard> plant()
{
    auto d = std::make_shared<Dashboard>();
    d->panels = {
        row(1, 0),
        panel(2, "stat", 0, 1, 12, 4),
        panel(3, "timeseries", 12, 1, 12, 8),
        row(4, 9, true, {panel(5, "gauge", 0, 20, 8, 4), panel(6, "table", 8, 22, 16, 4)}),
        row(7, 10, false),
        panel(8, "stat", 0, 11, 6, 3),
    };
    return d;
}

TEST(LayoutPanels, AppliesRowOverridesTheWayGrafanaDoes)
{
    const auto d = plant();
    struct Case {
        const char *name;
        RowCollapseOverrides overrides;
        std::vector<std::pair<qint64, qint64>> places;
    } cases[] = {
        {"collapsing an expanded row hides its panels up to the next row",
         {{1, true}},
         {{1, 0}, {4, 9}, {7, 10}, {8, 11}}},
        // Children land just below the header keeping their relative rows
        // (20 and 22 become 10 and 12); later panels move down by their span (6).
        {"expanding a collapsed row inserts its members and pushes the rest down",
         {{4, false}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 9}, {5, 10}, {6, 12}, {7, 16}, {8, 17}}},
        {"an override that restates the authored state changes nothing",
         {{4, true}, {7, false}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 9}, {7, 10}, {8, 11}}},
        {"overrides of ids that are not rows have no effect",
         {{2, true}, {99, true}},
         {{1, 0}, {2, 1}, {3, 1}, {4, 9}, {7, 10}, {8, 11}}},
    };
    for (const Case &c : cases) {
        // Hiding does not close the gap: with row 1 collapsed, row 4 stays at y 9. Expanding row 4
        // shifts its members by 10 - 20 = -10, and their span is 26 - 20 = 6, so row 7 goes from
        // 10 to 16 and panel 8 from 11 to 17.
        const PanelList out = layoutPanels(d, c.overrides);
        EXPECT_EQ(placesOf(*out), c.places) << c.name;
        // The dashboard itself is never changed.
        EXPECT_EQ(placesOf(d->panels),
                  (std::vector<std::pair<qint64, qint64>>{{1, 0}, {2, 1}, {3, 1}, {4, 9}, {7, 10}, {8, 11}}));
    }
    // placesOf sees ids and y alone, so the collapsed flag of the returned row is checked here.
    const PanelList collapsed = layoutPanels(d, {{1, true}});
    EXPECT_EQ((*collapsed)[0].collapsed, std::optional<bool>(true));
    const PanelList expanded = layoutPanels(d, {{4, false}});
    EXPECT_EQ((*expanded)[3].collapsed, std::optional<bool>(false));
}

TEST(LayoutPanels, WithoutOverridesIsTheDashboardsOwnList)
{
    const auto d = plant();
    // The pointer must lead to the dashboard's own vector, not to an equal copy, as the resolver
    // tells lists apart by identity. A null dashboard gives an empty list rather than a null
    // pointer.
    EXPECT_EQ(layoutPanels(d).get(), &d->panels);
    EXPECT_TRUE(layoutPanels(nullptr)->empty());
}

TEST(LayoutPanels, HostileGridPositionsDoNotOverflow)
{
    // Placing a member below a header at the largest qint64, or adding the largest height to a y,
    // can leave the range of the type. The counts alone are checked: no panel may get lost.
    auto d = std::make_shared<Dashboard>();
    d->panels = {
        row(1, std::numeric_limits<qint64>::max(), true,
            {panel(2, "stat", 0, std::numeric_limits<qint64>::min(), 6, std::numeric_limits<qint64>::max())}),
        panel(3, "stat", 0, std::numeric_limits<qint64>::max(), 6, 3)};
    const PanelList out = layoutPanels(d, {{1, false}});
    ASSERT_EQ(out->size(), 3u);
    const auto cells = panelCells(*out, false);
    EXPECT_EQ(cells.size(), 3u);
}

TEST(PanelCells, RowsSpanTheGridAndItemsSortByPlace)
{
    const std::vector<Panel> panels = {panel(10, "stat", 12, 2, 6, 3), panel(11, "row", 5, 1, 3, 4),
                                       panel(12, "gauge", 0, 2, 6, 3), panel(13, "stat", 0, 2, 4, 2)};
    const auto cells = panelCells(panels, false);
    std::vector<QString> order;
    for (const GridItem &c : cells)
        order.push_back(c.i);
    // y, then x, then list position: 12 and 13 share (0, 2) and keep list order.
    EXPECT_EQ(order, (std::vector<QString>{"11", "12", "13", "10"}));
    // The row's own x, width and height (5, 3 and 4) give way to 0, 24 and 1.
    EXPECT_EQ(cells[0], (GridItem{"11", 0, 1, 24, 1}));

    for (const GridItem &c : panelCells(panels, true))
        EXPECT_EQ(c.w, 24) << c.i.toStdString();
}

TEST(PanelLayoutResolver, RemembersItsLastAnswerByListIdentity)
{
    const auto d = plant();
    PanelLayoutResolver resolver;
    const PanelList panels = layoutPanels(d);
    const auto first = resolver.resolve(panels, false);
    EXPECT_EQ(resolver.resolve(panels, false), first);
    // Equal content in a new list is computed again; so is another flag.
    const auto copy = std::make_shared<const std::vector<Panel>>(*panels);
    // The first answer is still held here, so its address cannot be reused and differing pointers
    // do prove a new computation.
    const auto again = resolver.resolve(copy, false);
    EXPECT_NE(again, first);
    EXPECT_EQ(*again, *first);
    const auto stacked = resolver.resolve(copy, true);
    EXPECT_NE(stacked, again);
    // Full width stacks everything in column 0 in sorted order.
    for (const GridItem &c : *stacked)
        EXPECT_EQ(c.x, 0);
}

} // namespace panel_grid_test
