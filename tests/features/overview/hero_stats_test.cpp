// The hero statistics as values: the critical split, what each figure says
// while the overview is pending, after it settles and without the alert list,
// the figure colours, and how the columns and the strip share their width.

#include "app/design_system/icons/icon_font.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/overview/hero_stat_strip.h"
#include "tests/features/overview/stats_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vo::overview {
namespace {

using test::breachRow;
using test::conditionsOf;
using test::criticalAlert;
using test::snapshotOf;

// Stands in for a figure that is not known, as distinct from a known 0.
const QString kDash = QStringLiteral("\u2014");
const VorantisColors &dark()
{
    return VorantisColors::dark();
}

// Pins the invariant that the two parts of the split add up to AlarmConditions::critical(), so the
// detail text can never disagree with the figure above it.
TEST(CriticalSplit, AlarmsAndBreachesAddUpToTheCriticalCount)
{
    struct Case {
        const char *name;
        AlarmConditions conditions;
        // Alarms first, then breaches.
        std::pair<int, int> split;
    };
    // In the mixed case the two joined critical rows and the two critical alerts make 4 alarms,
    // the two critical rows without an alert make 2 breaches, and the warning row counts in
    // neither. Whether an alert is acknowledged does not affect the split.
    const Case cases[] = {
        {"nothing", conditionsOf({}), {0, 0}},
        {"joined critical row is an alarm", conditionsOf({breachRow(true, false)}), {1, 0}},
        {"unjoined critical row is a breach", conditionsOf({breachRow(true, std::nullopt)}), {0, 1}},
        {"critical alert on no panel is an alarm", conditionsOf({}, {criticalAlert(false)}), {1, 0}},
        {"warnings count in neither",
         conditionsOf({breachRow(false, std::nullopt), breachRow(false, true)}),
         {0, 0}},
        {"mixed",
         conditionsOf({breachRow(true, true), breachRow(true, std::nullopt), breachRow(false, std::nullopt),
                       breachRow(true, std::nullopt), breachRow(true, false)},
                      {criticalAlert(true), criticalAlert(false)}),
         {4, 2}},
    };
    for (const Case &c : cases) {
        const auto split = criticalSplitOf(c.conditions);
        EXPECT_EQ(split, c.split) << c.name;
        // Checked apart from the expected pair, so a mistake in the table cannot hide a split that
        // disagrees with the total.
        EXPECT_EQ(split.first + split.second, c.conditions.critical()) << c.name;
    }
}

TEST(HeroStats, FiguresWhilePendingAndOnceSettled)
{
    struct Case {
        const char *name;
        AlarmConditions conditions;
        // Empty means that no snapshot has arrived, which heroStatsOf receives as a null pointer.
        std::optional<OverviewSnapshot> snapshot;
        std::array<const char *, 3> values;
        // An empty optional means no detail at all, which is different from an empty text.
        std::array<std::optional<QString>, 3> details;
        std::optional<QString> assetsSuffix;
    };
    const auto none = std::optional<QString>();
    const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    // The arguments of snapshotOf are the panels reporting fresh data, the panels in total, those
    // settled, those whose read failed, and whether readings had come before. One settled panel of
    // five is enough to replace the dashes, and a total of 0 counts as settled, so it shows 0.
    // Alerts need no snapshot: they give a critical figure even while the other two statistics are
    // still dashes.
    const Case cases[] = {
        {"no snapshot",
         conditionsOf({}),
         std::nullopt,
         {"\u2014", "\u2014", "\u2014"},
         {none, none, none},
         none},
        {"no snapshot, alerts alone make it critical",
         conditionsOf({}, {criticalAlert(false), criticalAlert(true)}),
         std::nullopt,
         {"2", "\u2014", "\u2014"},
         {text("2 alarms \u00B7 0 breaches"), none, none},
         none},
        {"panels counted, none settled",
         conditionsOf({}),
         snapshotOf(0, 5, 0),
         {"\u2014", "\u2014", "\u2014"},
         {none, none, none},
         none},
        {"one panel settled",
         conditionsOf({}),
         snapshotOf(1, 5, 1),
         {"0", "0", "1"},
         {text("Nothing standing"), text("none breaching"), text("reporting fresh data")},
         text(" / 5")},
        {"only rows and text panels",
         conditionsOf({}),
         snapshotOf(0, 0, 0),
         {"0", "0", "0"},
         {text("Nothing standing"), text("none breaching"), text("reporting fresh data")},
         text(" / 0")},
        {"exactly one alarm",
         conditionsOf({breachRow(true, false)}),
         snapshotOf(3, 3, 3),
         {"1", "0", "3"},
         {text("1 alarm \u00B7 0 breaches"), text("none breaching"), text("reporting fresh data")},
         text(" / 3")},
        {"unwatched counts warnings, the split only critical breaches",
         conditionsOf({breachRow(true, true), breachRow(false, std::nullopt), breachRow(true, std::nullopt),
                       breachRow(true, std::nullopt)}),
         snapshotOf(9, 12, 12),
         {"3", "3", "9"},
         {text("1 alarm \u00B7 2 breaches"), text("no alert rule"), text("reporting fresh data")},
         text(" / 12")},
        // Reads that fail say nothing of the plant: it may run; it cannot be reached.
        {"every read failed, nothing read before",
         conditionsOf({}),
         snapshotOf(0, 21, 21, 21),
         {"\u2014", "\u2014", "\u2014"},
         {text("Readings unavailable"), text("Readings unavailable"), text("Readings unavailable")},
         none},
        {"every read failed, alerts standing",
         conditionsOf({}, {criticalAlert(false)}),
         snapshotOf(0, 21, 21, 21),
         {"1", "\u2014", "\u2014"},
         {text("1 alarm \u00B7 0 breaches"), text("Readings unavailable"), text("Readings unavailable")},
         none},
        {"every read failed after readings came",
         conditionsOf({breachRow(false, std::nullopt)}),
         snapshotOf(0, 21, 21, 21, true),
         {"0", "1", "\u2014"},
         {text("Nothing standing"), text("no alert rule"), text("Readings unavailable")},
         none},
        {"some reads failed",
         conditionsOf({}),
         snapshotOf(12, 21, 21, 9, true),
         {"0", "0", "12"},
         {text("Nothing standing"), text("none breaching"),
          text("reporting fresh data \u00B7 9 unavailable")},
         text(" / 21")},
    };
    // The unwatched case shows why two similar numbers differ: of its four rows three have no
    // alert, so UNWATCHED is 3, but one of those is a warning, so the split has only 2 breaches.
    // The critical figure is 1 + 2 = 3.
    for (const Case &c : cases) {
        // Points into the case itself, which outlives the call.
        const OverviewSnapshot *snap = c.snapshot ? &*c.snapshot : nullptr;
        const auto stats = heroStatsOf(c.conditions, snap, dark());
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stats[i].value, QString::fromUtf8(c.values[i])) << c.name << " #" << i;
            EXPECT_EQ(stats[i].detail, c.details[i]) << c.name << " #" << i;
        }
        // Only the assets statistic has a total to show after its figure.
        EXPECT_EQ(stats[0].suffix, none) << c.name;
        EXPECT_EQ(stats[1].suffix, none) << c.name;
        EXPECT_EQ(stats[2].suffix, c.assetsSuffix) << c.name;
    }
}

