// Measuring and the painting context of instrument tiles: label shortening by
// user-perceived characters, the line memo's bound, row heights, limit words,
// mapped-state colours and the sizes a figure may take.

#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/non_finite.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace {

using namespace vo;
using namespace vo::instrument_tile;

// The finder starts at position 0 and returns the end of the next grapheme, or -1 when the text is
// used up, so the positive results are the characters. An "e" with a combining accent is two code
// units but counts as 1, and empty text gives 0.
int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

// 10 px per user-perceived character.
double tenPerCharacter(const QString &text)
{
    return 10.0 * graphemeCount(text);
}

// Every line 10 px per character at size 10, scaled with the font size; the
// baseline at 80 % of the box.
Measure paintMeasure()
{
    // The ink's height is a multiplier of the font size, and zero or less falls back to 1.2. "HI"
    // at 11 px measures 2 × 10 × 1.1 = 22 wide and 13.2 high, with the baseline at 10.56. Fixed
    // arithmetic instead of real font metrics lets the paint tests below expect exact widths on
    // any machine.
    return [](const QString &text, const TextInk &ink) {
        const double k = ink.style.size / 10.0;
        const double h = ink.style.size * (ink.height > 0 ? ink.height : 1.2);
        return Line{tenPerCharacter(text) * k, h, h * 0.8};
    };
}

// The value is a fixed 12 whatever the text says, so tests that use this helper must not expect
// the two to agree.
InstrumentReading figure(QString text, QString unit = {})
{
    InstrumentReading r;
    r.label = QStringLiteral("Feed pressure");
    r.text = std::move(text);
    r.suffix = std::move(unit);
    r.value = 12;
    return r;
}

const QString kTagged = QStringLiteral("Boiler feed pump discharge PT-104");

TEST(InstrumentLabelFit, ShortensByTheCaseTable)
{
    struct Case {
        QString label;
        double width;
        QString expected;
    };
    // The 33 characters need 330 px. At 200 px the middle form takes 13 head characters, the
    // ellipsis and the 6 of the tail, exactly 20. At 100 px the head is down to 3 characters, its
    // minimum, so 90 px switches to the end ellipsis. That form also keeps at least 3 characters
    // and may then overflow: "Flo…" needs 40 px where 10 are given. "TT1" has nothing to lose and
    // stays whole.
    const std::vector<Case> cases{
        {kTagged, 400, kTagged},
        {kTagged, 200, QStringLiteral("Boiler feed p…PT-104")},
        {kTagged, 100, QStringLiteral("Boi…PT-104")},
        // Too narrow for any middle form: the end ellipsis, trailing space dropped.
        {kTagged, 90, QStringLiteral("Boiler f…")},
        {kTagged, 70, QStringLiteral("Boiler…")},
        {kTagged, 40, QStringLiteral("Boi…")},
        {QStringLiteral("Flow"), 10, QStringLiteral("Flo…")},
        {QStringLiteral("TT1"), 5, QStringLiteral("TT1")},
        {QString(), 0, QString()},
        // Five emoji, each two code units: cut between them only.
        {QStringLiteral("🔥🔥🔥🔥🔥"), 45, QStringLiteral("🔥🔥🔥…")},
        // Letters with combining accents stay whole.
        {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), 50,
         QStringLiteral("e\u0301e\u0301e\u0301e\u0301…")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitInstrumentLabel(c.label, tenPerCharacter, c.width), c.expected)
            << c.label.toStdString() << " in " << c.width;
}

