// The navigator strip: the span it shows, its drags, and its painting (a trace
// broken over unfetched time, the minimum brush, the kept miniature).

#include "app/design_system/theme/vorantis_theme.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_navigator.h"

#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace recorder_navigator_test {

using namespace vo;
using vo::test::pixelsNear;

// Doubles, because window and extent bounds are doubles; sample times and coverage runs need whole
// milliseconds and are cast where they are made.
constexpr double kMin = 60'000;
constexpr double kHour = 60 * kMin;
constexpr qint64 kT = 1773057600000; // 2026-03-09 12:00 UTC

// Fills in a layout by hand, so the strip's rules are tested apart from the chart's own geometry.
// Without a domain the extent reaches one hour past the view at either end; with one it is the
// domain.
RecorderLayout layoutOf(double start, double end, std::optional<PanDomain> domain = std::nullopt)
{
    RecorderLayout l;
    l.plot = QRectF(60, 10, 600, 300);
    l.viewStartMs = start;
    l.viewEndMs = end;
    l.extentStartMs = domain ? domain->floorMs : start - kHour;
    l.extentEndMs = domain ? domain->ceilingMs : end + kHour;
    // Last, because the move empties the argument that the two extent lines read.
    l.domain = std::move(domain);
    return l;
}

// An empty list gives a coverage object without runs, which is a different case from a null
// pointer; both are tested.
std::shared_ptr<Coverage> coverageOf(std::initializer_list<std::pair<double, double>> runs)
{
    auto c = std::make_shared<Coverage>();
    for (const auto &[a, b] : runs)
        c->add(qint64(a), qint64(b));
    return c;
}

// The strip starts from the span that covers the fetched runs and the view, and is widened to
// three view lengths if shorter. The missing time is added at the back first, down to the domain's
// floor, and what is left goes forward, up to the ceiling.
TEST(RecorderNavigator, ExtentCoversFetchedAndVisibleTimeThreeWindowsWide)
{
    const double c = double(kT);
    // With a 1 h view the target is 3 h. From 90 min of coverage and a floor 30 min before it, 30
    // min go back and the remaining 60 forward, ending at c + 1 h; if the ceiling is c, the strip
    // stays at 2 h. Ten hours of coverage is taken as it is, from the first run's start to the
    // last run's end, gap included.
    struct Case {
        const char *name;
        RecorderLayout layout;
        double start, end;
    } cases[] = {
        {"no domain: the layout's extent", layoutOf(c - kHour, c), c - 2 * kHour, c + kHour},
        {"90 min fetched at the live edge: 3 h, back first",
         layoutOf(c - kHour, c, PanDomain{c - 100 * kHour, c, coverageOf({{c - 90 * kMin, c}})}),
         c - 3 * kHour, c},
        {"floor 30 min before the coverage: the rest forward, up to the ceiling",
         layoutOf(c - kHour, c, PanDomain{c - 2 * kHour, c + 10 * kHour, coverageOf({{c - 90 * kMin, c}})}),
         c - 2 * kHour, c + kHour},
        {"the ceiling limits the forward part",
         layoutOf(c - kHour, c, PanDomain{c - 2 * kHour, c, coverageOf({{c - 90 * kMin, c}})}), c - 2 * kHour,
         c},
        {"coverage wider than three windows",
         layoutOf(c - kHour, c,
                  PanDomain{c - 100 * kHour, c,
                            coverageOf({{c - 10 * kHour, c - 8 * kHour}, {c - 2 * kHour, c}})}),
         c - 10 * kHour, c},
        {"no runs: the view's bounds widened",
         layoutOf(c - kHour, c, PanDomain{c - 100 * kHour, c, coverageOf({})}), c - 3 * kHour, c},
        {"no coverage object", layoutOf(c - kHour, c, PanDomain{c - 100 * kHour, c, nullptr}), c - 3 * kHour,
         c},
    };
    for (const Case &k : cases) {
        const RecorderWindow w = recorderNavigatorExtent(k.layout);
        EXPECT_DOUBLE_EQ(w.startMs, k.start) << k.name;
        EXPECT_DOUBLE_EQ(w.endMs, k.end) << k.name;
    }
}

