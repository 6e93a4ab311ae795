#pragma once

// The fetched history of one full-screen view, per chunk, stitched into
// continuous frames on demand. Bounded: beyond the chunk limit the chunks
// farthest from the window's centre go, and their spans leave the coverage so
// they show as unfetched and are fetched again when the user pans back to them.

#include "app/data/models/data_frame.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/pan_chunk.h"

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace vo {

class PanBuffer {
public:
    static constexpr std::size_t kMaxChunks = 256;

    explicit PanBuffer(PanChunkGeometry geometry, std::size_t maxChunks = kMaxChunks);

    const PanChunkGeometry &geometry() const { return m_geometry; }
    const Coverage &coverage() const { return *m_coverage; }
    // Shared with the chart's PanDomain.
    std::shared_ptr<const Coverage> sharedCoverage() const { return m_coverage; }
    std::size_t chunkCount() const { return m_chunks.size(); }
    // The most chunks it keeps.
    std::size_t capacity() const { return m_maxChunks; }
    bool holds(qint64 index) const { return m_chunks.count(index) != 0; }

    // Keeps the samples of the chunk's own span, in typed columns; the span
    // becomes covered even when nothing was kept. When the buffer then holds
    // more than its limit, the chunks farthest from the centre of
    // [windowStartMs, windowEndMs) are evicted, the later of two as far
    // (never the one just adopted): the order in which a window's chunks are
    // wanted (panChunksNearest), so what a window wants is what it keeps.
    void adopt(qint64 index, const std::vector<DataFrame> &frames, qint64 windowStartMs, qint64 windowEndMs);
    // Without a window: the adopted chunk's own span counts as the window.
    void adopt(qint64 index, const std::vector<DataFrame> &frames);

    // The stored frames of the chunks overlapping [a, b), joined per series.
    std::vector<DataFrame> framesFor(qint64 a, qint64 b) const;

    // Bytes held by the stored frames' values (an estimate for the benchmark report).
    std::size_t approximateBytes() const;

private:
    void evictFarthest(qint64 keep, qint64 windowStartMs, qint64 windowEndMs);

    PanChunkGeometry m_geometry;
    std::size_t m_maxChunks;
    std::shared_ptr<Coverage> m_coverage;
    std::map<qint64, std::vector<DataFrame>> m_chunks;
};

// The key by which frames of different chunks are the same series: the frame's
// name, else its field names joined by U+0000.
QString panFrameKey(const DataFrame &frame);

// Of the chunks overlapping [a, b), at most `limit` indices, those nearest the
// centre of [windowStartMs, windowEndMs) first, the earlier of two as near.
// Walks outwards from the centre: a window of years costs no more than the limit.
std::vector<qint64> panChunksNearest(const PanChunkGeometry &geometry, qint64 a, qint64 b,
                                     qint64 windowStartMs, qint64 windowEndMs, std::size_t limit);

// The frames without their rows after `lastMs`; frames left with no row are
// dropped. Frames with nothing after it are passed on as they are.
std::vector<DataFrame> panFramesThrough(std::vector<DataFrame> frames, qint64 lastMs);

} // namespace vo