TEST(InstrumentLabelFit, TailAndFloorText)
{
    // The tail is based on the last six user-perceived characters, and a label of six or fewer has
    // none. It can be longer: the last six of "AB CD EF GH" would start with the space before
    // "EF", so the tail starts at the word "CD" instead. A single long word is cut inside, as
    // "XABCDEF" shows, and six emoji count as six although they take twelve code units.
    const std::vector<std::pair<QString, std::optional<QString>>> tails{
        {kTagged, QStringLiteral("PT-104")},
        {QStringLiteral("AB CD"), std::nullopt},
        {QStringLiteral("ABCDEF"), std::nullopt},
        {QStringLiteral("XABCDEF"), QStringLiteral("ABCDEF")},
        {QStringLiteral("AB CD EF GH"), QStringLiteral("CD EF GH")},
        {QStringLiteral("x🔥🔥🔥🔥🔥🔥"), QStringLiteral("🔥🔥🔥🔥🔥🔥")},
    };
    for (const auto &[label, tail] : tails)
        EXPECT_EQ(instrumentLabelTail(label), tail) << label.toStdString();

    // The floor is three characters plus the ellipsis. For "Ab cd" the third is a space, which is
    // dropped before the ellipsis goes on.
    EXPECT_EQ(instrumentLabelFloorText(QStringLiteral("Ab cd")), QStringLiteral("Ab…"));
    EXPECT_EQ(instrumentLabelFloorText(QStringLiteral("Abc")), QStringLiteral("Abc"));
    EXPECT_EQ(instrumentLabelFloorText(QStringLiteral("🔥🔥🔥🔥")), QStringLiteral("🔥🔥🔥…"));
}

// A line holds width, height and baseline, so its descent is height minus baseline. Lines in a row
// share one baseline, which is why the result, 30 + 4 = 34, can exceed the tallest single line of
// 32.
TEST(InstrumentMeasure, RowHeightTakesTallestAscentAndDeepestDescent)
{
    EXPECT_EQ(rowHeight({}), 0);
    EXPECT_EQ(rowHeight({Line{10, 20, 16}}), 20);
    // Ascents 16 and 30, descents 4 and 2.
    EXPECT_EQ(rowHeight({Line{10, 20, 16}, Line{10, 32, 30}}), 34);
}

// The test is a cautious one by letter case, not by glyph shape: "mbar" has no letter reaching
// below the baseline, yet its lower case is enough for false. The answer decides whether a figure
// may also try the tighter 1.0 line height.
TEST(InstrumentMeasure, HasNoDescenderOnlyWithoutLowerCase)
{
    EXPECT_TRUE(hasNoDescender(QStringLiteral("1,024")));
    EXPECT_TRUE(hasNoDescender(QStringLiteral("−12.5 %")));
    EXPECT_TRUE(hasNoDescender(QStringLiteral("OPEN")));
    EXPECT_FALSE(hasNoDescender(QStringLiteral("12 mbar")));
    EXPECT_FALSE(hasNoDescender(QStringLiteral("Running")));
}

TEST(InstrumentIndicator, WordsAndGlyphsByState)
{
    struct Case {
        InstrumentFamily family;
        InstrumentDirection direction;
        bool outer, stale, noData, mapped;
        InstrumentIndicator expected;
    };
    using F = InstrumentFamily;
    using D = InstrumentDirection;
    const auto word = [](const char *w) { return std::optional<QString>(QString::fromLatin1(w)); };
    // The rows fix the precedence. No data beats an alarm and turns the indicator neutral.
    // Staleness gets its word while the family is neutral, but a stale alarm still says "HI". An
    // outer limit doubles the word, "LO" to "LOLO", and without a direction the family supplies
    // "WARN" or "ALARM". A mapped reading gets no word, but keeps its family and the last flag,
    // which is true for warning and alarm.
    const std::vector<Case> cases{
        {F::neutral, D::none, false, false, false, false, {F::neutral, std::nullopt, false}},
        {F::neutral, D::none, false, true, false, false, {F::neutral, word("STALE"), false}},
        {F::alarm, D::high, false, false, true, false, {F::neutral, word("NO DATA"), false}},
        {F::warning, D::low, false, false, false, false, {F::warning, word("LO"), true}},
        {F::warning, D::low, true, false, false, false, {F::warning, word("LOLO"), true}},
        {F::alarm, D::high, false, true, false, false, {F::alarm, word("HI"), true}},
        {F::alarm, D::high, true, false, false, false, {F::alarm, word("HIHI"), true}},
        {F::warning, D::none, false, false, false, false, {F::warning, word("WARN"), true}},
        {F::alarm, D::none, false, false, false, false, {F::alarm, word("ALARM"), true}},
        {F::alarm, D::high, true, false, false, true, {F::alarm, std::nullopt, true}},
        {F::neutral, D::none, false, true, false, true, {F::neutral, std::nullopt, false}},
    };
    for (const auto &c : cases) {
        InstrumentReading r;
        r.family = c.family;
        r.direction = c.direction;
        r.outer = c.outer;
        r.stale = c.stale;
        r.noData = c.noData;
        r.mapped = c.mapped;
        // The rows have no name, so the reading's diagnostic text identifies the one that failed.
        EXPECT_EQ(InstrumentIndicator::of(r), c.expected) << diagnosticText(r).toStdString();
    }
}

