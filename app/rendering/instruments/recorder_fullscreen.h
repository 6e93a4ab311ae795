#pragma once

// A recorder over the whole window: nameplate, pen rack and the interactive
// chart, panning back through history chunk by chunk when the panel allows it.

#include "app/design_system/theme/themed_widget.h"
#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/instruments/recorder_layout.h"

#include <QColor>
#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vo {

class RecorderChart;

using RecorderTrackLoader = std::function<QCoro::Task<std::vector<RecorderHistoryTrack>>()>;

struct RecorderFullscreenParams {
    QString title;
    RecorderPens series;
    QString leftUnit;
    QString rightUnit;
    bool isStale = false;
    RecorderTrackLoader historyLoader;          // comparison tracks, or none
    std::optional<RecorderPanSource> panSource; // none: the tile's pens without panning
};

// The comparison-track note of the nameplate: none without a loader.
std::optional<QString> recorderHistoryNote(bool hasLoader, bool loading, bool failed,
                                           const std::vector<RecorderHistoryTrack> &tracks,
                                           double nameplateWidth);
// The pen whose reading the nameplate shows: the first that is not a setpoint pen, else the first.
const RecorderSeries *recorderNameplatePen(const std::vector<RecorderSeries> &series);
// The nameplate's word that the view holds still while the dashboard behind it
// goes on: "paused · as of " and the clock time of the reading it shows, or
// "paused" without a reading.
QString recorderPausedNote(const std::vector<RecorderSeries> &series);
// The pens handed to the chart: copies of `shown` with a pen hidden exactly when
// its name is the name of a pen of `series` whose index is in `hidden`.
std::vector<RecorderSeries> recorderPensToShow(const std::vector<RecorderSeries> &shown,
                                               const std::vector<RecorderSeries> &series,
                                               const std::set<int> &hidden);
// The hidden set after a tap on pen `index`; the last shown pen stays shown.
std::set<int> recorderToggledPens(std::set<int> hidden, int index, std::size_t penCount);

class RecorderFullscreen : public Themed<QWidget> {
    Q_OBJECT
public:
    // Covers the window that holds `context` and completes when the view closes.
    static QCoro::Task<> open(QWidget *context, RecorderFullscreenParams params);

    explicit RecorderFullscreen(RecorderFullscreenParams params, QWidget *parent = nullptr);
    ~RecorderFullscreen() override;

    // What the close button and Escape do.
    void setOnClose(std::function<void()> onClose);
    void requestClose();
    // Stops the history work: nothing fetched or loaded afterwards changes the view.
    void detach();

    void togglePen(int index);
    const std::set<int> &hiddenPens() const;
    RecorderChart *chart() const;
    std::optional<QString> historyNote() const;
    QString pausedNote() const;
    QString readingText() const;
    QColor readingColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;

private:
    struct State;
    std::unique_ptr<State> d;
    void rebuild();
    void scheduleRebuild();
    void layoutChildren();
};

} // namespace vo
