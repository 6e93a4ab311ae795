/*
 * Runs lists of panels through GridLayout::synchronize and holds the placement it returns on a
 * grid 24 columns wide. Panels are first corrected to fit the width, then placed from the top
 * down, each moving up into free space or down past what it collides with. Results come back in
 * input order, whatever order the placement used. The later tests cover int limits, shuffled input
 * and ties.
 */
#include "app/grafana_compat/grid_layout.h"

#include "tests/grafana_compat/qstring_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using vo::GridItem;
using vo::GridLayout;

namespace {

GridItem item(const char *i, int x, int y, int w, int h) { return GridItem{QString::fromLatin1(i), x, y, w, h}; }

TEST(GridLayout, PlacesAndCompactsLikeGrafana)
{
    struct Case {
        const char *name;
        std::vector<GridItem> in;
        std::vector<GridItem> out;
    };
    // In "sticking out", 20 + 8 passes column 24, so x becomes 24 - 8 = 16. In "negative y below a
    // placed panel", B at -3 is placed before A at -1 and takes row 0, so A lands under it at 2.
    // In the row case the header precedes p1 at the same position, so p1 goes to 1 and p3, below
    // its four rows, to 5.
    const Case cases[] = {
        {"empty", {}, {}},
        {"touching columns do not collide",
         {item("A", 0, 5, 12, 4), item("B", 12, 0, 12, 8)},
         {item("A", 0, 0, 12, 4), item("B", 12, 0, 12, 8)}},
        {"overlap pushes the lower panel under the upper",
         {item("A", 0, 0, 24, 2), item("B", 0, 1, 12, 2)},
         {item("A", 0, 0, 24, 2), item("B", 0, 2, 12, 2)}},
        {"a gap above closes", {item("A", 0, 10, 6, 3)}, {item("A", 0, 0, 6, 3)}},
        {"sticking out moves left", {item("A", 20, 0, 8, 2)}, {item("A", 16, 0, 8, 2)}},
        {"wider than the grid becomes the grid", {item("A", 3, 0, 30, 2)}, {item("A", 0, 0, 24, 2)}},
        {"negative y ends at 0", {item("A", 0, -4, 6, 2)}, {item("A", 0, 0, 6, 2)}},
        {"negative y below a placed panel",
         {item("A", 0, -1, 6, 2), item("B", 0, -3, 6, 2)},
         {item("A", 0, 2, 6, 2), item("B", 0, 0, 6, 2)}},
        {"a row header pushes the panels of its section down",
         {item("row", 0, 0, 24, 1), item("p1", 0, 0, 12, 4), item("p2", 12, 0, 12, 4), item("p3", 0, 4, 24, 3)},
         {item("row", 0, 0, 24, 1), item("p1", 0, 1, 12, 4), item("p2", 12, 1, 12, 4), item("p3", 0, 5, 24, 3)}},
        {"a stack keeps its order while floating up",
         {item("A", 0, 3, 8, 2), item("B", 0, 9, 8, 5), item("C", 8, 20, 8, 1)},
         {item("A", 0, 0, 8, 2), item("B", 0, 2, 8, 5), item("C", 8, 0, 8, 1)}},
        {"same identity may overlap, output in input order",
         {item("A", 0, 4, 8, 2), item("A", 0, 0, 8, 2)},
         {item("A", 0, 0, 8, 2), item("A", 0, 0, 8, 2)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = GridLayout::synchronize(c.in);
        // The loop indexes both lists, so a size mismatch has to end the test first.
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t n = 0; n < out.size(); ++n)
            EXPECT_EQ(out[n], c.out[n]) << out[n].toString().toStdString();
    }
}

TEST(GridLayout, HugeSizesAreCorrectedWithoutOverflow)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // A huge width becomes the grid's width at column 0, as any too-wide panel does.
    EXPECT_EQ(GridLayout::synchronize({item("A", 5, 0, kMax, 2)}), (std::vector{item("A", 0, 0, 24, 2)}));
    // The right edge, x + w, does not fit an int here, yet x must still come out as 24 - 6 = 18.
    EXPECT_EQ(GridLayout::synchronize({item("A", kMax, 0, 6, 2)}), (std::vector{item("A", 18, 0, 6, 2)}));
    // A width below zero is expected to end as the full grid width.
    EXPECT_EQ(GridLayout::synchronize({item("A", -1, 0, kMin, 2)}), (std::vector{item("A", 0, 0, 24, 2)}));
    // Panels stacked under a huge one land below it; positions past the int range stop at its end.
    const auto out =
        GridLayout::synchronize({item("A", 0, 0, 24, kMax), item("B", 0, 1, 24, 2), item("C", 0, 2, 24, 2)});
    EXPECT_EQ(out[0], item("A", 0, 0, 24, kMax));
    EXPECT_EQ(out[1], item("B", 0, kMax, 24, 2));
    // C would belong at kMax + 2, which an int cannot hold, so it shares its row with B; the rule
    // against overlap gives way at this limit.
    EXPECT_EQ(out[2], item("C", 0, kMax, 24, 2));
}

TEST(GridLayout, ResultDoesNotDependOnInputOrderOfDistinctPositions)
{
    const std::vector<GridItem> a{item("1", 0, 0, 12, 3), item("2", 6, 2, 12, 3), item("3", 0, 8, 24, 2),
                                  item("4", 18, 1, 6, 6)};
    // The same four panels shuffled. All start positions differ, so no tie falls back on input
    // order.
    std::vector<GridItem> b{a[2], a[0], a[3], a[1]};
    auto outA = GridLayout::synchronize(a);
    auto outB = GridLayout::synchronize(b);
    auto byId = [](const GridItem &l, const GridItem &r) { return l.i < r.i; };
    // Output follows input order, so both results are sorted by i before they are compared.
    std::sort(outA.begin(), outA.end(), byId);
    std::sort(outB.begin(), outB.end(), byId);
    EXPECT_EQ(outA, outB);
    // No two placed items overlap.
    for (size_t i = 0; i < outA.size(); ++i)
        for (size_t j = i + 1; j < outA.size(); ++j) {
            const auto &p = outA[i], &q = outA[j];
            // Edges are half-open: panels that merely touch, such as one ending at column 12 and
            // one starting there, do not overlap.
            EXPECT_FALSE(p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h)
                << p.toString().toStdString() << " " << q.toString().toStdString();
        }
}

TEST(GridLayout, EqualPositionsPlaceTheEarlierInputFirst)
{
    // Both start at 0, 0, so input order decides: the first stays and the second goes below its
    // two rows, to y = 2. The labels play no part.
    const auto out = GridLayout::synchronize({item("late", 0, 0, 6, 2), item("early", 0, 0, 6, 3)});
    EXPECT_EQ(out[0], item("late", 0, 0, 6, 2));
    EXPECT_EQ(out[1], item("early", 0, 2, 6, 3));
    EXPECT_EQ(item("a", 1, 2, 3, 4).toString(), QStringLiteral("GridItem(i: a, x: 1, y: 2, w: 3, h: 4)"));
}

} // namespace
