// The display processor over a million values: units, thresholds and value
// mappings as a stat panel configures them. Reported per value.

#include "app/data/models/data_frame.h"
#include "app/data/models/field_config.h"
#include "app/grafana_compat/display_processor.h"
#include "lib/json/reader.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace vo;

// Also the item count that runProcessor reports, so values() must return exactly this many
// readings for the per-value time to hold.
constexpr int kValues = 1'000'000;

// Readings are drawn from 0 to 110, so they fall on both sides of the steps at 70 and 90 and stay
// below the max of 120.
const char *kUnitsAndThresholds = R"({"unit":"celsius","decimals":1,"min":0,"max":120,
 "thresholds":{"mode":"absolute","steps":[{"value":null,"color":"green"},{"value":70,"color":"#EAB839"},
   {"value":90,"color":"red"}]}})";

// The generator emits the mapped keys 0 and 100 on purpose. The range 95 to 99.5 takes about 4% of
// the random draws (4.5 of 110). No reading is NaN, so the special entry never matches.
const char *kWithMappings = R"({"unit":"percent","min":0,"max":100,
 "thresholds":{"mode":"percentage","steps":[{"value":null,"color":"green"},{"value":80,"color":"red"}]},
 "mappings":[
   {"type":"value","options":{"0":{"text":"Off","color":"blue"},"100":{"text":"Full","color":"purple"}}},
   {"type":"range","options":{"from":95,"to":99.5,"result":{"text":"Near full","color":"orange"}}},
   {"type":"special","options":{"match":"nan","result":{"text":"No reading","color":"gray"}}}]})";

const char *kBytes = R"({"unit":"bytes","thresholds":{"mode":"absolute","steps":[{"value":null,"color":"green"}]}})";

std::vector<boost::json::value> values()
{
    // Readings as they come from a query: mostly in range, a few on the mapped keys.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(0, 110);
    std::vector<boost::json::value> out;
    out.reserve(kValues);
    for (int i = 0; i < kValues; ++i) {
        // Every 50th reading is a mapped key, alternating: i = 0 gives 0, 50 gives 100, 100 gives
        // 0 again. That makes 10,000 of each in a million.
        if (i % 50 == 0)
            out.emplace_back(i % 100 == 0 ? 0.0 : 100.0);
        else
            out.emplace_back(dist(rng));
    }
    return out;
}

void runProcessor(benchmark::State &state, const char *configJson)
{
    const PaletteColorResolver theme(true);
    const Field field{QStringLiteral("value"), FieldType::number, Column{},
                      FieldConfigDefaults::fromJson(json::Reader(json::parse(std::string_view(configJson))))};
    const DisplayProcessor display = getDisplayProcessor(field, theme);
    // Static, so the readings are built once, before the first timed loop, and shared by all three
    // benchmarks and their repeated calls.
    static const std::vector<boost::json::value> input = values();
    for (auto _ : state) {
        for (const auto &v : input)
            benchmark::DoNotOptimize(display(v));
    }
    // Items per second over values; the time per value is its inverse.
    state.SetItemsProcessed(state.iterations() * kValues);
    // The rate is values per second and kInvert turns it into seconds per value: 10 passes in 2 s
    // are 5,000,000 values per second, shown as 200n.
    state.counters["time_per_value"] = benchmark::Counter(double(state.iterations()) * kValues,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::kIs1000);
}

void BM_DisplayUnitsAndThresholds(benchmark::State &state) { runProcessor(state, kUnitsAndThresholds); }
void BM_DisplayWithMappings(benchmark::State &state) { runProcessor(state, kWithMappings); }
void BM_DisplayBytes(benchmark::State &state) { runProcessor(state, kBytes); }

BENCHMARK(BM_DisplayUnitsAndThresholds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayWithMappings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