TEST(HeroStats, LabelsIconsAndLead)
{
    const OverviewSnapshot snap = snapshotOf(1, 1, 1);
    const auto stats = heroStatsOf(conditionsOf({}), &snap, dark());
    EXPECT_EQ(stats[0].label, QStringLiteral("CRITICAL CONDITIONS"));
    EXPECT_EQ(stats[1].label, QStringLiteral("UNWATCHED"));
    EXPECT_EQ(stats[2].label, QStringLiteral("ASSETS ONLINE"));
    EXPECT_TRUE(stats[0].lead);
    // Exactly one statistic leads, and it is the one without a glyph.
    EXPECT_FALSE(stats[1].lead || stats[2].lead);
    EXPECT_FALSE(stats[0].icon.has_value());
    EXPECT_EQ(stats[1].icon, icons::bellOff);
    EXPECT_TRUE(stats[2].icon.has_value());
    // The assets glyph is not pinned by name, only required to differ from the one beside it.
    EXPECT_NE(stats[2].icon, stats[1].icon);
    for (const HeroStat &s : stats) {
        // heroStatsOf yields values without behaviour; an action and its hint are added later
        // through withTap.
        EXPECT_FALSE(s.onTap);
        EXPECT_FALSE(s.tapHint.has_value());
    }
}

