// The recorder's overlay layers: the texts of the read-out and caliper, the
// card's size and columns, and the cursor, caliper and pen tip painted on
// images.

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_overlay.h"
#include "app/rendering/instruments/recorder_samples.h"

#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace recorder_overlay_test {

using namespace vo;
using vo::test::colorNear;
using vo::test::pixelAt;

constexpr qint64 kT0 = 1773050400000; // 2026-03-09 10:00:00 UTC
constexpr qint64 kMin = 60000;
constexpr qint64 kHour = 3600000;

// Sets UTC before the first test, so that local-time texts drawn into the images do not depend on
// the machine's zone.
class RecorderOverlay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "UTC");
        // Needed for the C library to take up the TZ just set.
        tzset();
    }
};

// Sets only time and value, so the sample has no ribbon of its own.
RecorderPoint pt(qint64 t, double v)
{
    RecorderPoint p;
    p.timeMs = t;
    p.value = v;
    return p;
}

// Builds a pen with one decimal and a formatter, the usual case. Tests for missing parts reset
// single fields on a copy.
RecorderSeries pen(std::vector<RecorderPoint> pts, QColor color, QString name = QStringLiteral("Flow"),
                   QString unit = QStringLiteral(" m³/h"))
{
    RecorderSeries s;
    s.name = name;
    s.seriesShort = name;
    s.points = RecorderPointList(std::move(pts));
    s.color = color;
    s.valueColor = color;
    s.decimals = 1;
    s.valueText = QStringLiteral("—");
    // The unit is captured by value because the formatter lives on in the returned pen, after this
    // function's arguments are gone.
    s.format = [unit](double v, std::optional<int> d) {
        return QString::number(v, 'f', d.value_or(0)) + unit;
    };
    return s;
}

// Four hours of a slow wave, one sample a minute.
std::vector<RecorderPoint> wave(double base, double amplitude, double phase = 0)
{
    std::vector<RecorderPoint> pts;
    // The end is included, so four hours give 241 samples and the newest lies exactly at kT0 + 4
    // h.
    for (qint64 t = 0; t <= 4 * kHour; t += kMin)
        pts.push_back(pt(kT0 + t, base + amplitude * std::sin(double(t) / kHour * 1.7 + phase)));
    return pts;
}

// Shared and read-only, so copies of a painter can hold the same pens.
RecorderPens pensOf(std::vector<RecorderSeries> pens)
{
    return std::make_shared<const std::vector<RecorderSeries>>(std::move(pens));
}

// Builds a painter for the overlay alone, with the pen tip off and no cursor, which then paints
// nothing until a test switches something on. Its layout optional is empty if the pens or the size
// do not allow one.
RecorderPainter overlayFor(const RecorderPens &pens, QSizeF size, AppearanceMode mode = AppearanceMode::dark,
                           std::optional<PanDomain> domain = std::nullopt, bool compact = false)
{
    RecorderPainter p;
    p.series = pens;
    p.style = RecorderStyle::of(*vorantisTheme(mode));
    p.compact = compact;
    // Uses the same pens, size and compact flag as the painter, so positions that tests compute
    // from the layout match what is painted.
    p.layout = RecorderLayout::of(*pens, size, compact, domain, p.style.axisLabelStyle, QString(), 0,
                                  QString(), std::nullopt);
    p.overlayOnly = true;
    p.drawPenTip = false;
    return p;
}

QImage paint(const RecorderPainter &painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // On a transparent ground the alpha of a pixel tells how much the layer has drawn there, and 0
    // means nothing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    // Ends the painting before the image is handed out.
    p.end();
    return image;
}

int maxAlpha(const QImage &image, const QRectF &r = QRectF())
{
    // A null rectangle stands for the whole image. Others are grown to whole pixels and cut to the
    // image; if nothing remains, the loops do not run and the result is 0.
    const QRect area = r.isNull() ? image.rect() : r.toAlignedRect().intersected(image.rect());
    int m = 0;
    // QRect::bottom and right name the last row and column inside the rectangle, so both loops
    // include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            m = std::max(m, qAlpha(image.pixel(x, y)));
    return m;
}

const QColor kCyan(0x00CFF4);
const QColor kAmber(0xFFC53D);