// Adds nothing to the controls fixture; it gives these tests a suite name of their own.
class InstrumentPaintTest : public test::ControlsTest {};

TEST_F(InstrumentPaintTest, MappedPaintFloodsRedTintsAmberAndGoesPlainInHighContrast)
{
    // One reading is changed from block to block, so a field set for one case carries over unless
    // it is set again: lit, cleared for the calm case, is still false in the high-contrast one.
    InstrumentReading r;
    r.mapped = true;
    r.mappedText = QStringLiteral("TRIPPED");
    r.family = InstrumentFamily::alarm;
    const auto dark = vorantisTheme(AppearanceMode::dark);
    // This reference points into the theme, so the pointer in dark has to stay in scope for as
    // long as it is used.
    const auto &dc = *dark->colors;
    auto alarm = InstrumentMappedPaint::resolve(*dark, r);
    EXPECT_EQ(alarm.fill, dc.alarm);
    EXPECT_FALSE(alarm.border);
    EXPECT_EQ(alarm.weight, 700);

    // A warning is a tint rather than a flood. The fill must come out opaque and yet differ from
    // the bare surface, which shows that the tint was mixed in beforehand and is not left
    // translucent for the painter.
    r.family = InstrumentFamily::warning;
    const auto warning = InstrumentMappedPaint::resolve(*dark, r);
    EXPECT_EQ(warning.fill.alpha(), 255) << "composited over the card surface";
    EXPECT_NE(warning.fill, dc.surface);
    ASSERT_TRUE(warning.border);
    EXPECT_EQ(warning.border->width, 1);

    // An unlit, stale state takes the no-data ink and the lighter weight, and has no border to
    // draw attention.
    r.family = InstrumentFamily::neutral;
    r.lit = false;
    r.stale = true;
    const auto calm = InstrumentMappedPaint::resolve(*dark, r);
    EXPECT_EQ(calm.ink, dc.noData);
    EXPECT_EQ(calm.weight, 600);
    EXPECT_FALSE(calm.border);

    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    r.family = InstrumentFamily::alarm;
    r.stale = false;
    const auto plain = InstrumentMappedPaint::resolve(*hc, r);
    EXPECT_EQ(plain.fill, hc->colors->surface);
    EXPECT_EQ(plain.ink, hc->colors->textPrimary);
}

TEST_F(InstrumentPaintTest, NoDataShowsDashWithEmptyUnitSlotOfThreeFigures)
{
    InstrumentReading r = figure(QString(), QStringLiteral(" bar "));
    r.noData = true;
    r.value = kNaN;
    // The unit text disappears with the value, but its slot keeps the width of three zeros, so the
    // dash does not move into the space of the unit.
    const Paint p(vorantisTheme(AppearanceMode::dark), paintMeasure(), r, InstrumentForm::ledger);
    EXPECT_EQ(p.valueText(), QStringLiteral("\u2014"));
    EXPECT_EQ(p.unitText(), QString());
    // The small unit style is 12 px: 12 px per "0".
    EXPECT_DOUBLE_EQ(p.unitSlot(), 36);
    // The dash uses the secondary text colour; the no-data colour is what a stale figure gets.
    EXPECT_EQ(p.valueColor(), p.colors().textSecondary);

    // The slot is the wider of the unit and three zeros: 4 × 10 × 1.4 = 56 against 42.
    const Paint live(vorantisTheme(AppearanceMode::dark), paintMeasure(),
                     figure(QStringLiteral("7"), QStringLiteral("m³/h")), InstrumentForm::comfortable);
    // Large form: 14 px unit; "m³/h" is four characters, wider than three zeros.
    EXPECT_DOUBLE_EQ(live.unitSlot(), 56);
    EXPECT_EQ(live.unit().color, live.colors().textSecondary);
}