TEST(HeroStats, CriticalFigureColourFollowsAcknowledgement)
{
    const OverviewSnapshot snap = snapshotOf(2, 2, 2);
    struct Case {
        const char *name;
        AlarmConditions conditions;
        QColor color;
    };
    // With no critical condition the figure keeps the plain text colour, even while a warning
    // stands. It takes the warning colour only if everything critical is acknowledged. One
    // unacknowledged alert, or one critical breach without an alert, is enough for the alarm
    // colour, since a breach without an alert has nothing to acknowledge.
    const Case cases[] = {
        {"none standing", conditionsOf({breachRow(false, std::nullopt)}), dark().textPrimary},
        {"all acknowledged", conditionsOf({breachRow(true, true)}, {criticalAlert(true)}),
         dark().warningText},
        {"one unacknowledged alert", conditionsOf({breachRow(true, true)}, {criticalAlert(false)}),
         dark().alarmText},
        {"a breach nobody watches", conditionsOf({breachRow(true, true), breachRow(true, std::nullopt)}),
         dark().alarmText},
    };
    for (const Case &c : cases) {
        const auto stats = heroStatsOf(c.conditions, &snap, dark());
        EXPECT_EQ(stats[0].color, c.color) << c.name;
        // The other two figures never take an alarm colour in these cases, however serious the
        // conditions.
        EXPECT_EQ(stats[1].color, dark().textPrimary) << c.name;
        EXPECT_EQ(stats[2].color, dark().textPrimary) << c.name;
    }
    // The colours come from the palette handed in.
    const auto light = heroStatsOf(conditionsOf({breachRow(true, false)}), &snap, VorantisColors::light());
    // The row is unacknowledged, so the alarm colour is expected, this time from the light
    // palette.
    EXPECT_EQ(light[0].color, VorantisColors::light().alarmText);
}

TEST(HeroStats, WithoutTheAlertListNothingReadsAsAllClear)
{
    const OverviewSnapshot snap = snapshotOf(4, 4, 4);
    // No alerts arrived: breaching panels are still real, but which of them an
    // alert rule watches is unknown.
    const auto quiet = heroStatsOf(conditionsOf({}, {}, true), &snap, dark());
    // A 0 here would claim that nothing critical stands, which cannot be known without the alerts,
    // so the figure is a dash.
    EXPECT_EQ(quiet[0].value, kDash);
    EXPECT_EQ(quiet[0].detail, QStringLiteral("Alerts unavailable"));
    EXPECT_EQ(quiet[1].value, kDash);
    EXPECT_EQ(quiet[1].detail, QStringLiteral("Alerts unavailable"));
    EXPECT_EQ(quiet[2].value, QStringLiteral("4")); // the panels still report

    // The third argument of conditionsOf marks the alert list as unavailable. The critical row
    // still counts, giving 1 in the alarm colour, while the warning row does not.
    const auto breaching =
        heroStatsOf(conditionsOf({breachRow(true, std::nullopt), breachRow(false, std::nullopt)}, {}, true),
                    &snap, dark());
    EXPECT_EQ(breaching[0].value, QStringLiteral("1"));
    EXPECT_EQ(breaching[0].detail, QStringLiteral("Alerts unavailable"));
    EXPECT_EQ(breaching[0].color, dark().alarmText);
    // Two rows have no alert joined, but with the list missing that does not show that no rule
    // watches them, so no number is given.
    EXPECT_EQ(breaching[1].value, kDash);
}

