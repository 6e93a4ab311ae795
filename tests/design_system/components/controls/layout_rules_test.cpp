// The arithmetic of the controls' layouts, as tables: widths, columns,
// inline-versus-reflow, menu placement, badge texts, header slots.

#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_header.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/controls/solvane_segmented.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_theme_picker.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/tokens/font_files.h"
#include "app/domain/entities/person_name.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/non_finite.h"

#include <limits>

namespace {

using namespace vo;

// The label is measured through the same textWidth on the same typography, so the expected totals
// hold for any font the theme resolves to. What is pinned is the extra room at scale 1.0: 32
// around a bare label, and a further 26 when the last argument asks for a glyph.
TEST(ControlLayout, ButtonWidthAddsPaddingAndGlyph)
{
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const double label = textWidth(theme->typography->label, QStringLiteral("Acknowledge"));
    EXPECT_DOUBLE_EQ(SolvaneButton::measuredWidth(*theme->spacing, *theme->typography, 1.0,
                                                  QStringLiteral("Acknowledge"), false),
                     label + 32);
    EXPECT_DOUBLE_EQ(SolvaneButton::measuredWidth(*theme->spacing, *theme->typography, 1.0,
                                                  QStringLiteral("Acknowledge"), true),
                     label + 32 + 26);
}

// Guards the lookup behind textWidth against measureTextWidth, which serves as the reference. If
// the lookup ignored part of the style or the scale, an answer stored for one combination would
// come back for another and the comparison would fail.
TEST(ControlLayout, RememberedWidthsMatchFreshMeasurements)
{
    loadBundledFonts();
    const auto theme = vorantisTheme(AppearanceMode::dark);
    TextStyle plain = theme->typography->mono;
    TextStyle tabular = plain;
    // Flipping the flag, instead of setting it to true, keeps this style different from plain
    // whatever the mono token says. The text 1111 suits the check because a proportional 1 is
    // usually narrower than a tabular one.
    tabular.tabularFigures = !plain.tabularFigures;
    TextStyle bold = plain.withWeight(700);
    for (const QString &text : {QStringLiteral("1111"), QStringLiteral("0.000 %"), QString()}) {
        for (const TextStyle &style : {plain, tabular, bold}) {
            for (double scale : {1.0, 1.2}) {
                // Asked twice: the second answer comes from memory and must not
                // mix up styles or scales that share the text.
                textWidth(style, text, scale);
                EXPECT_DOUBLE_EQ(textWidth(style, text, scale), measureTextWidth(style, text, scale))
                    << text.toStdString() << " at " << scale;
            }
        }
    }
    // Equal widths alone could hide a scale that has no effect at all, so the height must really
    // grow from 1.0 to 1.2.
    EXPECT_GT(textHeight(plain, 1.2), textHeight(plain, 1.0));
    EXPECT_DOUBLE_EQ(textWidth(plain, QString()), 0);
}

// PaintedText laid out afresh is the reference for textBlockSize, in height as well as in line
// count. Neighbouring cases differ in few inputs, such as 120 wide with two lines at scale 1.0 and
// at 1.3, so dropping any one of them from the lookup risks a wrong match.
TEST(ControlLayout, RememberedTextBlocksMatchFreshLayouts)
{
    loadBundledFonts();
    const TextStyle style = vorantisTheme(AppearanceMode::dark)->typography->title;
    const QString text = QStringLiteral("Discharge pressure of the three booster pumps");
    // The last two widths are edge cases. NaN is unequal even to itself, so a lookup that compares
    // widths plainly would not find it again. The heights must still be real numbers there, since
    // EXPECT_DOUBLE_EQ fails when either side is NaN.
    struct Case {
        double width;
        int maxLines;
        bool elide;
        double scale;
    } cases[] = {{kInf, 0, false, 1.0}, {120, 0, false, 1.0},        {120, 2, true, 1.0},
                 {120, 1, true, 1.0},   {120, 2, true, 1.3},         {60, 0, false, 1.0},
                 {0, 2, true, 1.0},     {std::nan(""), 2, true, 1.0}};
    // Each case asked twice, all sharing the text: a remembered answer must not
    // stand in for another width, line limit, elision or scale.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            PaintedText fresh(style, text, {.maxLines = c.maxLines, .textScale = c.scale, .elide = c.elide});
            fresh.layout(c.width);
            const TextBlockSize kept = textBlockSize(style, text, c.width, c.maxLines, c.elide, c.scale);
            EXPECT_DOUBLE_EQ(kept.height, fresh.height()) << c.width << " " << c.maxLines << " " << c.scale;
            EXPECT_EQ(kept.lineCount, fresh.lineCount()) << c.width << " " << c.maxLines << " " << c.scale;
        }
    }
}

