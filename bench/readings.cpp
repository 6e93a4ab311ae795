// Resolving single-value panel readings: one stat panel with four threshold
// steps, two value mappings and an override over a 1,000-point frame, and the
// readings of every single-value panel of a 50-panel dashboard. Target: 20 us
// or less per panel.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/reading_state.h"
#include "bench/support/bench_data.h"
#include "lib/json/reader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace vo;

const char *kStatFieldConfig = R"({"defaults": {"unit": "celsius", "decimals": 1, "min": 0, "max": 120,
  "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null}, {"color": "#EAB839", "value": 60},
    {"color": "orange", "value": 80}, {"color": "red", "value": 95}]},
  "mappings": [{"type": "value", "options": {"-1": {"text": "Sensor fault", "color": "red"}}},
    {"type": "range", "options": {"from": 110, "to": 120, "result": {"text": "Off scale", "color": "dark-red"}}}]},
  "overrides": [{"matcher": {"id": "byName", "options": "value"}, "properties": [{"id": "decimals", "value": 2}]}]})";

Panel statPanel(int id)
{
    const std::string text =
        R"({"type": "stat", "id": )" + std::to_string(id) +
        R"(, "title": "Boiler temperature", "gridPos": {"h": 4, "w": 4, "x": 0, "y": 0},)"
        R"("options": {"reduceOptions": {"calcs": ["lastNotNull"]}}, "fieldConfig": )" +
        kStatFieldConfig + "}";
    return Panel::fromJson(json::Reader(json::parse(text)));
}

DataFrame frameOf(int points, double phase)
{
    std::vector<double> values;
    for (int i = 0; i < points; ++i)
        values.push_back(70 + 30 * std::sin(phase + i / 50.0));
    return bench::minuteFrame(values);
}

void BM_ResolveReading(benchmark::State &state)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const Panel panel = statPanel(1);
    const std::vector<DataFrame> frames{frameOf(1000, 0)};
    for (auto _ : state)
        benchmark::DoNotOptimize(resolveReading(theme.colors(), frames, false, panel, theme));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveReading)->Unit(benchmark::kMicrosecond);

// A dashboard of 50 panels: 30 single-value panels, each with its own frame,
// and 20 others (charts, tables) that a summary walk skips.
void BM_ResolveReadingDashboard(benchmark::State &state)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    std::vector<Panel> panels;
    std::vector<std::vector<DataFrame>> frames;
    for (int i = 0; i < 50; ++i) {
        Panel p = statPanel(i + 1);
        if (i % 5 >= 3)
            p.type = QStringLiteral("timeseries");
        panels.push_back(std::move(p));
        frames.push_back({frameOf(1000, i)});
    }
    int singleValue = 0;
    for (auto _ : state) {
        singleValue = 0;
        for (size_t i = 0; i < panels.size(); ++i) {
            if (panels[i].type != QLatin1String("stat"))
                continue;
            benchmark::DoNotOptimize(resolveReading(theme.colors(), frames[i], false, panels[i], theme));
            ++singleValue;
        }
    }
    // Items are panels read, so the time per item is the time per panel.
    state.SetItemsProcessed(state.iterations() * singleValue);
}
BENCHMARK(BM_ResolveReadingDashboard)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
