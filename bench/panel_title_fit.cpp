// Fitting the titles of a large dashboard: 300 panel titles of mixed lengths
// measured as the panel frame measures them, in a roomy body (the first try
// fits), in a short one (the second line goes) and in a very short dense one
// on the wall board's larger text (the title shrinks); then 300 frames laid
// out again as a window resizes.

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"
#include "app/design_system/tokens/typography.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vo;

std::vector<QString> titles()
{
    static const QString parts[] = {
        QStringLiteral("Boiler %1 drum pressure"), QStringLiteral("Feed pump %1"),
        QStringLiteral("North header discharge pressure, line %1, after the strainer"),
        QStringLiteral("Stack O₂ %1"),
        QStringLiteral("Condensate return tank %1 level and make-up water flow")};
    std::vector<QString> out;
    for (int i = 0; i < 300; ++i)
        out.push_back(parts[i % 5].arg(i));
    return out;
}

void BM_FitThreeHundredTitles(benchmark::State &state)
{
    const auto all = titles();
    const auto typography = VorantisTypography::shared(AppearanceMode::dark);
    const TextStyle style = typography->titleSmall;
    const bool dense = state.range(1) != 0;
    const double maxHeight = double(state.range(0));
    const double textScale = double(state.range(2)) / 100;
    const double width = 240 - 24;
    for (auto _ : state) {
        for (const QString &title : all) {
            const auto measure = [&](int lines, double scale) {
                PaintedText t(style, title, {.maxLines = lines, .textScale = scale, .elide = true});
                t.layout(width);
                // The dense title's line box, as the frame measures it.
                return dense ? t.lineCount() * 1.15 * style.size * scale : t.height();
            };
            benchmark::DoNotOptimize(
                PanelChrome::fitTitleBar(dense ? PanelTitleBarForm::dense : PanelTitleBarForm::standard,
                                         textScale, measure, dense ? 20 : 36, style.size, maxHeight, 0, 11));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
}
BENCHMARK(BM_FitThreeHundredTitles)
    ->Args({200, 0, 100})
    ->Args({46, 0, 100})
    ->Args({28, 1, 150})
    ->ArgNames({"height", "dense", "scale%"})
    ->Unit(benchmark::kMicrosecond);

void BM_RelayoutThreeHundredFrames(benchmark::State &state)
{
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    QWidget page;
    std::vector<PanelChrome *> frames;
    for (const QString &title : titles()) {
        auto *f = new PanelChrome({.title = title}, new QWidget, &page);
        frames.push_back(f);
    }
    page.resize(1200, 800);
    page.show();
    int w = 240;
    for (auto _ : state) {
        // A window resize gives every frame a new width.
        w = w == 240 ? 241 : 240;
        for (PanelChrome *f : frames)
            f->resize(w, 120);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
}
BENCHMARK(BM_RelayoutThreeHundredFrames)->Unit(benchmark::kMicrosecond);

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
