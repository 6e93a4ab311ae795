// The plant-health trace: where beats are stamped and merged, the beat's
// shape, and what the painter draws for each of its switches, read back from
// an image.

#include "app/design_system/components/instruments/kardel_trace_painter.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace kardel_trace_test {

using namespace vo;
using L = HealthSampleLevel;
using S = TraceStampSeverity;

// A 400 s window drawn 400 px wide: one second is one pixel.
const QDateTime kFrom(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);
// The window is handed to the painter as a start and an end, so a sample's place is its share of
// these 400 s: at(100) lies at 100 / 400 = 0.25.
const QDateTime kTo = kFrom.addSecs(400);

// Places a sample relative to the window's start. A negative offset is allowed and lands before
// the window: at(-50, …) is 08:59:10.
HealthSample at(double seconds, L level)
{
    // The product is taken before the cast, so fractions of a second survive down to the
    // millisecond; anything finer is cut off towards zero.
    return {kFrom.addMSecs(qint64(seconds * 1000)), level};
}

// One row of the stamp table. The window's start is kFrom in every row, so a row varies only its
// end and the width in pixels. Expected positions are fractions of the window, not pixels or
// seconds.
struct StampCase {
    const char *name;
    std::vector<HealthSample> samples;
    QDateTime to;
    double width;
    std::vector<TraceStamp> expected;
};

// A stamp marks a sample whose level is higher than the one before it, so the first sample yields
// none. Rises that lie close together in pixels become one beat, which takes the worst severity of
// the group and the position where that severity first occurs.
TEST(KardelTraceStamps, RisesAreStampedAndCloseOnesMerge)
{
    // Worked rows: in the chain at 100 (warning), 120 and 130 (alarm) the beat is an alarm at 120
    // / 400 = 0.3, not at 0.25. Nearness is measured from neighbour to neighbour: rises at 100,
    // 131, 162 and 193 merge although the ends are 93 px apart. The 31 px and 33 px rows hold the
    // merging limit between them, and a width of 0 switches merging off.
    const std::vector<StampCase> cases = {
        {"rising twice",
         {at(40, L::healthy), at(200, L::warning), at(360, L::alarm)},
         kTo,
         400,
         {{0.5, S::warning}, {0.9, S::alarm}}},
        {"only rises count",
         {at(10, L::warning), at(100, L::alarm), at(200, L::warning), at(380, L::alarm)},
         kTo,
         400,
         {{0.25, S::alarm}, {0.95, S::alarm}}},
        {"a single alarm sample", {at(100, L::alarm)}, kTo, 400, {}},
        {"a fall or an equal level",
         {at(0, L::alarm), at(100, L::warning), at(200, L::warning)},
         kTo,
         400,
         {}},
        {"unknown ranks as healthy",
         {at(0, L::unknown), at(100, L::warning)},
         kTo,
         400,
         {{0.25, S::warning}}},
        {"the worst of a chain, where it first occurs",
         {at(0, L::healthy), at(100, L::warning), at(110, L::healthy), at(120, L::alarm), at(125, L::healthy),
          at(130, L::alarm)},
         kTo,
         400,
         {{0.3, S::alarm}}},
        {"31 px apart chain into one beat",
         {at(0, L::healthy), at(100, L::warning), at(120, L::healthy), at(131, L::warning),
          at(150, L::healthy), at(162, L::warning), at(180, L::healthy), at(193, L::warning)},
         kTo,
         400,
         {{0.25, S::warning}}},
        {"33 px apart stay four beats",
         {at(0, L::healthy), at(100, L::warning), at(120, L::healthy), at(133, L::warning),
          at(150, L::healthy), at(166, L::warning), at(180, L::healthy), at(199, L::warning)},
         kTo,
         400,
         {{0.25, S::warning},
          {133 / 400.0, S::warning},
          {166 / 400.0, S::warning},
          {199 / 400.0, S::warning}}},
        {"a rise before the window clamps to its left edge",
         {at(-100, L::healthy), at(-50, L::alarm)},
         kTo,
         400,
         {{0, S::alarm}}},
        {"an empty window", {at(0, L::healthy), at(0, L::alarm)}, kFrom, 400, {}},
        {"no width: no merging",
         {at(0, L::healthy), at(100, L::warning), at(110, L::healthy), at(111, L::alarm)},
         kTo,
         0,
         {{0.25, S::warning}, {111 / 400.0, S::alarm}}},
    };
    for (const StampCase &c : cases) {
        const auto stamps = KardelTracePainter::computeStamps(c.samples, kFrom, c.to, c.width);
        // The sizes are asserted first because the loop below indexes c.expected with the index of
        // stamps; a mismatch ends the whole test, so later rows do not run.
        ASSERT_EQ(stamps.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < stamps.size(); ++i) {
            // Positions are quotients such as 133 / 400 and are compared with a tolerance; the
            // severity must match exactly.
            EXPECT_NEAR(stamps[i].position, c.expected[i].position, 1e-9) << c.name << " #" << i;
            EXPECT_EQ(stamps[i].severity, c.expected[i].severity) << c.name << " #" << i;
        }
    }
}

