// The recorder's data side at full-screen history sizes: mapping one pen of
// 1,000,000 rows (a sine plus a sawtooth, one second apart) from its frame,
// and the heap a pan buffer holds after 1,000 fetched chunks of 256 one-minute
// buckets (two pens, padding rows included as fetched), with the buffer's
// bound of 256 chunks and, for comparison, without it.

#include "app/design_system/tokens/colors.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/instruments/pan_buffer.h"
#include "app/rendering/instruments/recorder_history_fetch.h"
#include "app/rendering/instruments/recorder_series.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Measures the time to map a large pen, and the heap held by buffers of fetched history. The
// global allocation operators are replaced so that this counter holds the bytes currently
// allocated through new; memory taken from malloc directly is not counted. A benchmark reads the
// counter before building its object and again while the object is alive, and reports the
// difference from its last iteration. It is atomic because other threads may allocate too.
std::atomic<long long> g_inUse{0};

} // namespace

// Heap accounting for the whole program, to tell what a buffer keeps.
void *operator new(std::size_t n)
{
    // malloc(0) may return null, which would be taken for a failure below, so an empty request
    // asks for one byte.
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    // Counts the usable size of the block, which can exceed n. The delete operator can ask for the
    // same figure from the pointer alone, so additions and subtractions match without storing a
    // size.
    g_inUse += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void *operator new[](std::size_t n)
{
    // The array forms forward to the single forms, so each block is counted once.
    return operator new(n);
}
void operator delete(void *p) noexcept
{
    // Deleting null is allowed and changes nothing. The size has to be read before the block is
    // freed.
    if (p)
        g_inUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    operator delete(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    // The size passed in is the requested one, not the usable one that was added, so it is
    // ignored.
    operator delete(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

using namespace vo;

constexpr qint64 kStartMs = 1'765'843'200'000; // 2025-12-16T00:00:00Z

// A sine of amplitude 20 around 50 with a period of 3,600 steps, plus a ramp that climbs from 0 to
// just under 10 and restarts every 600 steps. At i = 900 the sine is at its peak and the ramp is
// at 300 / 60, giving 50 + 20 + 5 = 75.
double signal(qint64 i)
{
    return 50 + 20 * std::sin(double(i) * 2 * M_PI / 3600) + double(i % 600) / 60;
}

const std::vector<DataFrame> &millionRows()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Callers fetch it before their loop, which keeps the building out of both the time and
    // the heap figure.
    static const std::vector<DataFrame> frames = [] {
        constexpr qint64 n = 1'000'000;
        std::vector<qint64> times(n);
        std::vector<double> values(n);
        for (qint64 i = 0; i < n; ++i) {
            times[std::size_t(i)] = kStartMs + i * 1000;
            values[std::size_t(i)] = signal(i);
        }
        DataFrame f;
        f.refId = QStringLiteral("A");
        FieldConfigDefaults config;
        config.unit = QStringLiteral("celsius");
        config.decimals = 1;
        f.fields.push_back(Field{QStringLiteral("time"), FieldType::time,
                                 Column::fromInt64s(std::move(times)), std::nullopt});
        f.fields.push_back(Field{QStringLiteral("Boiler 1"), FieldType::number,
                                 Column::fromDoubles(std::move(values)), config});
        return std::vector<DataFrame>{f};
    }();
    return frames;
}

Panel recorderPanel()
{
    const char *text =
        R"({"type": "timeseries", "id": 1, "title": "Boiler", "gridPos": {"h": 8, "w": 12, "x": 0, "y": 0},
        "fieldConfig": {"defaults": {"thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
        {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}}, "overrides": []}, "options": {}})";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

void BM_RecorderFromPanel1M(benchmark::State &state)
{
    const std::vector<DataFrame> &frames = millionRows();
    const Panel panel = recorderPanel();
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const std::vector<QColor> ramp = recorderPenRamp(VorantisColors::dark());
    long long held = 0;
    for (auto _ : state) {
        const long long before = g_inUse.load();
        RecorderMapping m = RecorderMapping::fromPanel(frames, QColor(Qt::white), panel, ramp, theme);
        // Read while m is still alive, so the difference is what the mapping keeps, not what it
        // used on the way. m is released at the end of each round, and the next one starts from
        // the same level.
        held = g_inUse.load() - before;
        benchmark::DoNotOptimize(m.series.front().points.size());
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.counters["pen_MB"] = double(held) / 1e6;
}
BENCHMARK(BM_RecorderFromPanel1M)->Unit(benchmark::kMillisecond);

// One fetched chunk as the fetcher hands it over: 258 rows (the padding
// buckets included), a time column and two pens.
std::vector<DataFrame> fetchedChunk(const PanChunkGeometry &g, qint64 index)
{
    const PanChunkSpan span = g.requestSpan(index);
    std::vector<qint64> times;
    std::vector<double> a, b;
    // The end is exclusive: the bucket starting at endMs belongs to the next span.
    for (qint64 t = span.startMs; t < span.endMs; t += g.bucketMs) {
        times.push_back(t);
        a.push_back(signal(t / 1000));
        // The second pen runs 900 seconds ahead, a quarter of the sine's period, at a tenth of the
        // scale, so the two columns differ.
        b.push_back(signal(t / 1000 + 900) * 0.1);
    }
    DataFrame f;
    f.refId = QStringLiteral("A");
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(std::move(times)), std::nullopt});
    f.fields.push_back(
        Field{QStringLiteral("Flow"), FieldType::number, Column::fromDoubles(std::move(a)), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("Pressure"), FieldType::number, Column::fromDoubles(std::move(b)),
                             std::nullopt});
    return {f};
}

void panBufferOf1000Chunks(benchmark::State &state, std::size_t maxChunks)
{
    const PanChunkGeometry g{60'000};
    const qint64 last = g.chunkIndexAt(kStartMs);
    long long held = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        const long long before = g_inUse.load();
        {
            // The inner block destroys the buffer before the next round takes its starting figure.
            PanBuffer buffer(g, maxChunks);
            // Panning back from the live edge: the window follows the newest fetch.
            for (qint64 i = 0; i < 1000; ++i) {
                const qint64 index = last - i;
                const PanChunkSpan span = g.canonical(index);
                // The rows include the padding, but the chunk is filed under its canonical bounds,
                // without it.
                buffer.adopt(index, fetchedChunk(g, index), span.startMs, span.endMs);
            }
            // Taken before framesFor, so the frames stitched for the query are not counted as held
            // by the buffer.
            held = g_inUse.load() - before;
            kept = buffer.chunkCount();
            benchmark::DoNotOptimize(
                buffer.framesFor(g.canonical(last - 999).startMs, g.canonical(last).endMs));
        }
    }
    state.counters["held_MB"] = double(held) / 1e6;
    state.counters["chunks_kept"] = double(kept);
}

void BM_PanBuffer1000Chunks(benchmark::State &state)
{
    panBufferOf1000Chunks(state, PanBuffer::kMaxChunks);
}
BENCHMARK(BM_PanBuffer1000Chunks)->Unit(benchmark::kMillisecond);

void BM_PanBuffer1000ChunksUnbounded(benchmark::State &state)
{
    // The limit equals the number of chunks adopted, so the bound is never exceeded and nothing
    // has to be dropped.
    panBufferOf1000Chunks(state, 1000);
}
BENCHMARK(BM_PanBuffer1000ChunksUnbounded)->Unit(benchmark::kMillisecond);

// The arguments are taken by value, so they live in the coroutine itself. Nothing is awaited, so
// the task is finished when the call returns and the benchmark needs no event loop.
QCoro::Task<std::vector<DataFrame>> fetchAtOnce(PanChunkGeometry g, qint64 index)
{
    co_return fetchedChunk(g, index);
}

// What a full-screen view holds after panning back over 1,000 chunks, one
// chunk per window, through its fetcher: the bounded buffer plus the pens
// stitched for the last window. The feed answers at once.
void BM_RecorderHistoryFetch1000Chunks(benchmark::State &state)
{
    const PanChunkGeometry g{60'000};
    const qint64 last = g.chunkIndexAt(kStartMs);
    const Panel panel = recorderPanel();
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const std::vector<QColor> ramp = recorderPenRamp(VorantisColors::dark());
    long long held = 0;
    std::size_t kept = 0;
    std::size_t fetched = 0;
    for (auto _ : state) {
        const long long before = g_inUse.load();
        {
            RecorderPanSource source;
            source.geometry = g;
            source.ceilingMs = g.canonical(last).endMs;
            std::size_t calls = 0;
            // The counter is captured by reference. It is declared before the fetcher, so it
            // outlives it.
            source.fetchChunk = [g, &calls](qint64 i, qint64, qint64, qint64) {
                ++calls;
                return fetchAtOnce(g, i);
            };
            source.toSeries = [&](const std::vector<DataFrame> &frames) {
                return RecorderMapping::fromPanel(frames, ramp.front(), panel, ramp, theme).series;
            };
            // Reaches back to chunk last - 1000, one further than the loop below pans.
            const RecorderWindow seed{double(g.canonical(last - 1000).startMs), double(source.ceilingMs)};
            RecorderHistoryFetch fetch(source, seed, [] {});
            for (qint64 i = 0; i < 1000; ++i) {
                const PanChunkSpan span = g.canonical(last - i);
                fetch.onViewWindow(double(span.startMs), double(span.endMs));
            }
            // Read inside the block, while the source and the fetcher with its buffer are alive.
            held = g_inUse.load() - before;
            kept = fetch.buffer()->chunkCount();
            fetched = calls;
            benchmark::DoNotOptimize(fetch.materialised());
        }
    }
    state.counters["held_MB"] = double(held) / 1e6;
    state.counters["chunks_kept"] = double(kept);
    state.counters["fetches"] = double(fetched);
}
BENCHMARK(BM_RecorderHistoryFetch1000Chunks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
