// The breach inspector's own rules: the history's figures over the last 200
// samples, how far the reading is from its limit, the limit line, when the
// reading counts as back inside, the title it keeps, and the panel's location.

#include "app/features/overview/breach_inspector.h"
#include "tests/features/overview/breach_band_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vo::overview {
namespace {

using test::Pressure;

// Calls the inspector's rules as plain functions, with no window, so a failure here points at a
// rule and not at the widget. A Pressure becomes a PanelReading through readingOf, boundaryInfoFor
// finds the limit it crossed, and the distance and limit texts are made from that pair. The time
// and title rules take the earlier value as an argument, so no state passes from one call to the
// next.
TEST(BreachInspectorRules, HistoryFiguresCoverTheLast200Samples)
{
    // Indices 150 to 349 hold their own number, so the window's edges show in the figures: one
    // sample too many would make the maximum 1000, one too few the minimum 151.
    std::vector<double> many;
    for (int i = 0; i < 350; ++i)
        many.push_back(i < 150 ? 1000.0 : double(i)); // the first 150 must not count
    const auto s = breachHistoryStats(many);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count, 200u);
    EXPECT_EQ(s->min, 150);
    EXPECT_EQ(s->max, 349);
    EXPECT_DOUBLE_EQ(s->mean, (150 + 349) / 2.0);
    EXPECT_EQ(inspectorHistorySamples(many).size(), 200u);
    EXPECT_EQ(inspectorHistorySamples(many).front(), 150);

    EXPECT_FALSE(breachHistoryStats({}));
    EXPECT_FALSE(breachHistoryStats({4.2})); // one sample: only the last value
    // The expected fields run count, min, max, mean. Two samples are the fewest that give figures.
    EXPECT_EQ(breachHistoryStats({3, 5}), (BreachHistoryStats{2, 3, 5, 4}));

    // A missing number never becomes an extreme.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The smallest number comes after the gap, so the scan has to carry on past the NaN. Count and
    // mean are left open here.
    const auto gappy = breachHistoryStats({3, nan, 7, 1});
    ASSERT_TRUE(gappy);
    EXPECT_EQ(gappy->min, 1);
    EXPECT_EQ(gappy->max, 7);
}

TEST(BreachInspectorRules, DistanceAndLimitLine)
{
    // The fixture's limits are amber 8 and red 10, or amber 2 on the low side when the third field
    // is true. So 12.5 is 12.5 - 10 = 2.5 above red. A reading equal to its limit gets neither
    // arrow nor number.
    const struct {
        const char *name;
        Pressure given;
        bool critical;
        std::optional<QString> distance;
        BreachLimitLine line;
    } cases[] = {
        {"exactly at a red limit", {10.0}, true, QStringLiteral("At the red limit"), {QString(), "at limit"}},
        {"2.5 below an amber low limit",
         {1.5, {}, true},
         false,
         QStringLiteral("0.5 bar below the amber limit"),
         {QStringLiteral("▼ "), QStringLiteral("limit 2.0 bar")}},
        {"above a red limit",
         {12.5},
         true,
         QStringLiteral("2.5 bar above the red limit"),
         {QStringLiteral("▲ "), QStringLiteral("limit 10.0 bar")}},
        {"above an amber limit",
         {8.5},
         false,
         QStringLiteral("0.5 bar above the amber limit"),
         {QStringLiteral("▲ "), QStringLiteral("limit 8.0 bar")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PanelReading r = test::readingOf(c.given);
        const std::optional<BreachInfo> boundary = boundaryInfoFor(r);
        // Stops the case here, since the limit line below dereferences the boundary.
        ASSERT_TRUE(boundary);
        EXPECT_EQ(breachDistanceText(r, boundary, c.critical), c.distance);
        EXPECT_EQ(breachLimitLine(r, *boundary), c.line);
    }

    // A value 2.5 below a lower amber limit at 4.
    PanelReading low = test::readingOf({1.5, {}, true});
    low.health = HealthLevel::warning;
    // The distance is measured from the boundary passed in, 4 - 1.5 = 2.5, and not from the
    // reading's own low limit at 2.
    EXPECT_EQ(breachDistanceText(low, BreachInfo{4, false}, false),
              QStringLiteral("2.5 bar below the amber limit"));

    // Nothing to measure: no boundary, or no number.
    const PanelReading r = test::readingOf({11});
    EXPECT_FALSE(breachDistanceText(r, std::nullopt, true));
    PanelReading noNumber = r;
    // The boundary is present this time, so the missing value alone has to suppress the text.
    noNumber.value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(breachDistanceText(noNumber, BreachInfo{10, true}, true));
}

TEST(BreachInspectorRules, BackInsideTimeFollowsTheLevel)
{
    // The two times differ by a minute, so a kept time (t1) can be told from a newly set one (t2).
    const QDateTime t1(QDate(2026, 12, 17), QTime(15, 0), Qt::UTC);
    const QDateTime t2 = t1.addSecs(60);
    const struct {
        const char *name;
        std::optional<QDateTime> previous;
        HealthLevel level;
        std::optional<QDateTime> next;
    } cases[] = {
        {"first healthy build sets it", std::nullopt, HealthLevel::healthy, t2},
        {"a later healthy build keeps it", t1, HealthLevel::healthy, t1},
        {"a breach clears it", t1, HealthLevel::alarm, std::nullopt},
        {"a warning clears it", t1, HealthLevel::warning, std::nullopt},
        {"unknown leaves it set", t1, HealthLevel::unknown, t1},
        {"unknown leaves it unset", std::nullopt, HealthLevel::unknown, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextBackInsideTime(c.previous, c.level, t2), c.next);
    }
}

TEST(BreachInspectorRules, TitleKeepsTheLastShown)
{
    EXPECT_EQ(inspectorTitle(QStringLiteral("Boiler 2"), QStringLiteral("Old")), QStringLiteral("Boiler 2"));
    // An empty title counts as no title, just like a null one: both fall back to the last shown,
    // then to the fixed word.
    EXPECT_EQ(inspectorTitle(QString(), QStringLiteral("Boiler 2")), QStringLiteral("Boiler 2"));
    EXPECT_EQ(inspectorTitle(std::nullopt, QStringLiteral("Boiler 2")), QStringLiteral("Boiler 2"));
    EXPECT_EQ(inspectorTitle(QString(), std::nullopt), QStringLiteral("Equipment"));
    EXPECT_EQ(inspectorTitle(std::nullopt, std::nullopt), QStringLiteral("Equipment"));
}

TEST(BreachInspectorRules, PanelLocationKeepsTheUidOneSegment)
{
    EXPECT_EQ(focusPanelLocation(QStringLiteral("plant-overview"), 12),
              QStringLiteral("/dashboards/d/plant-overview?focusPanel=12"));
    // A uid that looks like a path or a query stays data.
    EXPECT_EQ(focusPanelLocation(QStringLiteral("north/works?overview#1"), 3),
              QStringLiteral("/dashboards/d/north%2Fworks%3Foverview%231?focusPanel=3"));
}

} // namespace
} // namespace vo::overview