TEST_F(InstrumentPaintTest, ValueCandidatesByFormAndDescender)
{
    struct Case {
        InstrumentForm form;
        bool primary;
        QString text;
        std::vector<Paint::Candidate> expected;
    };
    const QString figures = QStringLiteral("1,024");
    const QString letters = QStringLiteral("12 mbar");
    // Candidates run from the most to the least roomy, so a caller can take the first that fits.
    // Being primary puts 40 before 32 in the comfortable form. The extra entry with line height
    // 1.0 repeats the smallest size and appears for "1,024" but not for "12 mbar", whose
    // lower-case letters might be clipped in so tight a box.
    const std::vector<Case> cases{
        {InstrumentForm::comfortable, true, figures, {{40, 1.1}, {32, 1.1}, {32, 1.0}}},
        {InstrumentForm::comfortable, false, letters, {{32, 1.1}}},
        {InstrumentForm::ledger, true, letters, {{24, 1.1}, {20, 1.1}}},
        {InstrumentForm::stacked, false, figures, {{24, 1.1}, {24, 1.0}}},
        {InstrumentForm::phone, true, figures, {{28, 1.1}, {28, 1.0}}},
    };
    for (const auto &c : cases) {
        InstrumentReading r = figure(c.text);
        r.isPrimary = c.primary;
        const Paint p(vorantisTheme(AppearanceMode::dark), paintMeasure(), r, c.form);
        const auto got = p.valueCandidates();
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // list by the length of the actual one.
        ASSERT_EQ(got.size(), c.expected.size()) << diagnosticText(c.form).toStdString();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].size, c.expected[i].size, 1e-9);
            EXPECT_EQ(got[i].lineHeight, c.expected[i].lineHeight);
        }
    }
}

TEST_F(InstrumentPaintTest, MappedWordShrinksInHalfPixelsThenCutsAtTokenSize)
{
    InstrumentReading r;
    r.mapped = true;
    r.mappedText = QStringLiteral("RUNNING"); // 7 characters: 7 px per px of size
    const Paint p(vorantisTheme(AppearanceMode::dark), paintMeasure(), r, InstrumentForm::comfortable);
    EXPECT_NEAR(p.mappedWordSize(), 22.4, 1e-9);

    // At full size the word needs 7 × 22.4 = 156.8 px, so with 1000 px it is left alone.
    EXPECT_NEAR(p.fitMappedWord(1000).style.style.size, 22.4, 1e-9);
    // 140 px holds 20 px: reached from 22.4 in 0.5 px steps only at 19.9.
    const auto shrunk = p.fitMappedWord(140);
    // Five steps lead from 22.4 to 19.9, where the word is 139.3 px wide. One step earlier, at
    // 20.4, it would still need 142.8 px.
    EXPECT_NEAR(shrunk.style.style.size, 19.9, 1e-9);
    EXPECT_LE(shrunk.line.width, 140);
    // Not even 14 px fits: drawn at 14 px, cut inside the box.
    const auto cut = p.fitMappedWord(50);
    EXPECT_NEAR(cut.style.style.size, 14, 1e-9);
    EXPECT_EQ(cut.maxWidth, 50);
    // A negative width, as a box smaller than its padding could give, is clamped to 0.
    EXPECT_EQ(p.fitMappedWord(-5).maxWidth, 0);
}