// Fixes the wording an operator reads: durations are cut and not rounded, and changes carry a
// sign, also when there is none.
TEST(RecorderOverlayTexts, DurationsAndDeltas)
{
    // 59999 ms stays 59s. From an hour on the seconds are dropped, so 7559000 ms, which is 2 h 5
    // min 59 s, reads 2h 5m. Hours do not roll over into days (25h 0m), and the sign is ignored.
    struct Duration {
        qint64 ms;
        const char *text;
    } durations[] = {
        {0, "0s"},          {999, "0s"},        {45000, "45s"},     {59000, "59s"},
        {59999, "59s"},     {61000, "1m 1s"},   {192000, "3m 12s"}, {3599999, "59m 59s"},
        {3600000, "1h 0m"}, {7500000, "2h 5m"}, {7559000, "2h 5m"}, {90000000, "25h 0m"},
        {-61000, "1m 1s"},
    };
    for (const Duration &d : durations)
        EXPECT_EQ(recorderFmtDuration(d.ms), QString::fromUtf8(d.text)) << d.ms;

    RecorderSeries celsius = pen({}, kCyan, QStringLiteral("T"), QStringLiteral(" °C"));
    RecorderSeries noDecimals = celsius;
    // Tells a pen that states no decimals, which falls back to one, from the next pen, which asks
    // for zero.
    noDecimals.decimals.reset();
    RecorderSeries whole = celsius;
    whole.decimals = 0;
    RecorderSeries noFormat = celsius;
    noFormat.format = nullptr;
    // The change is to less from: 10 to 7.5 is −2.5. Rounding follows the pen, so 3 to 0.4, a
    // change of -2.6, reads −3 with no decimals. A fall uses the minus sign U+2212 and not the
    // hyphen that plain number formatting gives.
    struct Delta {
        const char *name;
        const RecorderSeries &pen;
        double from, to;
        const char *text;
    } deltas[] = {
        {"a fall", celsius, 10, 7.5, "\u22122.5 °C"},
        {"no change reads as a rise", celsius, 4, 4, "+0.0 °C"},
        {"a rise", celsius, -1, 2.2, "+3.2 °C"},
        {"one decimal without the pen's", noDecimals, 0, 1.26, "+1.3 °C"},
        {"the pen's decimals", whole, 3, 0.4, "\u22123 °C"},
        {"a pen without a format", noFormat, 0, -2, "\u22122.0"},
    };
    for (const Delta &d : deltas)
        EXPECT_EQ(recorderDeltaValue(d.pen, d.from, d.to), QString::fromUtf8(d.text)) << d.name;
    // NaN is not below zero, so it takes the plus sign like no change at all.
    EXPECT_TRUE(recorderDeltaValue(celsius, 1, NAN).startsWith(QLatin1Char('+')));
    EXPECT_EQ(recorderCursorValue(celsius, 21.04), QStringLiteral("21.0 °C"));
}

