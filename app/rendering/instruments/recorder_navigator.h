#pragma once

// The overview strip under the interactive recorder: a miniature of the
// primary trace over a span wider than the window, and a brush marking the
// window. Dragging the brush pans, dragging an edge resizes, pressing outside
// the brush jumps there.

#include "app/design_system/theme/themed_widget.h"
#include "app/rendering/instruments/recorder_painter.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

// The strip is never narrower than this brush, nor may an edge drag make the
// window shorter than kRecorderNavigatorMinWindowMs.
inline constexpr double kRecorderNavigatorMinBrushPx = 18;
inline constexpr double kRecorderNavigatorMinWindowMs = 5000;
inline constexpr double kRecorderNavigatorEdgePx = 16;
inline constexpr double kRecorderNavigatorHeight = 34;

// The span the strip shows: the layout's extent without a domain; with one,
// what is fetched and visible, at least three windows wide where the domain
// allows (back in time first), and never outside the domain.
RecorderWindow recorderNavigatorExtent(const RecorderLayout &layout);

// The drags of the strip, relative to the window at the drag start.
class RecorderNavigatorDrag {
public:
    enum class Mode { none, move, startEdge, endEdge };

    struct Span {
        double extentStartMs = 0;
        double extentEndMs = 0;
        double viewStartMs = 0;
        double viewEndMs = 0;
    };

    // Starts a drag at x on a strip `width` px wide (1 when not laid out yet).
    // A press outside the brush jumps: the window to request at once.
    std::optional<RecorderWindow> start(const Span &span, double x, double width);
    // The window to request, or none outside a drag.
    std::optional<RecorderWindow> update(const Span &span, double x, double width) const;
    void end() { m_mode = Mode::none; }

    Mode mode() const { return m_mode; }

private:
    Mode m_mode = Mode::none;
    double m_x = 0;
    double m_start = 0;
    double m_end = 0;
};

// The miniature trace kept between paints; only the painter writes it.
struct RecorderNavOverviewCache {
    RecorderPens pens; // held, so a new list at the same address is never taken for it
    double extentStartMs = 0;
    double extentEndMs = 0;
    QSizeF size;
    std::optional<std::uint64_t> coverageVersion;
    std::optional<QPainterPath> path;
    QColor color;
    int builds = 0; // for tests
};

struct NavigatorPainter {
    RecorderPens series;
    RecorderStyle style;
    double extentStartMs = 0;
    double extentEndMs = 0;
    double viewStartMs = 0;
    double viewEndMs = 0;
    std::shared_ptr<RecorderNavOverviewCache> cache;
    std::shared_ptr<const Coverage> coverage;

    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const NavigatorPainter &old) const;
};

// The strip as a widget; the chart places it and keeps its inputs current.
class RecorderNavigator : public Themed<QWidget> {
public:
    explicit RecorderNavigator(QWidget *parent = nullptr);

    // Repaints only when the painter says so.
    void setPainter(NavigatorPainter painter);
    const NavigatorPainter &painter() const { return m_painter; }
    // Asked for a new window while a drag runs.
    void setOnWindow(std::function<void(double startMs, double endMs)> fn) { m_onWindow = std::move(fn); }
    RecorderNavigatorDrag::Mode dragMode() const { return m_drag.mode(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    RecorderNavigatorDrag::Span span() const;
    void request(const std::optional<RecorderWindow> &w);

    NavigatorPainter m_painter;
    RecorderNavigatorDrag m_drag;
    std::function<void(double, double)> m_onWindow;
};

} // namespace vo
