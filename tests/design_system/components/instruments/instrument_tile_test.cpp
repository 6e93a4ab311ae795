// The instrument tile and panel with real fonts: the sentence announced for
// an instrument, the frame chosen from the reading, the presentation a tile
// takes for its size, its hover tooltips (shown as plain text), and sheets of
// tiles at each presentation and state in every appearance.

#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/instruments/instrument_band.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"

#include <QMouseEvent>
#include <QPainter>

#include <limits>

namespace instrument_tile_test {

using namespace vo;

// The base reading that most tests copy and alter. The figure 12.6 lies inside the 12 to 16 alarm
// segment, yet family is left at its default and activeBandIndex points at segment 0. The tests
// therefore count on state coming from these fields and not from the number: this reading is
// announced without an alarm and its band stays unlit.
InstrumentReading pressure()
{
    InstrumentReading r;
    r.label = QStringLiteral("Boiler pressure");
    r.text = QStringLiteral("12.6");
    r.suffix = QStringLiteral(" bar");
    r.value = 12.6;
    r.min = 0;
    r.max = 16;
    // The segments meet at 10 and 12 and together cover min to max. Each QColor() is an invalid
    // colour, so the family beside it is what tells the segments apart.
    r.segments = {{GaugeBand{0, 10, QColor()}, InstrumentFamily::neutral},
                  {GaugeBand{10, 12, QColor()}, InstrumentFamily::warning},
                  {GaugeBand{12, 16, QColor()}, InstrumentFamily::alarm}};
    r.activeBandIndex = 0;
    r.marks = {{0, QStringLiteral("0")},
               {10, QStringLiteral("10")},
               {12, QStringLiteral("12")},
               {16, QStringLiteral("16")}};
    return r;
}

// Changes the state fields and leaves text and value at 12.6, so any difference from pressure() in
// a test comes from the state alone. The outer flag turns "high" into "high-high" in the announced
// sentence, and band index 2 selects the 12 to 16 segment.
InstrumentReading alarmed()
{
    InstrumentReading r = pressure();
    r.family = InstrumentFamily::alarm;
    r.direction = InstrumentDirection::high;
    r.outer = true;
    r.limitText = QStringLiteral("12 bar");
    r.activeBandIndex = 2;
    return r;
}

// A reading that shows a word in place of a figure. The word follows from the family, with RUNNING
// as the fallback for anything other than alarm or warning. Text, segments, marks and limit text
// are left unset, so a test that needs one of them has to add it.
InstrumentReading mappedState(InstrumentFamily family)
{
    InstrumentReading r;
    r.label = QStringLiteral("Feed pump P-101");
    r.mapped = true;
    r.mappedText = family == InstrumentFamily::alarm     ? QStringLiteral("TRIPPED")
                   : family == InstrumentFamily::warning ? QStringLiteral("STANDBY")
                                                         : QStringLiteral("RUNNING");
    r.family = family;
    r.value = 1;
    return r;
}

TEST(InstrumentSemantics, OneSentencePerInstrument)
{
    // With noData set, "no data" takes the place of the figure and unit, and "stale" still follows
    // it. The suffix and the segments are left over from pressure() and must not leak into the
    // sentence.
    InstrumentReading stale = pressure();
    stale.noData = true;
    stale.stale = true;
    stale.text.clear();
    stale.value = kNaN;
    // A warning with neither direction nor limit text: the sentence ends at the bare word
    // "warning".
    InstrumentReading warnNone = pressure();
    warnNone.family = InstrumentFamily::warning;
    InstrumentReading unnamedLow = pressure();
    // An empty label has to vanish together with its comma, so the sentence opens with the figure.
    // The low direction also turns the limit phrase from "above" into "below".
    unnamedLow.label.clear();
    unnamedLow.family = InstrumentFamily::warning;
    unnamedLow.direction = InstrumentDirection::low;
    unnamedLow.limitText = QStringLiteral("2 bar");
    // A mapped state announces its word. The limit text is filled in here to prove that it stays
    // out of the sentence for a neutral mapped reading.
    InstrumentReading quiet = mappedState(InstrumentFamily::neutral);
    quiet.stale = true;
    quiet.limitText = QStringLiteral("ignored");

    const std::vector<std::pair<InstrumentReading, QString>> cases{
        {pressure(), QStringLiteral("Boiler pressure, 12.6 bar")},
        {alarmed(), QStringLiteral("Boiler pressure, 12.6 bar, high-high alarm, above 12 bar")},
        {stale, QStringLiteral("Boiler pressure, no data, stale")},
        {warnNone, QStringLiteral("Boiler pressure, 12.6 bar, warning")},
        {unnamedLow, QStringLiteral("12.6 bar, low warning, below 2 bar")},
        {quiet, QStringLiteral("Feed pump P-101, RUNNING, stale")},
        {mappedState(InstrumentFamily::alarm), QStringLiteral("Feed pump P-101, TRIPPED, alarm")},
    };
    // EXPECT keeps the loop going after a mismatch, so one run reports every sentence that
    // differs.
    for (const auto &[reading, sentence] : cases)
        EXPECT_EQ(instrumentSemanticsOf(reading), sentence);
}

TEST(InstrumentChrome, FrameFollowsTheReadingAndTheAppearance)
{
    const auto dark = vorantisTheme(AppearanceMode::dark);
    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    const auto &c = *dark->colors;

    // Compares the whole spec, so an unexpected tint or emphasis fails as well as a wrong title
    // flag. The comfortable form lets the frame show the title; the stacked form below does not,
    // and its alarm brings the theme's own alarm emphasis.
    EXPECT_EQ(InstrumentChromeSpec::resolve(*dark, InstrumentForm::comfortable, pressure()),
              (InstrumentChromeSpec{true, std::nullopt, std::nullopt}));
    EXPECT_EQ(InstrumentChromeSpec::resolve(*dark, InstrumentForm::stacked, alarmed()),
              (InstrumentChromeSpec{false, dark->effects->alarmEmphasis, std::nullopt}));
    EXPECT_EQ(InstrumentChromeSpec::resolve(*hc, InstrumentForm::ledger, alarmed()).emphasis,
              hc->effects->alarmEmphasis);

    // A mapped alarm floods the frame red, with no border to add.
    const auto trip =
        InstrumentChromeSpec::resolve(*dark, InstrumentForm::phone, mappedState(InstrumentFamily::alarm));
    EXPECT_EQ(trip.tint, c.alarm);
    EXPECT_FALSE(trip.emphasis);
    // A mapped warning: an opaque amber tint and the recipe's faint border only.
    const auto standby =
        InstrumentChromeSpec::resolve(*dark, InstrumentForm::phone, mappedState(InstrumentFamily::warning));
    // Stops the test here if any of the optionals is empty, since the lines below dereference
    // them.
    ASSERT_TRUE(standby.tint && standby.emphasis && standby.emphasis->border);
    // Full alpha means the colour behind the frame cannot show through the tint.
    EXPECT_EQ(standby.tint->alpha(), 255);
    EXPECT_EQ(standby.emphasis->border->width, 1);
    EXPECT_FALSE(standby.emphasis->glow || standby.emphasis->fill);
    // High contrast: the plain recipe, no emphasis.
    const auto plain =
        InstrumentChromeSpec::resolve(*hc, InstrumentForm::phone, mappedState(InstrumentFamily::warning));
    EXPECT_EQ(plain.tint, hc->colors->surface);
    EXPECT_FALSE(plain.emphasis);

    // Banks: emphasis only for an unmapped alarm row.
    EXPECT_FALSE(InstrumentChromeSpec::resolveBank(*dark, InstrumentDensity::comfortable,
                                                   {pressure(), mappedState(InstrumentFamily::alarm)})
                     .emphasis);
    // One unmapped alarm among the rows is enough to emphasise the whole bank, even though the
    // first row is quiet. The compact density also drops the title.
    const auto bank =
        InstrumentChromeSpec::resolveBank(*dark, InstrumentDensity::compact, {pressure(), alarmed()});
    EXPECT_FALSE(bank.showTitle);
    EXPECT_EQ(bank.emphasis, dark->effects->alarmEmphasis);
    // The two banks hold different rows but should resolve to the same look, so their hashes must
    // agree. The hash depends on the resolved spec and not on the rows that led to it.
    EXPECT_EQ(hashOf(bank),
              hashOf(InstrumentChromeSpec::resolveBank(*dark, InstrumentDensity::compact, {alarmed()})));

    // Data that no longer arrives takes the stale frame alone: no alarm emphasis,
    // no flood, and a bank of stale alarms is not emphasised either.
    const auto stale = [](InstrumentReading r) {
        // The reading arrives by value, so setting the flag touches this copy and leaves the
        // caller's reading as it was.
        r.stale = true;
        return r;
    };
    // The array behind the braced list lives as long as the loop, which keeps the reference r
    // valid in every pass. The three readings cover the looks a live reading would get: alarm
    // emphasis, the red flood and the amber tint.
    for (const InstrumentReading &r : {stale(alarmed()), stale(mappedState(InstrumentFamily::alarm)),
                                       stale(mappedState(InstrumentFamily::warning))}) {
        SCOPED_TRACE(r.label.toStdString());
        EXPECT_EQ(InstrumentChromeSpec::resolve(*dark, InstrumentForm::phone, r),
                  (InstrumentChromeSpec{false, std::nullopt, std::nullopt}));
    }
    EXPECT_FALSE(
        InstrumentChromeSpec::resolveBank(*dark, InstrumentDensity::compact, {pressure(), stale(alarmed())}).emphasis);
}

// Whether hovering anywhere on the tile shows the text.
bool showsTip(const InstrumentTile *tile, const QString &text)
{
    // Samples every second pixel both ways, so a tooltip area at least 2 px wide and high cannot
    // slip between the points. The text must match exactly, and a tile with no area gives false.
    for (int y = 0; y < tile->height(); y += 2) {
        for (int x = 0; x < tile->width(); x += 2) {
            if (tile->toolTipAt(QPointF(x, y)) == text)
                return true;
        }
    }
    return false;
}

// Builds bare tiles straight in the test window, without the panel frame, so that the size passed
// in is the whole room the tile has.
class InstrumentTileTest : public test::ControlsTest {
protected:
    // The window becomes the parent and so owns the tile; a test may still delete it earlier.
    // Tiles all start at the window's origin, so several in one test lie on top of each other,
    // which does no harm when they are asked directly through toolTipAt().
    InstrumentTile *tileAt(InstrumentReading r, InstrumentForm form, QSize size)
    {
        auto *t = new InstrumentTile(std::move(r), form, window.get());
        t->setGeometry(QRect(QPoint(0, 0), size));
        return t;
    }
};

// The rungs are numbered from the roomiest to the barest, which is what lets the loop compare them
// as integers.
TEST_F(InstrumentTileTest, HeightPicksThePresentationAndWidthNeverDoes)
{
    auto *tile = tileAt(pressure(), InstrumentForm::comfortable, {260, 200});
    EXPECT_EQ(tile->rung(), InstrumentRung::comfortable);
    InstrumentRung last = tile->rung();
    // Shrinks the height at a fixed width. Greater-or-equal allows two neighbouring heights to
    // share a rung, but a shorter tile may not return to a roomier one. The last height, 12, has
    // to end at valueOnly.
    for (int h : {110, 90, 70, 50, 36, 28, 20, 12}) {
        tile->resize(260, h);
        EXPECT_GE(int(tile->rung()), int(last)) << h;
        last = tile->rung();
    }
    EXPECT_EQ(last, InstrumentRung::valueOnly);
    // Very narrow but tall again: the tile returns to the comfortable rung, so neither the width
    // nor the rung it held before plays a part. The accessible name is also the same as at any
    // other size.
    tile->resize(40, 200);
    EXPECT_EQ(tile->rung(), InstrumentRung::comfortable);
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("Boiler pressure, 12.6 bar"));
}