// When the plot is too narrow, comparison columns are dropped from the right until the card fits.
// The first column, the current reading, stays even if it does not fit.
TEST(RecorderOverlayCard, ContentWidthAndColumnDropping)
{
    // Each value column takes its own width plus 14 px: 40 + 14 and 50 + 14, after the 30 px name
    // column.
    EXPECT_DOUBLE_EQ(recorderCardContentWidth({40, 50}, 30), 30 + 54 + 64);
    EXPECT_DOUBLE_EQ(recorderCardContentWidth({}, 30), 30);

    const RecorderStyle style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    // Three pens, two comparison tracks; one track has no reading for the second pen.
    const std::vector<RecorderReadoutRow> rows{
        {kCyan, QStringLiteral("Feed"), {"61.4 m³/h", "58.0 m³/h", "60.2 m³/h"}},
        {kAmber, QStringLiteral("Level"), {"3.2 m", std::nullopt, "3.0 m"}},
        {Qt::green, QStringLiteral("Outlet"), {"120.5 °C", "118.9 °C", "121.0 °C"}},
    };
    const std::vector<QString> labels{QStringLiteral("now"), QStringLiteral("−1 d"), QStringLiteral("−7 d")};
    // Starts at all three columns and follows the count down, so a narrower plot can never show
    // more columns than a wider one.
    std::size_t previous = 3;
    // Makes sure the card passes through two columns and does not fall straight from three to one.
    bool sawTwo = false;
    // Steps of 2 px are small enough to catch the widths at which a column goes.
    for (double width = 600; width >= 40; width -= 2) {
        const QRectF plot(56, 12, width, 300);
        const RecorderReadoutGeometry g =
            recorderReadoutGeometry(style, plot, QStringLiteral("10:20:30"), rows, plot.left() + 10, labels);
        ASSERT_GE(g.keptColumns, 1u) << width; // "now" always stays
        ASSERT_LE(g.keptColumns, previous) << width;
        // One right edge per column that is kept, so values can be aligned by index.
        ASSERT_EQ(g.columnRights.size(), g.keptColumns);
        // While columns can still be dropped, the card fits the plot.
        if (g.keptColumns > 1) {
            EXPECT_LE(g.card.width(), plot.width()) << width;
        }
        // The last kept column ends 8 px inside the card, whichever column that is.
        EXPECT_DOUBLE_EQ(g.columnRights.back(), g.card.right() - 8) << width;
        sawTwo |= g.keptColumns == 2;
        previous = g.keptColumns;
        if (width == 600) {
            EXPECT_EQ(g.keptColumns, 3u);
        }
    }
    EXPECT_TRUE(sawTwo);
    EXPECT_EQ(previous, 1u);

    // The row with an empty cell keeps its line.
    const RecorderReadoutGeometry g =
        recorderReadoutGeometry(style, QRectF(0, 0, 600, 300), QStringLiteral("10:20:30"), rows, 10, labels);
    ASSERT_EQ(g.rowHeights.size(), 3u);
    // The missing reading must not shrink the row, or the rows below it would shift.
    EXPECT_EQ(g.rowHeights[1], g.rowHeights[0]);
    EXPECT_GT(g.labelBand, 0);
    // Header, 15 px of fixed spacing, the label band, and for each of the three rows its height
    // plus 3 px.
    EXPECT_DOUBLE_EQ(g.card.height(), g.headerHeight + 15 + g.labelBand + 3 * (g.rowHeights[0] + 3));

    // Without labels: one value column and no label band.
    const RecorderReadoutGeometry single =
        recorderReadoutGeometry(style, QRectF(0, 0, 600, 300), QStringLiteral("Δ 3m 12s"), rows, 10);
    // Zero means no labelled columns, not that no value is shown.
    EXPECT_EQ(single.keptColumns, 0u);
    EXPECT_EQ(single.labelBand, 0);
}

// The card keeps 14 px from the cursor on either side, so it does not cover the reading it
// describes.
TEST(RecorderOverlayCard, SitsRightOfTheCursorAndFlipsNearTheRightEdge)
{
    const RecorderStyle style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    const std::vector<RecorderReadoutRow> rows{{kCyan, QStringLiteral("Feed"), {"61.4 m³/h"}}};
    const QRectF plot(56, 12, 600, 200);
    const auto card = [&](double x) {
        return recorderReadoutGeometry(style, plot, QStringLiteral("10:20:30"), rows, x).card;
    };
    // 200 + 14.
    EXPECT_DOUBLE_EQ(card(200).left(), 214);
    EXPECT_DOUBLE_EQ(card(200).top(), plot.top() + 8);
    // The cursor is 20 px from the edge, so there is no room on the right; on the left the card
    // ends 14 px before the cursor, 34 px from the edge.
    const QRectF flipped = card(plot.right() - 20);
    EXPECT_DOUBLE_EQ(flipped.right(), plot.right() - 34);
    // A card wider than the plot is pinned to its left edge; taller, to its top.
    const QRectF tiny(56, 12, 30, 10);
    // In a 30 × 10 plot neither side has room, and the left and top edges win over the right and
    // bottom ones.
    const QRectF pinned = recorderReadoutGeometry(style, tiny, QStringLiteral("10:20:30"), rows, 70).card;
    EXPECT_DOUBLE_EQ(pinned.left(), tiny.left());
    EXPECT_DOUBLE_EQ(pinned.top(), tiny.top());

    // On the image: the card shows left of a cursor near the right edge and nothing right of it.
    const auto pens = pensOf({pen(wave(50, 20), kCyan)});
    const QSize size(700, 260);
    RecorderPainter p = overlayFor(pens, size);
    const RecorderLayout &l = *p.layout;
    p.cursorTime = l.timeAtX(l.plot.right() - 20);
    const QImage image = paint(p, size);
    // Computed back from the time, because a cursor instant is a whole millisecond and may lie
    // slightly off the pixel asked for.
    const double x = l.xOfMs(double(*p.cursorTime));
    // The card ends 14 px left of the cursor, so the strip from 60 to 30 px left of it lies inside
    // and must be nearly opaque.
    EXPECT_GT(maxAlpha(image, QRectF(x - 60, l.plot.top() + 12, 30, 10)), 230);
    // Starts 6 px to the right to leave out the cursor line itself.
    EXPECT_EQ(maxAlpha(image, QRectF(x + 6, l.plot.top(), l.plot.right() - x - 6, 40)), 0);
}