// Both records are plain values: equality looks at the fields, and the hash has to agree with it
// so that a QSet can recognise duplicates.
TEST(KardelTraceStamps, RecordsCompareByValueAndNameThemselves)
{
    EXPECT_EQ(at(5, L::alarm), at(5, L::alarm));
    EXPECT_NE(at(5, L::alarm), at(5, L::warning));
    const TraceStamp a{0.25, S::alarm};
    const TraceStamp b{0.25, S::alarm};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Three stamps go in, two stay: a and b are equal and collapse, while the third differs in
    // severity alone and is kept.
    EXPECT_EQ(QSet<TraceStamp>({a, b, {0.25, S::warning}}).size(), 2);
    EXPECT_EQ(debugText(L::unknown), "HealthSampleLevel.unknown");
    EXPECT_EQ(debugText(S::alarm), "TraceStampSeverity.alarm");
}

// complexY gives the beat's height over its own width, from 0 to 1: flat at 0.1, a small bump at
// 0.16, the spike at 0.36, a dip at 0.39, a last bump at 0.65 and flat again at 0.8. complexPath
// scales that shape to pixels.
TEST(KardelTraceShape, BeatHasItsSpikeAndABoundedNumberOfPoints)
{
    EXPECT_EQ(KardelTracePainter::complexY(0.1), 0);
    EXPECT_DOUBLE_EQ(KardelTracePainter::complexY(0.16), 0.15);
    EXPECT_DOUBLE_EQ(KardelTracePainter::complexY(0.36), 1.0);
    EXPECT_NEAR(KardelTracePainter::complexY(0.39), -0.25, 1e-12);
    EXPECT_DOUBLE_EQ(KardelTracePainter::complexY(0.65), 0.3);
    EXPECT_EQ(KardelTracePainter::complexY(0.8), 0);

    // The three counts fit one segment per pixel, held between 24 and 400, plus the starting
    // point: 10 px gives 24 + 1, 48 px gives 48 + 1 and 2000 px gives 400 + 1. Narrow beats keep
    // their shape and wide ones stay cheap.
    EXPECT_EQ(KardelTracePainter::complexPath(0, 10, 50, 20).elementCount(), 25);
    EXPECT_EQ(KardelTracePainter::complexPath(0, 48, 50, 20).elementCount(), 49);
    EXPECT_EQ(KardelTracePainter::complexPath(0, 2000, 50, 20).elementCount(), 401);
    // Up is negative y: on baseline 50 with amplitude 20 the spike reaches 30
    // and the dip after it 55 (sampled where the shape turns: 400 px, 401 points).
    const QRectF bounds = KardelTracePainter::complexPath(100, 400, 50, 20).boundingRect();
    // Top is 50 − 1.0 × 20 and bottom 50 + 0.25 × 20. With 400 steps the turns at 0.36 and 0.39
    // fall on the whole steps 144 and 156, so the extremes are hit and not cut off between two
    // samples.
    EXPECT_NEAR(bounds.top(), 30, 1e-6);
    EXPECT_NEAR(bounds.bottom(), 55, 1e-6);
    EXPECT_NEAR(bounds.left(), 100, 1e-9);
    EXPECT_NEAR(bounds.right(), 500, 1e-9);
}