// The edges are tested before the brush, so a press inside it but near an edge resizes and does
// not move. A press outside the reach of both centres the window there and goes on as a move.
TEST(RecorderNavigator, PressPicksAnEdgeTheBrushOrAJump)
{
    // A 600 px strip over 10 h; the window is hours 4 to 6: x 240 to 360.
    const RecorderNavigatorDrag::Span span{0, 10 * kHour, 4 * kHour, 6 * kHour};
    using Mode = RecorderNavigatorDrag::Mode;
    // At 60 px per hour the 2 h brush is 120 px wide. A press at x 60 is hour 1, so the centred
    // window is hours 0 to 2; x 540 is hour 9, giving 8 to 10.
    struct Case {
        const char *name;
        double x;
        Mode mode;
        std::optional<RecorderWindow> jump;
    } cases[] = {
        {"10 px from the left edge", 250, Mode::startEdge, std::nullopt},
        {"16 px outside the left edge", 224, Mode::startEdge, std::nullopt},
        {"near the right edge", 370, Mode::endEdge, std::nullopt},
        {"inside, away from both edges", 300, Mode::move, std::nullopt},
        {"outside the brush: centred there", 60, Mode::move, RecorderWindow{0, 2 * kHour}},
        {"right of the brush", 540, Mode::move, RecorderWindow{8 * kHour, 10 * kHour}},
    };
    for (const Case &c : cases) {
        RecorderNavigatorDrag drag;
        // Returns a window only when the press itself changes it, which is the jump; grabbing an
        // edge or the brush returns nothing.
        const auto w = drag.start(span, c.x, 600);
        EXPECT_EQ(drag.mode(), c.mode) << c.name;
        EXPECT_EQ(w.has_value(), c.jump.has_value()) << c.name;
        // Guards the dereferences when the expectation above has failed, so the test reports a
        // mismatch and does not crash.
        if (w && c.jump) {
            EXPECT_DOUBLE_EQ(w->startMs, c.jump->startMs) << c.name;
            EXPECT_DOUBLE_EQ(w->endMs, c.jump->endMs) << c.name;
        }
    }
    // Both edges within reach: the start edge wins.
    RecorderNavigatorDrag drag;
    // A one-minute brush covers x 240 to 241. The press falls exactly on the end edge, yet the
    // start edge is chosen.
    EXPECT_FALSE(drag.start({0, 10 * kHour, 4 * kHour, 4 * kHour + kMin}, 241, 600));
    EXPECT_EQ(drag.mode(), Mode::startEdge);
}

// Moves keep the window's length and stop at the strip's ends. Edge drags hold the other edge
// still and keep at least 5 s between the two.
TEST(RecorderNavigator, DragsAreRelativeToTheWindowAtTheStartAndClamped)
{
    const RecorderNavigatorDrag::Span span{0, 10 * kHour, 4 * kHour, 6 * kHour};
    // 60 px are one hour. Dragging the start edge to x 500 asks for 8 h 20 min, past the end at 6
    // h, so it stops at 6 h less 5000 ms. The last row presses at 60, which jumps to hours 0 to 2,
    // and 60 px more then give 1 to 3.
    struct Case {
        const char *name;
        double press, to;
        double start, end;
    } cases[] = {
        {"move right an hour", 300, 360, 5 * kHour, 7 * kHour},
        {"move past the left end keeps the length", 300, -500, 0, 2 * kHour},
        {"move past the right end", 300, 2000, 8 * kHour, 10 * kHour},
        {"start edge right stops 5 s before the end", 240, 500, 6 * kHour - 5000, 6 * kHour},
        {"start edge left stops at the strip", 240, -100, 0, 6 * kHour},
        {"end edge left stops 5 s after the start", 360, 0, 4 * kHour, 4 * kHour + 5000},
        {"end edge right stops at the strip", 360, 900, 4 * kHour, 10 * kHour},
        {"jump, then drag the jumped window", 60, 120, 1 * kHour, 3 * kHour},
    };
    for (const Case &c : cases) {
        RecorderNavigatorDrag drag;
        (void)drag.start(span, c.press, 600);
        // The chart has not moved the window yet: updates keep the start's window as reference.
        (void)drag.update(span, (c.press + c.to) / 2, 600);
        // The distance counts from the press, so the halfway update just before leaves no trace:
        // 300 over 330 to 360 is one hour. Adding up the distances would give an hour and a half.
        const auto w = drag.update(span, c.to, 600);
        ASSERT_TRUE(w) << c.name;
        EXPECT_DOUBLE_EQ(w->startMs, c.start) << c.name;
        EXPECT_DOUBLE_EQ(w->endMs, c.end) << c.name;
    }
    RecorderNavigatorDrag idle;
    // Without a start there is no reference window, so an update has nothing to return.
    EXPECT_FALSE(idle.update(span, 10, 600)) << "no drag in progress";

    // A window shorter than the minimum at the strip's ends: the request stays in the strip.
    const RecorderNavigatorDrag::Span tight{0, 10 * kHour, 10 * kHour - 3000, 10 * kHour};
    // The 3 s window is 0.05 px wide at the strip's right end, so a press at 600 reaches both
    // edges.
    RecorderNavigatorDrag end;
    (void)end.start(tight, 600, 600);
    ASSERT_EQ(end.mode(), RecorderNavigatorDrag::Mode::startEdge); // both edges in reach
    // The same short window at the left end. Keeping 5 s before an end at 3000 ms would put the
    // start at -2000, outside the strip.
    const RecorderNavigatorDrag::Span early{0, 10 * kHour, 0, 3000};
    RecorderNavigatorDrag e2;
    (void)e2.start(early, 0, 600);
    const auto w = e2.update(early, 10, 600);
    ASSERT_TRUE(w);
    // Only the strip's bounds are checked; the exact window chosen when both limits conflict is
    // left open.
    EXPECT_GE(w->startMs, 0);
    EXPECT_LE(w->endMs, 10 * kHour);
}

