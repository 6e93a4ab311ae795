// The instrument bank as drawn: each row's label, limit word and fit at the
// edges of its width, the pitch the body takes for its height with real
// fonts, the bands and the scrolling it paints, the panel's frame and flash,
// the natural height the dashboard grid asks for, and sheets of banks in
// every appearance.

#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/instruments/instrument_band.h"
#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"
#include "tests/rendering/instruments/fake_measure.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <limits>

namespace {

using vo::test::fakeMeasure;

using namespace vo;
using namespace vo::instrument_tile;

// The body draws its rows this far from the card's sides.
constexpr double kInset = 8;

InstrumentReading pressure(QString label = QStringLiteral("Boiler pressure"),
                           QString text = QStringLiteral("12.6"))
{
    InstrumentReading r;
    r.label = std::move(label);
    r.text = std::move(text);
    r.suffix = QStringLiteral(" bar");
    r.value = 12.6;
    r.min = 0;
    r.max = 16;
    // The segments join without gaps and cover the whole scale. The alarm part, 12 to 16, is the
    // top quarter of the band, and the painting test samples its pixels there.
    r.segments = {{GaugeBand{0, 10, QColor()}, InstrumentFamily::neutral},
                  {GaugeBand{10, 12, QColor()}, InstrumentFamily::warning},
                  {GaugeBand{12, 16, QColor()}, InstrumentFamily::alarm}};
    r.activeBandIndex = 0;
    return r;
}

// Starts from pressure(), so unit, scale and segments match, then sets the alarm fields together:
// 13.4 lies in the 12 to 16 segment, hence index 2. With outer set the row is told as "high-high
// alarm" and its limit word is HIHI.
InstrumentReading alarmed(QString label = QStringLiteral("Drum level"))
{
    InstrumentReading r = pressure(std::move(label), QStringLiteral("13.4"));
    r.value = 13.4;
    r.family = InstrumentFamily::alarm;
    r.direction = InstrumentDirection::high;
    r.outer = true;
    r.limitText = QStringLiteral("12 bar");
    r.activeBandIndex = 2;
    return r;
}

// The inner-limit counterpart of alarmed(): 11.2 lies in the 10 to 12 segment, hence index 1, and
// outer keeps its default.
InstrumentReading warned(QString label = QStringLiteral("Feed flow"))
{
    InstrumentReading r = pressure(std::move(label), QStringLiteral("11.2"));
    r.value = 11.2;
    r.family = InstrumentFamily::warning;
    r.direction = InstrumentDirection::high;
    r.limitText = QStringLiteral("10 bar");
    r.activeBandIndex = 1;
    return r;
}

// A reading shown as a state word instead of a figure: it has no number text, unit, scale or
// segments. Any family other than alarm or warning reads RUNNING.
InstrumentReading mappedState(InstrumentFamily family, QString label = QStringLiteral("Feed pump P-101"))
{
    InstrumentReading r;
    r.label = std::move(label);
    r.mapped = true;
    r.mappedText = family == InstrumentFamily::alarm     ? QStringLiteral("TRIPPED")
                   : family == InstrumentFamily::warning ? QStringLiteral("STANDBY")
                                                         : QStringLiteral("RUNNING");
    r.family = family;
    r.value = 1;
    return r;
}

// 1 px per character per px of font size; the line box is size × its line
// height (1.2 when the style sets none) with the baseline at 80 %.
// The widths a row is decided on, from its own measures.
struct RowWidths {
    // Least label width, indicator width with and without the limit word, and the value group:
    // figure, gap and unit slot.
    double floor, withWord, glyphOnly, value;
};
// Reads the first row's paint, so the bank must hold at least one row. The line height should be
// the one later given to rowOf, or the widths describe a different text style.
RowWidths widthsOf(const BankRows &rows, double lineHeight)
{
    const Paint &p = rows.paints[0];
    const TextInk style{p.type().figureBody, p.valueColor(), lineHeight};
    // The 4 is the gap between the figure and its unit slot.
    return {p.labelFloor(), p.indicatorWidth(true), p.indicatorWidth(false),
            p.measureLine(p.valueText(), style).width + 4 + p.unitSlot()};
}

// At the edges of each decision: the limit word goes before the label's
// floor, the label takes what is left, and a row too narrow for its value
// group stops fitting.
TEST(InstrumentBankRow, WordAndLabelGiveWayAtTheirEdges)
{
    // The bank is probed once for its widths, and the cases below are built from those sums. A
    // change in the type sizes therefore moves the edges and the expectations together.
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const BankRows probe = bankRowsOf(theme, fakeMeasure(), {alarmed()}, 400);
    const RowWidths m = widthsOf(probe, 1.1);
    // If the word took no extra width, the cases with and without it would fall on the same edge
    // and prove nothing.
    ASSERT_GT(m.withWord, m.glyphOnly);
    // Here 8 is the gap after the label and 6 the gap between indicator and value. With a floor of
    // 40, a word indicator of 50, a glyph of 14 and a value group of 60, word is 164 and glyph
    // 128: at 163 the word goes, at 127 the label goes too.
    const double word = 8 + m.withWord + 6 + m.value + m.floor; // label at its floor beside the word
    const double glyph = 8 + m.glyphOnly + 6 + m.value + m.floor;
    struct Case {
        const char *name;
        bool labelled;
        double width;
        bool wordShown, labelShown, fits;
    };
    // Labelled cases sit on an edge or one pixel under it. Unlabelled rows need neither the floor
    // nor the 8 px gap, so their edges are just indicator + 6 + value. Only the last case is too
    // narrow for glyph and value together, and only there does fits turn false.
    const Case cases[] = {
        {"word and label", true, word, true, true, true},
        {"word gives way to the label's floor", true, word - 1, false, true, true},
        {"label at its floor beside the glyph", true, glyph, false, true, true},
        {"label dropped", true, glyph - 1, false, false, true},
        {"unlabelled: word beside the value", false, m.withWord + 6 + m.value, true, false, true},
        {"unlabelled: word dropped", false, m.withWord + 6 + m.value - 1, false, false, true},
        {"value group wider than the row", false, m.glyphOnly + 6 + m.value - 1, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BankRows rows =
            bankRowsOf(theme, fakeMeasure(), {alarmed(c.labelled ? "Drum level" : "")}, c.width);
        const BankRow row = rowOf(rows, 0, 1.1, c.width);
        EXPECT_EQ(row.wordShown, c.wordShown);
        EXPECT_EQ(row.labelShown, c.labelShown);
        EXPECT_EQ(row.fits, c.fits);
        if (row.labelShown) {
            // The label gets everything the indicator and value group leave. With the widths 14
            // and 60 from the example above, a 163 px row without its word gives the label 163 - 8
            // - (14 + 6 + 60) = 75.
            const double indicator = row.wordShown ? m.withWord : m.glyphOnly;
            EXPECT_DOUBLE_EQ(row.labelWidth, c.width - 8 - (indicator + 6 + m.value));
        } else {
            EXPECT_EQ(row.labelWidth, 0);
        }
        // Checked in every case, including the one that does not fit: a narrow row sheds its word
        // and label but never shrinks the figure.
        EXPECT_EQ(row.valueStyle.style, theme->typography->figureBody);
        EXPECT_EQ(row.valueStyle.height, 1.1);
    }
}

// Adds a shared set of readings to the controls fixture, whose window supplies the theme and the
// fonts.
class InstrumentBankTest : public test::ControlsTest {
protected:
    // Five unmapped rows whose texts hold digits and points, so the tighter line height is open to
    // them. Order matters to the tests: index 2 is the alarm row whose pixels are sampled, and
    // index 3 is the one turned into a lower-case word.
    std::vector<InstrumentReading> fiveFigures() const
    {
        return {pressure(), warned(), alarmed(), pressure(QStringLiteral("Steam flow"), QStringLiteral("48")),
                pressure(QStringLiteral("Stack temp"), QStringLiteral("182"))};
    }
};

// With the fonts the bank draws in: bands, then the looser line, go before
// the rows scroll; a value with a lower-case letter keeps the looser line.
TEST_F(InstrumentBankTest, HeightDecidesBandsLineHeightAndScrolling)
{
    const auto theme = themeOf(window.get());
    const Measure measure = measureFor(window.get());
    const double w = 280;
    const BankRows figures = bankRowsOf(theme, measure, fiveFigures(), w);
    // Both pitches are measured at the same width and with the same fonts as layoutBank below, so
    // the heights in the cases follow whatever fonts the machine has.
    const double p11 = textPitchAt(figures, 1.1);
    const double p10 = textPitchAt(figures, 1.0);
    // With equal pitches the tighter line height would gain nothing and the cases for it could not
    // be told apart.
    ASSERT_LT(p10, p11);
    auto lowerCase = fiveFigures();
    // One lower-case value among five is enough to hold the whole bank at 1.1.
    lowerCase[3].text = QStringLiteral("off");

    struct Case {
        const char *name;
        bool lowerCase;
        double height;
        bool bands;
        double lineHeight;
        double padding;
        bool fits;
    };
    // A band adds 4 px to a row, and padding is half the spare height, at most 2. With p11 = 22
    // and p10 = 20, five banded rows need 130; at 129 they go to 24 px each, leaving 9 spare, so
    // padding is 2. At 119 the bands go, at 109 the line tightens, and at 99 the rows scroll. The
    // "bands dropped" case needs p11 to exceed p10 by no more than 3.8 px.
    const Case cases[] = {
        {"exactly five pitches", false, 5 * (p11 + 4), true, 1.1, 0, true},
        {"a little short: tighter line", false, 5 * (p11 + 4) - 1, true, 1.0,
         std::min(2.0, (5 * (p11 + 4) - 1 - 5 * (p10 + 4)) / 2), true},
        {"shorter: bands dropped", false, 5 * (p10 + 4) - 1, false, 1.1,
         std::min(2.0, (5 * (p10 + 4) - 1 - 5 * p11) / 2), true},
        {"shorter still: no bands, tighter", false, 5 * p11 - 1, false, 1.0,
         std::min(2.0, (5 * p11 - 1 - 5 * p10) / 2), true},
        {"too short: the rows scroll", false, 5 * p10 - 1, false, 1.0, 0, false},
        {"a lower-case value keeps 1.1", true, 5 * (p11 + 4) - 1, false, 1.1, 2, true},
        {"unbounded", false, kInf, true, 1.1, 2, true},
        {"no height given", false, kNaN, true, 1.1, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BankLayout l = layoutBank(theme, measure, c.lowerCase ? lowerCase : fiveFigures(), w, c.height);
        EXPECT_EQ(l.pitch.bandsShown, c.bands);
        EXPECT_EQ(l.pitch.lineHeight, c.lineHeight);
        EXPECT_NEAR(l.pitch.padding, c.padding, 1e-9);
        EXPECT_EQ(l.pitch.fits, c.fits);
        EXPECT_EQ(l.bands.size(), c.bands ? 5u : 0u);
        // A bank that fits takes the full height it was given, even beyond its rows and padding.
        // Otherwise it reports its content height: with 20 px rows, 100 for a given 99, which is
        // what makes it scroll, and with no bound, rows plus padding.
        if (std::isfinite(c.height) && c.fits)
            EXPECT_DOUBLE_EQ(l.height, c.height);
        else
            EXPECT_DOUBLE_EQ(l.height, 5 * l.pitch.pitch + 2 * l.pitch.padding);
    }
}

// Painted: every row's band lies under its text, the alarm row's band lights
// its alarm segment, and a bank that cannot fit scrolls with a visible bar.
TEST_F(InstrumentBankTest, PaintsBandsAndScrollsWhenTheRowsCannotFit)
{
    window->setAutoFillBackground(true);
    // The window owns the bank through Qt's parent link, so the test does not delete it.
    auto *bank = new InstrumentBank(fiveFigures(), QStringLiteral("Boiler 2"), window.get());
    bank->setGeometry(0, 0, 300, 200);
    showWindow();
    // The first half needs a fitting, banded bank; without bands there would be no rectangles to
    // probe.
    ASSERT_TRUE(bank->pitch().fits);
    ASSERT_TRUE(bank->pitch().bandsShown);
    EXPECT_FALSE(bank->affordance()->scrollbar()->isVisible());
    const QImage image = test::snapshot(window.get(), QString());
    const BankLayout &l = bank->body()->bank();
    ASSERT_EQ(l.bands.size(), 5u);
    const QColor surface = voColors(window.get()).surface;
    for (std::size_t i = 0; i < l.bands.size(); ++i) {
        SCOPED_TRACE(i);
        const QRectF band = l.bands[i];
        // Row i starts at padding + i × pitch, so this places the band below the top of its own
        // row.
        EXPECT_GT(band.top(), l.pitch.padding + double(i) * l.pitch.pitch);
        // The track is drawn across the band.
        const QPointF mid(kInset + band.left() + band.width() * 0.3, band.center().y());
        // Band rectangles are relative to the inset content, so kInset is added to reach body
        // coordinates. A point 30 % along is 4.8 bar, well inside the neutral segment, so this
        // sees the track even on a row with no limit passed.
        EXPECT_FALSE(test::colorNear(test::pixelAt(image, window.get(), bank->body(), mid), surface, 6));
    }
    // The alarm row (third) lights the top quarter of its band, the normal row does not.
    const QColor alarm = InstrumentBandPalette::of(window.get()).alarm;
    // Counts alarm-coloured pixels between 80 % and 95 % of the band, which is 12.8 to 15.2 bar:
    // inside the 12 to 16 alarm segment and clear of both its ends. The rectangle is moved into
    // window coordinates because the image shows the whole window.
    const auto lit = [&](std::size_t row) {
        const QRectF b = l.bands[row];
        QRectF r(b.left() + b.width() * 0.8, b.top(), b.width() * 0.15, b.height());
        r.translate(bank->body()->mapTo(window.get(), QPoint()) + QPointF(kInset, 0));
        return test::pixelsNear(image, r, alarm, 24);
    };
    EXPECT_GT(lit(2), 0);
    // This row has the same alarm segment as the third one, so a count of zero shows that the
    // colour comes from the active band and not from the segment merely being there.
    EXPECT_EQ(lit(0), 0);

    // Five rows in 60 px would leave 12 px each, too little even for the tightest pitch.
    bank->resize(300, 60);
    // Lets pending layout and resize events run first; the checks below would otherwise read the
    // state from before the resize.
    QApplication::processEvents();
    EXPECT_FALSE(bank->pitch().fits);
    EXPECT_FALSE(bank->pitch().bandsShown);
    EXPECT_TRUE(bank->affordance()->scrollbar()->isVisible());
    EXPECT_GT(bank->scroll()->verticalScrollBar()->maximum(), 0);
    // Still at the top, so the hint points to rows further down. Once scrolled to the end, the
    // hint for rows above must appear.
    EXPECT_TRUE(bank->affordance()->flags().after);
    bank->scroll()->verticalScrollBar()->setValue(bank->scroll()->verticalScrollBar()->maximum());
    EXPECT_TRUE(bank->affordance()->flags().before);

    // Growing back must undo everything: the pitch is worked out anew from the height, and no
    // scroll range or visible bar may linger.
    bank->resize(300, 200);
    QApplication::processEvents();
    EXPECT_TRUE(bank->pitch().fits);
    EXPECT_FALSE(bank->affordance()->scrollbar()->isVisible());
    EXPECT_EQ(bank->scroll()->verticalScrollBar()->maximum(), 0);
}

// Whether hovering anywhere on the body shows the text.
bool showsTip(const InstrumentBankLayout *body, const QString &text)
{
    // Probes every second pixel in both directions, so a tip area less than 2 px wide or high
    // could be missed. The comparison is with the plain label, before any escaping for display.
    for (int y = 0; y < body->height(); y += 2) {
        for (int x = 0; x < body->width(); x += 2) {
            if (body->toolTipAt(QPointF(x, y)) == text)
                return true;
        }
    }
    return false;
}

TEST_F(InstrumentBankTest, OneSentenceAndTooltipsForHiddenLabelsOnly)
{
    // One row without a label and one whose label holds markup characters, to tell plain text from
    // rich text in the name and in the tooltip.
    auto rows =
        std::vector<InstrumentReading>{alarmed(QString()), pressure(QStringLiteral("<b>Steam</b> & flow"))};
    auto *bank = new InstrumentBank(rows, QStringLiteral("Boiler 2"), window.get());
    bank->setGeometry(0, 0, 300, 80);
    showWindow();
    // The title and the rows are joined by "; ". An unlabelled row starts straight with its value,
    // and the markup characters stay as they are, since an accessible name is not rendered as rich
    // text.
    EXPECT_EQ(
        bank->accessibleName(),
        QStringLiteral("Boiler 2; 13.4 bar, high-high alarm, above 12 bar; <b>Steam</b> & flow, 12.6 bar"));
    // Unlabelled: its limit word fits beside the value and nothing tells a label.
    const BankLayout &l = bank->body()->bank();
    EXPECT_TRUE(std::any_of(l.content.texts.begin(), l.content.texts.end(),
                            [](const TileText &t) { return t.text == QStringLiteral("HIHI"); }));
    // The first row ends here. Tips must start at or below this line, give or take a pixel for
    // rounding, because the unlabelled row has no label to tell.
    const double firstRowBottom = l.pitch.padding + l.pitch.pitch;
    for (const TileTip &tip : l.content.tips)
        EXPECT_GE(tip.rect.top(), firstRowBottom - 1)
            << "a tip on the unlabelled row: " << tip.text.toStdString();
    EXPECT_TRUE(showsTip(bank->body(), rows[1].label));

    // Too narrow for the label: the row tells it on hover, as plain text.
    bank->resize(120, 80);
    QApplication::processEvents();
    EXPECT_TRUE(showsTip(bank->body(), rows[1].label));
    // The middle of the second row, 4 px in from the right edge of the content: padding plus one
    // and a half pitches.
    const QPointF at(bank->body()->width() - kInset - 4, l.pitch.padding + l.pitch.pitch * 1.5);
    QMouseEvent move(QEvent::MouseMove, at, bank->body()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the move at once, so the tooltip can be read on the next line without
    // moving the real pointer.
    QApplication::sendEvent(bank->body(), &move);
    // Qt renders a tooltip that looks like HTML as rich text. The label is escaped for it, so the
    // user sees the literal "<b>" and not bold type.
    EXPECT_TRUE(bank->body()->toolTip().contains(QStringLiteral("&lt;b&gt;Steam&lt;/b&gt; &amp; flow")));
}

// The alarm starts on a mapped row alone, which must leave the frame and flash quiet. An unmapped
// alarm then joins it and must set both off.
TEST_F(InstrumentBankTest, OnlyAnUnmappedAlarmEmphasisesAndFlashesThePanel)
{
    InstrumentBankPanel panel({pressure(), mappedState(InstrumentFamily::alarm)}, QStringLiteral("Feed"),
                              InstrumentDensity::comfortable);
    // The panel lives on the stack but has a parent. It is destroyed at the end of the test body,
    // before the fixture's window, and so leaves the parent's child list in time; outliving the
    // window would mean a double delete.
    panel.setParent(window.get());
    panel.setGeometry(0, 0, 300, 160);
    showWindow();
    EXPECT_FALSE(panel.chrome()->options().emphasis);
    EXPECT_FALSE(panel.flash()->isFlashing());
    EXPECT_TRUE(panel.chrome()->options().showTitle);
    EXPECT_TRUE(panel.chrome()->options().suppressTitleSemantics);

    // The second argument marks the panel stale, which the last check reads back from the chrome.
    // The time is a constant so that the test does not depend on the clock.
    panel.setReadings({alarmed(), mappedState(InstrumentFamily::alarm)}, true,
                      QDateTime::fromSecsSinceEpoch(1'700'000'000));
    // Compared with the theme's own setting and not with true, because a theme may switch emphasis
    // off. The flash is expected either way, and on stale readings too.
    EXPECT_EQ(panel.chrome()->options().emphasis, voEffects(window.get()).alarmEmphasis);
    EXPECT_TRUE(panel.flash()->isFlashing());
    EXPECT_TRUE(panel.chrome()->options().isStale);

    InstrumentBankPanel compact({alarmed(), pressure()}, QStringLiteral("Feed"), InstrumentDensity::compact);
    EXPECT_FALSE(compact.chrome()->options().showTitle);
}

// The grid sizes a bank panel from its natural height before building it; the
// panel built at that height shows every row with its band at 1.1.
TEST_F(InstrumentBankTest, NaturalHeightHoldsEveryRowWithItsBand)
{
    const QString title = QStringLiteral("Boiler 2 feed");
    const double compact =
        InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::compact, false, 5, title, 300);
    // A compact panel shows no title, so its height must not depend on one.
    EXPECT_DOUBLE_EQ(compact, InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::compact,
                                                                 false, 5, QString(), 300));
    const double oneMore =
        InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::compact, false, 6, title, 300);
    const double titleBar = voSpacing(window.get()).titleBarHeight;
    // At 300 px the title fits on one line, so the comfortable panel is taller by exactly the
    // title bar.
    EXPECT_DOUBLE_EQ(InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::comfortable, false,
                                                        5, title, 300),
                     compact + titleBar);
    // A title wrapping to two lines in a narrow tile: the caption is the taller of the two.
    const QString longTitle = QStringLiteral("Boiler 2 feed water and steam drum instruments");
    const double narrow = InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::comfortable,
                                                             true, 5, longTitle, 120);
    EXPECT_GE(narrow, compact + titleBar);
    // The upper bound allows two title lines of at most twice the font size each; a third line or
    // a caption added on top of the bar would tend to break it.
    EXPECT_LE(narrow, compact + 2 * 2 * voType(window.get()).titleSmall.size);

    InstrumentBankPanel panel(fiveFigures(), title, InstrumentDensity::compact);
    panel.setParent(window.get());
    // Widget sizes are whole pixels. Rounding down would lose a fraction of the needed height, and
    // the bank would then give up its loose line height or its bands.
    panel.setGeometry(0, 0, 300, int(std::ceil(compact)));
    showWindow();
    // Subtracting the heights for five and six rows cancels frame and padding and leaves the pitch
    // of one row, which must hold the 4 px band and at least the font size.
    const double row = oneMore - compact;
    EXPECT_GE(row, 4 + voType(window.get()).figureBody.size);
    EXPECT_TRUE(panel.bank()->pitch().fits);
    EXPECT_TRUE(panel.bank()->pitch().bandsShown);
    EXPECT_EQ(panel.bank()->pitch().lineHeight, 1.1);
}

// Sizes and readings the grid can hand over before it has laid anything out.
TEST_F(InstrumentBankTest, OddSizesAndEmptyBanksLayOutWithoutFault)
{
    const auto theme = themeOf(window.get());
    const Measure measure = measureFor(window.get());
    struct Case {
        const char *name;
        std::vector<InstrumentReading> readings;
        double width, height;
        bool fits;
    };
    // Fit is a matter of height alone: a zero or NaN width still fits. A height of zero is a real
    // limit that five rows exceed, unlike the NaN height in the earlier test, which counts as
    // unbounded.
    const Case cases[] = {{"no rows", {}, 280, 100, true},
                          {"no width", fiveFigures(), 0, 200, true},
                          {"width not a number", fiveFigures(), kNaN, 200, true},
                          {"no height", fiveFigures(), 280, 0, false},
                          {"negative height", fiveFigures(), 280, -20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BankLayout l = layoutBank(theme, measure, c.readings, c.width, c.height);
        EXPECT_TRUE(std::isfinite(l.height));
        EXPECT_GE(l.height, 0);
        EXPECT_EQ(l.pitch.fits, c.fits);
    }
    // A negative row count must not be multiplied through, which would pull the height below zero,
    // and a NaN width must not spread into the result.
    EXPECT_DOUBLE_EQ(InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::comfortable, true,
                                                        -3, QString(), kNaN),
                     5);
    // Starts with no rows and no size, then receives readings after it is shown, so setReadings
    // itself has to renew both the pitch and the accessible name.
    auto *bank = new InstrumentBank({}, QString(), window.get());
    bank->setGeometry(0, 0, 0, 0);
    showWindow();
    bank->setReadings(fiveFigures());
    EXPECT_FALSE(bank->pitch().fits);
    // With no title the name opens with the first row, without a stray separator.
    EXPECT_TRUE(bank->accessibleName().startsWith(QStringLiteral("Boiler pressure, 12.6 bar; ")));
}

// Runs the sheet once per appearance; GetParam() gives the one to draw.
class InstrumentBankSheets : public test::ControlsTest,
                             public ::testing::WithParamInterface<AppearanceMode> {};

// A bank of every state in panels as the dashboard shows them: roomy with
// bands, tight without, and scrolling.
TEST_P(InstrumentBankSheets, EveryStateInABank)
{
    setTheme(window.get(), vorantisTheme(GetParam()));
    window->setAutoFillBackground(true);
    InstrumentReading stale = pressure(QStringLiteral("Stack temp"), QStringLiteral("182"));
    stale.suffix = QStringLiteral(" °C");
    stale.stale = true;
    // The text is cleared, the value is NaN and the active band is reset together, so that no
    // field still points at a reading. Scale and segments stay.
    InstrumentReading noData = pressure(QStringLiteral("O₂ trim"));
    noData.noData = true;
    noData.text.clear();
    noData.value = kNaN;
    noData.activeBandIndex.reset();
    // 17.9 lies past the scale's end at 16, so the pegged flag is set by hand and the active band
    // stays the last one.
    InstrumentReading pegged = alarmed(QStringLiteral("Drum pressure PT-104"));
    pegged.text = QStringLiteral("17.9");
    pegged.value = 17.9;
    pegged.pegged = true;
    const std::vector<InstrumentReading> rows{
        pressure(),
        warned(),
        alarmed(),
        stale,
        noData,
        pegged,
        mappedState(InstrumentFamily::alarm),
        mappedState(InstrumentFamily::neutral, QStringLiteral("Feed pump P-102"))};
    const double natural =
        InstrumentBankPanel::naturalHeight(window.get(), InstrumentDensity::comfortable, false,
                                           int(rows.size()), QStringLiteral("Boiler 2"), 300);
    struct Panel {
        int width, height;
    };
    // The first panel gets the full natural height. The second is 40 px shorter, more than the 32
    // px that eight 4 px bands take up. The third is far too low for eight rows.
    const Panel sizes[] = {{300, int(std::ceil(natural))}, {260, int(natural) - 40}, {220, 150}};
    int x = 8;
    std::vector<InstrumentBankPanel *> panels;
    for (const Panel &s : sizes) {
        auto *panel =
            new InstrumentBankPanel(rows, QStringLiteral("Boiler 2"), InstrumentDensity::comfortable, false,
                                    std::nullopt, window.get());
        panel->setGeometry(x, 8, s.width, s.height);
        panels.push_back(panel);
        x += s.width + 8;
    }
    // Sized after the loop because x has by then become the full width with its right margin: 8 +
    // 308 + 268 + 228 = 812. The 16 is the 8 px margin above and below.
    window->resize(x, int(std::ceil(natural)) + 16);
    showWindow();
    const QImage sheet = test::snapshot(
        window.get(),
        QStringLiteral("instrument-bank-%1").arg(QLatin1String(appearanceModeName(GetParam()))));
    // The tripped pump's row sits on its state colour, which its white word is chosen for.
    const InstrumentBankLayout *body = panels[0]->bank()->body();
    // Two fills for the two mapped rows; the figure rows get none. The first fill therefore
    // belongs to rows[6], the tripped pump, and reordering the rows would break this pairing.
    ASSERT_EQ(body->bank().fills.size(), 2u);
    const BankFill &trip = body->bank().fills[0];
    const QColor fill = InstrumentMappedPaint::resolve(window.get(), rows[6]).fill;
    EXPECT_EQ(trip.fill, fill);
    // Three pixels in from the fill's left edge, to hit plain ground and not the row's text.
    const QPointF inside(kInset + trip.rect.left() + 3, trip.rect.center().y());
    EXPECT_TRUE(test::colorNear(test::pixelAt(sheet, window.get(), body, inside), fill.toRgb(), 8));
    EXPECT_TRUE(panels[0]->bank()->pitch().bandsShown);
    EXPECT_TRUE(panels[0]->bank()->pitch().fits);
    EXPECT_FALSE(panels[2]->bank()->pitch().fits);
    EXPECT_TRUE(panels[2]->bank()->affordance()->scrollbar()->isVisible());
}

// The generator names each run after its appearance, so a failure tells which one broke.
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, InstrumentBankSheets,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast),
                         [](const auto &info) { return std::string(appearanceModeName(info.param)); });

} // namespace
