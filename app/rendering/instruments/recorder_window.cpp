/*
 * Computes a recorder's visible time window for the initial view, zooming, dragging and resetting.
 * The functions keep no state: each takes the layout, window or domain it needs and returns a
 * result, with an empty optional where there is no window to give or nothing to change. Zoom and
 * drag share one path: bound the new span, find the pointer's fraction across the plot, place the
 * start so that one instant stays under the pointer, then shift the window into the extent.
 */
#include "app/rendering/instruments/recorder_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

bool sameRecorderWindow(const std::optional<RecorderWindow> &a, const std::optional<RecorderWindow> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->startMs == b->startMs && a->endMs == b->endMs;
}

std::optional<RecorderWindow> recorderInitialWindow(const std::vector<RecorderSeries> &pens,
                                                    const std::optional<PanDomain> &domain,
                                                    const std::optional<RecorderWindow> &initial)
{
    if (!domain)
        return std::nullopt;
    if (initial && initial->endMs > initial->startMs)
        return initial;
    // Every pen counts here, setpoint and hidden ones too: the window is the data's.
    qint64 earliest = std::numeric_limits<qint64>::max();
    // The inverted sentinels make an empty pen list fail the test below, as does data with a
    // single timestamp.
    qint64 latest = std::numeric_limits<qint64>::min();
    for (const RecorderSeries &pen : pens) {
        const RecorderPointSummary &s = pen.points.summary();
        earliest = std::min(earliest, s.earliestMs);
        latest = std::max(latest, s.latestMs);
    }
    if (latest > earliest)
        return RecorderWindow{double(earliest), double(latest)};
    return std::nullopt;
}

std::optional<RecorderWindow> recorderAppliedWindow(double a, double b, double s, double e)
{
    s = clampSafe(s, a, b);
    // A window within 1 ms of the full extent counts as the default view: over 0 to 10000, a span
    // of 9999 gives none, while 9998 passes this first test.
    e = clampSafe(e, a, b);
    // Written so that a NaN end gives the default view rather than a broken window.
    if (!(e - s < b - a - 1) || !(e - s >= kRecorderMinWindowMs))
        return std::nullopt;
    return RecorderWindow{s, e};
}

double recorderBoundedSpan(double span, double extent)
{
    // Checked first, since the minimum span would otherwise exceed the extent.
    if (extent < kRecorderMinZoomSpanMs)
        return extent;
    return std::min(std::max(span, kRecorderMinZoomSpanMs), extent);
}

// Shifts without resizing, so `span` must not exceed `b - a`; otherwise the second shift would put
// the start before `a`.
RecorderWindow recorderPushedInside(double start, double span, double a, double b)
{
    RecorderWindow w{start, start + span};
    if (w.startMs < a)
        w = {a, a + span};
    if (w.endMs > b)
        w = {b - span, b};
    return w;
}

double recorderPlotFraction(const RecorderLayout &layout, double x)
{
    const double width = layout.plot.right() - layout.plot.left();
    if (!(width > 0))
        return 0;
    return std::clamp((x - layout.plot.left()) / width, 0.0, 1.0);
}

std::optional<RecorderWindow> recorderZoomWindow(const RecorderLayout &layout,
                                                 const std::optional<RecorderWindow> &current, double x,
                                                 double dy)
{
    const double extent = layout.extentEndMs - layout.extentStartMs;
    // A NaN `dy` would otherwise fail `dy > 0` and zoom in.
    if (dy == 0 || !(extent > 0) || std::isnan(dy))
        return std::nullopt;
    const RecorderWindow w = current.value_or(RecorderWindow{layout.extentStartMs, layout.extentEndMs});
    const double span = w.endMs - w.startMs;
    const double factor = dy > 0 ? 1 / 0.85 : 0.85;
    const double next = recorderBoundedSpan(factor * span, extent);
    const double f = recorderPlotFraction(layout, x);
    // Keeps the instant under `x` in place: at f = 0.5, a span going from 100000 to 85000 moves
    // the start by 50000 - 42500 = 7500 ms.
    const double start = w.startMs + f * span - f * next;
    return recorderPushedInside(start, next, layout.extentStartMs, layout.extentEndMs);
}

RecorderDragAnchor recorderDragAnchor(const RecorderLayout &layout, double focalX)
{
    return {layout.timeAtXUnclamped(focalX), layout.viewEndMs - layout.viewStartMs};
}

std::optional<RecorderWindow> recorderDragWindow(const RecorderLayout &layout,
                                                 const RecorderDragAnchor &anchor, double focalX,
                                                 double scale)
{
    const double extent = layout.extentEndMs - layout.extentStartMs;
    if (!(extent > 0))
        return std::nullopt;
    if (scale == 0 || !std::isfinite(scale))
        scale = 1;
    // `scale` is relative to the span held in the anchor, not to the previous step, so 2 halves
    // that span before bounding.
    const double next = recorderBoundedSpan(anchor.spanMs / scale, extent);
    const double f = recorderPlotFraction(layout, focalX);
    const RecorderWindow w =
        recorderPushedInside(anchor.instantMs - f * next, next, layout.extentStartMs, layout.extentEndMs);
    // An unchanged view yields none, for example when dragging on against an end of the extent.
    if (w.startMs == layout.viewStartMs && w.endMs == layout.viewEndMs)
        return std::nullopt;
    return w;
}

RecorderReset recorderResetWindow(const std::optional<RecorderWindow> &current,
                                  const std::optional<PanDomain> &domain)
{
    if (!domain)
        return current ? RecorderReset{true, std::nullopt} : RecorderReset{};
    if (!current)
        return {};
    const double span = current->endMs - current->startMs;
    if (!(span > 0))
        return {};
    // Keeps the zoom level and moves the end to the domain's ceiling; as the spans match,
    // comparing starts is enough.
    const RecorderWindow live{domain->ceilingMs - span, domain->ceilingMs};
    if (live.startMs == current->startMs)
        return {};
    return {true, live};
}

bool recorderInCursorBand(const RecorderLayout &layout, double x)
{
    return x >= layout.plot.left() - kRecorderCursorBandPx &&
           x <= layout.plot.right() + kRecorderCursorBandPx;
}

} // namespace vo
