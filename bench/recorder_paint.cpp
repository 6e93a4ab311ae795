// The recorder's base layer with one pen of 1,000,000 samples one second apart
// (a sine plus a sawtooth) on a 1440 × 400 image at a pixel ratio of 1, in the
// dark look (area, glow and stroke of the primary pen) and the stale look
// (a plain grey line).
//
// BM_RecorderRepaint paints the base layer again with pens, window and size
// unchanged: the thinned traces come from the chart's cache, the rest is
// painted afresh. BM_RecorderColdBuildPaint starts from new pens over the
// same samples: layout, scales, thinning and paint;
// BM_RecorderNewSamplesBuildPaint also starts from a new list of samples.
// BM_RecorderPanFrame is one drag step of the interactive chart: new window,
// layout, thinning and paint.
// BM_RecorderCursorMove paints the interaction layer alone for a new cursor
// position each time: the dashed line, the dot found by search among the
// million samples and the read-out card, with and without a comparison track.

#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_painter.h"
#include "app/rendering/instruments/recorder_window.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vo;

constexpr QSize kSize(1440, 400);
constexpr qint64 kT0 = 1773057600000;
constexpr std::size_t kSamples = 1000000;

const RecorderSeries &bigPen()
{
    static const RecorderSeries pen = [] {
        std::vector<RecorderPoint> pts(kSamples);
        for (std::size_t i = 0; i < kSamples; ++i) {
            const double s = double(i);
            pts[i].timeMs = kT0 + qint64(i) * 1000;
            pts[i].value = 50 + 30 * std::sin(s / 20000.0) + 10 * std::fmod(s / 3600.0, 1.0);
        }
        RecorderSeries p;
        p.name = QStringLiteral("Feed flow");
        p.points = RecorderPointList(std::move(pts));
        p.color = QColor(0x00CFF4);
        p.valueColor = QColor(0xECF2F6);
        p.valueText = QStringLiteral("61.4 m³/h");
        p.format = [](double v, std::optional<int> d) {
            return QString::number(v, 'f', d.value_or(0)) + " m³/h";
        };
        return p;
    }();
    return pen;
}

RecorderPens freshPens()
{
    // A new list (new identity) over the same shared samples.
    return std::make_shared<const std::vector<RecorderSeries>>(std::vector<RecorderSeries>{bigPen()});
}

RecorderPainter painterOf(const RecorderPens &pens, bool stale, std::optional<RecorderWindow> window = {})
{
    RecorderPainter p;
    p.series = pens;
    p.style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    p.isStale = stale;
    p.leftUnit = QStringLiteral(" m³/h");
    p.layout = RecorderLayout::of(*pens, QSizeF(kSize), false, std::nullopt, p.style.axisLabelStyle,
                                  p.leftUnit, 0, QString(), window);
    p.coverageVersion = recorderCoverageVersion(p.layout);
    return p;
}

void paintInto(QImage &image, const RecorderPainter &painter)
{
    image.fill(painter.style.ground);
    QPainter p(&image);
    painter.paint(p, QSizeF(kSize));
}

