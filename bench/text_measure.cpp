// Measuring text as it will be painted: the one-line width that layouts ask
// for again and again (remembered and measured afresh), a stream of labels
// never seen before, and a title fitted to two lines at a width.

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/tokens/font_files.h"
#include "app/design_system/tokens/typography.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vo;

const VorantisTypography &type()
{
    static const auto typography = VorantisTypography::shared(AppearanceMode::dark);
    return *typography;
}

const QString kLabel = QStringLiteral("Boiler house feed pump 2");

void BM_LabelWidthRemembered(benchmark::State &state)
{
    const TextStyle style = type().label;
    textWidth(style, kLabel);
    for (auto _ : state)
        benchmark::DoNotOptimize(textWidth(style, kLabel));
}
BENCHMARK(BM_LabelWidthRemembered);

void BM_LabelWidthMeasuredAfresh(benchmark::State &state)
{
    const TextStyle style = type().label;
    for (auto _ : state)
        benchmark::DoNotOptimize(measureTextWidth(style, kLabel));
}
BENCHMARK(BM_LabelWidthMeasuredAfresh);

void BM_LabelWidthNeverSeen(benchmark::State &state)
{
    // More distinct labels than are remembered, so nearly every call measures.
    const TextStyle style = type().label;
    std::vector<QString> labels;
    for (int i = 0; i < 20000; ++i)
        labels.push_back(QStringLiteral("Tank %1 level transmitter").arg(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(textWidth(style, labels[i]));
        i = (i + 1) % labels.size();
    }
}
BENCHMARK(BM_LabelWidthNeverSeen);

void BM_TitleOnTwoLines(benchmark::State &state)
{
    const TextStyle style = type().title;
    const QString title = QStringLiteral("North plant \u2014 boiler house steam drum levels, feed pumps and blowdown");
    for (auto _ : state) {
        PaintedText t(style, title, {.maxLines = 2, .elide = true});
        t.layout(double(state.range(0)));
        benchmark::DoNotOptimize(t.didExceedMaxLines());
    }
}
BENCHMARK(BM_TitleOnTwoLines)->Arg(180)->Arg(480);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadBundledFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