TEST_F(InstrumentPaintTest, ColoursFollowTheReadingState)
{
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const auto &c = *theme->colors;
    InstrumentReading r = figure(QStringLiteral("3.2"), QStringLiteral("bar"));
    r.stale = true;
    // A Paint is built anew for each state and checked before the reading changes again. Staleness
    // greys the figure and its unit together.
    const Paint stale(theme, paintMeasure(), r, InstrumentForm::ledger);
    EXPECT_EQ(stale.valueColor(), c.noData);
    EXPECT_EQ(stale.unit().color, c.noData);

    r.stale = false;
    r.family = InstrumentFamily::alarm;
    r.direction = InstrumentDirection::high;
    // The alarm colour goes to the word, while the label stays secondary, so the label does not
    // compete with the state.
    const Paint alarm(theme, paintMeasure(), r, InstrumentForm::ledger);
    EXPECT_EQ(alarm.wordColor(), c.alarmText);
    EXPECT_EQ(alarm.labelColor(), c.textSecondary);
    // Glyph 10, gap 4, "HI" at 11 px: 22.
    EXPECT_DOUBLE_EQ(alarm.indicatorWidth(true), 36);
    // Without the word the gap goes too, leaving just the glyph's 10 px.
    EXPECT_DOUBLE_EQ(alarm.indicatorWidth(false), 10);

    // Once the reading is mapped, label and word take their colour from the mapped ink instead of
    // the theme's text colours, so that they suit the fill behind them. The label is held back to
    // 80 % opacity.
    r.mapped = true;
    r.mappedText = QStringLiteral("TRIP");
    const Paint mapped(theme, paintMeasure(), r, InstrumentForm::ledger);
    EXPECT_EQ(mapped.labelColor(), withAlpha(mapped.mappedPaint()->ink, 0.8));
    EXPECT_EQ(mapped.wordColor(), mapped.mappedPaint()->ink);
}

TEST_F(InstrumentPaintTest, LineHeightSetsTheBoxAndKeepsTheFontsBaselineRatio)
{
    // The memo is shared and outlives a single test, so it must be emptied before its size can be
    // compared with an exact count.
    clearLineMemo();
    const MeasureContext context;
    const TextStyle style = voType(nullptr).caption;
    // A line height of 0 asks for the font's natural box. The set height replaces that box and
    // moves the baseline in proportion, but must leave the width untouched.
    const Line natural = measure(context, QStringLiteral("Ag"), style, 0);
    const Line set = measure(context, QStringLiteral("Ag"), style, 7.0 / 6.0);
    EXPECT_GT(natural.width, 0);
    EXPECT_EQ(set.width, natural.width);
    EXPECT_NEAR(set.height, style.size * 7.0 / 6.0, 1e-9);
    EXPECT_NEAR(set.baseline / set.height, natural.baseline / natural.height, 1e-6);

    MeasureContext larger;
    larger.textScale = 1.5;
    // The bound is 1.3 rather than 1.5 because real glyph widths need not grow exactly with the
    // font size.
    EXPECT_GT(measure(larger, QStringLiteral("Ag"), style, 0).width, natural.width * 1.3);
    // One text and style give three entries: natural height, set height and larger text scale.
    // Both line height and scale therefore belong to the key; without them a stale width or height
    // would be returned.
    EXPECT_EQ(lineMemoSize(), 3u);
}

TEST_F(InstrumentPaintTest, MemoHoldsAtMost4097ThenStartsOver)
{
    clearLineMemo();
    const MeasureContext context;
    const TextStyle style = voType(nullptr).micro;
    // The numbers are distinct strings, so each call is a miss and adds one entry.
    for (int i = 0; i < 4096; ++i)
        measure(context, QString::number(i), style, 1.2);
    ASSERT_EQ(lineMemoSize(), 4096u);
    // A repeat is answered from the memo and adds nothing.
    measure(context, QStringLiteral("7"), style, 1.2);
    EXPECT_EQ(lineMemoSize(), 4096u);
    // The limit is checked before a new line is stored: at 4096 entries the memo still accepts one
    // more. The next miss finds 4097, empties the memo and stores its own line, which leaves 1.
    measure(context, QStringLiteral("new"), style, 1.2);
    EXPECT_EQ(lineMemoSize(), 4097u);
    const Line again = measure(context, QStringLiteral("newer"), style, 1.2);
    EXPECT_EQ(lineMemoSize(), 1u);
    // The line that triggers the clearing must still come back properly measured.
    EXPECT_GT(again.width, 0);
    // Colour is not part of the key; the line height is.
    const Measure m = measureFor(nullptr);
    m(QStringLiteral("newer"), TextInk{style, Qt::red, 1.2});
    // The size stays at 1, so the function from measureFor() shares the memo with measure() and
    // found the entry made above, although a colour was now given.
    EXPECT_EQ(lineMemoSize(), 1u);
    m(QStringLiteral("newer"), TextInk{style, Qt::red, 1.0});
    EXPECT_EQ(lineMemoSize(), 2u);
}

} // namespace