// The sample list is compared by its shared pointer, which spares a walk through the samples on
// each comparison. Whoever changes the data must therefore hand over a new list, since the painter
// cannot notice a list altered in place.
TEST(KardelTraceRepaint, SamplesByIdentityEverythingElseByValue)
{
    auto samples = std::make_shared<const std::vector<HealthSample>>(std::vector{at(0, L::healthy)});
    KardelTracePainter a;
    a.samples = samples;
    a.from = kFrom;
    a.to = kTo;
    // The copy shares the samples pointer with a, so nothing differs yet.
    KardelTracePainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.samples = std::make_shared<const std::vector<HealthSample>>(*samples);
    EXPECT_TRUE(b.shouldRepaint(a)) << "an equal but new list";
    // Back to a before each step, so that one changed member alone has to cause the repaint.
    b = a;
    b.paperGrid = QColor(Qt::red);
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    // c is an exact copy of b, yet the comparison reports a change: a NaN in a member means a
    // repaint each time, not a picture that stays stale.
    b.alarmMix = std::nan("");
    KardelTracePainter c = b;
    EXPECT_TRUE(c.shouldRepaint(b)) << "NaN never equals itself";
}

// --- painting, read back from an image

const KardelTracePalette kPalette{QColor(0x00, 0xCF, 0xF4), QColor(0xC6, 0xEF, 0xFC),
                                  QColor(0xD6, 0x35, 0x28), QColor(0xFF, 0xC5, 0x3D),
                                  QColor(0x22, 0xC5, 0x5E), QColor(0x66, 0x70, 0x7A)};
constexpr QSize kSize(400, 100); // mid 50, amplitude 46

// The common starting point, from which each test changes what it needs. The healthy sample at 0
// is required: without it the alarm would be a first sample and get no stamp. With a width of 48
// the alarm beat spans 76 to 124 px, and live adds a second beat near the right edge.
KardelTracePainter tracePainter()
{
    KardelTracePainter p;
    // Healthy, then an alarm at 100 px (a beat centred there), window 400 px.
    p.samples =
        std::make_shared<const std::vector<HealthSample>>(std::vector{at(0, L::healthy), at(100, L::alarm)});
    p.from = kFrom;
    p.to = kTo;
    p.palette = kPalette;
    p.live = true;
    p.complexWidth = 48;
    return p;
}

// Paints on a transparent image and returns that one, so tests can read alpha 0 as "nothing drawn
// here". A name additionally saves a snapshot, composed over a dark ground in a second image so
// that the ground does not leak into the checks.
QImage paintTrace(const KardelTracePainter &painter, const QString &name = {})
{
    // Twice the pixels with a ratio of 2: the painter still works in the logical 400 × 100.
    QImage image(kSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, kSize);
    p.end();
    if (!name.isEmpty()) {
        QImage shown(image.size(), QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(2);
        shown.fill(QColor(0x04, 0x08, 0x0B));
        QPainter sp(&shown);
        sp.drawImage(QPointF(0, 0), image);
        sp.end();
        test::saveSnapshot(shown, name);
    }
    return image;
}

// The alarm beat's spike: x = 100 − 24 + 0.36 × 48, y = 50 − 0.9 × 46 (a bit
// below the tip, on the stroke).
const QPointF kAlarmSpike(100 - 24 + 0.35 * 48, 50 - 0.9 * 46 * 0.8);
// The live beat's spike: x0 = 400 − 48 − 6.
const QPointF kLiveSpike(346 + 0.35 * 48, 50 - 0.9 * 46 * 0.8);
// Plain line between the beats: the alarm beat ends at 124 px and the live beat starts at 346 px.
const QPointF kBaseline(250, 50);
const QPointF kBelowDot(397, 52.4); // inside the live dot, off the baseline's stroke
const QPointF kAboveLine(250, 40);  // in the halo, away from every beat

TEST(KardelTracePaint, DrawsBeatsLineAndDotInTheirColours)
{
    const QImage image = paintTrace(tracePainter(), QStringLiteral("kardel-trace-plain"));
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, kBaseline), kPalette.line, 40));
    // Counts matching pixels in a 6 × 6 square instead of reading a single one, because the spike
    // is steep and thin and its antialiased edge may lie on the exact point.
    EXPECT_GT(
        test::pixelsNear(image, QRectF(kAlarmSpike - QPointF(3, 3), QSizeF(6, 6)), kPalette.alarmStamp, 40),
        0);
    // The live beat takes the line's colour, unlike the alarm beat, which has the stamp's.
    EXPECT_GT(test::pixelsNear(image, QRectF(kLiveSpike - QPointF(3, 3), QSizeF(6, 6)), kPalette.line, 40),
              0);
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, kBelowDot), kPalette.liveDot, 40));
    EXPECT_EQ(test::pixelAt(image, kAboveLine).alpha(), 0) << "no glow asked for";
}

