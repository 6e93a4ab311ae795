// Regular-expression work on the UI thread: a global value mapping over a long
// text, and template interpolation of many references. Both must stay linear in
// the length of the text; the sizes step up to the largest the rules accept.

#include "app/data/models/dashboard.h"
#include "app/data/models/field_config.h"
#include "app/grafana_compat/template_interpolation.h"
#include "app/grafana_compat/value_mappings.h"
#include "lib/json/reader.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vo;

std::vector<ValueMapping> tagMapping()
{
    const char *config =
        R"([{"type":"regex","options":{"pattern":"/tank-(\\d+)/g","result":{"text":"T$1"}}}])";
    const auto value = json::parse(std::string_view(config));
    std::vector<ValueMapping> out;
    for (const auto &item : value.as_array())
        out.push_back(ValueMapping::fromJson(json::Reader(item)));
    return out;
}

// "tank-123 ok; " repeated up to `length` code units: one match in every 13 units.
boost::json::value tagText(qsizetype length)
{
    std::string text;
    text.reserve(std::size_t(length));
    for (int i = 0; qsizetype(text.size()) < length; ++i)
        text += "tank-" + std::to_string(i % 1000) + " ok; ";
    text.resize(std::size_t(length));
    return boost::json::value(boost::json::string(text));
}

void GlobalValueMapping(benchmark::State &state)
{
    const auto mappings = tagMapping();
    const auto value = tagText(state.range(0));
    for (auto _ : state) {
        auto result = getValueMappingResult(mappings, value);
        if (!result || !result->text)
            state.SkipWithError("the mapping did not apply");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(GlobalValueMapping)
    ->Arg(1 << 16)
    ->Arg(1 << 18)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// `references` references of three units each ("$a "), cycling over single,
// multi and all-value variables and one unknown name.
void InterpolateReferences(benchmark::State &state)
{
    std::vector<TemplateVariable> variables(3);
    variables[0].name = QStringLiteral("a");
    variables[0].type = QStringLiteral("custom");
    variables[1].name = QStringLiteral("b");
    variables[1].type = QStringLiteral("custom");
    variables[1].multi = true;
    variables[2].name = QStringLiteral("c");
    variables[2].type = QStringLiteral("custom");
    variables[2].includeAll = true;
    variables[2].options = {QStringLiteral("north"), QStringLiteral("south"), QStringLiteral("$__all")};
    const QHash<QString, QString> values{{QStringLiteral("a"), QStringLiteral("x")},
                                         {QStringLiteral("b"), QStringLiteral("p,q")},
                                         {QStringLiteral("c"), QStringLiteral("$__all")}};
    const char *names[] = {"$a ", "$b ", "$c ", "$d "};
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QLatin1String(names[i % 4]);
    for (auto _ : state)
        benchmark::DoNotOptimize(interpolateVariables(text, values, variables));
    state.SetComplexityN(state.range(0));
    state.counters["characters"] = double(text.size());
}
BENCHMARK(InterpolateReferences)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