TEST_F(InstrumentTileTest, HiddenLabelAndStateWordCarryPlainTooltips)
{
    // Too narrow for the label beside the figure: the row tells it on hover.
    InstrumentReading r = pressure();
    // The label holds a tag and an ampersand. toolTipAt() hands it back unchanged; escaping is
    // checked at the end of the test, on the tooltip set by a mouse move.
    r.label = QStringLiteral("<b>Drum</b> level & trim");
    // At 110 wide the label has no room. The probe at x = 100 is close to the right edge, over the
    // figure's side of the row, and still gives the label.
    auto *ledger = tileAt(r, InstrumentForm::ledger, {110, 40});
    ASSERT_EQ(ledger->rung(), InstrumentRung::ledger);
    EXPECT_EQ(ledger->toolTipAt({100, 12}), r.label);

    // Roomy: the label is printed, its own text carries the full label.
    auto *wide = tileAt(r, InstrumentForm::ledger, {400, 40});
    EXPECT_EQ(wide->toolTipAt({12, 12}), r.label);

    // Without a label, the state word is the one text left to tell. The probe at x = 285 of 300
    // hits the word at the right end, while x = 2 hits the empty label side and must give nothing.
    InstrumentReading state = mappedState(InstrumentFamily::neutral);
    state.label.clear();
    auto *word = tileAt(state, InstrumentForm::ledger, {300, 30});
    EXPECT_EQ(word->toolTipAt({285, 15}), QStringLiteral("RUNNING"));
    EXPECT_EQ(word->toolTipAt({2, 15}), QString()) << "no label, no label tooltip";

    // Shown literally: the markup-looking label is escaped for the tooltip.
    showWindow();
    // The hover is sent by hand so that the test does not depend on the real cursor. sendEvent()
    // delivers at once and does not take ownership, which is why the event can live on the stack
    // and toolTip() can be read on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 12), ledger->mapToGlobal(QPointF(100, 12)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ledger, &move);
    // Uses contains() and not equality, so the tooltip may wrap the escaped text in markup of its
    // own.
    EXPECT_TRUE(ledger->toolTip().contains(QStringLiteral("&lt;b&gt;Drum&lt;/b&gt; level &amp; trim")));
}