// One sample per step with both ends included when the span is a multiple of the step, which must
// be positive for the loop to end. Values swing between 10 and 90.
RecorderPens penOver(qint64 from, qint64 to, qint64 step)
{
    std::vector<RecorderPoint> pts;
    for (qint64 t = from; t <= to; t += step)
        pts.push_back(RecorderPoint{t, 50 + 40 * std::sin(double(t - from) / 1.0e6)});
    RecorderSeries s;
    s.name = QStringLiteral("Flow");
    s.points = RecorderPointList(std::move(pts));
    s.color = QColor(0xFF00FF); // a colour no other part of the strip uses
    return std::make_shared<const std::vector<RecorderSeries>>(std::vector<RecorderSeries>{s});
}

QImage paintStrip(const NavigatorPainter &painter, QSize size = QSize(600, 34))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content; black gives the colour tests a known ground.
    image.fill(Qt::black);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

// The trace is magenta at half opacity over the strip's ground.
int traceColumns(const QImage &image, int from, int to)
{
    // Counts columns holding at least one trace pixel, so the result is at most to - from, however
    // steep or thick the line is.
    int n = 0;
    for (int x = from; x < to; ++x)
        for (int y = 2; y < image.height() - 2; ++y) {
            // Magenta has strong red and blue and no green, so both must exceed green by more than
            // 40; greys and the black fill do not pass.
            const QColor c = image.pixelColor(x, y);
            if (c.red() > c.green() + 40 && c.blue() > c.green() + 40) {
                ++n;
                break;
            }
        }
    return n;
}

