#pragma once

// The window maths of the interactive recorder, apart from the widget so that
// each rule can be checked on its own: the window it opens on, how a requested
// window is settled, wheel zoom about the pointer, drag and pinch, the
// double-click reset and the band around the plot in which the cursor follows
// the pointer.

#include "app/rendering/instruments/recorder_layout.h"

#include <optional>
#include <vector>

namespace vo {

// Zoom never goes below this span, nor past the extent.
inline constexpr double kRecorderMinZoomSpanMs = 5000;
// A requested window shorter than this shows the default view instead.
inline constexpr double kRecorderMinWindowMs = 2500;
// The cursor follows the pointer this far beyond either side of the plot.
inline constexpr double kRecorderCursorBandPx = 8;
// Height kept under the interactive chart's time labels for the navigator.
inline constexpr double kRecorderNavigatorReserve = 46;

// Both absent, or equal start and end.
bool sameRecorderWindow(const std::optional<RecorderWindow> &a, const std::optional<RecorderWindow> &b);

// The window a pannable chart opens on: the given one when it is not empty,
// else the span of every sample of every pen; none without a pan domain.
std::optional<RecorderWindow> recorderInitialWindow(const std::vector<RecorderSeries> &pens,
                                                    const std::optional<PanDomain> &domain,
                                                    const std::optional<RecorderWindow> &initial);

// A requested window [s, e] settled against the extent [a, b]: each end is
// clamped into the extent; a window within 1 ms of the whole extent, or
// shorter than kRecorderMinWindowMs, gives none (the default view).
std::optional<RecorderWindow> recorderAppliedWindow(double a, double b, double s, double e);

// A zoom span bounded to [kRecorderMinZoomSpanMs, extent] (the extent when it
// is the shorter).
double recorderBoundedSpan(double span, double extent);

// A window of `span` from `start`, pushed back inside [a, b]: first forward
// off the start, then back off the end.
RecorderWindow recorderPushedInside(double start, double span, double a, double b);

// The fraction of the plot width at x, clamped into [0, 1].
double recorderPlotFraction(const RecorderLayout &layout, double x);

// Wheel zoom at x by a vertical delta (positive: away from the data, zoom
// out), keeping the instant under the pointer. The window to hand to
// recorderAppliedWindow, or none when nothing happens.
std::optional<RecorderWindow> recorderZoomWindow(const RecorderLayout &layout,
                                                 const std::optional<RecorderWindow> &current, double x,
                                                 double dy);

// What a drag or pinch holds on to: the instant under its focal point at the
// start (not clamped) and the view's span then.
struct RecorderDragAnchor {
    double instantMs = 0;
    double spanMs = 0;
};

RecorderDragAnchor recorderDragAnchor(const RecorderLayout &layout, double focalX);

// The window that keeps the anchored instant under the focal point at `scale`
// (0 counts as 1), bounded and inside the extent; none when nothing changes
// (the result equals the view) or there is no extent.
std::optional<RecorderWindow> recorderDragWindow(const RecorderLayout &layout,
                                                 const RecorderDragAnchor &anchor, double focalX,
                                                 double scale);

// The double-click reset. With a pan domain a set window moves to end at the
// live edge, span kept; without one the window is cleared. `changed` false
// means nothing happens.
struct RecorderReset {
    bool changed = false;
    std::optional<RecorderWindow> window;
};
RecorderReset recorderResetWindow(const std::optional<RecorderWindow> &current,
                                  const std::optional<PanDomain> &domain);

// Whether x lies in the plot or within kRecorderCursorBandPx of either side.
bool recorderInCursorBand(const RecorderLayout &layout, double x);

} // namespace vo
