// The alert card's animated frames at a device pixel ratio of 2. Breathing
// repaints only the glow layer, drawing the cached blurred images at a new
// opacity; the arrival swell changes the glow's strength every frame, which
// also becomes an opacity, so neither blurs again after the first frame. An
// entrance frame repaints the shell (fill, border, stripe) besides. The cold
// glow, with its blur, is measured beside them for comparison.

#include "app/design_system/art/glow.h"
#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "bench/bench_main.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vo;

constexpr QSizeF kCard(720, 160);
constexpr qreal kDpr = 2;

AlertShellPaint blooming()
{
    AlertShellPaint ctx;
    ctx.theme = vorantisTheme(AppearanceMode::dark);
    ctx.size = kCard;
    ctx.blooms = true;
    return ctx;
}

QImage layerImage(double margin)
{
    QImage image(int((kCard.width() + 2 * margin) * kDpr), int((kCard.height() + 2 * margin) * kDpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kDpr);
    return image;
}

void BM_BreathFrame(benchmark::State &state)
{
    AlertShellPaint ctx = blooming();
    const double margin = alertGlowMargin(alertShellLook(ctx));
    QImage layer = layerImage(margin);
    int tick = 0;
    for (auto _ : state) {
        ctx.breath = 0.7 + 0.3 * (0.5 - 0.5 * std::cos(double(tick++ % 120) / 120 * 2 * M_PI));
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        paintAlertGlow(p, QRectF(QPointF(margin, margin), kCard), alertShellLook(ctx));
        p.end();
        benchmark::DoNotOptimize(layer.constBits());
    }
}
BENCHMARK(BM_BreathFrame)->Unit(benchmark::kMicrosecond);

void BM_EntranceFrame(benchmark::State &state)
{
    AlertShellPaint ctx = blooming();
    const double margin = alertGlowMargin(alertShellLook(ctx));
    QImage layer = layerImage(margin);
    QImage card(int(kCard.width() * kDpr), int(kCard.height() * kDpr), QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(kDpr);
    int tick = 0;
    for (auto _ : state) {
        // The arrival's swell on the glow, and an erupt's ramp on the shell.
        const double v = double(tick++ % 125) / 125;
        ctx.swell = alertArrivalSwell(v);
        ctx.erupting = true;
        ctx.erupt = alertEruptFactors(v);
        layer.fill(Qt::transparent);
        QPainter g(&layer);
        paintAlertGlow(g, QRectF(QPointF(margin, margin), kCard), alertShellLook(ctx));
        g.end();
        QPainter s(&card);
        paintAlertShell(s, ctx);
        s.end();
        benchmark::DoNotOptimize(layer.constBits());
        benchmark::DoNotOptimize(card.constBits());
    }
}
BENCHMARK(BM_EntranceFrame)->Unit(benchmark::kMicrosecond);

void BM_ResizedGlowFrame(benchmark::State &state)
{
    // A new card width every frame (a window being resized): the glow is
    // assembled afresh from the blurred corners, never blurred again.
    AlertShellPaint ctx = blooming();
    const double margin = alertGlowMargin(alertShellLook(ctx));
    QImage layer = layerImage(margin + 64);
    double width = kCard.width();
    for (auto _ : state) {
        width = width >= kCard.width() + 64 ? kCard.width() : width + 1;
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        paintAlertGlow(p, QRectF(QPointF(margin, margin), QSizeF(width, kCard.height())),
                       alertShellLook(ctx));
        p.end();
        benchmark::DoNotOptimize(layer.constBits());
    }
}
BENCHMARK(BM_ResizedGlowFrame)->Unit(benchmark::kMicrosecond);

void BM_GlowColdBlur(benchmark::State &state)
{
    // What the first frame of a glowing card pays once: the blur of one shadow's corners.
    const AlertShellLook look = alertShellLook(blooming());
    double blur = look.glow->blur;
    for (auto _ : state) {
        blur += 0.001; // a new key: nothing comes from the cache
        benchmark::DoNotOptimize(
            art::glowSprite(QSizeF(200, 160), look.radius, look.glow->color, blur, kDpr).constBits());
    }
}
BENCHMARK(BM_GlowColdBlur)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QGuiApplication>(argc, argv); }