TEST(KardelTracePaint, EachSwitchChangesWhatIsDrawn)
{
    // A row changes the common painter through set, and check reads the image painted from it.
    struct Case {
        const char *name;
        std::function<void(KardelTracePainter &)> set;
        std::function<void(const QImage &)> check;
    };
    const auto spikeArea = [](QPointF at) { return QRectF(at - QPointF(3, 3), QSizeF(6, 6)); };
    const std::vector<Case> cases = {
        {"frozen: the flat baseline alone", [](KardelTracePainter &p) { p.frozen = true; },
         [&](const QImage &img) {
             // The samples and live are still set here, so beats and dot are absent because of
             // frozen alone.
             EXPECT_EQ(test::pixelsNear(img, spikeArea(kAlarmSpike), kPalette.alarmStamp, 60), 0);
             EXPECT_EQ(test::pixelAt(img, kLiveSpike).alpha(), 0);
             EXPECT_EQ(test::pixelAt(img, kBelowDot).alpha(), 0);
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, kBaseline), kPalette.line, 40));
         }},
        {"fully muted: line and stamps in the muted colour", [](KardelTracePainter &p) { p.alarmMix = 1; },
         [&](const QImage &img) {
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, kBaseline), kPalette.muted, 40));
             EXPECT_GT(test::pixelsNear(img, spikeArea(kAlarmSpike), kPalette.muted, 40), 0);
             EXPECT_EQ(test::pixelsNear(img, spikeArea(kAlarmSpike), kPalette.alarmStamp, 40), 0);
         }},
        {"partly muted: the line moves, stamps keep their colour",
         [](KardelTracePainter &p) { p.alarmMix = 0.6; },
         [&](const QImage &img) {
             // At 0.6 the line is already mixed towards the muted colour while the stamp keeps its
             // own; only the row with 1 expects the stamp muted.
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, kBaseline),
                                         mixColor(kPalette.line, kPalette.muted, 0.6), 40));
             EXPECT_GT(test::pixelsNear(img, spikeArea(kAlarmSpike), kPalette.alarmStamp, 40), 0);
         }},
        {"track opacity: the whole drawing at 35 %", [](KardelTracePainter &p) { p.trackOpacity = 0.35; },
         [&](const QImage &img) { EXPECT_NEAR(test::pixelAt(img, kBaseline).alpha(), 0.35 * 255, 12); }},
        {"core only: core-coloured lines, no dot",
         [](KardelTracePainter &p) {
             p.coreOnly = true;
             // The grid colour is set on purpose: without it the "no grid" check below would pass
             // even if coreOnly did not suppress the grid.
             p.paperGrid = QColor(Qt::white);
         },
         [&](const QImage &img) {
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, kBaseline), kPalette.core, 40));
             EXPECT_GT(test::pixelsNear(img, spikeArea(kLiveSpike), kPalette.core, 40), 0);
             EXPECT_EQ(test::pixelAt(img, kBelowDot).alpha(), 0);
             EXPECT_EQ(test::pixelAt(img, QPointF(8, 8)).alpha(), 0) << "no grid";
         }},
        {"glow: core on top, a halo around", [](KardelTracePainter &p) { p.glow = true; },
         [&](const QImage &img) {
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, kBaseline), kPalette.core, 40));
             // The same point is fully transparent in the plain drawing, so what is found here
             // comes from the glow; it must stay under half opacity.
             const QColor halo = test::pixelAt(img, kAboveLine);
             EXPECT_GT(halo.alpha(), 0);
             EXPECT_LT(halo.alpha(), 0.5 * 255);
         }},
        {"paper grid: dots every 16 px from 8",
         [](KardelTracePainter &p) { p.paperGrid = QColor(0x33, 0x66, 0x99); },
         [&](const QImage &img) {
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, QPointF(8, 8)), QColor(0x33, 0x66, 0x99), 40));
             // The last row of dots: 8 + 5 × 16 = 88. The point (16, 16) below lies midway between
             // dots.
             EXPECT_TRUE(test::colorNear(test::pixelAt(img, QPointF(24, 88)), QColor(0x33, 0x66, 0x99), 40));
             EXPECT_EQ(test::pixelAt(img, QPointF(16, 16)).alpha(), 0);
         }},
    };
    for (const Case &c : cases) {
        // The checks run inside lambdas shared by the loop; the trace puts the row's name into a
        // failure.
        SCOPED_TRACE(c.name);
        KardelTracePainter p = tracePainter();
        c.set(p);
        // The file name is the part before the colon with hyphens for spaces: "paper grid: dots …"
        // becomes kardel-trace-paper-grid.
        c.check(paintTrace(p, QStringLiteral("kardel-trace-") +
                                  QString::fromLatin1(c.name).section(':', 0, 0).replace(' ', '-')));
    }
}

