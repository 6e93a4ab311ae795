// The recorder's window rules: the window it opens on, requested windows,
// wheel zoom about the pointer, drag and pinch, the double-click reset and the
// cursor band around the plot.

#include "app/rendering/instruments/recorder_window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace recorder_window_test {

using namespace vo;

// Exercises the functions that turn a requested range, a wheel step, a drag or pinch and a double
// click into a time window, with times as epoch milliseconds held in doubles. Tests that need a
// plot build one with layoutOf and compare the result with times worked out by hand. What an empty
// result means depends on the function: from recorderAppliedWindow it is the default view, from
// zoom and drag it is nothing to do. A zoom that has grown to the extent becomes the default view
// once it is passed through recorderAppliedWindow.
constexpr double kMin = 60'000;
constexpr double kHour = 60 * kMin;
constexpr double kT = 1773057600000; // 2026-03-09 12:00 UTC

// A 600 px plot from x 100 to 700 showing [start, end] of the extent [a, b].
RecorderLayout layoutOf(double start, double end, double a, double b)
{
    RecorderLayout l;
    l.plot = QRectF(100, 10, 600, 300);
    l.viewStartMs = start;
    l.viewEndMs = end;
    l.extentStartMs = a;
    l.extentEndMs = b;
    return l;
}

void expectWindow(const std::optional<RecorderWindow> &w, double start, double end, const char *name)
{
    ASSERT_TRUE(w) << name;
    // Near 1.77e12 neighbouring doubles lie 2^-12, about 0.00024 ms, apart, so this tolerance
    // leaves room for about four rounding steps.
    EXPECT_NEAR(w->startMs, start, 1e-3) << name;
    EXPECT_NEAR(w->endMs, end, 1e-3) << name;
}

