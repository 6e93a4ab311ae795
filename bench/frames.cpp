// Parsing a realistic batch answer into frames: 200 panel queries, each with
// four series of 1,000 points (epoch-millisecond times and real values, a
// few nulls), about 15 MB of JSON. Reports throughput and the peak heap in
// use while parsing, counted together with the input text. Two baselines read
// the same bytes in the same run: a bare Boost.JSON parse into a document, and
// simdjson's on-demand parser visiting every value (benchmark-only).

#include "app/data/cache/data_frame_codec.h"
#include "app/data/models/frame_parser.h"

#include "lib/json/reader.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <simdjson.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

namespace {

// Bytes now held through the operators below. Atomic because allocations may come from more than
// one thread.
std::atomic<long long> g_inUse{0};
// High-water mark of g_inUse. Each measuring loop sets it back to the current level, so it then
// tells the peak of that iteration alone.
std::atomic<long long> g_peak{0};

// Adds the block's usable size, which may exceed the size asked for. The deletes subtract the same
// measure, so no size has to be stored beside the block.
void noteAlloc(void *p)
{
    if (!p)
        return;
    const long long now = g_inUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    // Raises the peak without a lock. A failed exchange reloads peak, so the loop ends once this
    // thread has stored its figure or another has stored one at least as high. With a peak of 120,
    // an allocation that takes the total to 130 stores 130, and one that takes it to 110 stores
    // nothing.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

// Heap accounting for the whole program (C++ allocations: Boost.JSON, vectors, strings).
void *operator new(std::size_t n)
{
    // malloc(0) may return null, which the next check would take for a failure, so an empty
    // request asks for one byte.
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}
void *operator new[](std::size_t n)
{
    // Forwards instead of allocating itself, so an array is counted once.
    return operator new(n);
}
void operator delete(void *p) noexcept
{
    // The size must be read before the block is freed. Deleting null is legal and changes no
    // count.
    if (p)
        g_inUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    operator delete(p);
}
// The size passed in is ignored: what was added was the usable size, and subtracting the requested
// one would let g_inUse drift upwards.
void operator delete(void *p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

// Together 200 × 4 = 800 frames, each with a time and a value column of 1,000 entries: 1,600,000
// entries in all.
constexpr int kResults = 200;
constexpr int kSeries = 4;
constexpr int kPoints = 1000;

// Builds the text on the first call and returns the same string afterwards. The fixed seed keeps
// the input alike from run to run. The text is already counted in g_inUse when a benchmark notes
// its starting level, which is why the benchmarks add its size back by hand.
const std::string &batchAnswer()
{
    static const std::string text = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> noise(-1.5, 1.5);
        std::string out;
        // Room for 16 MiB at once, so that appending the text does not keep regrowing and copying
        // it.
        out.reserve(16 << 20);
        out += R"({"results":[)";
        const long long start = 1765843200000; // 2025-12-16T00:00:00Z
        char buf[64];
        for (int r = 0; r < kResults; ++r) {
            if (r)
                out += ',';
            out += R"({"status":200,"cacheKey":"panel-)" + std::to_string(r) +
                   R"(","response":{"results":{"A":{"status":200,"frames":[)";
            for (int s = 0; s < kSeries; ++s) {
                if (s)
                    out += ',';
                // The tag number is unique over the whole answer: result 2, series 3 gives T-11,
                // and the last one is T-799.
                out +=
                    R"({"schema":{"refId":"A","meta":{"typeVersion":[0,0],"executedQueryString":"SELECT time, value FROM readings WHERE tag = 'T-)" +
                    std::to_string(r * kSeries + s) +
                    R"('"},"fields":[{"name":"time","type":"time","typeInfo":{"frame":"time.Time","nullable":true}},)"
                    R"({"name":"value","type":"number","labels":{"tag":"T-)" +
                    std::to_string(r * kSeries + s) +
                    R"("},"typeInfo":{"frame":"float64","nullable":true}}]},"data":{"values":[[)";
                for (int p = 0; p < kPoints; ++p) {
                    if (p)
                        out += ',';
                    // Steps of 86,400 ms (86.4 s) spread 1,000 points over one day.
                    out += std::to_string(start + p * 86400LL);
                }
                out += "],[";
                double level = 40.0 + s * 10;
                for (int p = 0; p < kPoints; ++p) {
                    if (p)
                        out += ',';
                    // Null at p = 13, 110, 207 and so on to 983, 11 per series. The comma is
                    // already written, so the array stays valid and as long as the time column;
                    // the level does not move at a null.
                    if (p % 97 == 13) {
                        out += "null";
                        continue;
                    }
                    // A random walk: each value differs from the last by at most 1.5, so
                    // neighbouring numbers look like a real reading's.
                    level += noise(rng);
                    std::snprintf(buf, sizeof buf, "%.3f", level);
                    out += buf;
                }
                out += "]]}}";
            }
            // Closes, in order, the frames array, query A, the inner results, the response and
            // this result.
            out += "]}}}}";
        }
        out += "]}";
        return out;
    }();
    return text;
}

