/*
 * Looks up a pen's reading nearest to a given time and builds the comparison cells for that time
 * from history tracks. Each cell comes from shifting the time into its track, finding the nearest
 * sample there and rejecting it if it lies further off than the series' own spacing allows.
 * Samples without a value are passed over in the search, yet they still count towards that
 * spacing.
 */
#include "app/rendering/instruments/recorder_samples.h"

#include <algorithm>
#include <limits>

namespace vo {

namespace {

// |a - b| without overflow, saturating.
qint64 distanceMs(qint64 a, qint64 b)
{
    const qint64 hi = std::max(a, b);
    const qint64 lo = std::min(a, b);
    // The difference can overflow only when lo is negative, and then max + lo itself cannot. With
    // lo = -1 and hi = max, hi exceeds max - 1, so the result saturates at max.
    if (lo < 0 && hi > std::numeric_limits<qint64>::max() + lo)
        return std::numeric_limits<qint64>::max();
    return hi - lo;
}

// Samples out of time order cannot be searched: the nearest is found by a walk
// with the same rules (nearest, then earlier, then first in row order).
std::optional<RecorderPoint> nearestByWalk(std::span<const RecorderPoint> pts, qint64 t)
{
    const RecorderPoint *best = nullptr;
    qint64 bestDistance = 0;
    for (const RecorderPoint &p : pts) {
        if (!p.hasValue())
            continue;
        const qint64 d = distanceMs(p.timeMs, t);
        // At equal distance the earlier time wins: for t = 100, samples at 90 and 110 give 90.
        // Equal times fail both tests, so the first in row order stays.
        if (!best || d < bestDistance || (d == bestDistance && p.timeMs < best->timeMs)) {
            best = &p;
            bestDistance = d;
        }
    }
    return best ? std::optional<RecorderPoint>(*best) : std::nullopt;
}

} // namespace

std::optional<RecorderPoint> recorderNearestSample(const RecorderSeries &pen, qint64 t)
{
    const auto pts = pen.points.span();
    if (pts.empty())
        return std::nullopt;
    if (!pen.points.summary().timeOrdered)
        return nearestByWalk(pts, t);

    // The binary search relies on time order. A sample exactly at t falls on the "after" side,
    // where its distance of 0 beats anything earlier.
    const auto first = std::lower_bound(pts.begin(), pts.end(), t,
                                        [](const RecorderPoint &p, qint64 v) { return p.timeMs < v; });
    const std::size_t index = std::size_t(first - pts.begin());

    const RecorderPoint *after = nullptr;
    for (std::size_t i = index; i < pts.size(); ++i)
        if (pts[i].hasValue()) {
            after = &pts[i];
            break;
        }
    const RecorderPoint *before = nullptr;
    for (std::size_t i = index; i > 0; --i)
        if (pts[i - 1].hasValue()) {
            // Of the samples sharing its millisecond, the first with a value.
            std::size_t k = i - 1;
            for (std::size_t j = k; j > 0 && pts[j - 1].timeMs == pts[k].timeMs; --j)
                if (pts[j - 1].hasValue())
                    k = j - 1;
            before = &pts[k];
            break;
        }

    if (!after && !before)
        return std::nullopt;
    if (!before)
        return *after;
    if (!after)
        return *before;
    // The strict comparison gives a tie to the earlier sample, matching the walk over unordered
    // points.
    return distanceMs(after->timeMs, t) < distanceMs(t, before->timeMs) ? *after : *before;
}

double recorderHistoryToleranceMs(const RecorderSeries &pen)
{
    const std::size_t n = pen.points.size();
    if (n < 2)
        return 0;
    // The tolerance is three times the mean interval: 5 points spanning 240000 ms give 3 * 240000
    // / 4 = 180000 ms. Converting before subtracting avoids integer overflow. A result of 0 means
    // that just an exact time match is accepted.
    const double span = double(pen.points[n - 1].timeMs) - double(pen.points[0].timeMs);
    return span > 0 ? 3 * span / double(n - 1) : 0;
}

// Returns one cell per track, in track order, so callers can match them by index; a track with no
// series of the pen's name, or no sample close enough, leaves an empty cell.
std::vector<std::optional<QString>> recorderHistoryCellsFor(qint64 t, const RecorderCellFormatter &format,
                                                            const std::vector<RecorderHistoryTrack> &history,
                                                            const RecorderSeries &pen)
{
    std::vector<std::optional<QString>> cells;
    cells.reserve(history.size());
    for (const RecorderHistoryTrack &track : history) {
        const auto it = std::find_if(track.series.begin(), track.series.end(),
                                     [&](const RecorderSeries &s) { return s.name == pen.name; });
        if (it == track.series.end()) {
            cells.emplace_back();
            continue;
        }
        // A positive offset looks back in time: t = 5000 with an offset of 2000 searches around
        // 3000.
        const qint64 shifted = t - qint64(track.offset.count());
        const std::optional<RecorderPoint> sample = recorderNearestSample(*it, shifted);
        if (!sample || !sample->hasValue() ||
            double(distanceMs(sample->timeMs, shifted)) > recorderHistoryToleranceMs(*it)) {
            cells.emplace_back();
            continue;
        }
        // The formatter gets the pen passed in, not the track's series, so history readings are
        // formatted like the current one.
        cells.emplace_back(format ? format(pen, sample->value) : QString::number(sample->value));
    }
    return cells;
}

} // namespace vo
