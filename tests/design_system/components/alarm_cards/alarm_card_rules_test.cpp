// The rules of the alarm cards that need no widget: how wide the split
// layout's evidence may be, how the erupt draws the card, the dashes of the
// breach row's edge, the shell's look through a choreography, and every
// spoken label.

#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vo {
namespace {

// Stands for a missing value. The tests try it beside the empty string, since both have to be
// treated as absent.
const QString kDash = QStringLiteral("\u2014");

// With evidence, the room left is the available width less the need and a gap of 16: 500 − 300 −
// 16 = 184. Under 220 there is no split. Otherwise the column takes 0.42 of the available width,
// held between 220 and 420 and never more than the room left.
TEST(WideEvidenceWidth, EvidenceGetsItsColumnOnlyWhenTheBreachLeavesRoom)
{
    struct Case {
        double available, need;
        bool evidence;
        // No value means the split layout is not used at all, whereas 0 means it is used without
        // an evidence column.
        std::optional<double> expected;
    };
    const Case cases[] = {
        {800, 200, true, 336},          // 0.42 × 800
        {500, 300, true, std::nullopt}, // 184 px left is under 220
        {600, 332, true, 252},          // 0.42 × 600, exactly the room left
        {600, 350, true, 234},          // 0.42 × 600 is 252, but only 234 px are left
        {479, 0, true, std::nullopt},   // narrow whatever the need
        {479, 0, false, std::nullopt},
        {2000, 200, true, 420}, // never wider than 420
        {520, 200, true, 220},  // 0.42 × 520 is under 220: raised to it
        {480, 480, false, 0},   // the breach fits on one line: wide, no evidence
        {480, 481, false, std::nullopt},
        {std::nan(""), 10, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // A mismatch in presence ends the test, so the value is read only when both sides have
        // one.
        const auto got = wideEvidenceWidth(c.available, c.need, c.evidence);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.available << "/" << c.need;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.available << "/" << c.need;
        }
    }
}

// A card that flips between above and below must not change its layout, so both directions give
// the same need. The "at limit" wording is measured as itself.
TEST(WideEvidenceWidth, TheBreachIsMeasuredWithTheAboveWordsWhateverTheDirection)
{
    loadBundledFonts();
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    const auto &t = *theme->typography;
    const auto &s = *theme->spacing;
    EquipmentAlarmCardContent c;
    c.valueText = QStringLiteral("12.4 bar");
    c.limitText = QStringLiteral("10 bar");
    const double value = measureTextWidth(t.figureHero, c.valueText);
    const double above = splitBreachNeed(c, t, s, 1);
    c.direction = BreachDirection::below;
    EXPECT_DOUBLE_EQ(splitBreachNeed(c, t, s, 1), above);
    // 28 and 1 are the fixed parts added to the measured text. Anything beyond them comes from the
    // limit words.
    EXPECT_GT(above, value + 28 + 1);
    // Without a limit, as a dash or an empty string, no words follow the value and only the fixed
    // parts remain.
    for (const QString &none : {kDash, QString()}) {
        c.limitText = none;
        EXPECT_DOUBLE_EQ(splitBreachNeed(c, t, s, 1), value + 28 + 1);
    }
    c.limitText = QStringLiteral("10 bar");
    c.direction = BreachDirection::at;
    EXPECT_DOUBLE_EQ(splitBreachNeed(c, t, s, 1),
                     value + 28 + measureTextWidth(t.bodySmall, QStringLiteral("at limit")) + 1);
    // The text scale of the subtree grows the need with the text.
    EXPECT_GT(splitBreachNeed(c, t, s, 1.5), splitBreachNeed(c, t, s, 1) * 1.4);
}

// The times are fractions of 700 ms, as 1/7 is 100 ms: the border takes 0 to 100 ms, the fill 100
// to 400 and the content 350 to 600. At 0.75, or 525 ms, the content stands at (525 − 350) / 250 =
// 0.7. A progress that is not a number gives the finished card, so a bad value cannot leave it
// invisible.
TEST(EruptFactors, BorderFillAndContentArriveInTurn)
{
    struct Case {
        double t;
        double border, fill, content;
    };
    // Fill: ease-out cubic over 1/7..4/7; content: linear over 1/2..6/7.
    const auto easeOut = [](double x) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(x); };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0.25, 1, easeOut((0.25 - 1.0 / 7) / (3.0 / 7)), 0},
        {0.5, 1, easeOut((0.5 - 1.0 / 7) / (3.0 / 7)), 0},
        {0.75, 1, 1, (0.75 - 0.5) / (6.0 / 7 - 0.5)},
        {1, 1, 1, 1},
        {1.0 / 7, 1, 0, 0}, // 100 ms: the border is whole, the fill starts
        {-1, 0, 0, 0},      // out of range clamps
        {std::nan(""), 1, 1, 1},
    };
    for (const Case &c : cases) {
        const EruptFactors f = eruptFactors(c.t);
        EXPECT_NEAR(f.border, c.border, 1e-9) << c.t;
        EXPECT_NEAR(f.fill, c.fill, 1e-9) << c.t;
        EXPECT_NEAR(f.content, c.content, 1e-9) << c.t;
    }
}

