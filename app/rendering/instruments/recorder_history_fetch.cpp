#include "app/rendering/instruments/recorder_history_fetch.h"

#include "lib/async/spawn.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

struct RecorderHistoryFetch::State {
    RecorderPanSource source;
    std::optional<RecorderWindow> seed;
    std::function<void()> changed;
    bool alive = true;
    bool started = false;

    std::optional<PanBuffer> buffer;
    std::optional<qint64> floor;
    std::set<qint64> inFlight;
    std::set<qint64> failed;
    std::vector<qint64> queue;
    RecorderPens materialised;
    std::optional<std::pair<qint64, qint64>> covering;
    std::optional<RecorderWindow> lastWindow;
    // What the chart is told is covered: the buffer's coverage, plus the span
    // of the tile's own pens while those are on show.
    std::shared_ptr<Coverage> shown = std::make_shared<Coverage>();

    // A fetch that completes at once re-enters the pump from inside it.
    bool pumping = false;
    bool pumpAgain = false;
};

using State = RecorderHistoryFetch::State;

qint64 recorderRoundMs(double ms)
{
    if (!std::isfinite(ms))
        return 0;
    constexpr double kLimit = 9.0e18;
    return std::llround(std::clamp(ms, -kLimit, kLimit));
}

std::optional<RecorderWindow> recorderSeedWindow(const std::vector<RecorderSeries> &pens)
{
    qint64 start = std::numeric_limits<qint64>::max();
    qint64 end = std::numeric_limits<qint64>::min();
    for (const RecorderSeries &pen : pens) {
        if (pen.points.empty())
            continue;
        const RecorderPointSummary &sum = pen.points.summary();
        start = std::min(start, sum.earliestMs);
        end = std::max(end, sum.latestMs);
    }
    if (start >= end)
        return std::nullopt;
    return RecorderWindow{double(start), double(end)};
}

namespace {

qint64 chunkLength(const State &s)
{
    return s.source.geometry.chunkLengthMs();
}

PanBuffer &ensureBuffer(State &s)
{
    if (!s.buffer)
        s.buffer.emplace(s.source.geometry);
    return *s.buffer;
}

// The floor, else the start of the tile's own data.
std::optional<qint64> floorOf(const State &s)
{
    if (s.floor)
        return s.floor;
    if (s.seed)
        return recorderRoundMs(s.seed->startMs);
    return std::nullopt;
}

// The last window widened by a chunk on each side.
std::pair<qint64, qint64> marginSpan(const State &s)
{
    const qint64 len = chunkLength(s);
    return {recorderRoundMs(s.lastWindow->startMs) - len, recorderRoundMs(s.lastWindow->endMs) + len};
}

void notify(State &s)
{
    if (!s.alive || !s.changed)
        return;
    const std::function<void()> fn = s.changed;
    try {
        fn();
    } catch (...) {
        async::reportUnhandled(std::current_exception(), QStringLiteral("recorder history"));
    }
}

// Keeps `shown` equal to what is drawn, in place (the chart holds it), each
// change moving its version on.
void syncShown(State &s)
{
    Coverage want = s.buffer ? s.buffer->coverage() : Coverage();
    // The tile's own samples are data at hand, not unfetched time; once the
    // stitched pens replace them, only fetched chunks count.
    if (!s.materialised && s.seed)
        want.add(recorderRoundMs(s.seed->startMs), recorderRoundMs(s.seed->endMs) + 1);
    if (want.runs() == s.shown->runs())
        return;
    constexpr qint64 kAll = std::numeric_limits<qint64>::max() / 2;
    s.shown->remove(-kAll, kAll);
    for (const CoverageRun &run : want.runs())
        s.shown->add(run.startMs, run.endMs);
}

void materialise(State &s)
{
    if (!s.buffer || !s.lastWindow)
        return;
    const auto [a, b] = marginSpan(s);
    // Nothing after the live edge: the view shows the data as of its opening.
    const std::vector<DataFrame> frames = panFramesThrough(s.buffer->framesFor(a, b), s.source.ceilingMs);
    s.materialised = nullptr;
    if (!frames.empty() && s.source.toSeries) {
        try {
            s.materialised = std::make_shared<const std::vector<RecorderSeries>>(s.source.toSeries(frames));
        } catch (...) {
            // Frames the panel's mapping cannot take: the tile's pens stay on show.
            async::reportUnhandled(std::current_exception(), QStringLiteral("recorder history stitch"));
        }
    }
    syncShown(s);
}

// The chunks the last window wants and does not have, nearest its centre
// first. Of a window wider than the buffer only as many as it holds are
// wanted, those nearest the centre: the buffer keeps the same ones.
void plan(State &s)
{
    s.queue.clear();
    if (!s.lastWindow)
        return;
    const std::optional<qint64> floor = floorOf(s);
    const qint64 ceiling = s.source.ceilingMs;
    if (!floor || *floor >= ceiling)
        return;
    const auto [a, b] = marginSpan(s);
    const qint64 lo = std::clamp(a, *floor, ceiling);
    const qint64 hi = std::clamp(b, *floor, ceiling);
    if (lo >= hi)
        return;
    const PanBuffer &buffer = ensureBuffer(s);
    for (qint64 i : panChunksNearest(s.source.geometry, lo, hi, a, b, buffer.capacity()))
        if (!buffer.holds(i) && !s.inFlight.count(i) && !s.failed.count(i))
            s.queue.push_back(i);
}

QCoro::Task<> fetchOne(std::weak_ptr<State> weak, qint64 index);

void pump(const std::shared_ptr<State> &s)
{
    if (s->pumping) {
        s->pumpAgain = true;
        return;
    }
    s->pumping = true;
    do {
        s->pumpAgain = false;
        plan(*s);
        std::vector<qint64> starting;
        while (s->inFlight.size() + starting.size() < RecorderHistoryFetch::kMaxInFlight &&
               !s->queue.empty()) {
            starting.push_back(s->queue.front());
            s->queue.erase(s->queue.begin());
        }
        for (qint64 i : starting)
            s->inFlight.insert(i);
        for (qint64 i : starting) {
            if (!s->alive)
                break;
            async::spawn(fetchOne(s, i), QStringLiteral("recorder history chunk"));
        }
    } while (s->pumpAgain && s->alive);
    s->pumping = false;
}

// The window the chart reports; true when the pens to show changed.
bool takeWindow(const std::shared_ptr<State> &s, double startMs, double endMs)
{
    s->lastWindow = RecorderWindow{startMs, endMs};
    ensureBuffer(*s);
    const qint64 len = chunkLength(*s);
    const PanChunkGeometry &g = s->source.geometry;
    const std::pair<qint64, qint64> candidate{g.chunkIndexAt(recorderRoundMs(startMs) - len),
                                              g.chunkIndexAt(recorderRoundMs(endMs) + len)};
    bool changed = false;
    if (candidate != s->covering) {
        s->covering = candidate;
        materialise(*s);
        changed = true;
    }
    pump(s);
    return changed;
}

QCoro::Task<> fetchOne(std::weak_ptr<State> weak, qint64 index)
{
    RecorderChunkFetcher fetch;
    PanChunkSpan span;
    qint64 bucketMs = 0;
    {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || !s->alive)
            co_return;
        fetch = s->source.fetchChunk;
        span = s->source.geometry.requestSpan(index);
        bucketMs = s->source.geometry.bucketMs;
    }
    std::optional<std::vector<DataFrame>> frames;
    if (fetch) {
        try {
            QCoro::Task<std::vector<DataFrame>> task = fetch(index, span.startMs, span.endMs, bucketMs);
            frames = co_await std::move(task);
        } catch (...) {
            // Counted as failed below; the rest of the window is still fetched.
        }
    }
    // The view may have closed while the chunk was on its way.
    const std::shared_ptr<State> s = weak.lock();
    if (!s || !s->alive)
        co_return;
    s->inFlight.erase(index);
    bool adopted = false;
    if (frames) {
        try {
            PanBuffer &buffer = ensureBuffer(*s);
            if (s->lastWindow) {
                const auto [a, b] = marginSpan(*s);
                buffer.adopt(index, *frames, a, b);
            } else {
                buffer.adopt(index, *frames);
            }
            adopted = true;
        } catch (...) {
        }
    }
    if (!adopted)
        s->failed.insert(index);
    materialise(*s);
    syncShown(*s);
    pump(s);
    notify(*s);
}

