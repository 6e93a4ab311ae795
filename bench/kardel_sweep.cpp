// The plant-health hero's sweep: one frame of a 1400 × 160 trace at a device
// pixel ratio of 2. A frame re-masks a 48 px window of the cached core-only
// trace and draws it over the cached main trace; the trace itself is not drawn
// again. The cold render of the main trace (with its halos) is measured beside
// it for comparison: it happens only when the trace's inputs change.

#include "app/design_system/components/instruments/kardel_trace_painter.h"
#include "bench/bench_main.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;

constexpr QSizeF kTrace(1400, 160);
constexpr double kBleed = 32;
constexpr qreal kDpr = 2;

KardelTracePainter mainTrace()
{
    const QDateTime to(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
    const QDateTime from = to.addSecs(-6 * 3600);
    auto samples = std::make_shared<std::vector<HealthSample>>();
    for (int i = 0; i < 12; ++i)
        samples->push_back({from.addSecs(1200 + i * 1700),
                            i % 3 == 0
                                ? HealthSampleLevel::healthy
                                : (i % 3 == 1 ? HealthSampleLevel::warning : HealthSampleLevel::alarm)});
    KardelTracePainter p;
    p.samples = samples;
    p.from = from;
    p.to = to;
    p.palette = {QColor(0x00, 0xCF, 0xF4), QColor(0xC6, 0xEF, 0xFC), QColor(0xD6, 0x35, 0x28),
                 QColor(0xFF, 0xC5, 0x3D), QColor(0x22, 0xC5, 0x5E), QColor(0x66, 0x70, 0x7A)};
    p.live = true;
    p.glow = true;
    p.complexWidth = 48;
    return p;
}

void BM_SweepFrame(benchmark::State &state)
{
    const KardelTracePainter main = mainTrace();
    KardelTracePainter core = main;
    core.coreOnly = true;
    core.glow = false;
    KardelTraceImage mainImage(kBleed);
    KardelTraceImage coreImage(kBleed);
    KardelSweepFrame frame;
    // The widget's backing store.
    QImage target(int(kTrace.width() * kDpr), int((kTrace.height() + 2 * kBleed) * kDpr),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(kDpr);
    mainImage.render(main, kTrace, kDpr);
    coreImage.render(core, kTrace, kDpr);
    int tick = 0;
    for (auto _ : state) {
        const double t = double(tick++ % 60) / 60.0;
        const QImage &bright = coreImage.render(core, kTrace, kDpr);
        const double left = frame.render(bright, kTrace.width(), t);
        // What the widget repaints: the strip's region of the main trace, then the strip.
        QPainter p(&target);
        const QRectF dirty(left - 1, 0, 2 * KardelSweepFrame::kHalfWindow + 2, kTrace.height() + 2 * kBleed);
        p.setClipRect(dirty);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(dirty, mainImage.render(main, kTrace, kDpr),
                    QRectF(dirty.topLeft() * kDpr, dirty.size() * kDpr));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPointF(left, 0), frame.strip());
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    if (mainImage.renderCount() != 1 || coreImage.renderCount() != 1)
        state.SkipWithError("a cached trace was drawn again");
}
BENCHMARK(BM_SweepFrame)->Unit(benchmark::kMicrosecond);

void BM_MainTraceColdRender(benchmark::State &state)
{
    KardelTracePainter main = mainTrace();
    for (auto _ : state) {
        KardelTraceImage image(kBleed);
        benchmark::DoNotOptimize(image.render(main, kTrace, kDpr).constBits());
    }
}
BENCHMARK(BM_MainTraceColdRender)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QGuiApplication>(argc, argv); }