// Compares the shell at rest with chosen moments of its two choreographies. The expected colours
// are worked out from the theme's own tokens, so a palette change does not break the test, but a
// change in the blending does.
TEST(AlarmCardShell, ChoreographiesFadeFillGlowAndContent)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    const auto &c = *dark->colors;
    // Relies on the dark theme having an emphasis fill; the high contrast theme is checked apart,
    // further down.
    const QColor full = *dark->effects->alarmEmphasis.fill;
    // Blends a translucent colour onto the card surface channel by channel: top × a + surface × (1
    // − a). The shell reports a fill that is already flattened, so the expected colours have to be
    // flattened too.
    const auto over = [&](const QColor &top) {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + c.surface.redF() * (1 - a)),
                                float(top.greenF() * a + c.surface.greenF() * (1 - a)),
                                float(top.blueF() * a + c.surface.blueF() * (1 - a)));
    };
    struct Case {
        const char *name;
        bool acked;
        AlarmChoreography kind;
        double t;
        QColor fill;
        bool glow;
        double glowOpacity, content;
    };
    // At the half-way point of the de-glow, the fill is midway between the firing and acknowledged
    // fills and the glow is still on at 0.5. At the start of the erupt the glow is on with opacity
    // 0. An acknowledged card at rest has the glow off, and its opacity of 1 then has no bearing.
    const Case cases[] = {
        {"firing", false, AlarmChoreography::none, 1, over(full), true, 1, 1},
        {"acknowledged", true, AlarmChoreography::none, 1, over(withAlpha(full, 0.7)), false, 1, 1},
        {"de-glow half-way", true, AlarmChoreography::deGlow, 0.5,
         over(mixColor(full, withAlpha(full, 0.7), 0.5)), true, 0.5, 1},
        {"erupt start", false, AlarmChoreography::erupt, 0, c.surface, true, 0, 0},
        {"erupt end", false, AlarmChoreography::erupt, 1, over(full), true, 1, 1},
    };
    for (const Case &k : cases) {
        const AlarmCardShellLook look = alarmCardShellLook({dark, QSizeF(400, 200), k.acked, k.kind, k.t});
        // rgb() leaves alpha out of the comparison, which is why opacity is checked on its own
        // line. It also compares at 8 bits per channel, so tiny floating point differences from
        // the blend mostly vanish.
        EXPECT_EQ(look.fill.rgb(), k.fill.rgb()) << k.name;
        EXPECT_EQ(look.fill.alpha(), 255) << k.name;
        EXPECT_EQ(look.glow, k.glow) << k.name;
        EXPECT_NEAR(look.glowOpacity, k.glowOpacity, 1e-6) << k.name;
        EXPECT_NEAR(look.contentOpacity, k.content, 1e-6) << k.name;
    }
    // The erupt draws the border in before anything else.
    const auto early = alarmCardShellLook({dark, QSizeF(400, 200), false, AlarmChoreography::erupt, 0.05});
    ASSERT_TRUE(early.border);
    // The border fades in linearly over the first seventh of the erupt, so at 0.05 it has reached
    // 0.05 × 7 = 0.35.
    EXPECT_NEAR(early.border->color.alphaF(), 0.35, 0.01);

    // High contrast: no fill, no glow; the rail and the border mark the card.
    const ThemePtr hc = vorantisTheme(AppearanceMode::highContrast);
    const auto flat = alarmCardShellLook({hc, QSizeF(400, 200), false, AlarmChoreography::none, 1});
    EXPECT_EQ(flat.fill, hc->colors->surface);
    EXPECT_FALSE(flat.glow);
    // The rail is optional, so its presence is settled before its width is read.
    ASSERT_TRUE(flat.rail);
    EXPECT_EQ(flat.rail->width, hc->effects->alarmEmphasis.stripe->width);
    // With no glow to draw, no margin may be reserved around the card.
    EXPECT_EQ(alarmGlowMargin(*hc->effects), 0);
}

