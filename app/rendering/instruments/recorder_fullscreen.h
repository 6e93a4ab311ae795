#pragma once

// A recorder over the whole window: nameplate, pen rack and the interactive
// chart, panning back through history chunk by chunk when the panel allows it.

#include "app/design_system/theme/themed_widget.h"
#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/instruments/recorder_layout.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

using RecorderTrackLoader = std::function<QCoro::Task<std::vector<RecorderHistoryTrack>>()>;

struct RecorderFullscreenParams {
    QString title;
    RecorderPens series;
    QString leftUnit;
    QString rightUnit;
    bool isStale = false;
    RecorderTrackLoader historyLoader;      // comparison tracks, or none
    std::optional<RecorderPanSource> panSource; // none: the tile's pens without panning
};

class RecorderFullscreen : public Themed<QWidget> {
    Q_OBJECT
public:
    // Covers the window that holds `context` and completes when the view closes.
    static QCoro::Task<> open(QWidget *context, RecorderFullscreenParams params);
};

} // namespace vo
