#pragma once

// The strip-chart recorder widget of both forms: the compact, still chart of a
// dashboard tile and the interactive chart of the full-screen view, with its
// zoom, pan, cursor, caliper and navigator.

#include "app/rendering/instruments/recorder_layout.h"
#include "app/rendering/instruments/recorder_shading.h"

#include "app/design_system/theme/themed_widget.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vo