TEST(AlarmBreath, SwingsBetweenSevenTenthsAndFull)
{
    using ms = std::chrono::milliseconds;
    // The second argument is half a cycle: opacity climbs from 0.7 to 1 in 2000 ms and is back at
    // 0.7 after 4000.
    EXPECT_DOUBLE_EQ(alarmBreathOpacity(ms(0), ms(2000)), 0.7);
    EXPECT_DOUBLE_EQ(alarmBreathOpacity(ms(2000), ms(2000)), 1.0);
    EXPECT_DOUBLE_EQ(alarmBreathOpacity(ms(4000), ms(2000)), 0.7);
    EXPECT_NEAR(alarmBreathOpacity(ms(1000), ms(2000)), 0.85, 1e-9);
    // The way down mirrors the way up: 500 ms after the start equals 500 ms before the end of the
    // cycle.
    EXPECT_DOUBLE_EQ(alarmBreathOpacity(ms(500), ms(2000)), alarmBreathOpacity(ms(3500), ms(2000)));
    // A half cycle of zero is treated as 1 ms, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(alarmBreathOpacity(ms(100), ms(0)), alarmBreathOpacity(ms(100), ms(1)));
}

// A dash starts every 4 + 3 = 7 px. At height 10 the second one starts at 7 and is cut to 3 px; at
// height 7 it would start right on the bottom edge, so it is left out. An empty or negative size
// gives no dashes.
TEST(DashedEdgeBar, DashesOfFourWithGapsOfThreeCutAtTheBottom)
{
    struct Case {
        QSizeF size;
        std::vector<QRectF> dashes;
    };
    const Case cases[] = {
        {QSizeF(3, 10), {QRectF(0, 0, 3, 4), QRectF(0, 7, 3, 3)}},
        {QSizeF(3, 7), {QRectF(0, 0, 3, 4)}},
        {QSizeF(6, 8), {QRectF(0, 0, 6, 4), QRectF(0, 7, 6, 1)}},
        {QSizeF(3, 0), {}},
        {QSizeF(0, 10), {}},
        {QSizeF(3, -5), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DashedEdgeBarPainter::dashes(c.size), c.dashes) << c.size.width() << "x" << c.size.height();
    // Repainting depends on the colour, and a single step in one channel is enough to call for it.
    const DashedEdgeBarPainter red{QColor(200, 0, 0)};
    EXPECT_FALSE(red.shouldRepaint(DashedEdgeBarPainter{QColor(200, 0, 0)}));
    EXPECT_TRUE(red.shouldRepaint(DashedEdgeBarPainter{QColor(200, 0, 1)}));
}

// Only the bare dash or an empty string counts as absent. Nothing is trimmed, so a dash followed
// by a space is present. Spoken text is lower-cased apart from its first letter, so that capitals
// on a chip are not spelled out by a screen reader.
TEST(PresentAndSpokenText, TheDashIsNoValueAndChipWordsAreSpokenAsWords)
{
    EXPECT_FALSE(isPresentText(QString()));
    EXPECT_FALSE(isPresentText(kDash));
    EXPECT_TRUE(isPresentText(QStringLiteral("\u2014 ")));
    EXPECT_TRUE(isPresentText(QStringLiteral("0")));
    EXPECT_EQ(spokenText(QStringLiteral("CRITICAL")), QStringLiteral("Critical"));
    EXPECT_EQ(spokenText(QStringLiteral("no ALERT rule")), QStringLiteral("No alert rule"));
    EXPECT_EQ(spokenText(QString()), QString());
}

// Direction and lifecycle stay at their defaults, which the "firing" case shows to be above the
// limit and not acknowledged. Each label case changes only what it is about.
EquipmentAlarmCardContent boilerContent()
{
    EquipmentAlarmCardContent c;
    c.equipmentName = QStringLiteral("Boiler 2");
    c.valueText = QStringLiteral("12.4 bar");
    c.limitText = QStringLiteral("10 bar");
    c.sinceText = QStringLiteral("5 min");
    c.chipLabel = QStringLiteral("ALARM");
    return c;
}

TEST(EquipmentAlarmLabel, SpeaksNameChipBreachSinceAcknowledgementAndMetrics)
{
    struct Case {
        const char *name;
        std::function<void(EquipmentAlarmCardContent &)> change;
        QString stacked;
        // Left empty when the split label is expected to equal the stacked one, which holds unless
        // a metric label is given.
        QString split;
    };
    const Case cases[] = {
        {"the example: acknowledged with a metric in alarm",
         [](auto &c) {
             c.lifecycle = AlarmLifecycle::acked;
             c.ackAttribution = QStringLiteral("Acknowledged \u00B7 14:02");
             c.supportingMetrics = {{QStringLiteral("Feed pump"), QStringLiteral("3.1 bar"), QColor(), true}};
         },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min, Acknowledged \u00B7 14:02, "
                        "Feed pump 3.1 bar, also in alarm"),
         {}},
        {"firing", [](auto &) {}, QStringLiteral("Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min"), {}},
        {"below, critical chip",
         [](auto &c) {
             c.direction = BreachDirection::below;
             c.chipLabel = QStringLiteral("CRITICAL");
         },
         QStringLiteral("Boiler 2, Critical, 12.4 bar below 10 bar, 5 min"),
         {}},
        {"at the limit",
         [](auto &c) { c.direction = BreachDirection::at; },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar at limit, 5 min"),
         {}},
        {"no limit, no start",
         [](auto &c) {
             c.limitText = kDash;
             c.sinceText = kDash;
         },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar"),
         {}},
        {"empty limit",
         [](auto &c) { c.limitText.clear(); },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar, 5 min"),
         {}},
        {"acknowledged by nobody named",
         [](auto &c) { c.lifecycle = AlarmLifecycle::acked; },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min, acknowledged"),
         {}},
        {"a metric not in alarm",
         [](auto &c) {
             c.supportingMetrics = {
                 {QStringLiteral("Stack"), QStringLiteral("212 \u00B0C"), QColor(), false}};
         },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min, Stack 212 \u00B0C"),
         {}},
        {"the metric follows the name in the split label",
         [](auto &c) { c.metricLabel = QStringLiteral("Drum pressure"); },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min"),
         QStringLiteral("Boiler 2, Drum pressure, Alarm, 12.4 bar above 10 bar, 5 min")},
        {"an empty metric label is not spoken",
         [](auto &c) { c.metricLabel = QString(); },
         QStringLiteral("Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min"),
         {}},
    };
    for (const Case &k : cases) {
        // Content is built afresh for each case, so no change carries over into the next.
        EquipmentAlarmCardContent c = boilerContent();
        k.change(c);
        EXPECT_EQ(equipmentAlarmLabel(c), k.stacked) << k.name;
        EXPECT_EQ(equipmentAlarmLabelWithMetric(c), k.split.isEmpty() ? k.stacked : k.split) << k.name;
    }
}