// Counts the entries of every field, so one time and value pair adds two.
std::size_t parseAll(const std::string &text)
{
    const auto doc = vo::FrameDocument::parse(text);
    const json::Reader results = doc.reader()["results"];
    std::size_t points = 0;
    for (std::size_t i = 0; i < results.array().size(); ++i)
        for (const auto &frame : doc.frames(results.at(i)["response"]))
            for (const auto &field : frame.fields)
                points += field.values.size();
    return points;
}

void BM_ParseBatchAnswer(benchmark::State &state)
{
    const std::string &text = batchAnswer();
    long long peakOverInput = 0;
    for (auto _ : state) {
        const long long before = g_inUse.load();
        // Starting the peak at the current level makes g_peak minus before the growth of this
        // iteration, without the input text or anything else already held.
        g_peak = before;
        const auto doc = vo::FrameDocument::parse(text);
        const json::Reader results = doc.reader()["results"];
        std::vector<std::vector<vo::DataFrame>> frames;
        frames.reserve(results.array().size());
        // The document and all the frames stay alive to the end of the iteration, so the peak
        // includes both, and freeing them is part of the measured time.
        for (std::size_t i = 0; i < results.array().size(); ++i)
            frames.push_back(doc.frames(results.at(i)["response"]));
        benchmark::DoNotOptimize(frames.data());
        peakOverInput = std::max(peakOverInput, g_peak.load() - before);
    }
    const double input = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["input_MB"] = input / 1e6;
    // The input counts as memory in use too: 15 MB of text and a growth of 30 MB give 45 MB, which
    // is 3 times the input.
    state.counters["peak_MB"] = (input + static_cast<double>(peakOverInput)) / 1e6;
    state.counters["peak_x_input"] = (input + static_cast<double>(peakOverInput)) / input;
}
BENCHMARK(BM_ParseBatchAnswer)->Unit(benchmark::kMillisecond);

// The same answer through a full JSON document first, for comparison.
void BM_ParseBatchAnswerViaDom(benchmark::State &state)
{
    const std::string &text = batchAnswer();
    long long peakOverInput = 0;
    for (auto _ : state) {
        const long long before = g_inUse.load();
        g_peak = before;
        // The whole document stays alive while the frames are built from it, so the peak here
        // covers the document and the frames together.
        const auto root = json::parse(std::string_view(text));
        const json::Reader results = json::Reader(root)["results"];
        std::vector<std::vector<vo::DataFrame>> frames;
        for (std::size_t i = 0; i < results.array().size(); ++i)
            frames.push_back(vo::parseGrafanaFrames(results.at(i)["response"]));
        benchmark::DoNotOptimize(frames.data());
        peakOverInput = std::max(peakOverInput, g_peak.load() - before);
    }
    const double input = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["peak_x_input"] = (input + static_cast<double>(peakOverInput)) / input;
}
BENCHMARK(BM_ParseBatchAnswerViaDom)->Unit(benchmark::kMillisecond);

// Baseline: Boost.JSON's own parse into a document, nothing else.
void BM_BoostJsonParse(benchmark::State &state)
{
    const std::string &text = batchAnswer();
    long long peakOverInput = 0;
    for (auto _ : state) {
        const long long before = g_inUse.load();
        g_peak = before;
        const boost::json::value root = boost::json::parse(text);
        benchmark::DoNotOptimize(&root);
        peakOverInput = std::max(peakOverInput, g_peak.load() - before);
    }
    const double input = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["peak_x_input"] = (input + static_cast<double>(peakOverInput)) / input;
}
BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);

namespace od = simdjson::ondemand;

