#pragma once

// The recorder chart's base layer: plot ground, unfetched history, normal and
// threshold shading, value grid and tick labels, limit rules, the primary pen's
// deviation ribbon and setpoint, the traces with their envelopes, the reading
// line, the time axis and the value pill. The thinned traces it draws come
// from a RecorderTraceCache (recorder_trace_cache.h).

#include "app/design_system/tokens/typography.h"
#include "app/rendering/instruments/recorder_layout.h"
#include "app/rendering/instruments/recorder_level_lines.h"
#include "app/rendering/instruments/recorder_shading.h"
#include "app/rendering/instruments/recorder_trace_cache.h"

#include <QColor>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {

struct VorantisTheme;

// Colours, opacities and text styles the recorder takes from the theme. All
// colours are opaque.
struct RecorderStyle {
    QColor ground;
    QColor grid;
    QColor axis;
    QColor ink;
    QColor inkSecondary;
    QColor inkMuted;
    QColor tipCore;
    QColor accent;
    QColor unfetched;
    QColor staleGrey;
    QColor staleInk;
    double bandOpacity = 0.3;
    QColor normalFill;
    double normalOpacity = 0.35;
    QColor limitRule;
    QColor warningInk;
    QColor alarmInk;
    QColor amber;
    TextStyle axisLabelStyle; // painted in inkSecondary
    TextStyle valueStyle;
    TextStyle captionStyle; // painted in inkMuted unless a colour is given
    double readoutRadius = 0; // corners of the cursor's readout card
    double hairline = 0;      // outlines of the readout card, the value pill and the navigator

    bool operator==(const RecorderStyle &) const = default;

    static RecorderStyle of(const VorantisTheme &theme);
};

struct RecorderPainter {
    RecorderPens series;
    QString leftUnit;
    QString rightUnit;
    RecorderStyle style;
    bool compact = false;
    bool isStale = false;
    double breath = 0; // 0 in the base layer
    std::optional<RecorderLayout> layout;
    std::optional<qint64> cursorTime;
    std::optional<qint64> pinnedTime;
    std::shared_ptr<const std::vector<RecorderHistoryTrack>> history; // compared by identity
    bool overlayOnly = false;
    bool drawPenTip = true;
    std::optional<RecorderInstrumentPresentation> instrument;
    // The coverage version the layout's domain had when this painter was made
    // (recorderCoverageVersion): fetched chunks change what is drawn without a
    // new layout.
    std::uint64_t coverageVersion = 0;
    // The thinned traces; without one they are computed for every paint.
    std::shared_ptr<RecorderTraceCache> traces;

    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const RecorderPainter &old) const;
};

std::uint64_t recorderCoverageVersion(const std::optional<RecorderLayout> &layout);

// Index of the primary pen among `pens` (the first with a setpoint or setpoint
// samples, else the first); none when `pens` is empty.
std::optional<std::size_t> recorderPrimaryIndex(const std::vector<const RecorderSeries *> &pens);

} // namespace vo