// Four hours of data whose second hour was never fetched.
struct GappyChart {
    // Both pens have samples in the unfetched hour too, so only the coverage can keep the cursor
    // from reading them.
    RecorderPens pens =
        pensOf({pen(wave(50, 20), kCyan), pen(wave(30, 8, 1), kAmber, QStringLiteral("Level"))});
    std::shared_ptr<Coverage> coverage = [] {
        auto c = std::make_shared<Coverage>();
        c->add(kT0, kT0 + kHour);
        // The extra millisecond takes in the newest sample, since a run excludes its end.
        c->add(kT0 + 2 * kHour, kT0 + 4 * kHour + 1);
        return c;
    }();
    // Declared after coverage, because members are initialised in that order and this one copies
    // the pointer.
    PanDomain domain{double(kT0), double(kT0 + 4 * kHour + 1), coverage};
};

// The same painter is used throughout with only its cursor time changed, so each difference in the
// image comes from the state of that instant.
TEST_F(RecorderOverlay, CursorReadsOnlyWhereDataWasFetched)
{
    const GappyChart chart;
    const QSize size(800, 300);
    RecorderPainter p = overlayFor(chart.pens, size, AppearanceMode::dark, chart.domain);
    ASSERT_TRUE(p.layout);
    // Refers into the painter, which is fine as long as its layout is not replaced; only the times
    // change below.
    const RecorderLayout &l = *p.layout;

    // In the hatched hour: the dashed line only (accent at 0.55), no dots, no card.
    p.cursorTime = kT0 + 90 * kMin;
    // Checks the premise: 90 min falls between the runs ending at 60 and starting at 120 min.
    ASSERT_EQ(l.stateAt(double(*p.cursorTime)), TimeState::pending);
    const QImage pending = paint(p, size);
    const double x = l.xOfMs(double(*p.cursorTime));
    // An accent at 0.55 gives an alpha of about 140; the 2 px width catches the line where it
    // falls between two pixel columns.
    EXPECT_GT(maxAlpha(pending, QRectF(x - 1, l.plot.top(), 2, l.plot.height())), 100);
    // An upper limit over the whole image, which a card or a dot would exceed.
    EXPECT_LT(maxAlpha(pending), 160);

    // In fetched data: a dot on each pen and the card beside the line.
    p.cursorTime = kT0 + 3 * kHour;
    const QImage read = paint(p, size);
    const double xr = l.xOfMs(double(*p.cursorTime));
    // There is a sample at exactly three hours, so the nearest one gives the value at the cursor
    // and its height on the scale.
    const double y = *l.yOf(recorderNearestSample(chart.pens->at(0), *p.cursorTime)->value, l.leftScale);
    EXPECT_TRUE(colorNear(pixelAt(read, QPointF(xr + 0.5, y + 0.5)), kCyan, 40));
    // The card begins 14 px from the line, so 20 to 50 px lies inside it.
    EXPECT_GT(maxAlpha(read, QRectF(xr + 20, l.plot.top() + 10, 30, 10)), 230);
    vo::test::saveSnapshot(read, QStringLiteral("recorder_overlay_cursor_layer"));

    // Scrolled out of the view: the line sits on the plot's edge (split over two pixel columns).
    p.cursorTime = kT0 - kHour;
    // 0.55 split over two columns is about 70 of 255, hence the low limit.
    EXPECT_GT(maxAlpha(paint(p, size), QRectF(l.plot.left() - 1, l.plot.top(), 2, l.plot.height())), 50);
}

