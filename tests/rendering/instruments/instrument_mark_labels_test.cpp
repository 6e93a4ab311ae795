// The edge labels under an instrument band: which labels a strip keeps when
// they collide (a fake measure, so no fonts are involved), how far a value is
// from normal, and the strip painted with real text under a band.

#include "app/design_system/components/instruments/instrument_band.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"

#include <QPainter>

#include <limits>

namespace instrument_mark_labels_test {

using namespace vo;

// The colour is left invalid; these tests tell segments apart by family and limits.
InstrumentSegment seg(double from, double to, InstrumentFamily family = InstrumentFamily::neutral)
{
    return {{from, to, QColor()}, family};
}

// Domain 0 to 100, so a mark's value is also its percentage along the strip. Marks keep the order
// given, and their text is the plain number.
InstrumentReading readingOf(std::vector<InstrumentSegment> segments, std::vector<double> marks)
{
    InstrumentReading r;
    r.value = 50;
    r.min = 0;
    r.max = 100;
    r.segments = std::move(segments);
    for (double v : marks)
        r.marks.push_back({v, QString::number(v)});
    return r;
}

// Every label 24 px wide.
double fixedWidth(const QString &)
{
    return 24;
}

// A label that should survive: its mark's value and the left edge of its text in strip pixels.
struct Expected {
    double value;
    double left;
};

TEST(InstrumentMarkLabelsPlace, CollisionsGoToTheSaferAndNearerNormalLabel)
{
    // Neutral up to 80, then warning, then alarm, so the marks at 80 and 100 differ in rank as
    // well as in place.
    const std::vector<InstrumentSegment> limits{seg(0, 80), seg(80, 90, InstrumentFamily::warning),
                                                seg(90, 100, InstrumentFamily::alarm)};
    InstrumentReading noDomain = readingOf(limits, {0, 80, 100});
    // Three ways for the domain to be unusable: no upper end, a length of zero, and an infinite
    // lower end. Each must give no labels instead of dividing by a bad length.
    noDomain.max.reset();
    InstrumentReading emptyDomain = readingOf(limits, {0, 80, 100});
    emptyDomain.max = 0;
    InstrumentReading openDomain = readingOf(limits, {0, 80, 100});
    openDomain.min = -kInf;

    // A label is centred on its mark and pushed back inside the strip. At 150 px, 80 covers 108 to
    // 132 and 100 is pushed to 126 to 150, so they collide; at 300 px they start at 228 and 276
    // and both stay. Touching counts as a collision too: at 200 px, 44 ends at 100, just where 56
    // begins.
    struct Case {
        const char *name;
        InstrumentReading reading;
        double width;
        // The two end marks are placed before those between them, which is why 80 is listed after
        // 100. A lone survivor is dropped as well, so the list is either empty or holds at least
        // two.
        std::vector<Expected> placed; // in placement order
        MarkLabelMeasure measure = fixedWidth;
    } cases[] = {
        {"150 px: the alarm limit beats the warning limit",
         readingOf(limits, {0, 80, 100}),
         150,
         {{0, 0}, {100, 126}}},
        {"300 px: all three fit", readingOf(limits, {0, 80, 100}), 300, {{0, 0}, {100, 276}, {80, 228}}},
        {"one mark in the domain shows none", readingOf(limits, {80}), 300, {}},
        {"one survivor of a collision shows none", readingOf(limits, {80, 100}), 60, {}},
        {"marks off the domain or NaN are never shown",
         readingOf(limits, {-10, kNaN, 0, 100, 130, kInf}),
         300,
         {{0, 0}, {100, 276}}},
        {"equal rank: the one bordering normal stays though placed later",
         readingOf(
             {seg(0, 60), seg(60, 65, InstrumentFamily::warning), seg(65, 100, InstrumentFamily::warning)},
             {0, 60, 65}),
         300,
         {{0, 0}, {60, 168}}},
        {"equal rank and distance: the one placed first stays",
         readingOf(
             {seg(0, 40, InstrumentFamily::warning), seg(45, 55), seg(60, 100, InstrumentFamily::warning)},
             {0, 44, 56, 100}),
         200,
         {{0, 0}, {100, 176}, {44, 76}}},
        {"a label wider than the strip leaves no room for a second",
         readingOf(limits, {0, 100}),
         20,
         {},
         [](const QString &t) { return t == QStringLiteral("0") ? 4.0 : 30.0; }},
        {"an unusable width counts as none",
         readingOf(limits, {0, 100}),
         300,
         {{0, 0}, {100, 300}},
         [](const QString &) { return kNaN; }},
        {"no domain", noDomain, 300, {}},
        {"an empty domain", emptyDomain, 300, {}},
        {"an open-ended domain", openDomain, 300, {}},
        {"a strip of no width", readingOf(limits, {0, 80, 100}), 0, {}},
    };
    for (const Case &c : cases) {
        const std::vector<PlacedMarkLabel> placed =
            InstrumentMarkLabels::place(c.reading, c.measure, c.width);
        // Reduced to pairs of value and left edge, so one comparison covers which labels stay,
        // where they stand and in what order.
        std::vector<std::pair<double, double>> got;
        for (const PlacedMarkLabel &p : placed)
            got.emplace_back(p.mark.value, p.left);
        std::vector<std::pair<double, double>> want;
        for (const Expected &e : c.placed)
            want.emplace_back(e.value, e.left);
        EXPECT_EQ(got, want) << c.name;
    }

    // The label keeps its mark and measured width.
    const auto placed = InstrumentMarkLabels::place(readingOf(limits, {0, 100}), fixedWidth, 300);
    // Stops here if a label is missing, since the checks below index the second one.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].mark.text, QStringLiteral("100"));
    EXPECT_EQ(placed[1].width, 24);
}

// This distance settles collisions between labels of equal rank.
TEST(InstrumentMarkLabelsPlace, DistanceFromTheNearestNeutralSegment)
{
    const InstrumentReading r =
        readingOf({seg(0, 20, InstrumentFamily::alarm), seg(20, 40), seg(40, 60, InstrumentFamily::warning),
                   seg(60, 80), seg(kNaN, 100)},
                  {});
    // Inside a neutral segment or on its edge the distance is 0. Between two of them the nearer
    // counts: 5 is 15 below 20, and 95 is 15 above 80. The segment starting at NaN is neutral too
    // but must be ignored.
    struct Case {
        double value;
        double distance;
    } cases[] = {{30, 0}, {20, 0}, {5, 15}, {50, 10}, {95, 15}, {-kInf, kInf}};
    for (const Case &c : cases)
        EXPECT_EQ(InstrumentMarkLabels::distanceFromNormal(r, c.value), c.distance) << c.value;
    // With no neutral segment every value is infinitely far from normal.
    EXPECT_EQ(
        InstrumentMarkLabels::distanceFromNormal(readingOf({seg(0, 50, InstrumentFamily::alarm)}, {}), 10),
        kInf);
}

// Paints with real fonts in each appearance, so the checks rely on placement and ink and not on
// fixed positions.
class InstrumentMarkLabelsPaint : public vo::test::ControlsTest,
                                  public ::testing::WithParamInterface<AppearanceMode> {};

// A comfortable tile's band and its labels, as the tile stacks them.
TEST_P(InstrumentMarkLabelsPaint, LabelsUnderTheBandAtTheirEdges)
{
    setTheme(window.get(), vorantisTheme(GetParam()));
    const VorantisColors &colors = voColors(window.get());
    InstrumentReading reading = readingOf(
        {seg(0, 60), seg(60, 80, InstrumentFamily::warning), seg(80, 100, InstrumentFamily::alarm)}, {});
    // Value and active band are set as a pair: 72 lies in the second segment, 60 to 80.
    reading.value = 72;
    reading.activeBandIndex = 1;
    reading.marks = {{0, QStringLiteral("0 °C")},
                     {60, QStringLiteral("60 °C")},
                     {80, QStringLiteral("80 °C")},
                     {100, QStringLiteral("100 °C")}};

    const double labelsH = 16;
    // Twice the logical size with a pixel ratio of 2: the painter works in logical units, while
    // pixelColor further down needs them doubled.
    QImage sheet(QSize(660, 90) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, and the ink count compares with exactly this colour.
    sheet.fill(colors.surface);
    QPainter p(&sheet);
    const double widths[] = {300, 150};
    double x = 12;
    for (double w : widths) {
        InstrumentBand band([] {});
        band.setGeometry(InstrumentBandGeometry::comfortableTile());
        band.setReading(reading);
        band.paint(p, QPointF(x, 20), w, window.get());
        // The labels start 4 px below the band, whose height is asked from the band itself.
        InstrumentMarkLabels(reading, labelsH)
            .paint(p, QPointF(x, 20 + band.height(window.get()) + 4), w, window.get());
        x += w + 40;
    }
    // A single label would be no scale: a 40 px strip shows none.
    InstrumentMarkLabels(reading, labelsH).paint(p, QPointF(x, 40), 40, window.get());
    // Painting must be finished before the image is saved and its pixels are read.
    p.end();
    vo::test::saveSnapshot(sheet,
                           QStringLiteral("instrument-mark-labels-%1").arg(appearanceModeName(GetParam())));

    // Counts device pixels that differ at all from the ground, so faint antialiased edges count as
    // ink as well.
    const auto inkIn = [&](QRectF r) {
        const QColor ground = colors.surface;
        int n = 0;
        for (int yy = int(r.top() * 2); yy < int(r.bottom() * 2); ++yy)
            for (int xx = int(r.left() * 2); xx < int(r.right() * 2); ++xx)
                n += sheet.pixelColor(xx, yy) != ground;
        return n;
    };
    // Each strip paints exactly the labels it placed, each inside its own line box.
    const double top = 20 + 14 + 4;
    // Walks the strips with the same start and step as the painting loop. The 14 in top is the
    // band height used there, so both must change together.
    double left = 12;
    for (double w : widths) {
        // The same reading, measure and width as in paint, so these are the boxes it should have
        // drawn in.
        const auto placed =
            InstrumentMarkLabels::place(reading, InstrumentMarkLabels::measureFor(window.get()), w);
        ASSERT_GE(placed.size(), 2u) << w;
        int inside = 0;
        for (const PlacedMarkLabel &l : placed) {
            const int ink = inkIn(QRectF(left + l.left, top, l.width, labelsH));
            EXPECT_GT(ink, 0) << l.mark.text.toStdString() << " at " << w;
            inside += ink;
        }
        // The ink in a wider area must equal the sum over the label boxes, so a single stray pixel
        // fails the test. The area starts 3 px above the labels, which keeps it clear of the band
        // that ends 4 px above them.
        EXPECT_EQ(inkIn(QRectF(left - 10, top - 3, w + 20, labelsH + 10)), inside)
            << "ink outside the labels at " << w;
        left += w + 40;
    }
    // After the loop x stands at 12 + 340 + 190 = 542, where the 40 px strip was painted.
    EXPECT_EQ(inkIn(QRectF(x + 0, 30, 40, 40)), 0);
}

INSTANTIATE_TEST_SUITE_P(Appearances, InstrumentMarkLabelsPaint,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast),
                         [](const auto &info) { return std::string(appearanceModeName(info.param)); });

} // namespace instrument_mark_labels_test