TEST_F(InstrumentTileTest, UnderATitleBarTheTileLeavesTheLabelToTheFrame)
{
    // The panel lives on the stack although the window is its parent. It is destroyed at the end
    // of the test, before the fixture's window, and takes itself off the parent's child list, so
    // it is not deleted twice.
    InstrumentPanel panel(alarmed(), InstrumentForm::comfortable);
    panel.setParent(window.get());
    panel.setGeometry(0, 0, 280, 170);
    showWindow();
    // At 170 high the frame has room for a title bar, so the frame prints the label and the tile
    // below keeps its comfortable rung.
    EXPECT_NE(panel.chrome()->titleBarFit().form, PanelTitleBarForm::none);
    EXPECT_EQ(panel.tile()->rung(), InstrumentRung::comfortable);
    EXPECT_EQ(panel.chrome()->options().emphasis, voEffects(window.get()).alarmEmphasis);
    // The tile's accessible name already starts with the label, so the frame must not announce the
    // title a second time.
    EXPECT_TRUE(panel.chrome()->options().suppressTitleSemantics);

    // The counterpart: the stacked form gets no title bar, so the label has to be reachable inside
    // the tile, here as a tooltip somewhere on its surface.
    InstrumentPanel stacked(pressure(), InstrumentForm::stacked);
    stacked.setParent(window.get());
    stacked.setGeometry(300, 0, 280, 90);
    showWindow();
    EXPECT_EQ(stacked.chrome()->titleBarFit().form, PanelTitleBarForm::none);
    EXPECT_EQ(stacked.tile()->rung(), InstrumentRung::stacked);
    EXPECT_TRUE(showsTip(stacked.tile(), QStringLiteral("Boiler pressure")));
}

