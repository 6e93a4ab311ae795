/*
 * Checks the one-line dashboard summary from the choice of wording down to the painted widget. A
 * candidate pairs a phone flag with a suffix flag; fitSummary picks one for a width,
 * summarySpansFor turns it into coloured runs, and SummaryStripBody shows the result and reports a
 * click. The abnormal() summary is shared by most of these tests, so the expected texts, the glyph
 * widths and the jump target all hang on its values. The last test renders three summaries in
 * three appearances and asks just for a non-null image.
 */
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/dashboard_viewer/dashboard_summary_strip.h"

#include "tests/support/snapshot.h"

#include <QImage>
#include <QPalette>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

ReadingState alarmReading()
{
    ReadingState s;
    s.label = QStringLiteral("Boiler pressure");
    s.value = 12.3;
    s.text = QStringLiteral("12.3");
    s.suffix = QStringLiteral(" bar");
    s.family = SafetyFamily::alarm;
    s.direction = ReadingDirection::high;
    return s;
}

// The counts are set by hand and not folded from readings, so they need not agree with the single
// reading stored here. Panel id 7 is what a click on the strip must report later.
DashboardPageSummary abnormal()
{
    Panel panel;
    panel.id = 7;
    panel.title = QStringLiteral("Boiler pressure");
    PanelReading worst{panel, std::nullopt, alarmReading()};
    DashboardPageSummary s;
    s.counts.alarm = 1;
    s.counts.warning = 2;
    s.counts.readings = 5;
    s.counts.stale = 1;
    s.worst = worst;
    return s;
}

} // namespace

