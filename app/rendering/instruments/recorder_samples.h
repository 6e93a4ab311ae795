#pragma once

// The sample look-ups behind the recorder's cursor read-out and caliper: the
// reading of a pen nearest to an instant, and the readings of comparison
// tracks at the same instant shifted back by each track's offset.

#include "app/rendering/instruments/recorder_series.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

// The pen's sample with a value nearest to `t`; on a tie the earlier one, and
// of several samples in the same millisecond before `t` the first that has a
// value. None when the pen has no sample with a value.
std::optional<RecorderPoint> recorderNearestSample(const RecorderSeries &pen, qint64 t);

// How far from the asked instant a comparison sample still counts: three mean
// sample spacings of the pen, 0 (an exact match only) for fewer than two
// samples or a pen whose samples share one instant.
double recorderHistoryToleranceMs(const RecorderSeries &pen);

// Formats a comparison reading in the live pen's format.
using RecorderCellFormatter = std::function<QString(const RecorderSeries &livePen, double value)>;

// One cell per comparison track, in track order: the track's reading of the
// pen with the live pen's name at `t` minus the track's offset, or none when
// the track has no such pen or no sample close enough.
std::vector<std::optional<QString>> recorderHistoryCellsFor(qint64 t, const RecorderCellFormatter &format,
                                                            const std::vector<RecorderHistoryTrack> &history,
                                                            const RecorderSeries &pen);

} // namespace vo
