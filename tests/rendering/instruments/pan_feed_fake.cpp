/*
 * Records each chunk request as a call that stays pending until a test completes it. The fetcher
 * handed out refers to the call list only weakly, so it may outlive the feed; asked after that, it
 * fails with a broken promise. The floor is a single shared task that each load awaits.
 */
#include "tests/rendering/instruments/pan_feed_fake.h"

namespace vo::test {

namespace {

using Frames = PanFeedFake::Frames;
using Calls = std::vector<PanFeedFake::Call>;

QCoro::Task<Frames> fakeChunkFetch(std::weak_ptr<Calls> calls, qint64 index, qint64 startMs, qint64 endMs,
                          qint64 bucketMs)
{
    async::SharedTask<Frames> task;
    if (const auto list = calls.lock()) {
        async::Completer<Frames> done;
        // The task is taken before the completer is moved into the list.
        task = done.task();
        list->push_back(PanFeedFake::Call{index, startMs, endMs, bucketMs, std::move(done)});
    } else {
        task = async::SharedTask<Frames>::failed(std::make_exception_ptr(async::BrokenPromise()));
    }
    co_return co_await task;
}

QCoro::Task<qint64> fakeFloorLoad(async::SharedTask<qint64> floor)
{
    co_return co_await floor;
}

} // namespace

PanFeedFake::~PanFeedFake()
{
    // A fetch broken here may start another: empty the list until it stays empty.
    while (!m_calls->empty()) {
        // Moved into a local first: the completers die at the end of the pass, when m_calls is
        // already empty and can take a fetch started by a resumed one.
        const std::vector<Call> open = std::move(*m_calls);
        m_calls->clear();
    }
}

RecorderFloorLoader PanFeedFake::floorLoader() const
{
    return [task = floor.task()] { return fakeFloorLoad(task); };
}

RecorderChunkFetcher PanFeedFake::chunkFetcher() const
{
    return [calls = std::weak_ptr(m_calls)](qint64 index, qint64 startMs, qint64 endMs, qint64 bucketMs) {
        return fakeChunkFetch(calls, index, startMs, endMs, bucketMs);
    };
}

std::vector<qint64> PanFeedFake::indices() const
{
    std::vector<qint64> out;
    for (const Call &c : *m_calls)
        out.push_back(c.index);
    return out;
}

std::vector<async::Completer<Frames>> PanFeedFake::open(qint64 index) const
{
    std::vector<async::Completer<Frames>> out;
    for (const Call &c : *m_calls)
        if (c.index == index && !c.done.isCompleted())
            out.push_back(c.done);
    return out;
}

} // namespace vo::test