TEST_F(InstrumentTileTest, PanelFlashesOnEnteringAlarmAndTintsTheBand)
{
    InstrumentPanel panel(pressure(), InstrumentForm::stacked);
    panel.setParent(window.get());
    panel.setGeometry(0, 0, 260, 90);
    showWindow();
    // A panel that starts with a quiet reading neither flashes nor tints. This baseline makes the
    // checks after setReading() show the change into alarm.
    EXPECT_FALSE(panel.flash()->isFlashing());
    EXPECT_FALSE(panel.tile()->tint());
    panel.setReading(alarmed());
    EXPECT_TRUE(panel.flash()->isFlashing());
    const auto &c = voColors(window.get());
    // The fill is optional in the theme. Without one, fully transparent black stands in, and
    // blending that over the surface leaves the surface colour as it is.
    const QColor fill = voEffects(window.get()).alarmEmphasis.fill.value_or(QColor(0, 0, 0, 0));
    ASSERT_TRUE(panel.tile()->tint());
    // The tint is expected as the opaque result of laying the fill over the surface; the tolerance
    // of 1 absorbs rounding in the blend.
    EXPECT_TRUE(test::colorNear(*panel.tile()->tint(), test::over(fill, c.surface), 1));
    EXPECT_EQ(panel.tile()->accessibleName(),
              QStringLiteral("Boiler pressure, 12.6 bar, high-high alarm, above 12 bar"));
}