// Visits every value, reading keys, texts and numbers (as their own type).
// Values are passed by reference: a copy per call costs simdjson half its speed.
std::size_t walk(od::value &v)
{
    switch (v.type().value()) {
    case od::json_type::object: {
        std::size_t n = 0;
        for (auto member : v.get_object()) {
            n += member.unescaped_key().value().size();
            od::value child = member.value().value();
            n += walk(child);
        }
        return n;
    }
    case od::json_type::array: {
        std::size_t n = 0;
        for (auto element : v.get_array()) {
            od::value child = element.value();
            n += walk(child);
        }
        return n;
    }
    case od::json_type::number: {
        od::number number = v.get_number().value();
        // Only 1 goes into the sum, so the parsed number itself has to be kept from being
        // optimised away.
        benchmark::DoNotOptimize(number);
        return 1;
    }
    case od::json_type::string:
        return v.get_string().value().size();
    case od::json_type::boolean:
        return v.get_bool().value() ? 1 : 0;
    case od::json_type::null:
        return v.is_null().value() ? 1 : 0;
    }
    return 0;
}

// Baseline: simdjson's on-demand parser walking every value of the same bytes
// (copied once into its padded buffer, outside the timing).
void BM_SimdjsonWalk(benchmark::State &state)
{
    const std::string &text = batchAnswer();
    const simdjson::padded_string padded(text);
    // Kept across iterations so its buffers are reused. A parser serves one document at a time,
    // and each iterate() call replaces the last.
    od::parser parser;
    for (auto _ : state) {
        od::document doc = parser.iterate(padded);
        od::value root = doc.get_value().value();
        benchmark::DoNotOptimize(walk(root));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SimdjsonWalk)->Unit(benchmark::kMillisecond);

// The client's parse and simdjson's walk of the same bytes, one after the
// other in each iteration, so that a busy machine slows both alike: the
// counter is the parse's speed as a share of the walk's (the target is at
// least 0.8).
void BM_ParseAgainstSimdjsonWalk(benchmark::State &state)
{
    const std::string &text = batchAnswer();
    const simdjson::padded_string padded(text);
    od::parser parser;
    std::chrono::duration<double> parsing{0}, walking{0};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            const auto doc = vo::FrameDocument::parse(text);
            const json::Reader results = doc.reader()["results"];
            std::vector<std::vector<vo::DataFrame>> frames;
            frames.reserve(results.array().size());
            for (std::size_t i = 0; i < results.array().size(); ++i)
                frames.push_back(doc.frames(results.at(i)["response"]));
            benchmark::DoNotOptimize(frames.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        od::document doc = parser.iterate(padded);
        od::value root = doc.get_value().value();
        benchmark::DoNotOptimize(walk(root));
        const auto t2 = std::chrono::steady_clock::now();
        parsing += t1 - t0;
        walking += t2 - t1;
    }
    // Divides by the parse's own seconds, since the benchmark's iteration time covers both halves.
    state.counters["parse_MBps"] = static_cast<double>(state.iterations()) * static_cast<double>(text.size()) /
                                   parsing.count() / 1e6;
    state.counters["walk_MBps"] = static_cast<double>(state.iterations()) * static_cast<double>(text.size()) /
                                  walking.count() / 1e6;
    // Both read the same bytes, so the ratio of speeds is the inverse ratio of times: a walk of 8
    // ms against a parse of 10 ms gives 0.8.
    state.counters["parse_x_walk"] = walking.count() / parsing.count();
}
BENCHMARK(BM_ParseAgainstSimdjsonWalk)->Unit(benchmark::kMillisecond);

// One panel's result through the cache codec and back.
void BM_CodecRoundTrip(benchmark::State &state)
{
    const std::string &text = batchAnswer();
    const auto doc = vo::FrameDocument::parse(text);
    // Only the first result, four frames, parsed before the timing starts.
    const auto frames = doc.frames(doc.reader()["results"].at(0)["response"]);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray blob = vo::DataFrameCodec::encode(frames);
        // Throughput is counted in encoded bytes, not in bytes of JSON, so it does not compare
        // directly with the parse figures.
        bytes += static_cast<std::size_t>(blob.size());
        benchmark::DoNotOptimize(vo::DataFrameCodec::decode(blob));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CodecRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Builds the shared text and parses it once before any benchmark runs. The line goes to
    // stderr, which keeps it out of a report written to stdout.
    std::fprintf(stderr, "batch answer: %.1f MB, %zu points\n", batchAnswer().size() / 1e6,
                 parseAll(batchAnswer()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