TEST(SummaryStrip, FitsTheRichestCandidateThatFits)
{
    // Fixed widths stand in for text measuring: 300 with suffixes, 100 for the phone head, 200 for
    // the long head. A desktop strip of 299 misses 300 and takes 200, and one of 150 falls to the
    // phone head. The last candidate is used even when it doesn't fit, as at 50 or 10. Infinite
    // and NaN widths give the richest one.
    const auto widths = [](const SummaryCandidate &c) {
        return c.suffixes ? 300.0 : c.phone ? 100.0 : 200.0;
    };
    struct Case {
        bool phone;
        double width;
        SummaryCandidate chosen;
    } cases[] = {
        {false, INFINITY, {false, true}}, {false, NAN, {false, true}}, {false, 300, {false, true}},
        {false, 299, {false, false}},     {false, 150, {true, false}}, {false, 50, {true, false}},
        {true, 400, {true, true}},        {true, 120, {true, false}},  {true, 10, {true, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitSummary(c.phone, c.width, widths), c.chosen) << c.phone << ' ' << c.width;

    EXPECT_EQ(summaryGlyphsWidth(abnormal(), 1), 28);
    // Scaling from 1 to 1.2 adds 4 and not 5.6, so part of the glyph width doesn't grow with the
    // scale.
    EXPECT_EQ(summaryGlyphsWidth(abnormal(), 1.2), 32);
    DashboardPageSummary normal;
    normal.counts.readings = 3;
    EXPECT_EQ(summaryGlyphsWidth(normal, 1), 12);
}

TEST(SummaryStrip, SpansColourTheCountsAndStrengthenTheWorstReading)
{
    const VorantisColors &c = VorantisColors::dark();
    using K = SummarySpan::Kind;
    const auto spans = summarySpansFor(abnormal(), {false, true}, c);
    // Glyph spans carry a colour and no text. The trailing true marks the worst reading as the one
    // strengthened span, and separators stay in the secondary colour so that just the counts stand
    // out.
    const std::vector<SummarySpan> expected = {
        {K::alarmGlyph, {}, c.alarmText},
        {K::text, "1 alarm", c.alarmText},
        {K::text, " · ", c.textSecondary},
        {K::warningGlyph, {}, c.warningText},
        {K::text, "2 warnings", c.warningText},
        {K::text, ": ", c.textSecondary},
        {K::text, "Boiler pressure 12.3 bar HI", c.textPrimary, true},
        {K::text, " · 1 stale", c.textSecondary},
    };
    EXPECT_EQ(spans, expected);
    // Index 6 is still the reading because the six spans before it are the same in both
    // candidates; the phone form keeps its label and loses value, unit and HI.
    EXPECT_EQ(summarySpansFor(abnormal(), {true, false}, c)[6].text, "Boiler pressure");
}

TEST(SummaryStrip, NarrowingDropsSuffixesThenTheReadingLineAndJumpsToTheWorst)
{
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // Declared before the strip because the callback writes to it by reference.
    qint64 jumped = 0;
    SummaryStripBody strip([&](qint64 id) { jumped = id; });
    strip.setSummary(abnormal(), false);
    strip.resize(2000, 44);
    // Qt holds back the resize event of a hidden widget until it is shown, so show() comes before
    // the first look at the candidate.
    strip.show();
    EXPECT_EQ(strip.candidate(), (SummaryCandidate{false, true}));
    EXPECT_EQ(strip.accessibleName(), "1 alarm · 2 warnings: Boiler pressure 12.3 bar HI · 1 stale");
    const int full = strip.sizeHint().width();
    // Thirty pixels less than the full line is enough to lose " · 1 stale" while the reading keeps
    // its value.
    strip.resize(full - 30, 44);
    EXPECT_EQ(strip.candidate(), (SummaryCandidate{false, false}));
    // No text fits in 40 pixels, so this lands on the last candidate, and the accessible name
    // shortens along with the visible text.
    strip.resize(40, 44);
    EXPECT_EQ(strip.candidate(), (SummaryCandidate{true, false}));
    EXPECT_EQ(strip.accessibleName(), "1 alarm · 2 warnings: Boiler pressure");

    EXPECT_TRUE(strip.isEnabled());
    QTest::mouseClick(&strip, Qt::LeftButton);
    EXPECT_EQ(jumped, 7);

    DashboardPageSummary normal;
    // With no worst reading there is no panel to jump to, so the strip becomes disabled.
    normal.counts.readings = 3;
    strip.setSummary(normal, false);
    EXPECT_FALSE(strip.isEnabled());
}

TEST(SummaryStrip, RingIsACentredOutline)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill the alpha checks would read garbage.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintSummaryRing(p, QRectF(0, 0, 16, 16), Qt::white);
    }
    EXPECT_EQ(qAlpha(image.pixel(8, 8)), 0);   // hollow
    EXPECT_GT(qAlpha(image.pixel(8, 0)), 100); // on the outline
    EXPECT_GT(qAlpha(image.pixel(15, 8)), 100);
    QImage empty(4, 4, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    {
        QPainter p(&empty);
        // An empty rectangle must leave the image untouched.
        paintSummaryRing(p, QRectF(0, 0, 0, 0), Qt::white);
    }
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
}

TEST(SummaryStrip, EveryFormInEveryAppearance)
{
    DashboardPageSummary normal;
    normal.counts.readings = 12;
    normal.counts.noLimits = 2;
    DashboardPageSummary loading;
    loading.counts.readings = 3;
    loading.pending = 4;
    const std::pair<const char *, DashboardPageSummary> forms[] = {
        {"abnormal", abnormal()}, {"normal", normal}, {"loading", loading}};
    const std::pair<const char *, AppearanceMode> modes[] = {{"dark", AppearanceMode::dark},
                                                             {"light", AppearanceMode::light},
                                                             {"hc", AppearanceMode::highContrast}};
    for (const auto &[mode, appearance] : modes) {
        setApplicationTheme(vorantisTheme(appearance));
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, VorantisColors::forAppearance(appearance).background);
        sheet.setPalette(palette);
        int y = 0;
        for (const auto &[name, summary] : forms) {
            auto *strip = new SummaryStripBody({}, &sheet);
            // Per form a 520 wide strip takes 44 and the squeezed one 48, so three forms end at y
            // = 276. The sheet is the parent and deletes the strips.
            strip->setSummary(summary, false);
            strip->setGeometry(8, y, 520, 44);
            y += 44;
            // The same line squeezed.
            auto *narrow = new SummaryStripBody({}, &sheet);
            narrow->setSummary(summary, false);
            narrow->setGeometry(8, y, 220, 44);
            y += 48;
        }
        sheet.resize(536, y);
        const QImage image = vo::test::snapshot(&sheet, QStringLiteral("summary-strip-%1").arg(mode));
        EXPECT_FALSE(image.isNull());
    }
}