// Also pins when the cached miniature is rebuilt: not for a moved brush, but for changed coverage.
// Painters copied from one another share the cache and the coverage object through their pointers.
TEST(RecorderNavigatorPainter, TraceBreaksOverAGapAndTheCacheIsKept)
{
    const double a = double(kT);
    const double b = a + 10 * kHour;
    // Hours 4 to 6 are missing. The second run ends at b + 1 because a run excludes its end and
    // the last sample lies at b.
    const auto coverage = coverageOf({{a, a + 4 * kHour}, {a + 6 * kHour, b + 1}});
    NavigatorPainter np;
    // Samples lie in the gap too, one per pixel, so the break in the line has to come from the
    // coverage and not from missing points.
    np.series = penOver(kT, kT + qint64(10 * kHour), qint64(kMin));
    np.style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    np.extentStartMs = a;
    np.extentEndMs = b;
    np.viewStartMs = a + 8 * kHour;
    np.viewEndMs = a + 9 * kHour;
    np.cache = std::make_shared<RecorderNavOverviewCache>();
    np.coverage = coverage;

    const QImage image = paintStrip(np);
    vo::test::saveSnapshot(image, QStringLiteral("recorder_navigator_gap"));
    // 220 columns are scanned and a few may be missing.
    EXPECT_GT(traceColumns(image, 10, 230), 200) << "trace over the first run";
    // Hours 4 to 6 are x 240 to 360: nothing fetched, no line across.
    EXPECT_EQ(traceColumns(image, 245, 355), 0);
    // The count of builds is how the tests tell a reused miniature from a new one, since the
    // picture would look the same.
    EXPECT_EQ(np.cache->builds, 1);

    // Moving the brush reuses the miniature; a new coverage version rebuilds it.
    NavigatorPainter moved = np;
    moved.viewStartMs = a + 7 * kHour;
    moved.viewEndMs = a + 8 * kHour;
    // The strip still has to be painted anew for the brush, though the trace under it is reused.
    EXPECT_TRUE(moved.shouldRepaint(np));
    (void)paintStrip(moved);
    EXPECT_EQ(np.cache->builds, 1);
    // Changes the shared object in place. No field of the painter changes, so the cache has to
    // notice it through the coverage itself.
    coverage->add(qint64(a + 4 * kHour), qint64(a + 6 * kHour));
    const QImage filled = paintStrip(moved);
    EXPECT_EQ(np.cache->builds, 2);
    EXPECT_GT(traceColumns(filled, 245, 355), 100) << "the gap filled in";

    // A theme switch repaints; the same inputs do not.
    NavigatorPainter light = moved;
    light.style = RecorderStyle::of(*vorantisTheme(AppearanceMode::light));
    EXPECT_TRUE(light.shouldRepaint(moved));
    // A copy shares the same pointers and equal values, so it must compare as unchanged.
    EXPECT_FALSE(NavigatorPainter(moved).shouldRepaint(moved));
}

// A brush narrower than 18 px is widened around its centre and then pushed back into the strip, so
// a short window stays visible and can be gripped.
TEST(RecorderNavigatorPainter, ShortWindowsGetAnEighteenPixelBrushInsideTheStrip)
{
    const double a = double(kT);
    const RecorderStyle style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    // One second of ten hours is about 0.017 px. Around x 300 the 18 px brush starts at 291; at
    // the ends it is held at 0 and at 600 - 18 = 582.
    struct Case {
        const char *name;
        double viewStart;
        int left; // the brush's expected left edge in px
    } cases[] = {
        {"in the middle", a + 5 * kHour, 291}, // centred on x 300
        {"at the left end", a, 0},
        {"at the right end", a + 10 * kHour - 1000, 582},
    };
    for (const Case &c : cases) {
        NavigatorPainter np;
        // With no trace in the strip, the colours searched for below cannot come from the pen.
        np.series = penOver(kT - qint64(20 * kHour), kT - qint64(19 * kHour), qint64(kMin)); // all outside
        np.style = style;
        np.extentStartMs = a;
        np.extentEndMs = a + 10 * kHour;
        np.viewStartMs = c.viewStart;
        np.viewEndMs = c.viewStart + 1000;
        np.cache = std::make_shared<RecorderNavOverviewCache>();
        const QImage image = paintStrip(np);
        EXPECT_FALSE(np.cache->path) << c.name << ": points outside the strip draw no trace";
        // The grips are the accent at full strength, 2 px wide, at both brush edges.
        const QRectF leftGrip(c.left - 1, 12, 2, 10);
        // The right edge is 18 px after the left one and the 2 px grip is centred on it, hence 17.
        const QRectF rightGrip(c.left + 17, 12, 2, 10);
        // At the left end the grip begins at x -1, so it is clipped to the image before the pixels
        // are counted.
        EXPECT_GT(pixelsNear(image, leftGrip.intersected(QRectF(0, 0, 600, 34)), style.accent, 40), 0)
            << c.name;
        EXPECT_GT(pixelsNear(image, rightGrip.intersected(QRectF(0, 0, 600, 34)), style.accent, 40), 0)
            << c.name;
    }
}

} // namespace recorder_navigator_test
