// The plant-health hero's own paint, at a device pixel ratio of 2: the whole
// banner (its layout worked out and its card, label and figure painted, the
// children left out), and the strip under the trace that the sweep repaints
// many times a second. The layout is worked out on every paint, so the height
// for a width is measured beside them.

#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;

constexpr qreal kDpr = 2;

struct Hero {
    ScopedUiContext ui;
    std::unique_ptr<QWidget> window;
    KardelHero *hero = nullptr;

    // Command centre with statistics and the details link at `width`, or the
    // wall-mounted signature layout.
    Hero(bool signature, int width)
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().animationClock().setManual(true);
        window = std::make_unique<QWidget>();
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        AmbientMotionScope::provide(window.get(), new AmbientMotionLedger(window.get()));
        hero = new KardelHero(window.get());
        const QDateTime to(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
        const QDateTime from = to.addSecs(-6 * 3600);
        auto samples = std::make_shared<std::vector<HealthSample>>();
        for (int i = 0; i < 12; ++i)
            samples->push_back({from.addSecs(1200 + i * 1700),
                                i % 3 == 0 ? HealthSampleLevel::healthy : HealthSampleLevel::warning});
        hero->setWindow(from, to);
        hero->setSamples(samples);
        hero->setState(KardelHeroState::fromCounts(0, 9, 3));
        if (signature) {
            hero->setLayout(KardelHeroLayout::signature);
            hero->setWallMount(true);
        } else {
            hero->setStatsBuilder([](HeroStatsArrangement) {
                auto *stats = new QLabel(QStringLiteral("stats"));
                stats->setMinimumHeight(140);
                return static_cast<QWidget *>(stats);
            });
            hero->setOnViewDetails([] {});
        }
        window->resize(width, 600);
        hero->resize(width, hero->heightForWidth(width));
        window->show();
        QApplication::processEvents();
    }
};

void heroPaint(benchmark::State &state, bool signature, bool strip)
{
    Hero h(signature, 1400);
    QImage target(h.hero->size() * kDpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(kDpr);
    // The sweep's window over the trace: 48 px wide, the hero's full height.
    const QRegion region = strip ? QRegion(700, 0, 50, h.hero->height()) : QRegion();
    for (auto _ : state) {
        h.hero->render(&target, QPoint(), region, QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_HeroPaint(benchmark::State &state)
{
    heroPaint(state, state.range(0) == 1, false);
    state.SetLabel(state.range(0) == 1 ? "wall signature" : "command centre");
}
BENCHMARK(BM_HeroPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HeroSweepStrip(benchmark::State &state)
{
    heroPaint(state, state.range(0) == 1, true);
    state.SetLabel(state.range(0) == 1 ? "wall signature" : "command centre");
}
BENCHMARK(BM_HeroSweepStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HeroHeightForWidth(benchmark::State &state)
{
    Hero h(state.range(0) == 1, 1400);
    int width = 1400;
    for (auto _ : state) {
        // Alternating widths, so that nothing kept for the last one answers.
        width = width == 1400 ? 1399 : 1400;
        benchmark::DoNotOptimize(h.hero->heightForWidth(width));
    }
    state.SetLabel(state.range(0) == 1 ? "wall signature" : "command centre");
}
BENCHMARK(BM_HeroHeightForWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