// A measurement needs a reading at both ends. With one end outside the history the span is still
// marked, but no dots or card appear.
TEST_F(RecorderOverlay, CaliperBeyondTheFloorDrawsBandAndLinesOnly)
{
    const GappyChart chart;
    const QSize size(800, 300);
    RecorderPainter p = overlayFor(chart.pens, size, AppearanceMode::dark, chart.domain);
    const RecorderLayout &l = *p.layout;
    // Half an hour before the floor, so its line is held at the plot's left edge.
    p.pinnedTime = kT0 - 30 * kMin; // before the history's floor
    p.cursorTime = kT0 + 3 * kHour;
    const QImage beyond = paint(p, size);
    const double xb = l.xOfMs(double(*p.cursorTime));
    // The band between the two instants (0.08), lines at both ends (0.35 and 0.6,
    // spread over two pixel columns where they fall between them), nothing opaque.
    const int band = maxAlpha(beyond, QRectF(l.plot.left() + 40, l.plot.top() + 40, 4, 4));
    EXPECT_NEAR(band, 0.08 * 255, 2);
    // 0.35 is an alpha of about 89, or 45 when split over two columns, which is still more than 20
    // above the band's 20.
    EXPECT_GT(maxAlpha(beyond, QRectF(l.plot.left() - 1, l.plot.top(), 2, l.plot.height())), band + 20);
    // 0.6 is about 153, or 76 when split, against the band's 20 + 50.
    EXPECT_GT(maxAlpha(beyond, QRectF(xb - 1, l.plot.top(), 2, l.plot.height())), band + 50);
    // The band ends at the cursor, and a card would show here or push the maximum below past 200.
    EXPECT_EQ(maxAlpha(beyond, QRectF(xb + 4, l.plot.top(), l.plot.right() - xb - 4, l.plot.height())), 0);
    EXPECT_LT(maxAlpha(beyond), 200);

    // Both ends in fetched data: dots and a card headed with the span.
    p.pinnedTime = kT0 + 30 * kMin;
    const QImage measured = paint(p, size);
    // Only dots or a card can be fully opaque; band and lines are not.
    EXPECT_EQ(maxAlpha(measured), 255);
    vo::test::saveSnapshot(measured, QStringLiteral("recorder_overlay_caliper_layer"));
}