TEST(HeroStats, SpokenTextAndTaps)
{
    const OverviewSnapshot snap = snapshotOf(12, 14, 14);
    auto stats = heroStatsOf(conditionsOf({}), &snap, dark());
    // The spoken form is the label, a colon, the figure with its suffix, then a comma and the
    // detail. The suffix brings its own leading space.
    EXPECT_EQ(stats[2].spoken(), QStringLiteral("ASSETS ONLINE: 12 / 14, reporting fresh data"));
    EXPECT_EQ(stats[0].spoken(), QStringLiteral("CRITICAL CONDITIONS: 0, Nothing standing"));
    const auto pending = heroStatsOf(conditionsOf({}), nullptr, dark());
    // Without a detail the comma goes too, and nothing follows the dash.
    EXPECT_EQ(pending[1].spoken(), QStringLiteral("UNWATCHED: \u2014"));

    int taps = 0;
    const HeroStat tapped = stats[1].withTap([&] { ++taps; }, QStringLiteral("Shows them"));
    // Stops the test before the call below if the action is missing.
    ASSERT_TRUE(tapped.onTap);
    tapped.onTap();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tapped.tapHint, QStringLiteral("Shows them"));
    // Adding a tap changes neither the figures nor the words; the hint stays out of the spoken
    // text.
    EXPECT_EQ(tapped.spoken(), stats[1].spoken());
    EXPECT_FALSE(stats[1].onTap); // a copy: the original keeps no action
}

// ---------------------------------------------------------------- fitting

HeroStatMeasure measure(double figure, double label, double word, double detail, bool icon)
{
    // Positional: the widths of the figure, the whole label, the label's widest word and the
    // detail, then whether a glyph stands beside the label.
    return {figure, label, word, detail, icon};
}

TEST(HeroColumnsFit, NaturalWidthsShareWhatIsLeft)
{
    // The layout unit. The glyph run of 20 and the insets of 20, 16, 12 and 8 in these tests are
    // the values for a unit of 4.
    const double u = 4;
    // Wide: f = 168, panel 504, preferred inset 20.
    const std::array<HeroStatMeasure, 3> roomy{measure(60, 120, 60, 100, false),
                                               measure(30, 70, 70, 90, true), measure(70, 90, 50, 130, true)};
    // Each natural width is the largest of figure, label with its glyph run, and detail: the first
    // column takes its label (120), the second its label with glyph (90), the third its detail
    // (130).
    const HeroColumnsFit fit = heroColumnsFitFor(roomy, true, u);
    EXPECT_EQ(fit.sideInset, 20);
    EXPECT_FALSE(fit.iconsOnOwnLine);
    // Natural widths 120, 90 (70 + glyph 14 + gap 6), 130; 41 per column; the rest shared.
    const double share = (504 - (120 + 90 + 130) - 3 * 41) / 3.0;
    // The 41 is twice the inset of 20 plus 1. That leaves 504 - 340 - 123 = 41, so each column
    // gets about 13.67 more and the widths are about 174.67, 144.67 and 184.67.
    EXPECT_DOUBLE_EQ(fit.widths[0], 120 + 41 + share);
    EXPECT_DOUBLE_EQ(fit.widths[1], 90 + 41 + share);
    EXPECT_DOUBLE_EQ(fit.widths[2], 130 + 41 + share);
    EXPECT_DOUBLE_EQ(std::accumulate(fit.widths.begin(), fit.widths.end(), 0.0), 504);

    // Only wide columns make room for the details.
    const std::array<HeroStatMeasure, 3> longDetail{
        measure(60, 60, 60, 300, false), measure(30, 50, 50, 0, true), measure(70, 60, 50, 0, true)};
    // The detail of 300 makes the natural widths 300, 70 and 80. Even with the inset of 12 they
    // need 450 + 75 = 525, more than 504, so the columns fall back to equal thirds.
    EXPECT_EQ(heroColumnsFitFor(longDetail, true, u).widths, (std::array<double, 3>{168, 168, 168}));
    const HeroColumnsFit narrow = heroColumnsFitFor(longDetail, false, u);
    EXPECT_EQ(narrow.sideInset, 16);
    // Without the detail the natural widths are 60, 70 and 80, which need 210 + 99 = 309 of 384
    // with an inset of 16. Each column gets the same inset and the same share of the rest, so two
    // columns differ by exactly their natural widths.
    EXPECT_DOUBLE_EQ(narrow.widths[0] - narrow.widths[1], 60 - 70);
}

