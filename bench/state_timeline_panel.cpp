// Painting a state timeline of 20 lanes of 10,000 samples at device pixel
// ratios 1 and 2; the budget is 8 ms a paint.

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/panels/state_timeline_panel.h"
#include "bench/bench_main.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vo;

// Builds the 20 lanes once, before timing. The colour and family arrays run in parallel: k picks
// the same place in both, so their order must stay in step.
std::vector<StateLane> lanes()
{
    const VorantisColors &p = VorantisColors::dark();
    const QColor colors[] = {p.ok, p.bandNeutral, p.warning, p.alarm};
    const SafetyFamily families[] = {SafetyFamily::neutral, SafetyFamily::neutral, SafetyFamily::warning,
                                     SafetyFamily::alarm};
    std::vector<StateLane> out;
    for (int l = 0; l < 20; ++l) {
        StateLane lane{QStringLiteral("Valve %1").arg(l), {}};
        for (int i = 0; i < 10000; ++i) {
            // Mostly short states with a few long ones, as a chattering valve gives.
            const int k = (i * 7 + l) % 4;
            // Each segment starts where the last one ends, 360 ms apart, so the 10,000 of them
            // fill 0 to 3,600,000 ms without gaps. Since 7 % 4 is 3, k changes at every sample:
            // lane 0 runs 0, 3, 2, 1, and no two neighbours share a state.
            lane.segments.push_back({double(i) * 360, double(i + 1) * 360, colors[k],
                                     QStringLiteral("S%1").arg(k), families[k], std::nullopt});
        }
        out.push_back(std::move(lane));
    }
    return out;
}

void BM_StateTimelinePaint(benchmark::State &state)
{
    const double dpr = double(state.range(0));
    const std::vector<StateLane> data = lanes();
    StateTimelinePaintContext c;
    // The context holds only a pointer, so data must outlive every paint.
    c.lanes = &data;
    c.rangeStartMs = 0;
    // Equals 10,000 × 360 ms, so every segment lies inside the painted range.
    c.rangeEndMs = 3'600'000;
    c.labelFont = VorantisTypography::scaled(1).micro.font();
    c.labelColor = Qt::gray;
    c.valueFont = VorantisTypography::scaled(1).labelStrong.font();
    c.devicePixelRatio = dpr;
    const QSize size(800, 400);
    // The buffer is in device pixels, 1600 × 800 at ratio 2, while the painter and size stay in
    // logical pixels, 800 × 400.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        QPainter p(&image);
        paintStateTimeline(p, size, c);
    }
}
BENCHMARK(BM_StateTimelinePaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QGuiApplication>(argc, argv); }