// The value stays beside its label while label + 12 + value + 1 is no more than the column; the
// limit itself still fits. Empty texts therefore need 0 + 12 + 0 + 1 = 13, which is why 13 is
// inline and 12.5 reflows. A NaN column counts like an unbounded one.
TEST(ControlLayout, SettingValueInlineOrReflowed)
{
    struct Case {
        double label, value, column;
        bool inlineValue;
    } cases[] = {
        {120, 67, 200, true},   // 120 + 12 + 67 + 1 = 200
        {120, 68, 200, false},
        {120, 68, kInf, true},  // unbounded: always inline
        {0, 0, 13, true},
        {0, 0, 12.5, false},
        {120, 67, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settingValueFitsInline(c.label, c.value, c.column, 4), c.inlineValue)
            << c.label << " + " << c.value << " in " << c.column;
}

// Each case follows from 8 of width lost once and 2 lost per segment. At 200 wide, three columns
// leave (200 - 8) / 3 - 2 = 62 for a label of 90, while two leave (200 - 8) / 2 - 2 = 94, so the
// third segment goes to a second row. At 100 even two columns leave just 44, and the result is one
// column. With infinite width the count is the limit.
TEST(ControlLayout, SegmentedColumns)
{
    struct Case {
        double width, widest;
        int count, columns;
    } cases[] = {
        {200, 90, 3, 2},  // 62 is too little for three, 94 is enough for two
        {300, 90, 3, 3},
        {100, 90, 3, 1},
        {kInf, 500, 3, 3},
        {8 + 3 * 92, 90, 3, 3}, // exactly enough
    };
    for (const auto &c : cases)
        EXPECT_EQ(segmentedColumns(c.width, c.widest, c.count), c.columns) << c.width;
    // From 44 to 48 the gap grows one for one. At 40 the same line would give 0, but the expected
    // gap is 3, so rows keep some distance.
    EXPECT_EQ(segmentedRowGap(44), 4);
    EXPECT_EQ(segmentedRowGap(48), 8);
    EXPECT_EQ(segmentedRowGap(40), 3);
}

// With these inputs verticalMin and horizontalMin both come to 137, although they are made of
// different parts: the horizontal one is a chrome of 97 plus a preview of 40. The column checks
// below use the matching field for each layout, so they stay right if the inputs are changed.
TEST(ControlLayout, ThemePickerColumnsAndPreview)
{
    const ThemePickerMetrics m = themePickerMetrics(4, 1, 40, 90, 50);
    EXPECT_DOUBLE_EQ(m.verticalMin, 16 + 2 + 90 + 8 + 20 + 1);
    EXPECT_DOUBLE_EQ(m.horizontalChrome, 12 + 2 + 6 + 50 + 6 + 20 + 1);
    EXPECT_DOUBLE_EQ(m.horizontalMin, m.horizontalChrome + 40);
    EXPECT_EQ(themePickerColumns(kInf, m), 4);
    EXPECT_EQ(themePickerColumns(4 * m.verticalMin + 3 * 8, m), 4);
    // Four columns need 4 * 137 + 3 * 8 = 572. At 571.9 three would still fit, as 3 * 137 + 2 * 8
    // = 427, yet the answer drops straight to two, which avoids a lone fourth card on a second
    // row.
    EXPECT_EQ(themePickerColumns(4 * m.verticalMin + 3 * 8 - 0.1, m), 2);
    // Two columns are judged by horizontalMin: 2 * 137 + 8 = 282 is just enough, and 281.9 falls
    // back to a single column.
    EXPECT_EQ(themePickerColumns(2 * m.horizontalMin + 8, m), 2);
    EXPECT_EQ(themePickerColumns(2 * m.horizontalMin + 7.9, m), 1);
    // A very narrow box: the preview keeps its 10u minimum.
    EXPECT_EQ(themePickerHorizontalPreview(50, m), QSizeF(40, 32));
    // Unbounded room stops at 64 by 44, so the preview has a cap as well as a minimum.
    EXPECT_EQ(themePickerHorizontalPreview(kInf, m), QSizeF(64, 44));
    // Between the limits the height follows the width at 44 / 64: a preview 48 wide is 48 * 44 /
    // 64 = 33 high. The narrow case above would give 27.5 for a width of 40, but its height is
    // held at 32.
    EXPECT_EQ(themePickerHorizontalPreview(m.horizontalChrome + 48, m), QSizeF(48, 33));
}

// Boxes are placed in order with 8 between neighbours and 4 between lines. Two boxes of 40 need 40
// + 8 + 40 = 88, so 88 holds both and 87.9 sends the second to y = 20 + 4 = 24. The order is kept:
// a later small box does not move up to fill room left on an earlier line.
TEST(ControlLayout, BoxesWrapWhenTheNextOneDoesNotFit)
{
    using Sizes = QList<QSizeF>;
    struct Case {
        const char *what;
        Sizes sizes;
        double width;
        bool alignEnd;
        QList<QRectF> rects;
        // The reported size is that of the content, not of the width offered. In the right-aligned
        // case the lines end at 90, but the size is 88, the widest line: 50 + 8 + 30. An empty
        // list gives a size of zero, without a stray line or gap.
        QSizeF size;
    } cases[] = {
        {"none", {}, 100, false, {}, {0, 0}},
        {"exactly fits on one line", {{40, 20}, {40, 20}}, 88, false, {{0, 0, 40, 20}, {48, 0, 40, 20}}, {88, 20}},
        {"a little short: the second goes below", {{40, 20}, {40, 20}}, 87.9, false,
         {{0, 0, 40, 20}, {0, 24, 40, 20}}, {40, 44}},
        {"a later pill may fit again on the new line", {{60, 20}, {50, 20}, {30, 20}}, 90, false,
         {{0, 0, 60, 20}, {0, 24, 50, 20}, {58, 24, 30, 20}}, {88, 44}},
        {"a pill wider than the line is cut to it", {{30, 20}, {150, 20}}, 100, false,
         {{0, 0, 30, 20}, {0, 24, 100, 20}}, {100, 44}},
        {"lines end at the right edge", {{60, 20}, {50, 20}, {30, 20}}, 90, true,
         {{30, 0, 60, 20}, {2, 24, 50, 20}, {60, 24, 30, 20}}, {88, 44}},
        {"pills centred on their line", {{40, 16}, {40, 24}}, 200, false, {{0, 4, 40, 16}, {48, 0, 40, 24}}, {88, 24}},
    };
    for (const auto &c : cases) {
        // The 8 is the gap within a line and the 4 the gap between lines; swapping them would
        // shift nearly every expected rectangle.
        const WrapLayout wrap = wrapLayout(c.sizes, c.width, 8, 4, c.alignEnd);
        EXPECT_EQ(wrap.rects, c.rects) << c.what;
        EXPECT_EQ(wrap.size, c.size) << c.what;
    }
}

// The panel is kept 8 away from the overlay's edges, so in 800 by 600 it may reach x = 792 and y =
// 592. An anchor ending at y = 540 leaves 52 below and 492 above, so a panel 200 high opens
// upwards at 500 - 200 = 300. One 180 wide that starts at x = 700 is moved left to 792 - 180 =
// 612, and one 900 wide is cut to 800 - 16 = 784.
TEST(ControlLayout, MenuPlacement)
{
    const QSizeF overlay(800, 600);
    struct Case {
        const char *what;
        QRectF anchor;
        QSizeF panel;
        QRectF expected;
    } cases[] = {
        {"below", {100, 100, 120, 40}, {180, 200}, {100, 140, 180, 200}},
        {"upwards near the bottom", {100, 500, 120, 40}, {180, 200}, {100, 300, 180, 200}},
        // Equal room above and below (292 each) keeps it below, shortened.
        {"equal room", {100, 300, 120, 0}, {180, 400}, {100, 300, 180, 292}},
        {"shifted from the right edge", {700, 100, 80, 40}, {180, 100}, {612, 140, 180, 100}},
        {"wider than the safe area", {300, 100, 80, 40}, {900, 100}, {8, 140, 784, 100}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(menuPlacement(c.anchor, overlay, QMarginsF(), c.panel), c.expected) << c.what;
    // The safe inset adds to the 8 of margin.
    EXPECT_EQ(menuPlacement({700, 100, 80, 40}, overlay, QMarginsF(0, 0, 20, 0), {180, 100}).right(), 772);
}

// The visible text is capped at 99+, while the spoken label gives the real count, such as 120. No
// badge and a count of zero both show nothing, even when the summary is marked critical.
TEST(ControlLayout, NavBadgeTexts)
{
    struct Case {
        std::optional<AlertBadgeSummary> badge;
        QString text;
        QString spoken;
    } cases[] = {
        {std::nullopt, {}, {}},
        {AlertBadgeSummary{true, 0}, {}, {}},
        {AlertBadgeSummary{false, 1}, "1", "1 unacknowledged alert"},
        {AlertBadgeSummary{false, 2}, "2", "2 unacknowledged alerts"},
        {AlertBadgeSummary{false, 99}, "99", "99 unacknowledged alerts"},
        {AlertBadgeSummary{false, 100}, "99+", "100 unacknowledged alerts"},
        {AlertBadgeSummary{true, 120}, "99+", "120 unacknowledged alerts, critical"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(navBadgeText(c.badge), c.text);
        // The label takes a summary rather than an optional, so the badge must be present before
        // it is dereferenced. Rows with nothing to announce are left out here, and their spoken
        // column stays empty.
        if (c.badge && c.badge->count > 0) {
            EXPECT_EQ(navBadgeAccessibleLabel(*c.badge), c.spoken);
        }
    }
}

// On an exact minute the wait is a full 60000 ms and not 0, because a timer set to zero would fire
// again at once. The second case also crosses midnight, where the next minute belongs to the next
// day.
TEST(ControlLayout, RailClockMinuteTimer)
{
    const QDate d(2026, 3, 14);
    EXPECT_EQ(untilNextMinute(QDateTime(d, QTime(10, 59, 59, 500))), std::chrono::milliseconds(500));
    EXPECT_EQ(untilNextMinute(QDateTime(d, QTime(23, 59, 0))), std::chrono::milliseconds(60000));
    // The 12-hour clock of every other time in the app, on the time's own fields.
    const std::pair<QTime, const char *> shown[] = {
        {QTime(11, 0), "11:00 AM"}, {QTime(0, 0), "12:00 AM"}, {QTime(9, 5), "9:05 AM"},
        {QTime(12, 30), "12:30 PM"}, {QTime(18, 18), "6:18 PM"}, {QTime(23, 59), "11:59 PM"},
    };
    for (const auto &[time, text] : shown)
        EXPECT_EQ(railClockText(QDateTime(d, time)), text) << text;
    // A UTC time shows up a conversion to local time on any machine whose zone differs from UTC:
    // the text would then no longer read 6:18 PM.
    const QDateTime utcEvening(d, QTime(18, 18), Qt::UTC);
    EXPECT_EQ(railClockText(utcEvening), "6:18 PM") << "no zone conversion";
}

// The two monogram functions follow different rules. The avatar splits at dots, dashes,
// underscores and the at sign, takes two letters from a single word (Ana gives AN) and falls back
// to a question mark. The header gives one letter for a single word (Boiler gives B) and an empty
// text for a blank name. Both take the first two words, not the first and last: a b c gives AB.
TEST(ControlLayout, Monograms)
{
    const std::pair<QString, QString> avatar[] = {
        {"jane.doe", "JD"}, {"Ana", "AN"}, {"  ", "?"}, {"x", "X"}, {"obrien-smith", "OS"}, {"j_ruiz", "JR"},
        {"__", "?"}, {"ada@plant.example", "AP"},
    };
    for (const auto &[name, mono] : avatar)
        EXPECT_EQ(SolvaneAvatar::monogramOf(name), mono) << name.toStdString();
    const std::pair<QString, QString> site[] = {{"north plant", "NP"}, {"Boiler", "B"}, {"", ""}, {"   ", ""},
                                                {"a b c", "AB"}};
    for (const auto &[name, mono] : site)
        EXPECT_EQ(SolvaneHeader::monogramOf(name), mono) << name.toStdString();
    EXPECT_EQ(SolvaneAvatar::identityIndex("Jane Doe"), SolvaneAvatar::identityIndex("Jane Doe"));

    // A person: initials and display name from their name when they have one,
    // else from what identifies them.
    struct Person {
        // A name made of spaces counts as no name, and spaces around a real name are trimmed
        // before it is shown.
        std::optional<QString> name;
        QString email, username, initials, shown;
    };
    for (const Person &p : std::vector<Person>{
             {QStringLiteral("Max Manager"), "manager@demo.vorantis.test", "max", "MM", "Max Manager"},
             {QStringLiteral("  Ada Admin "), "admin@demo.vorantis.test", "ada", "AA", "Ada Admin"},
             {std::nullopt, "manager@demo.vorantis.test", "max", "MD", "manager@demo.vorantis.test"},
             {QStringLiteral("   "), "jane.doe@plant.example", "jd", "JD", "jane.doe@plant.example"},
             {std::nullopt, "", "sam-super", "SS", "sam-super"},
         }) {
        // personMonogram takes one identity, so the choice of email before username is made here.
        // personDisplayName gets both and has to make the same choice, otherwise the initials and
        // the shown name could come from different sources.
        const QString identity = p.email.isEmpty() ? p.username : p.email;
        EXPECT_EQ(SolvaneAvatar::personMonogram(p.name, identity), p.initials) << p.shown.toStdString();
        EXPECT_EQ(personDisplayName(p.name, p.email, p.username), p.shown) << p.shown.toStdString();
    }
    // The palette's order matters, because a person's colour is picked by index. These two checks
    // pin the first two places, so reordering the colours would be noticed.
    EXPECT_EQ(SolvaneAvatar::identityPalette(VorantisColors::light())[0], VorantisColors::light().accent);
    EXPECT_EQ(SolvaneAvatar::identityPalette(VorantisColors::light())[1], VorantisColors::light().brand);
}

// The sizes are fractions of the diameter: 2.4 is 6 % of 40, 14.4 is 36 % and 13.6 is 34 %. Such
// products are rarely exact in binary, hence the small tolerance. The dot ends flush with the
// avatar's right edge at 40 and does not stick out.
TEST(ControlLayout, AvatarGeometryAtForty)
{
    const AvatarGeometry g = avatarGeometry(40);
    EXPECT_NEAR(g.ringWidth, 2.4, 1e-9);
    EXPECT_NEAR(g.monogramSize, 14.4, 1e-9);
    EXPECT_NEAR(g.dotDiameter, 13.6, 1e-9);
    EXPECT_NEAR(g.innerDotDiameter, 9.2, 1e-9);
    EXPECT_NEAR(g.dot.right(), 40, 1e-9);
}

// The status sits at the right end, so statusX + statusWidth equals the row's width in both cases
// that check it. A client wanting 900 gets 600 - 43 - 16 - 120 = 421, which squeezes the status
// from its natural 200 to its minimum of 120.
TEST(ControlLayout, HeaderRowSlots)
{
    HeaderRowInput in;
    in.width = 600;
    in.lockup = 26;
    in.divider = 1;
    in.clientNatural = 900;
    in.statusNatural = 200;
    in.statusMin = 120;
    // Without trailing: the client may grow to W − X − statusGap − Smin.
    HeaderRowLayout l = layoutHeaderRow(in);
    const double X = 26 + 8 + 1 + 8;
    EXPECT_DOUBLE_EQ(l.clientX, X);
    EXPECT_DOUBLE_EQ(l.clientWidth, 600 - X - 16 - 120);
    EXPECT_DOUBLE_EQ(l.statusWidth, 120);
    EXPECT_DOUBLE_EQ(l.statusX, 480);
    // Trailing keeps its natural width even when the client gets nothing.
    in.trailing = 500;
    l = layoutHeaderRow(in);
    EXPECT_DOUBLE_EQ(l.clientWidth, 0);
    // The trailing slot is placed from the right: its 500 end 16 before the status starts. The
    // status width is read back from the result, so this checks the placement without fixing how
    // far the status was squeezed.
    EXPECT_DOUBLE_EQ(l.trailingX, 600 - l.statusWidth - 16 - 500);
    // A short name leaves the status its natural width.
    in.trailing.reset();
    in.clientNatural = 100;
    l = layoutHeaderRow(in);
    EXPECT_DOUBLE_EQ(l.statusWidth, 200);
    EXPECT_DOUBLE_EQ(l.statusX, 400);

    // The limit of 960 belongs to the full lockup. A true first argument wins over any room, even
    // 2000, and a width of NaN does not count as narrow.
    EXPECT_TRUE(headerShowsMarkOnly(false, 959.9));
    EXPECT_FALSE(headerShowsMarkOnly(false, 960));
    EXPECT_TRUE(headerShowsMarkOnly(true, 2000));
    EXPECT_FALSE(headerShowsMarkOnly(false, std::numeric_limits<double>::quiet_NaN()));
}

// The arguments are the position and the two ends of the range. An edge fades when there is more
// content beyond it, so an empty range fades neither. The checks at 0.4 and 0.6 leave a tolerance
// at the start, so a tiny leftover offset does not switch the fade on.
TEST(ControlLayout, ScrollFade)
{
    EXPECT_EQ(scrollFadeFlags(0, 0, 0), (ScrollFadeFlags{false, false}));
    EXPECT_EQ(scrollFadeFlags(0, 0, 500), (ScrollFadeFlags{false, true}));
    EXPECT_EQ(scrollFadeFlags(250, 0, 500), (ScrollFadeFlags{true, true}));
    EXPECT_EQ(scrollFadeFlags(500, 0, 500), (ScrollFadeFlags{true, false}));
    EXPECT_FALSE(scrollFadeFlags(0.4, 0, 500).before);
    EXPECT_TRUE(scrollFadeFlags(0.6, 0, 500).before);
    // The fade is 16 long, given as a share of the viewport: 16 / 320 = 0.05. For 20 that would be
    // 0.8, but the share stops at 0.5 so that the fades from both ends cannot overlap. A viewport
    // of 0 gives 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(scrollFadeFraction(20), 0.5);
    EXPECT_DOUBLE_EQ(scrollFadeFraction(320), 0.05);
    EXPECT_DOUBLE_EQ(scrollFadeFraction(0), 0);
    const QGradientStops stops = scrollFadeStops({true, false}, 320);
    // The count is asserted because the indexing below would read out of bounds in a shorter list.
    // Alpha runs from 0 at the fading start to 255 at the end that does not fade.
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[0].second.alpha(), 0);
    EXPECT_EQ(stops[3].second.alpha(), 255);
}

// The two durations are 90 and 365 days in seconds. The assertion on nine presets comes first
// because index 8 is read straight after it.
TEST(ControlLayout, TimeRangeTexts)
{
    const auto &presets = standardTimeRangePresets();
    ASSERT_EQ(presets.size(), 9);
    EXPECT_EQ(presets[5].duration, std::chrono::seconds(7776000));
    EXPECT_EQ(presets[8].duration, std::chrono::seconds(31536000));
    // 12h matches no preset, so the lookup yields an empty result, and the text functions must
    // accept that and call it a custom range. In the compact form a preset shows its short name,
    // while a custom range shrinks to an ellipsis.
    const auto custom = activeTimeRangePreset(presets, QStringLiteral("12h"));
    EXPECT_FALSE(custom);
    EXPECT_EQ(timeRangeTriggerText(custom, false), "Custom range");
    EXPECT_EQ(timeRangeTriggerText(custom, true), "\u2026");
    EXPECT_EQ(timeRangeAccessibleLabel(custom), "Time range: Custom range");
    const auto day = activeTimeRangePreset(presets, QStringLiteral("24h"));
    EXPECT_EQ(timeRangeTriggerText(day, true), "24h");
    EXPECT_EQ(timeRangeAccessibleLabel(day), "Time range: Last 24 hours");
}

// QColor::rgba() puts alpha first, so 0x1A is 26 of 255, a tint of about 10 % in the same colour
// as the edge. High contrast drops the tint and doubles the edge from 3 to 6 instead, so the
// selection does not depend on a faint fill.
TEST(ControlLooks, SelectionChromeAndTopHighlight)
{
    const auto light = selectionChromeLook(*vorantisTheme(AppearanceMode::light));
    ASSERT_TRUE(light.fill);
    EXPECT_EQ(light.fill->rgba(), 0x1A00719Cu);
    EXPECT_EQ(light.edge.rgba(), 0xFF00719Cu);
    EXPECT_DOUBLE_EQ(light.edgeWidth, 3);
    const auto hc = selectionChromeLook(*vorantisTheme(AppearanceMode::highContrast));
    EXPECT_FALSE(hc.fill);
    EXPECT_EQ(hc.edge.rgba(), 0xFF005A7Cu);
    EXPECT_DOUBLE_EQ(hc.edgeWidth, 6);

    // A box 2 wide has no room for a highlight with these values of 8, and the path is expected to
    // be empty rather than folded back on itself.
    EXPECT_TRUE(topHighlightPath(QSizeF(2, 40), 8, 8).isEmpty());
    EXPECT_FALSE(topHighlightPath(QSizeF(100, 40), 8, 8).isEmpty());
    EXPECT_FALSE(VorantisEffects::light().topHighlight);
    EXPECT_FALSE(VorantisEffects::highContrast().topHighlight);
}

TEST(ControlLooks, ButtonStates)
{
    // Builds a paint context with just the fields these cases vary; all others keep their
    // defaults, so a difference between two looks comes from the arguments.
    auto look = [](AppearanceMode mode, SolvaneButtonVariant v, bool disabled, bool emphasised) {
        SolvaneButtonPaint ctx;
        ctx.theme = vorantisTheme(mode);
        ctx.variant = v;
        ctx.disabled = disabled;
        ctx.emphasised = emphasised;
        return solvaneButtonLook(ctx);
    };
    const auto hcDisabled = look(AppearanceMode::highContrast, SolvaneButtonVariant::primary, true, false);
    // An invalid QColor stands for no fill at all, which differs from a transparent one. In high
    // contrast the disabled button is therefore carried by its border.
    EXPECT_FALSE(hcDisabled.fill.isValid());
    EXPECT_EQ(hcDisabled.border, VorantisColors::highContrast().textTertiary);
    const auto darkDisabled = look(AppearanceMode::dark, SolvaneButtonVariant::primary, true, false);
    EXPECT_EQ(darkDisabled.fill, withAlpha(VorantisColors::dark().textTertiary, 0.14));
    EXPECT_EQ(darkDisabled.border, darkDisabled.fill);
    EXPECT_TRUE(look(AppearanceMode::dark, SolvaneButtonVariant::secondary, false, true).shadows.empty());
    // The glow is an optional theme token, so the expected count is taken from the theme: two
    // shadows with a glow, none without. The secondary variant has none even when emphasised.
    const bool darkGlow = VorantisEffects::dark().actionEmphasis.glow.has_value();
    EXPECT_EQ(look(AppearanceMode::dark, SolvaneButtonVariant::primary, false, true).shadows.size(),
              darkGlow ? 2u : 0u);
}

// In high contrast the three emphases must share one outline and text colour, so the role's
// wording has to tell them apart. In the dark theme a true third argument removes the difference
// between primary and secondary and mutes the text.
TEST(ControlLooks, RolePills)
{
    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    for (RoleEmphasis e : {RoleEmphasis::primary, RoleEmphasis::secondary, RoleEmphasis::neutral}) {
        const RolePillLook l = rolePillLook(*hc, e, false, false);
        EXPECT_EQ(l.outline, hc->colors->textPrimary);
        EXPECT_EQ(l.text, hc->colors->textPrimary);
        EXPECT_DOUBLE_EQ(l.outlineWidth, 2);
    }
    const auto dark = vorantisTheme(AppearanceMode::dark);
    EXPECT_EQ(rolePillLook(*dark, RoleEmphasis::primary, true, false),
              rolePillLook(*dark, RoleEmphasis::secondary, true, false));
    EXPECT_EQ(rolePillLook(*dark, RoleEmphasis::primary, true, false).text, dark->colors->textTertiary);
}

// The last argument is the progress from off to on. The thumb of 24 keeps 4 from either end of the
// 52 track: its left edge goes from 4 to 24, so its right edge ends at 48.
TEST(ControlLooks, SwitchGeometry)
{
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const auto off = displaySwitchGeometry(*theme->spacing, *theme->elevation, 0);
    const auto on = displaySwitchGeometry(*theme->spacing, *theme->elevation, 1);
    EXPECT_EQ(off.track, QRectF(0, 0, 52, 32));
    EXPECT_EQ(off.thumb.size(), QSizeF(24, 24));
    EXPECT_DOUBLE_EQ(off.thumb.left(), 4);
    EXPECT_DOUBLE_EQ(on.thumb.right(), 48);
}

} // namespace