void BM_RecorderRepaint(benchmark::State &state)
{
    const bool stale = state.range(0) != 0;
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    RecorderPainter painter = painterOf(freshPens(), stale);
    painter.traces = std::make_shared<RecorderTraceCache>();
    paintInto(image, painter);
    for (auto _ : state) {
        paintInto(image, painter);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(stale ? "stale (plain line)" : "dark (area, glow, stroke)");
}
BENCHMARK(BM_RecorderRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RecorderColdBuildPaint(benchmark::State &state)
{
    const bool stale = state.range(0) != 0;
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        RecorderPainter painter = painterOf(freshPens(), stale);
        painter.traces = std::make_shared<RecorderTraceCache>();
        paintInto(image, painter);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(stale ? "plain line" : "dark (area, glow, stroke)");
}
BENCHMARK(BM_RecorderColdBuildPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RecorderNewSamplesBuildPaint(benchmark::State &state)
{
    // As the cold build, over samples that arrived just now: the list is new,
    // so whatever is learnt about its samples is learnt in the timed part.
    const bool stale = state.range(0) != 0;
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    const std::vector<RecorderPoint> samples(bigPen().points.begin(), bigPen().points.end());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RecorderPoint> copy = samples;
        state.ResumeTiming();
        RecorderSeries pen = bigPen();
        pen.points = RecorderPointList(std::move(copy));
        const RecorderPens pens =
            std::make_shared<const std::vector<RecorderSeries>>(std::vector<RecorderSeries>{std::move(pen)});
        RecorderPainter painter = painterOf(pens, stale);
        painter.traces = std::make_shared<RecorderTraceCache>();
        paintInto(image, painter);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        painter = {};
        state.ResumeTiming();
    }
    state.SetLabel(stale ? "plain line" : "dark (area, glow, stroke)");
}
BENCHMARK(BM_RecorderNewSamplesBuildPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RecorderPanFrame(benchmark::State &state)
{
    // One drag step of the interactive (full-screen) chart: the drag maths
    // give a new window, then a new layout, the thinning and the base paint.
    const bool stale = state.range(0) != 0;
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    const RecorderPens pens = freshPens();
    const auto cache = std::make_shared<RecorderTraceCache>();
    const qint64 last = kT0 + qint64(kSamples - 1) * 1000;
    auto coverage = std::make_shared<Coverage>();
    coverage->add(kT0, last + 1);
    const PanDomain domain{double(kT0), double(last), coverage};
    const RecorderStyle style = RecorderStyle::of(*vorantisTheme(AppearanceMode::dark));
    const QString unit = QStringLiteral(" m³/h");
    // A window of 80 % of the history, dragged 3 px per frame.
    const double extent = double(last - kT0);
    const RecorderWindow start{kT0 + 0.1 * extent, kT0 + 0.9 * extent};
    auto layoutAt = [&](const RecorderWindow &w) {
        return RecorderLayout::of(*pens, QSizeF(kSize), false, domain, style.axisLabelStyle, unit,
                                  kRecorderNavigatorReserve, QString(), w);
    };
    const std::optional<RecorderLayout> first = layoutAt(start);
    const double x0 = first->plot.center().x();
    const RecorderDragAnchor anchor = recorderDragAnchor(*first, x0);
    int frame = 0;
    for (auto _ : state) {
        const double x = x0 + 3 * (1 + frame++ % 20);
        const std::optional<RecorderWindow> w = recorderDragWindow(*first, anchor, x, 1);
        RecorderPainter painter;
        painter.series = pens;
        painter.style = style;
        painter.isStale = stale;
        painter.leftUnit = unit;
        painter.layout = layoutAt(w.value_or(start));
        painter.coverageVersion = recorderCoverageVersion(painter.layout);
        painter.traces = cache;
        paintInto(image, painter);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(stale ? "plain line" : "dark (area, glow, stroke)");
}
BENCHMARK(BM_RecorderPanFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RecorderCursorMove(benchmark::State &state)
{
    const bool withTrack = state.range(0) != 0;
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    RecorderPainter painter = painterOf(freshPens(), false);
    painter.overlayOnly = true;
    painter.drawPenTip = false;
    if (withTrack) {
        // Yesterday's samples of the same pen, one day back.
        auto history = std::make_shared<std::vector<RecorderHistoryTrack>>();
        history->push_back({QStringLiteral("−1 d"), std::chrono::milliseconds(86400000), {bigPen()}});
        painter.history = history;
    }
    const RecorderLayout &l = *painter.layout;
    int frame = 0;
    for (auto _ : state) {
        // A mouse move of 3 px per event across the plot.
        painter.cursorTime = l.timeAtX(l.plot.left() + double((frame++ * 3) % int(l.plot.width())));
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, QSizeF(kSize));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(withTrack ? "with one comparison track" : "live pen only");
}
BENCHMARK(BM_RecorderCursorMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    loadBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
