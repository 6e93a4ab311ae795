// From "Report" to the composer, in the whole client against an in-process
// stand-in: the window (1280 × 800 at a pixel ratio of 1.25, so a picture of
// 1600 × 1000) rendered and encoded as PNG, the moment captured, and the
// composer open with its form laid out. Budget: 300 ms. Also the picture
// alone: rendering the window at that ratio and encoding it.

#include "app/app.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/field_report/app_frame_capture.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "bench/support/bench_client.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"

#include <QApplication>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace vo;

// Runs the client from a loaded dashboard to an open report composer, and times the window picture
// separately. Construction opens the dashboard and processes events until its tiles have left the
// loading state, so both benchmarks start from a settled window. The composer benchmark starts the
// report as a coroutine, waits for the form, then closes it and waits for both to end, because the
// next round finds its composer by type and must not meet the old one.
struct ReportingClient : bench::BenchClient {
    ReportingClient()
        : BenchClient(QSize(1280, 800))
    {
        app->router().go(QStringLiteral("/dashboards/d/north-works-tanks"));
        vo::test::processUntil(
            [&] {
                const auto tiles = app->findChildren<DashboardPanelTile *>();
                return tiles.size() >= 5 &&
                       std::all_of(tiles.begin(), tiles.end(),
                                   [](DashboardPanelTile *t) { return t->body() != PanelTileBody::loading; });
            },
            20000);
    }
    FieldReportComposer *composer() const { return app->findChild<FieldReportComposer *>(); }
};

void BM_ReportToComposer(benchmark::State &state)
{
    ReportingClient client;
    qsizetype pngBytes = 0;
    QSize picture;
    for (auto _ : state) {
        bool closed = false;
        // The coroutine uses its captures through this lambda object, so the object and closed
        // must outlive it; the round therefore ends by waiting for closed.
        auto reporting = [&]() -> QCoro::Task<> {
            co_await showFieldReport(client.app.get(), *client.container);
            closed = true;
        };
        async::spawn(reporting, QStringLiteral("bench"));
        if (!vo::test::processUntil(
                [&] {
                    FieldReportComposer *c = client.composer();
                    // The lookup gives null until the composer exists, and being ready does not
                    // yet mean being shown, so all three are checked.
                    return c && c->stage() == ComposerStage::ready && c->isVisible();
                },
                20000)) {
            state.SkipWithError("the composer did not open");
            return;
        }
        FieldReportComposer *c = client.composer();
        // Grabbing forces the layout and a full paint, which brings their cost into the timed
        // part.
        c->grab(); // laid out and painted once
        state.PauseTiming();
        if (c->report()->screenshot) {
            pngBytes = c->report()->screenshot->size();
            QImage image;
            // Decoded to report the real pixel size: 1280 × 800 at 1.25 gives 1600 × 1000.
            image.loadFromData(*c->report()->screenshot, "PNG");
            picture = image.size();
        }
        closeModal(c);
        vo::test::processUntil([&] {
            // Objects released with deleteLater may outlast ordinary event processing here, so
            // their deletion events are delivered explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closed && !client.composer();
        });
        state.ResumeTiming();
    }
    state.counters["png_kB"] = double(pngBytes) / 1024;
    state.counters["width"] = picture.width();
    state.counters["height"] = picture.height();
}
// Wall time is used because waiting for events takes little processor time but still counts for
// the user.
BENCHMARK(BM_ReportToComposer)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10))->UseRealTime();

void BM_WindowAsPng(benchmark::State &state)
{
    ReportingClient client;
    QWidget *window = client.app->window();
    // Worked out once, so the loop times only rendering and encoding.
    const double ratio = startingPixelRatio(QSizeF(window->size()), window->devicePixelRatioF());
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> png = encodePng(renderWindow(window, ratio));
        bytes = png ? png->size() : 0;
    }
    state.counters["ratio"] = ratio;
    state.counters["png_kB"] = double(bytes) / 1024;
}
BENCHMARK(BM_WindowAsPng)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // A screen of 1.25 device pixels per logical pixel: 1280 × 800 is 1600 × 1000.
    qputenv("QT_SCALE_FACTOR", "1.25");
    // Qt reads the scale factor when the application object is created, so the variable must be
    // set before this call.
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