// The tile paints its band and mark labels where its layout puts them: the
// holding limit band lights only in alarm, and the edge labels are inked.
TEST_F(InstrumentTileTest, AlarmLightsTheBandAndTheMarksAreLabelled)
{
    using namespace instrument_tile;
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        SCOPED_TRACE(appearanceModeName(mode));
        setTheme(window.get(), vorantisTheme(mode));
        window->setAutoFillBackground(true);
        struct Case {
            InstrumentReading reading;
            bool lit;
        };
        // Both readings have the same figure and segments, so whether the last band lights depends
        // on the state fields alone.
        for (const Case &c : std::vector<Case>{{alarmed(), true}, {pressure(), false}}) {
            InstrumentTile *tile = tileAt(c.reading, InstrumentForm::comfortable, QSize(260, 150));
            showWindow();
            ASSERT_EQ(tile->rung(), InstrumentRung::comfortable);
            // Repeats the tile's own layout outside the widget to learn where the band and marks
            // should be. The width, height and form must match those given to tileAt() above, or
            // the probes look in the wrong place.
            const Resolver resolver(themeOf(tile), measureFor(tile), c.reading, 260, 150, false);
            const TileLayout l = layoutTile(resolver.resolve(InstrumentForm::comfortable), QSizeF(260, 150),
                                            resolver.labelsH());
            ASSERT_TRUE(l.band && l.marks);
            const QImage image = tile->grab().toImage();
            const auto palette = InstrumentBandPalette::of(tile);
            // The alarm band spans 12..16 of 0..16: the right quarter of the band.
            const QRectF alarmBand(l.band->left() + l.band->width() * 0.8, l.band->top(),
                                   l.band->width() * 0.2, l.band->height());
            // The probed strip starts at 0.8 of the width, which is 12.8 on the 0 to 16 scale.
            // That keeps it clear of the join at 12 (0.75 of the width), where the neighbouring
            // segment could mix in.
            const int litPixels = test::pixelsNear(image, alarmBand, palette.alarm, 12);
            if (c.lit)
                EXPECT_GT(litPixels, 20);
            else
                EXPECT_EQ(litPixels, 0);
            // Finding no alarm pixels would also be true if no band were painted. Requiring the
            // track colour in the unlit case proves that the strip is there.
            EXPECT_GT(test::pixelsNear(image, alarmBand, c.lit ? palette.alarm : palette.track, 12), 20);
            // Antialiased glyphs have few pixels of the pure text colour, hence the wide tolerance
            // of 40 and the low count.
            EXPECT_GT(test::pixelsNear(image, *l.marks, voColors(tile).textSecondary, 40), 10);
            // Removed before the next pass, because the next tile takes the same place in the same
            // window.
            delete tile;
        }
    }
}

const VorantisColors &colorsOf(AppearanceMode mode)
{
    return *vorantisTheme(mode)->colors;
}

// Takes the appearance as the test parameter, so each appearance is a test of its own with its own
// sheet.
class InstrumentTileSheets : public test::ControlsTest,
                             public ::testing::WithParamInterface<AppearanceMode> {};