TEST(HeroColumnsFit, TighterInsetThenEqualColumns)
{
    const double u = 4;
    struct Case {
        const char *name;
        std::array<HeroStatMeasure, 3> stats;
        bool wide;
        double inset;
        bool equal;
        bool iconsOwnLine;
    };
    // The cases follow the order of the attempts: natural widths with the preferred inset, natural
    // widths with 12, then equal columns. Equal columns return to the preferred inset and drop to
    // 8 only for a word that is too wide. In that last case the inner width grows to 128 - 17 =
    // 111, which holds the word of 100 and the labels with their glyphs (80), so the glyphs stay
    // beside their labels.
    const Case cases[] = {
        // Sum 380: with 20 the need is 380 + 123 = 503 (fits 504).
        {"just fits the preferred inset",
         {measure(100, 0, 0, 0, false), measure(140, 0, 0, 0, false), measure(140, 0, 0, 0, false)},
         true,
         20,
         false,
         false},
        // Sum 400: 523 with 20, 475 with 12.
        {"fits only the tighter inset",
         {measure(100, 0, 0, 0, false), measure(150, 0, 0, 0, false), measure(150, 0, 0, 0, false)},
         true,
         12,
         false,
         false},
        // Narrow panel 384: a sum of 320 needs 320 + 75 = 395 even at 12.
        {"fits no inset, labels fit their columns",
         {measure(120, 90, 60, 0, false), measure(100, 70, 50, 0, true), measure(100, 70, 50, 0, true)},
         false,
         16,
         true,
         false},
        // Inner width 128 - 33 = 95: 80 + 20 > 95 puts every glyph on its own line.
        {"a long label lifts every glyph",
         {measure(120, 90, 60, 0, false), measure(100, 80, 50, 0, true), measure(100, 40, 40, 0, true)},
         false,
         16,
         true,
         true},
        // The widest word 100 exceeds 95: inset 2 u.
        {"a word wider than the column",
         {measure(120, 100, 100, 0, false), measure(100, 60, 50, 0, true), measure(100, 60, 50, 0, true)},
         false,
         8,
         true,
         false},
    };
    for (const Case &c : cases) {
        const HeroColumnsFit fit = heroColumnsFitFor(c.stats, c.wide, u);
        EXPECT_EQ(fit.sideInset, c.inset) << c.name;
        EXPECT_EQ(fit.iconsOnOwnLine, c.iconsOwnLine) << c.name;
        const double f = heroColumnUnitWidth(c.wide, u);
        if (c.equal) {
            EXPECT_EQ(fit.widths, (std::array<double, 3>{f, f, f})) << c.name;
        } else {
            // The shares are thirds, so the sum may miss the panel width by a floating point
            // rounding error.
            EXPECT_NEAR(std::accumulate(fit.widths.begin(), fit.widths.end(), 0.0), 3 * f, 1e-9) << c.name;
            // In both unequal cases the second statistic is naturally wider than the first, so
            // this fails if the columns were made equal.
            EXPECT_GT(fit.widths[1], fit.widths[0]) << c.name;
        }
    }
    // Three of these make the wide panel of 504 and the narrow one of 384.
    EXPECT_EQ(heroColumnUnitWidth(true, u), 168);
    EXPECT_EQ(heroColumnUnitWidth(false, u), 128);
}

TEST(HeroStripFit, EveryStatisticMustFitAThird)
{
    const double u = 4;
    // Each needs max(word + glyph run, figure) + 16 of W / 3.
    const std::array<HeroStatMeasure, 3> stats{measure(40, 120, 80, 0, false), measure(30, 60, 60, 0, true),
                                               measure(70, 90, 50, 0, true)};
    // Needs: 96, 96 (60 + 20 + 16), 86: fits from W = 288.
    EXPECT_TRUE(heroStripFitsColumns(stats, 288, u));
    EXPECT_FALSE(heroStripFitsColumns(stats, 287, u));
    // A wide figure alone can turn the strip into rows.
    std::array<HeroStatMeasure, 3> wideFigure = stats;
    // The need becomes 200 + 16 = 216. A third of 600 is 200, too little, while a third of 648 is
    // exactly 216.
    wideFigure[2].figure = 200;
    EXPECT_FALSE(heroStripFitsColumns(wideFigure, 600, u));
    EXPECT_TRUE(heroStripFitsColumns(wideFigure, 648, u));
}

} // namespace
} // namespace vo::overview