// Here a missing limit is an empty optional rather than a dash, and it removes the whole
// comparison, leaving the bare value. At the limit, the words "at limit" stand without the limit's
// own value.
TEST(BreachRowSentence, SaysTheSeverityTheBreachAndThatNoRuleWatchesIt)
{
    struct Case {
        bool warning;
        BreachDirection direction;
        std::optional<QString> limit;
        QString expected;
    };
    const Case cases[] = {
        {false, BreachDirection::above, QStringLiteral("10 bar"),
         QStringLiteral("Boiler 2, critical threshold breach, 12.4 bar above limit 10 bar, no alert rule")},
        {true, BreachDirection::below, QStringLiteral("10 bar"),
         QStringLiteral("Boiler 2, warning threshold breach, 12.4 bar below limit 10 bar, no alert rule")},
        {false, BreachDirection::at, QStringLiteral("10 bar"),
         QStringLiteral("Boiler 2, critical threshold breach, 12.4 bar at limit, no alert rule")},
        {false, BreachDirection::above, std::nullopt,
         QStringLiteral("Boiler 2, critical threshold breach, 12.4 bar, no alert rule")},
    };
    for (const Case &c : cases) {
        BreachRowContent row;
        row.title = QStringLiteral("Boiler 2");
        row.valueText = QStringLiteral("12.4 bar");
        row.limitText = c.limit;
        row.direction = c.direction;
        row.warning = c.warning;
        EXPECT_EQ(breachRowSentence(row), c.expected);
    }
}

// The status is spoken exactly as given, so "WARNING" keeps its capitals, unlike the chip word of
// an equipment card. An empty status is left out together with its comma.
TEST(CompositeEquipmentLabel, SpeaksTheRollUpAndEveryMember)
{
    CompositeEquipmentCardContent c;
    c.name = QStringLiteral("Chiller 1");
    c.statusLabel = QStringLiteral("WARNING");
    c.headline = {QStringLiteral("Supply temp"), QStringLiteral("9.8 \u00B0C"), QColor(), false, false, true};
    c.supporting = {{QStringLiteral("Compressor"), QStringLiteral("RUNNING"), QColor(), true, false, true},
                    {QStringLiteral("Flow"), kDash, QColor(), false, false, false}};
    EXPECT_EQ(
        compositeEquipmentLabel(c),
        QStringLiteral("Chiller 1, WARNING, Supply temp: 9.8 \u00B0C, Compressor: RUNNING, Flow: no data"));
    c.statusLabel.clear();
    c.supporting.clear();
    // The value text still says 9.8 °C, yet the label must say "no data": the flag decides, not
    // the text.
    c.headline.hasData = false;
    EXPECT_EQ(compositeEquipmentLabel(c), QStringLiteral("Chiller 1, Supply temp: no data"));
}

} // namespace
} // namespace vo