QCoro::Task<> resolveFloor(std::weak_ptr<State> weak)
{
    RecorderFloorLoader load;
    {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || !s->alive)
            co_return;
        load = s->source.loadFloor;
    }
    if (!load)
        co_return;
    std::optional<qint64> floor;
    try {
        QCoro::Task<qint64> task = load();
        floor = co_await std::move(task);
    } catch (...) {
        // Silent: the start of the tile's own data stands in for the floor.
    }
    const std::shared_ptr<State> s = weak.lock();
    if (!s || !s->alive || !floor)
        co_return;
    s->floor = *floor;
    // The window shown may now reach further back: fetch for it again.
    if (s->lastWindow) {
        const RecorderWindow w = *s->lastWindow;
        takeWindow(s, w.startMs, w.endMs);
    }
    notify(*s);
}

} // namespace

RecorderHistoryFetch::RecorderHistoryFetch(RecorderPanSource source, std::optional<RecorderWindow> seedWindow,
                                           std::function<void()> changed)
    : d(std::make_shared<State>())
{
    d->source = std::move(source);
    d->seed = seedWindow;
    d->changed = std::move(changed);
}

RecorderHistoryFetch::~RecorderHistoryFetch()
{
    // A completion running right now may still hold the state: it must not
    // call back into a view that is going away.
    d->alive = false;
    d->changed = nullptr;
}

void RecorderHistoryFetch::start()
{
    if (d->started)
        return;
    d->started = true;
    async::spawn(resolveFloor(d), QStringLiteral("recorder history floor"));
}

void RecorderHistoryFetch::onViewWindow(double startMs, double endMs)
{
    if (!std::isfinite(startMs) || !std::isfinite(endMs) || startMs > endMs)
        return;
    if (takeWindow(d, startMs, endMs))
        notify(*d);
}

std::optional<PanDomain> RecorderHistoryFetch::domain()
{
    const std::optional<qint64> floor = floorOf(*d);
    if (!floor || *floor >= d->source.ceilingMs)
        return std::nullopt;
    ensureBuffer(*d);
    syncShown(*d);
    return PanDomain{double(*floor), double(d->source.ceilingMs), d->shown};
}

RecorderPens RecorderHistoryFetch::materialised() const
{
    return d->materialised;
}

const PanBuffer *RecorderHistoryFetch::buffer() const
{
    return d->buffer ? &*d->buffer : nullptr;
}

std::optional<qint64> RecorderHistoryFetch::floorMs() const
{
    return d->floor;
}

const std::set<qint64> &RecorderHistoryFetch::inFlight() const
{
    return d->inFlight;
}

const std::set<qint64> &RecorderHistoryFetch::failed() const
{
    return d->failed;
}

const std::vector<qint64> &RecorderHistoryFetch::queued() const
{
    return d->queue;
}

std::optional<std::pair<qint64, qint64>> RecorderHistoryFetch::covering() const
{
    return d->covering;
}

} // namespace vo
