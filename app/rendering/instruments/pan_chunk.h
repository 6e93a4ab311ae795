#pragma once

// History is fetched in fixed chunks aligned to one origin, so an instant
// always falls into the same chunk whatever the window, and a fetched chunk
// serves every later window. Also the records through which a dashboard panel
// hands the means to fetch history and comparison tracks to the recorder.

#include "app/data/models/data_frame.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_series.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

struct PanChunkSpan {
    qint64 startMs = 0;
    qint64 endMs = 0; // exclusive

    bool operator==(const PanChunkSpan &) const = default;
    QString toString() const; // "[start,end)"
};

struct PanChunkGeometry {
    qint64 bucketMs = 60'000;          // the pens' seed bucket; always positive
    qint64 originMs = 946'857'600'000; // Monday 3 January 2000, 00:00 UTC
    qint64 bucketsPerChunk = 256;
    qint64 padBuckets = 1; // fetched on each side of a chunk, never stored

    qint64 chunkLengthMs() const { return bucketMs * bucketsPerChunk; }
    PanChunkSpan canonical(qint64 index) const;
    // The canonical span widened by the padding on each side.
    PanChunkSpan requestSpan(qint64 index) const;
    // Rounds towards minus infinity, also before the origin.
    qint64 chunkIndexAt(qint64 t) const;
    // Ascending indices of the chunks that [a, b) touches; empty when a >= b.
    std::vector<qint64> chunksCovering(qint64 a, qint64 b) const;

    bool operator==(const PanChunkGeometry &) const = default;
    QString toString() const; // "PanChunkGeometry(bucket 60000ms x 256, pad 1, origin 946857600000)"
};

std::size_t qHash(const PanChunkSpan &s, std::size_t seed = 0) noexcept;
std::size_t qHash(const PanChunkGeometry &g, std::size_t seed = 0) noexcept;

// What the chart may pan over; `coverage` is the view's live coverage, so the
// chart sees new runs as chunks arrive and old ones go as they are evicted.
struct PanDomain {
    double floorMs = 0;   // earliest instant the user may pan to
    double ceilingMs = 0; // the live edge of the dashboard range
    std::shared_ptr<const Coverage> coverage;
};

using RecorderFloorLoader = std::function<QCoro::Task<qint64>()>;
using RecorderChunkFetcher = std::function<QCoro::Task<std::vector<DataFrame>>(
    qint64 index, qint64 startMs, qint64 endMs, qint64 bucketMs)>;

// Built by the dashboard panel tile from the history fetchers.
struct RecorderPanFeed {
    qint64 latestMs = 0; // end of the dashboard range when the tile was built
    RecorderFloorLoader loadFloor;
    RecorderChunkFetcher fetchChunk;
};

// Built by the recorder when its full screen opens.
struct RecorderPanSource {
    PanChunkGeometry geometry;
    qint64 ceilingMs = 0;
    RecorderFloorLoader loadFloor;
    RecorderChunkFetcher fetchChunk;
    std::function<std::vector<RecorderSeries>(const std::vector<DataFrame> &)> toSeries;
};

// A comparison track as fetched: the times are as the query returned them.
struct RecorderHistoryFrames {
    QString label;
    std::chrono::milliseconds offset{0};
    std::vector<DataFrame> frames;
};

using RecorderHistoryLoader = std::function<QCoro::Task<std::vector<RecorderHistoryFrames>>()>;

// What the dashboard panel tile hands a recorder panel for its full-screen
// view: either may be missing.
struct RecorderFeeds {
    std::optional<RecorderPanFeed> panFeed;
    RecorderHistoryLoader historyLoader;
};

} // namespace vo