// Checks the tip first as numbers and then as pixels. A live tip's halo grows and fades with the
// breath; a stale one turns grey and stands still.
TEST_F(RecorderOverlay, PenTipRadiiBreathAndStaleLook)
{
    const RecorderStyle style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    // A full breath widens the halo by 15 percent, 9 to 10.35 and 8 to 9.2, and halves its
    // opacity. Ring and core keep their size. Being stale or a NaN breath counts as a breath of 0.
    struct Case {
        const char *name;
        bool compact, stale;
        double breath;
        double halo, haloOpacity, ring, core;
    } cases[] = {
        {"full screen at rest", false, false, 0, 9, 0.12, 6.5, 3.5},
        {"full screen breathed in", false, false, 1, 10.35, 0.06, 6.5, 3.5},
        {"tile at rest", true, false, 0, 8, 0.12, 5.5, 3},
        {"tile breathed in", true, false, 1, 9.2, 0.06, 5.5, 3},
        {"stale does not breathe", false, true, 1, 9, 0.12, 6.5, 3.5},
        {"a breath that is not a number rests", false, false, NAN, 9, 0.12, 6.5, 3.5},
    };
    for (const Case &c : cases) {
        const RecorderPenTipLook look = recorderPenTipLook(style, kCyan, c.compact, c.stale, c.breath);
        EXPECT_NEAR(look.haloRadius, c.halo, 1e-9) << c.name;
        // The tolerance allows for the rounding of the alpha stored in a colour.
        EXPECT_NEAR(look.halo.alphaF(), c.haloOpacity, 0.005) << c.name;
        EXPECT_EQ(look.ringRadius, c.ring) << c.name;
        EXPECT_NEAR(look.ring.alphaF(), 0.28, 0.005) << c.name;
        EXPECT_EQ(look.coreRadius, c.core) << c.name;
        // A live core is the pen's colour mixed with the theme's core colour; a stale one takes
        // nothing from the pen.
        const QColor expectedCore = c.stale ? style.staleInk : mixColor(kCyan, style.tipCore, 0.35);
        EXPECT_EQ(look.core.rgb(), expectedCore.rgb()) << c.name;
        EXPECT_EQ(QColor(look.halo.rgb()), c.stale ? style.staleGrey : kCyan) << c.name;
    }

    // Painted: the core in staleInk, the ring grey, the halo 9 px out.
    const auto pens = pensOf({pen(wave(50, 20), kCyan)});
    const QSize size(700, 260);
    RecorderPainter p = overlayFor(pens, size);
    p.drawPenTip = true;
    p.isStale = true;
    const RecorderLayout &l = *p.layout;
    const RecorderPoint last = pens->at(0).points[pens->at(0).points.size() - 1];
    // Taken from the last sample, where the tip is expected.
    const QPointF tip(l.xOfMs(double(last.timeMs)), *l.yOf(last.value, l.leftScale));
    const QImage stale = paint(p, size);
    EXPECT_TRUE(colorNear(pixelAt(stale, tip), style.staleInk, 4));
    // 5 px out lies between the core's radius of 3.5 and the ring's 6.5, so the ring is seen over
    // the halo.
    const QColor ring = pixelAt(stale, tip + QPointF(-5, 0));
    EXPECT_TRUE(colorNear(QColor(ring.rgb()), style.staleGrey, 6));
    // Source-over blending: the ring's 0.28 covers part of the halo, whose 0.12 adds only 0.12 ×
    // 0.72, in all about 0.366, or 93 of 255.
    EXPECT_NEAR(ring.alpha(), (0.28 + 0.12 * 0.72) * 255, 4);
    // 9.8 px lies outside the resting halo of 9 but inside the full breath's 10.35, so the same
    // pixel tells the two apart.
    EXPECT_EQ(qAlpha(stale.pixel((tip + QPointF(-9.8, 0)).toPoint())), 0);
    // Breathing in, the live halo reaches past 9 px.
    p.isStale = false;
    p.breath = 1;
    EXPECT_GT(qAlpha(paint(p, size).pixel((tip + QPointF(-9.8, 0)).toPoint())), 0);

    // Scrolled back from the live edge: no tip.
    const auto cov = std::make_shared<Coverage>();
    cov->add(kT0, kT0 + 4 * kHour + 1);
    // The domain goes on for an hour after the last sample while the default view ends with the
    // data, so the view is not at the live edge.
    RecorderPainter back =
        overlayFor(pens, size, AppearanceMode::dark, PanDomain{double(kT0), double(kT0 + 5 * kHour), cov});
    back.drawPenTip = true;
    // The tip is switched on and no cursor is set, so an empty image means the tip was withheld.
    EXPECT_EQ(maxAlpha(paint(back, size)), 0);
}

// Compares a changed copy with the original, as is done before a frame is redrawn. A missed input
// would leave an outdated overlay on screen.
TEST_F(RecorderOverlay, RepaintsWhenAnOverlayInputChanges)
{
    const auto pens = pensOf({pen(wave(50, 20), kCyan)});
    RecorderPainter base = overlayFor(pens, {600, 240});
    base.cursorTime = kT0 + kHour;
    // An empty list and not null, so the last history case compares two lists of equal content.
    base.history = std::make_shared<const std::vector<RecorderHistoryTrack>>();
    // The tracks are compared by pointer: a second handle to the same list does not repaint, while
    // a new list does, although both are empty.
    struct Case {
        const char *name;
        std::function<void(RecorderPainter &)> change;
        bool repaints;
    } cases[] = {
        {"the same inputs", [](RecorderPainter &) {}, false},
        {"the same comparison tracks", [](RecorderPainter &p) { p.history = std::shared_ptr(p.history); },
         false},
        {"a breath", [](RecorderPainter &p) { p.breath = 0.25; }, true},
        {"the cursor moved", [](RecorderPainter &p) { p.cursorTime = kT0 + kHour + 1; }, true},
        {"a caliper pinned", [](RecorderPainter &p) { p.pinnedTime = kT0; }, true},
        {"the tip switched on", [](RecorderPainter &p) { p.drawPenTip = true; }, true},
        {"other comparison tracks",
         [](RecorderPainter &p) { p.history = std::make_shared<const std::vector<RecorderHistoryTrack>>(); },
         true},
        {"a theme switch",
         [](RecorderPainter &p) { p.style = RecorderStyle::of(*vorantisTheme(AppearanceMode::light)); },
         true},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so changes do not add up.
        RecorderPainter changed = base;
        c.change(changed);
        EXPECT_EQ(changed.shouldRepaint(base), c.repaints) << c.name;
    }
}