// The cache draws again only if an input differs from the last call: painter, size or scale. The
// margin of 32 is added on both sides: (100 + 2 × 32) × 2 = 328 pixels high.
TEST(KardelTraceImage, RendersOncePerSetOfInputs)
{
    KardelTraceImage cache(32);
    KardelTracePainter p = tracePainter();
    const QImage &first = cache.render(p, QSizeF(kSize), 2);
    EXPECT_EQ(first.height(), (kSize.height() + 64) * 2) << "room for the halos";
    cache.render(p, QSizeF(kSize), 2);
    EXPECT_EQ(cache.renderCount(), 1);
    // Equal samples in a new list count as a change, by the same identity rule as in
    // shouldRepaint.
    p.samples = std::make_shared<const std::vector<HealthSample>>(*p.samples);
    cache.render(p, QSizeF(kSize), 2);
    EXPECT_EQ(cache.renderCount(), 2);
    cache.render(p, QSizeF(kSize.width() + 1, kSize.height()), 2);
    EXPECT_EQ(cache.renderCount(), 3);
}

// The sweep cuts a moving window out of the core image. At progress 0.5 its left edge is 0.5 × 400
// − 24 = 176. At 0.01 it would be 4 − 24 = −20 and is held at 0.
TEST(KardelSweepFrame, ShowsA48PxWindowOfTheCoreAtAThirdOfItsStrength)
{
    KardelTraceImage cache;
    KardelTracePainter core = tracePainter();
    core.coreOnly = true;
    // A scale of 1 lets the strip's pixel columns be read as logical pixels below.
    const QImage &image = cache.render(core, QSizeF(kSize), 1);
    KardelSweepFrame frame;
    const double left = frame.render(image, kSize.width(), 0.5);
    EXPECT_DOUBLE_EQ(left, 176);
    EXPECT_EQ(frame.strip().width(), 49);
    // The centre of the window: the baseline at alpha 0x59; at the edges nothing.
    EXPECT_NEAR(frame.strip().pixelColor(24, 50).alpha(), 0x59, 6);
    EXPECT_LE(frame.strip().pixelColor(0, 50).alpha(), 4);
    EXPECT_LE(frame.strip().pixelColor(48, 50).alpha(), 4);
    // Near the start the window is cut at the left edge.
    EXPECT_DOUBLE_EQ(frame.render(image, kSize.width(), 0.01), 0);
}

} // namespace kardel_trace_test
