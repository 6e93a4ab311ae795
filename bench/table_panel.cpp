// The table panel over 10 columns: building should not grow with the rows,
// and a scrolled page repaints within a frame budget (4 ms). Memory follows the
// rows shown, not the rows held: reported are the heap a built table keeps
// besides its frames, and what each newly shown page adds (the display values
// of its rows, kept until new frames come).

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/table_panel.h"
#include "bench/bench_main.h"
#include "lib/json/reader.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

using namespace vo;

// Bytes of heap in use.
double heapInUse()
{
    return double(mallinfo2().uordblks);
}

DataFrame tableFrame(int rows)
{
    DataFrame f;
    for (int c = 0; c < 10; ++c) {
        std::vector<double> v(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            v[std::size_t(r)] = r * 0.25 + c;
        Field field;
        field.name = QStringLiteral("Pump %1").arg(c);
        field.type = FieldType::number;
        field.values = Column::fromDoubles(std::move(v));
        f.fields.push_back(std::move(field));
    }
    return f;
}

Panel tablePanel()
{
    const char *text =
        R"({"type": "table", "id": 1, "title": "Pumps", "gridPos": {"h": 8, "w": 12, "x": 0, "y": 0},
        "fieldConfig": {"defaults": {"unit": "amp", "custom": {"cellOptions": {"type": "color-background"}},
        "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
        {"color": "red", "value": 900}]}}, "overrides": []}})";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

void BM_TableBuild(benchmark::State &state)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const std::vector<DataFrame> frames{tableFrame(int(state.range(0)))};
    const Panel panel = tablePanel();
    for (auto _ : state) {
        TablePanel table(frames, panel, theme);
        benchmark::DoNotOptimize(table.grid());
    }
    const double before = heapInUse();
    {
        TablePanel table(frames, panel, theme);
        state.counters["kept_kb"] = (heapInUse() - before) / 1024;
    }
}
BENCHMARK(BM_TableBuild)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TableScrolledPageRepaint(benchmark::State &state)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    TablePanel table({tableFrame(100000)}, tablePanel(), theme);
    table.resize(900, 480);
    table.show();
    QImage image(table.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    int page = 0;
    const auto showNextPage = [&] {
        // Each pass shows rows never shown before, so nothing is cached yet.
        page += 1;
        table.grid()->frozenScroll()->setValue(page * 400 % table.grid()->frozenScroll()->maximum());
        QPainter p(&image);
        table.grid()->render(&p);
    };
    showNextPage(); // the first paint fills the glyph and text caches
    const double before = heapInUse();
    const int first = page;
    for (auto _ : state)
        showNextPage();
    state.counters["kb_left_per_page"] = (heapInUse() - before) / 1024 / std::max(1, page - first);
}
BENCHMARK(BM_TableScrolledPageRepaint)->Unit(benchmark::kMillisecond);

// The rows alone, without the strips' edge fades: what the painting itself costs.
void BM_TableScrolledRowsRepaint(benchmark::State &state)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    TablePanel table({tableFrame(100000)}, tablePanel(), theme);
    table.resize(900, 480);
    table.show();
    QWidget *rows = table.grid()->restList();
    QImage image(rows->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    int page = 0;
    for (auto _ : state) {
        page += 1;
        table.grid()->frozenScroll()->setValue(page * 400 % table.grid()->frozenScroll()->maximum());
        QPainter p(&image);
        rows->render(&p);
    }
}
BENCHMARK(BM_TableScrolledRowsRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
