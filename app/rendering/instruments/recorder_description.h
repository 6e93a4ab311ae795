#pragma once

// A recorder in words, for a screen reader: how many pens it draws over which
// span, each pen's latest reading in view and the limit that reading is past.
// The chart keeps it as its accessible description, so it always tells what
// the chart shows now (a panned full-screen view tells its own window).

#include "app/rendering/instruments/recorder_series.h"
#include "app/rendering/readings/safety_family.h"

#include <QString>

#include <optional>
#include <vector>

namespace vo {

struct VorantisColors;

// The limit a reading lies past: the edge of the band it stands in, on the
// side away from the pen's normal band.
struct RecorderLimitCrossed {
    double value = 0;
    QString label; // the value as the pen writes it
    bool above = true;
    SafetyFamily family = SafetyFamily::neutral;
    bool operator==(const RecorderLimitCrossed &) const = default;
};

// Of the pen's own thresholds, whose colours tell a normal band from an
// abnormal one in the palette; none while the reading is in a normal band,
// or when no band is normal.
std::optional<RecorderLimitCrossed> recorderLimitCrossed(const RecorderSeries &pen, double value,
                                                         const VorantisColors &palette);

// "24 hours", "1 hour", "45 minutes", "3 days"…
QString recorderSpanWords(double spanMs);

// The pens drawn (shown, not setpoints) in the view from `viewStartMs` to `viewEndMs`.
QString recorderChartDescription(const std::vector<RecorderSeries> &pens, double viewStartMs,
                                 double viewEndMs, bool isStale, const VorantisColors &palette);

} // namespace vo