// Ends outside [a, b] are clamped, so a request from a − 1 h to a + 1 h shrinks to the first hour.
// A request that covers the extent to within 1 ms, is shorter than 2500 ms, runs backwards or has
// a NaN end gives no window.
TEST(RecorderWindow, RequestedWindowsAreClampedOrGiveTheDefaultView)
{
    const double a = kT;
    const double b = kT + 10 * kHour;
    struct Case {
        const char *name;
        double s, e;
        std::optional<RecorderWindow> expected;
    } cases[] = {
        {"inside", a + kHour, a + 2 * kHour, RecorderWindow{a + kHour, a + 2 * kHour}},
        {"start before the extent", a - kHour, a + kHour, RecorderWindow{a, a + kHour}},
        {"end past the extent", b - kHour, b + kHour, RecorderWindow{b - kHour, b}},
        {"the whole extent", a, b, std::nullopt},
        {"within 1 ms of the extent", a + 0.5, b, std::nullopt},
        {"just over 1 ms short", a + 1.5, b, RecorderWindow{a + 1.5, b}},
        {"shorter than 2500 ms", a + kHour, a + kHour + 2499, std::nullopt},
        {"exactly 2500 ms", a + kHour, a + kHour + 2500, RecorderWindow{a + kHour, a + kHour + 2500}},
        {"reversed", a + 2 * kHour, a + kHour, std::nullopt},
        {"NaN end", a, NAN, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto w = recorderAppliedWindow(a, b, c.s, c.e);
        EXPECT_TRUE(sameRecorderWindow(w, c.expected)) << c.name;
    }
}

// The span is multiplied or divided by 0.85, and the window is placed so that the instant under
// the pointer keeps its position: start = instant − fraction × new span. The sign of the delta
// decides, not its size: −1 and −120 both give 51 minutes.
TEST(RecorderWindow, WheelZoomKeepsTheInstantUnderThePointer)
{
    const double a = kT - 10 * kHour;
    const double b = kT + 10 * kHour;
    const RecorderWindow hour{kT, kT + kHour};
    const RecorderLayout l = layoutOf(hour.startMs, hour.endMs, a, b);
    const double mid = kT + kHour / 2;

    const double out = kHour / 0.85; // ≈ 70.6 min
    expectWindow(recorderZoomWindow(l, hour, 400, 120), mid - out / 2, mid + out / 2, "wheel down zooms out");
    expectWindow(recorderZoomWindow(l, hour, 400, -120), mid - 0.85 * kHour / 2, mid + 0.85 * kHour / 2,
                 "wheel up zooms in to 51 min");
    // At the plot's left edge the window start stays put; past the plot the fraction is clamped.
    expectWindow(recorderZoomWindow(l, hour, 100, -1), kT, kT + 0.85 * kHour, "at the left edge");
    expectWindow(recorderZoomWindow(l, hour, 20, -1), kT, kT + 0.85 * kHour, "left of the plot");
    // The raw fraction (900 − 100) / 600 = 1.33 is clamped to 1, so the end stays and the start
    // moves forward by 0.15 h, 9 minutes.
    expectWindow(recorderZoomWindow(l, hour, 900, -1), kT + 0.15 * kHour, kT + kHour, "right of the plot");

    EXPECT_FALSE(recorderZoomWindow(l, hour, 400, 0)) << "no vertical delta";
    EXPECT_FALSE(recorderZoomWindow(layoutOf(kT, kT, kT, kT), hour, 400, 1)) << "no extent";
    // Without a window the extent is zoomed.
    expectWindow(recorderZoomWindow(l, std::nullopt, 400, -1), kT - 8.5 * kHour, kT + 8.5 * kHour,
                 "from the default view");
}

// One hour shrinks to 5 s in 41 steps of 0.85, and 5 s grows to 10 h in 55, so 200 rounds are
// ample both ways.
TEST(RecorderWindow, RepeatedZoomStopsAtFiveSecondsAndAtTheExtent)
{
    const double a = kT;
    const double b = kT + 10 * kHour;
    std::optional<RecorderWindow> w = RecorderWindow{kT + 4 * kHour, kT + 5 * kHour};
    for (int i = 0; i < 200; ++i) {
        const RecorderLayout l = layoutOf(w->startMs, w->endMs, a, b);
        const auto z = recorderZoomWindow(l, w, 400, -120);
        ASSERT_TRUE(z);
        w = recorderAppliedWindow(a, b, z->startMs, z->endMs);
        ASSERT_TRUE(w);
    }
    // The difference of two times this large is a multiple of about 0.00024 ms, so a tolerance of
    // 1e-6 passes only if the span is exactly the minimum.
    EXPECT_NEAR(w->endMs - w->startMs, kRecorderMinZoomSpanMs, 1e-6);

    // Zooming out until the window reaches the extent gives the default view.
    for (int i = 0; i < 200 && w; ++i) {
        const RecorderLayout l = layoutOf(w->startMs, w->endMs, a, b);
        const auto z = recorderZoomWindow(l, w, 400, 120);
        ASSERT_TRUE(z);
        EXPECT_GE(z->startMs, a);
        EXPECT_LE(z->endMs, b);
        w = recorderAppliedWindow(a, b, z->startMs, z->endMs);
    }
    EXPECT_FALSE(w);

    // An extent shorter than the minimum zoom span is the span.
    EXPECT_EQ(recorderBoundedSpan(100, 3000), 3000);
    // The lower bound is the smaller of 5 s and the extent, the upper bound the extent itself, so
    // the two cannot cross.
    EXPECT_EQ(recorderBoundedSpan(100, 60000), kRecorderMinZoomSpanMs);
    EXPECT_EQ(recorderBoundedSpan(1e12, 60000), 60000);
}

TEST(RecorderWindow, ZoomNearTheExtentStartStaysInsideWithItsSpan)
{
    const double a = kT;
    const double b = kT + 10 * kHour;
    const RecorderWindow w{a + kMin, a + 61 * kMin};
    const auto z = recorderZoomWindow(layoutOf(w.startMs, w.endMs, a, b), w, 700, 120);
    expectWindow(z, a, a + kHour / 0.85, "pushed forward off the start");
    const RecorderWindow late{b - 61 * kMin, b - kMin};
    expectWindow(recorderZoomWindow(layoutOf(late.startMs, late.endMs, a, b), late, 100, 120),
                 b - kHour / 0.85, b, "pushed back off the end");
}

// The anchor holds the instant under the pointer and the span at the start of the gesture, and the
// cases are worked out from that one anchor, not from each other. At x 460 the fraction is 0.6, so
// the start is 30 − 0.6 × 60 = −6 minutes from kT. The scale divides the span: 2 gives 30 minutes.
TEST(RecorderWindow, DragMovesTheWindowByTheDraggedFraction)
{
    const double a = kT - 10 * kHour;
    const double b = kT + 10 * kHour;
    const RecorderLayout l = layoutOf(kT, kT + kHour, a, b);
    const RecorderDragAnchor anchor = recorderDragAnchor(l, 400);
    EXPECT_NEAR(anchor.instantMs, kT + kHour / 2, 1e-3);
    EXPECT_NEAR(anchor.spanMs, kHour, 1e-3);

    struct Case {
        const char *name;
        double x, scale;
        double start, end;
    } cases[] = {
        // 60 px right is a tenth of the plot: six minutes back in time.
        {"drag right", 460, 1, kT - 6 * kMin, kT + 54 * kMin},
        {"drag left", 340, 1, kT + 6 * kMin, kT + 66 * kMin},
        {"pinch out to half the span", 400, 2, kT + 15 * kMin, kT + 45 * kMin},
        {"a scale of 0 counts as 1", 460, 0, kT - 6 * kMin, kT + 54 * kMin},
        {"pinch in is bounded by the extent", 400, 1e-6, a, b},
        {"pinch out is bounded by 5 s", 400, 1e9, kT + kHour / 2 - 2500, kT + kHour / 2 + 2500},
    };
    for (const Case &c : cases)
        expectWindow(recorderDragWindow(l, anchor, c.x, c.scale), c.start, c.end, c.name);

    EXPECT_FALSE(recorderDragWindow(l, anchor, 400, 1)) << "no movement, no change";
    const RecorderLayout early = layoutOf(a + kMin, a + 61 * kMin, a, b);
    // Moving from the middle to x 700 asks for a start of 31 − 60 = −29 min, which is pushed to
    // the extent start with the hour kept.
    expectWindow(recorderDragWindow(early, recorderDragAnchor(early, 400), 700, 1), a, a + kHour,
                 "pushed back inside");
    const RecorderLayout atStart = layoutOf(a, a + kHour, a, b);
    EXPECT_FALSE(recorderDragWindow(atStart, recorderDragAnchor(atStart, 400), 700, 1))
        << "already at the extent start: nothing changes";
}

TEST(RecorderWindow, DoubleClickReturnsToTheLiveEdgeOrClears)
{
    const double ceiling = kT + 10 * kHour;
    const PanDomain domain{kT - 100 * kHour, ceiling, nullptr};
    struct Case {
        const char *name;
        std::optional<RecorderWindow> current;
        std::optional<PanDomain> domain;
        // Needed because an empty result window has two meanings: cleared when this is true, left
        // alone when it is false.
        bool changed;
        std::optional<RecorderWindow> window;
    } cases[] = {
        {"panned back", RecorderWindow{kT, kT + kHour}, domain, true,
         RecorderWindow{ceiling - kHour, ceiling}},
        {"already live", RecorderWindow{ceiling - kHour, ceiling}, domain, false, std::nullopt},
        {"no window", std::nullopt, domain, false, std::nullopt},
        {"no domain clears", RecorderWindow{kT, kT + kHour}, std::nullopt, true, std::nullopt},
        {"no domain, no window", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const RecorderReset r = recorderResetWindow(c.current, c.domain);
        EXPECT_EQ(r.changed, c.changed) << c.name;
        EXPECT_TRUE(sameRecorderWindow(r.window, c.window)) << c.name;
    }
}

TEST(RecorderWindow, CursorBandReachesEightPixelsBeyondThePlot)
{
    const RecorderLayout l = layoutOf(kT, kT + kHour, kT, kT + kHour);
    const struct {
        double x;
        bool inside;
    } cases[] = {{100, true}, {95, true}, {92, true}, {90, false}, {708, true}, {708.5, false}, {400, true}};
    for (const auto &c : cases)
        EXPECT_EQ(recorderInCursorBand(l, c.x), c.inside) << c.x;
    // 5 px left of the plot the cursor is at the window start.
    EXPECT_EQ(l.timeAtX(95), qint64(kT));
}

// A given window counts if it has a length; otherwise the span from first to last sample is used,
// if that has one. Without a domain there is no window, even when one is given.
TEST(RecorderWindow, OpensOnTheGivenWindowElseOnTheData)
{
    const PanDomain domain{0, kT + 10 * kHour, nullptr};
    auto pen = [](std::vector<qint64> times, bool setpoint = false, bool visible = true) {
        std::vector<RecorderPoint> pts;
        for (qint64 t : times)
            pts.push_back(RecorderPoint{t, 1.0});
        RecorderSeries s;
        s.points = RecorderPointList(std::move(pts));
        s.isSetpoint = setpoint;
        s.visible = visible;
        return s;
    };
    const qint64 t = qint64(kT);
    // The earliest sample, t, belongs to the setpoint pen and the latest, t + 9000, to the hidden
    // one; skipping either would move the start to t + 1000 or the end to t + 5000.
    const std::vector<RecorderSeries> pens{pen({t + 1000, t + 5000}), pen({t, t + 2000}, true),
                                           pen({t + 3000, t + 9000}, false, false)};
    struct Case {
        const char *name;
        std::vector<RecorderSeries> pens;
        std::optional<PanDomain> domain;
        std::optional<RecorderWindow> initial;
        std::optional<RecorderWindow> expected;
    } cases[] = {
        {"given window", pens, domain, RecorderWindow{kT, kT + kHour}, RecorderWindow{kT, kT + kHour}},
        {"empty given window: the data, setpoint and hidden pens too", pens, domain,
         RecorderWindow{kT + kHour, kT + kHour}, RecorderWindow{kT, kT + 9000}},
        {"no given window", pens, domain, std::nullopt, RecorderWindow{kT, kT + 9000}},
        {"one instant only", {pen({t, t})}, domain, std::nullopt, std::nullopt},
        {"no samples", {pen({})}, domain, std::nullopt, std::nullopt},
        {"no domain", pens, std::nullopt, RecorderWindow{kT, kT + kHour}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameRecorderWindow(recorderInitialWindow(c.pens, c.domain, c.initial), c.expected))
            << c.name;
}

} // namespace recorder_window_test