// Each state at each presentation, in panels as the dashboard shows them.
TEST_P(InstrumentTileSheets, EveryStateAtEveryPresentation)
{
    setTheme(window.get(), vorantisTheme(GetParam()));
    window->setAutoFillBackground(true);
    // 11.2 lies in the 10 to 12 segment, so the figure, family and band index 1 agree here.
    InstrumentReading warning = pressure();
    warning.family = InstrumentFamily::warning;
    warning.direction = InstrumentDirection::high;
    warning.text = QStringLiteral("11.2");
    warning.value = 11.2;
    warning.activeBandIndex = 1;
    warning.limitText = QStringLiteral("10 bar");
    // Stale alone: the last figure and band are kept, unlike the no-data reading below, which
    // clears the text, value and band index.
    InstrumentReading stale = pressure();
    stale.stale = true;
    InstrumentReading noData = pressure();
    noData.noData = true;
    noData.text.clear();
    noData.value = kNaN;
    noData.activeBandIndex.reset();
    // 17.9 is beyond the scale's end of 16. The pegged flag is set by hand because nothing in the
    // test derives it from the value.
    InstrumentReading pegged = alarmed();
    pegged.text = QStringLiteral("17.9");
    pegged.value = 17.9;
    pegged.pegged = true;
    // The order counts: the colour check at the end finds the mapped alarm as row 6, counting from
    // 0. Add new states after it or change that index.
    const std::vector<std::pair<const char *, InstrumentReading>> states{
        {"normal", pressure()},
        {"warning", warning},
        {"alarm", alarmed()},
        {"stale", stale},
        {"no data", noData},
        {"pegged", pegged},
        {"mapped", mappedState(InstrumentFamily::alarm)},
        {"mapped warn", mappedState(InstrumentFamily::warning)},
    };
    struct Column {
        InstrumentForm form;
        int height;
    };
    // Comfortable, phone, stacked, ledger, bare ledger and value only.
    const std::vector<Column> columns{{InstrumentForm::comfortable, 150}, {InstrumentForm::phone, 104},
                                      {InstrumentForm::stacked, 70},      {InstrumentForm::ledger, 40},
                                      {InstrumentForm::ledger, 28},       {InstrumentForm::ledger, 19}};
    const int w = 200;
    int y = 8;
    std::vector<InstrumentPanel *> panels;
    for (const auto &[name, reading] : states) {
        int x = 8;
        int rowH = 0;
        for (const Column &col : columns) {
            // Works on a copy, so the state's own label survives for the next column.
            InstrumentReading r = reading;
            r.label = QStringLiteral("%1 · Boiler feed PT-104").arg(QLatin1String(name));
            auto *panel = new InstrumentPanel(r, col.form, std::nullopt, window.get());
            panel->setGeometry(x, y, w, col.height);
            panels.push_back(panel);
            x += w + 8;
            // A row is as high as its tallest panel, 150 from the comfortable column, which puts
            // the rows 158 apart.
            rowH = std::max(rowH, col.height);
        }
        y += rowH + 8;
    }
    // Sized to hold the whole grid before the snapshot: 8 + 6 * 208 = 1256 wide, and y has reached
    // 8 + 8 * 158 = 1272 after the last row.
    window->resize(8 + int(columns.size()) * (w + 8), y);
    showWindow();
    const QImage sheet = test::snapshot(
        window.get(),
        QStringLiteral("instrument-tiles-%1").arg(QLatin1String(appearanceModeName(GetParam()))));

    const std::vector<InstrumentRung> rungs{InstrumentRung::comfortable, InstrumentRung::phone,
                                            InstrumentRung::stacked,     InstrumentRung::ledger,
                                            InstrumentRung::ledgerBare,  InstrumentRung::valueOnly};
    // The panels are stored row by row, so the first six are the normal state in column order. The
    // rungs are checked on that row.
    for (std::size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(panels[i]->tile()->rung(), rungs[i]) << i;

    // A mapped alarm outside high contrast floods its panel red.
    const auto *trip = panels[6 * columns.size() + 2];
    // Index 6 * 6 + 2 = 38 is the mapped alarm in the stacked column, 70 high. The probe sits 6 px
    // in from the left and bottom edges, at (6, 64), inside the border and away from the text, and
    // is mapped to the window because the sheet shows the whole window.
    const QPointF inside = trip->mapTo(window.get(), QPointF(6, trip->height() - 6));
    const QColor expected = GetParam() == AppearanceMode::highContrast ? colorsOf(GetParam()).surface
                                                                       : colorsOf(GetParam()).alarm;
    EXPECT_TRUE(test::colorNear(test::pixelAt(sheet, inside), expected, 8));
}

// The last argument names each case after its appearance. Google Test accepts only letters, digits
// and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Appearances, InstrumentTileSheets,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast),
                         [](const auto &info) { return std::string(appearanceModeName(info.param)); });

} // namespace instrument_tile_test
