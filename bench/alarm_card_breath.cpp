// One breathing frame of a stacked equipment alarm card: the animation clock
// moves one tick, the card's glow layer takes its new opacity, and the card
// with its glow is painted into an image at a device pixel ratio of 2, at the
// standard and the board scale. The blur counter shows how many blurs a frame
// made: the glow comes from cached sprites, so after the first frame none.
// A breathing frame repaints the glow layer around the card and, of the card,
// only its corners; the whole card's repaint is measured beside it.

#include "app/design_system/art/blur.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;

class Ground : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), voColors(this).background);
    }
};

EquipmentAlarmCard::Content boiler(AlarmCardScale scale)
{
    const auto &k = *vorantisTheme(AppearanceMode::dark)->colors;
    EquipmentAlarmCard::Content c;
    c.equipmentName = QStringLiteral("Boiler 2");
    c.valueText = QStringLiteral("12.4 bar");
    c.limitText = QStringLiteral("10 bar");
    c.sinceText = QStringLiteral("5 min");
    c.series = {8.1, 8.6, 9.2, 9.8, 10.4, 11.3, 12.0, 12.4};
    c.limit = 10;
    c.breachIndex = 4;
    c.supportingMetrics = {
        {QStringLiteral("Feed pump"), QStringLiteral("3.1 bar"), k.alarmText, true},
        {QStringLiteral("Stack temp"), QStringLiteral("212 \u00B0C"), k.textPrimary, false}};
    c.art = EquipmentType::boiler;
    c.ornament = EquipmentOrnaments::of(EquipmentType::boiler, QSizeF(128, 128), 2);
    c.scale = scale;
    c.onAcknowledge = [] {};
    return c;
}

enum class Part { frame, glow, card };

void breathingFrame(benchmark::State &state, AlarmCardScale scale, int width, Part part = Part::frame)
{
    ScopedUiContext ui;
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    auto &clock = UiContext::current().animationClock();
    clock.setManual(true);
    Ground ground;
    setTheme(&ground, vorantisTheme(AppearanceMode::dark));
    auto *ledger = new AmbientMotionLedger(&ground);
    AmbientMotionScope::provide(&ground, ledger);
    auto *card = new EquipmentAlarmCard(boiler(scale), &ground);
    const int margin = 64;
    card->setGeometry(margin, margin, width, card->heightForWidth(width));
    ground.resize(width + 2 * margin, card->height() + 2 * margin);
    ground.show();
    QApplication::processEvents();
    if (!card->isBreathing()) {
        state.SkipWithError("the card does not breathe");
        return;
    }
    constexpr qreal kDpr = 2;
    QImage target(ground.size() * kDpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(kDpr);
    ground.render(&target); // the first frame lays out and fills the sprite caches
    const std::uint64_t blursBefore = art::blurCount();
    std::int64_t frames = 0;
    // What a frame repaints: the glow layer's dirty region at the new opacity,
    // and the card where it lies in that region (its corners).
    AlarmGlowLayer *glow = card->glowLayer();
    const QRegion dirty = alarmGlowDirtyRegion(card->size(), voEffects(card), voElevation(card));
    const QRegion cardDirty = dirty.translated(glow->pos() - card->pos()).intersected(card->rect());
    for (auto _ : state) {
        clock.step(std::chrono::milliseconds(16));
        if (part != Part::card) {
            QPainter p(&target);
            p.translate(glow->pos());
            p.setClipRegion(dirty);
            p.fillRect(glow->rect(), voColors(&ground).background);
            paintAlarmGlow(p, {themeOf(card), QSizeF(card->size()), glow->opacity()});
        }
        if (part != Part::glow)
            card->render(&target, card->pos(), part == Part::card ? QRegion() : cardDirty,
                         QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
        ++frames;
    }
    state.counters["blurs/frame"] = benchmark::Counter(double(art::blurCount() - blursBefore) /
                                                       double(std::max<std::int64_t>(1, frames)));
    state.counters["glow"] = card->glowOpacity();
}

void BM_BreathingFrameStandard(benchmark::State &state)
{
    breathingFrame(state, AlarmCardScale::standard, 640);
}
BENCHMARK(BM_BreathingFrameStandard)->Unit(benchmark::kMicrosecond);

void BM_BreathingFrameBoard(benchmark::State &state)
{
    breathingFrame(state, AlarmCardScale::board, 960);
}
BENCHMARK(BM_BreathingFrameBoard)->Unit(benchmark::kMicrosecond);

// The glow alone, and the whole card repainted (as when its shell animates), for comparison.
void BM_GlowLayerOnly(benchmark::State &state)
{
    breathingFrame(state, AlarmCardScale::standard, 640, Part::glow);
}
BENCHMARK(BM_GlowLayerOnly)->Unit(benchmark::kMicrosecond);

void BM_CardOnly(benchmark::State &state)
{
    breathingFrame(state, AlarmCardScale::standard, 640, Part::card);
}
BENCHMARK(BM_CardOnly)->Unit(benchmark::kMicrosecond);

// A card of a size not seen before (a window being resized): its glow is
// composed from the cached sprites, without a blur.
void BM_GlowOfANewCardSize(benchmark::State &state)
{
    loadBundledFonts();
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    constexpr qreal kDpr = 2;
    QImage target(QSize(900, 600) * kDpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(kDpr);
    QPainter warm(&target);
    paintAlarmGlow(warm, {theme, QSizeF(640, 400), 1});
    warm.end();
    const std::uint64_t blursBefore = art::blurCount();
    double width = 500;
    std::int64_t frames = 0;
    for (auto _ : state) {
        QPainter p(&target);
        paintAlarmGlow(p, {theme, QSizeF(width, 400), 1});
        p.end();
        width += 1;
        ++frames;
    }
    state.counters["blurs/frame"] = benchmark::Counter(double(art::blurCount() - blursBefore) /
                                                       double(std::max<std::int64_t>(1, frames)));
}
BENCHMARK(BM_GlowOfANewCardSize)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
