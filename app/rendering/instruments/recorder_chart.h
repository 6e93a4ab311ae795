#pragma once

// The strip-chart recorder widget of both forms: the compact, still chart of a
// dashboard tile and the interactive chart of the full-screen view, with its
// zoom, pan, cursor, caliper and navigator.

#include "app/rendering/instruments/recorder_layout.h"
#include "app/rendering/instruments/recorder_shading.h"

#include "app/design_system/theme/themed_widget.h"

#include <QWidget>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace async {
class TimerSource;
}

namespace vo {

class RecorderNavigator;
struct RecorderPainter;

struct RecorderChartParams {
    RecorderPens series; // every pen in legend order
    std::optional<RecorderInstrumentPresentation> instrument;
    std::shared_ptr<const std::vector<RecorderHistoryTrack>> history; // comparison tracks, may be null
    QString leftUnit;
    QString rightUnit;
    bool isStale = false;
    bool compact = true;
    bool interactive = false;
    std::optional<PanDomain> panDomain;
    std::optional<RecorderWindow> initialWindow;
    // Told once per frame in which the visible window changed.
    std::function<void(double startMs, double endMs)> onViewWindow;
};

class RecorderChart : public Themed<QWidget> {
    Q_OBJECT
public:
    explicit RecorderChart(QWidget *parent = nullptr);
    ~RecorderChart() override;

    void setParams(RecorderChartParams params);
    const RecorderChartParams &params() const;

    // The layout of the last paint or resize; none when nothing can be drawn.
    const std::optional<RecorderLayout> &layout() const;

    // How long a press must be held before it starts the caliper.
    static constexpr std::chrono::milliseconds kHoldDelay{500};
    // The timers of the press-and-hold (the process's by default).
    void setTimerSource(async::TimerSource &timers);

    // What the chart shows: the requested window (none: the layout's default
    // view), the cursor and the caliper's anchor.
    std::optional<RecorderWindow> window() const;
    std::optional<qint64> cursorTime() const;
    std::optional<qint64> pinnedTime() const;
    // The pen tip's breath, 0 to 1 and back in 2 s; 0 while it does not breathe.
    bool isBreathing() const;
    double breath() const;
    // The overview strip of the interactive chart; null in the tile.
    RecorderNavigator *navigator() const;
    // How many times the base layer was painted into its image (for tests).
    int baseLayerPaints() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    RecorderPainter layerPainter() const;
    void refreshLayout();
    void reportViewWindow();
    void syncNavigator();
    void syncDescription();
    void reconcileBreath();
    void breathTick();
    void setWindow(const std::optional<RecorderWindow> &window);
    void applyWindow(double extentStart, double extentEnd, double start, double end);
    void zoomAt(double x, double dy);
    void scaleStart(double x);
    void scaleUpdate(double x, double scale);
    void resetZoom();
    void moveCursor(double x);
    void clearCursor();
    void startCaliper(double x);
    void tap(double x);
    void endPress();
    void holdFired();

    struct State;
    std::unique_ptr<State> d;
};

} // namespace vo
