#pragma once

// A recorder's pan source whose floor and chunk fetches wait until the test
// settles them by hand. Only the feed holds their completers: whatever is
// still open when the feed goes ends with a broken promise, so no fetch waits
// (and keeps its coroutine frame) for ever.

#include "app/rendering/instruments/pan_chunk.h"
#include "lib/async/shared_task.h"

#include <memory>
#include <vector>

namespace vo::test {

class PanFeedFake {
public:
    using Frames = std::vector<DataFrame>;
    struct Call {
        qint64 index = 0;
        qint64 startMs = 0;
        qint64 endMs = 0;
        qint64 bucketMs = 0;
        async::Completer<Frames> done;
    };

    PanFeedFake() = default;
    PanFeedFake(const PanFeedFake &) = delete;
    PanFeedFake &operator=(const PanFeedFake &) = delete;
    ~PanFeedFake();

    // The floor and chunk loaders of a source over this feed.
    RecorderFloorLoader floorLoader() const;
    RecorderChunkFetcher chunkFetcher() const;

    // Every fetch asked for so far, settled or not.
    const std::vector<Call> &calls() const { return *m_calls; }
    std::vector<qint64> indices() const;
    // The open fetches of a chunk, copied: settling one resumes the fetcher,
    // which may start further fetches.
    std::vector<async::Completer<Frames>> open(qint64 index) const;

    async::Completer<qint64> floor;

private:
    std::shared_ptr<std::vector<Call>> m_calls = std::make_shared<std::vector<Call>>();
};

} // namespace vo::test