// The layers over the base chart as an operator sees them, in every look.
TEST_F(RecorderOverlay, Snapshots)
{
    struct Look {
        const char *name;
        AppearanceMode mode;
    } looks[] = {{"dark", AppearanceMode::dark},
                 {"light", AppearanceMode::light},
                 {"high_contrast", AppearanceMode::highContrast}};
    const QSize size(760, 280);
    for (const Look &look : looks) {
        const VorantisColors &palette = *vorantisTheme(look.mode)->colors;
        const std::vector<QColor> ramp = recorderPenRamp(palette);
        RecorderSeries feed = pen(wave(50, 20), ramp[0], QStringLiteral("Feed"));
        feed.setpoint = 50;
        feed.valueText = QStringLiteral("61.4 m³/h");
        const RecorderSeries level =
            pen(wave(30, 8, 1), ramp[1], QStringLiteral("Level"), QStringLiteral(" m"));
        const auto pens = pensOf({feed, level});
        // Samples stay at their true time a day earlier; the track's offset of 86400000 ms, set
        // below, is what lines them up with today.
        std::vector<RecorderPoint> yesterday;
        for (const RecorderPoint &q : wave(48, 18, 0.4))
            yesterday.push_back(pt(q.timeMs - 86400000, q.value));
        auto history = std::make_shared<std::vector<RecorderHistoryTrack>>();
        history->push_back({QStringLiteral("−1 d"),
                            std::chrono::milliseconds(86400000),
                            {pen(yesterday, ramp[0], QStringLiteral("Feed"))}});

        RecorderPainter base = overlayFor(pens, size, look.mode);
        // Turns this painter into the chart itself; the layers copied from it switch overlayOnly
        // back on or inherit it from such a copy.
        base.overlayOnly = false;
        base.leftUnit = QStringLiteral(" m³/h");
        const RecorderLayout &l = *base.layout;
        RecorderPainter tip = base;
        tip.overlayOnly = true;
        tip.drawPenTip = true;
        tip.breath = 0.5;
        // Copied from the tip layer, so tip and breath have to be switched off again or the tip
        // would be painted twice.
        RecorderPainter cursor = tip;
        cursor.drawPenTip = false;
        cursor.breath = 0;
        cursor.history = history;
        cursor.cursorTime = l.timeAtX(l.plot.left() + l.plot.width() * 0.35);
        RecorderPainter caliper = cursor;
        // Drops the comparison tracks taken over from the cursor layer, so the caliper's card
        // holds only its own measurement.
        caliper.history.reset();
        caliper.pinnedTime = l.timeAtX(l.plot.left() + l.plot.width() * 0.45);
        caliper.cursorTime = l.timeAtX(l.plot.left() + l.plot.width() * 0.9);

        for (const auto &[what, layer] : {std::pair{"cursor", &cursor}, std::pair{"caliper", &caliper}}) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            // Filled with the theme's ground, since the images show finished charts and not a
            // layer's alpha.
            image.fill(base.style.ground);
            QPainter p(&image);
            base.paint(p, QSizeF(size));
            tip.paint(p, QSizeF(size));
            // Painted last, so cursor and card lie over the chart and the tip.
            layer->paint(p, QSizeF(size));
            p.end();
            vo::test::saveSnapshot(
                image,
                QStringLiteral("recorder_overlay_%1_%2").arg(QLatin1String(what), QLatin1String(look.name)));
            // The tip's core sits on the newest reading of the first pen.
            const RecorderPoint last = feed.points[feed.points.size() - 1];
            const QPointF at(l.xOfMs(double(last.timeMs)), *l.yOf(last.value, l.leftScale));
            // The newest reading lies at the right end of the view, away from the cursor at 35
            // percent and the caliper at 45 to 90, so the core must still show through unchanged.
            EXPECT_TRUE(colorNear(pixelAt(image, at), mixColor(feed.color, base.style.tipCore, 0.35), 8))
                << look.name;
        }
    }
}

} // namespace recorder_overlay_test
