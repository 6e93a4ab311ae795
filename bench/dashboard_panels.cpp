// Fifty panels of a demo-sized dashboard, built through the router from the
// stand-in's frames and painted at their grid sizes, plain and as instruments.
// Budgets: a dashboard's first build and paint within 60 ms; new frames on all
// fifty panels (each panel built again from them, then the sheet repainted)
// within 16 ms.

#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/frame_parser.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "sim/grafana/demo_dashboards.h"
#include "sim/grafana/query_engine.h"
#include "sim/plant/plant.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

namespace {

using namespace vo;

// Measures building, updating and painting a sheet of panels, with no query or parsing in the
// timed part. dashboardData runs the queries once and keeps two answers, a minute apart, beside
// the panels they belong to. A Sheet turns one answer into placed widgets, either by building them
// or by handing new frames to those it has, and paints them into an image of its own size. The
// benchmarks differ in which of these steps they time, and main first times one sheet before any
// benchmark has run.
constexpr int kColumn = 50; // 24 grid columns on a 1200-px sheet
constexpr int kRow = 30;
constexpr int kPanels = 50;
constexpr qint64 kHourMs = 3'600'000;
// A fixed end for the queried hour, in epoch milliseconds, so that neither the frames nor the
// drawn range depends on when the benchmark runs.
constexpr qint64 kAt = 1'790'000'000'000;

std::vector<DataFrame> answer(const sim::Plant &plant, const sim::Site &site, qint64 at,
                              boost::json::array queries)
{
    const boost::json::value body = boost::json::object{
        {"from", std::to_string(at - kHourMs)}, {"to", std::to_string(at)}, {"queries", std::move(queries)}};
    sim::QueryBudget budget;
    auto result = sim::runQueryBody(plant, site, body, budget);
    if (!std::holds_alternative<boost::json::object>(result))
        return {};
    return parseGrafanaFrames(boost::json::value(std::get<boost::json::object>(result)));
}

// A panel gets its data in one of two ways. With `solvane` set, it names a query held by the
// dashboard, and the answer is sliced for this panel; otherwise all its own targets go out in one
// request. An unknown query name gives no frames, but the panel keeps its place in the data.
std::vector<DataFrame> panelFrames(const sim::Plant &plant, const sim::Site &site, qint64 at,
                                   const Dashboard &dashboard, const Panel &panel)
{
    boost::json::array queries;
    if (panel.solvane) {
        const SolvaneQuery *q = findSolvaneQuery(dashboard, panel.solvane->query);
        if (!q)
            return {};
        queries.push_back(boost::json::object{{"refId", q->id.toStdString()},
                                              {"rawSql", q->sql.toStdString()},
                                              {"format", q->format.toStdString()}});
        return sliceForPanel(answer(plant, site, at, std::move(queries)), *panel.solvane);
    }
    for (const Target &t : panel.targets)
        queries.push_back(
            boost::json::object{{"refId", t.refId.toStdString()},
                                {"rawSql", t.rawSql.toStdString()},
                                {"format", t.format.value_or(QStringLiteral("table")).toStdString()}});
    return answer(plant, site, at, std::move(queries));
}

// The latest reading of each of a site's instruments of one kind, one row a tag.
std::vector<DataFrame> latestOfKind(const sim::Plant &plant, const sim::Site &site, qint64 at,
                                    sim::Signal::Kind kind)
{
    QStringList tags;
    for (const sim::Signal *s : site.ofKind(kind))
        tags << QLatin1Char('\'') + s->tag + QLatin1Char('\'');
    // With no instrument of this kind the IN list would be empty, so all the site's instruments
    // are taken instead.
    if (tags.isEmpty())
        for (const sim::Signal &s : site.instruments)
            tags << QLatin1Char('\'') + s.tag + QLatin1Char('\'');
    const QString sql =
        QStringLiteral("SELECT ts AS time, tag AS metric, value FROM latest WHERE tag IN (%1)")
            .arg(tags.join(u','));
    boost::json::array queries{
        boost::json::object{{"refId", "A"}, {"rawSql", sql.toStdString()}, {"format", "table"}}};
    return answer(plant, site, at, std::move(queries));
}

// A valve's states over the hour: a change every minute or so.
DataFrame valveStates(int valve, qint64 at)
{
    // "travel" stands twice so that the cycle passes through it both on the way to closed and on
    // the way back to open.
    static const char *states[] = {"open", "travel", "closed", "travel"};
    std::vector<qint64> times;
    std::vector<QString> values;
    for (int i = 0; i < 60; ++i) {
        // Sixty samples a minute apart, from an hour before `at` up to one minute before it.
        times.push_back(at - kHourMs + qint64(i) * 60'000);
        // A state lasts 3 + valve % 4 samples, so 3 to 6 minutes. The minute of `at` shifts the
        // cycle: for kAt it leaves 1 modulo 4, so valve 1 starts in "travel" and turns "closed" at
        // sample 4. The answer a minute later starts in "closed", which makes the two answers
        // differ.
        values.push_back(QString::fromLatin1(states[(i / (3 + valve % 4) + int(at / 60'000)) % 4]));
    }
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(std::move(times)), {}});
    f.fields.push_back(Field{QStringLiteral("V-%1").arg(101 + valve),
                             FieldType::string,
                             Column::fromStrings(std::move(values)),
                             {}});
    return f;
}

// The panels the demo dashboards do not have yet, drawn from the same plant.
Panel extraPanel(const char *type, const QString &title)
{
    // Written as panel JSON and read by Panel::fromJson. Only the width and height of gridPos
    // matter, as dashboardData replaces the position when it flows the panels.
    boost::json::object p{{"type", type},
                          {"id", 1},
                          {"title", title.toStdString()},
                          {"gridPos", boost::json::object{{"x", 0}, {"y", 0}, {"w", 8}, {"h", 6}}}};
    if (std::string_view(type) == "state-timeline") {
        p["options"] = boost::json::object{{"showValue", "auto"}, {"mergeValues", true}, {"rowHeight", 0.9}};
        p["fieldConfig"] = boost::json::object{
            {"defaults",
             boost::json::object{
                 {"mappings",
                  boost::json::array{boost::json::object{
                      {"type", "value"},
                      {"options",
                       boost::json::object{{"open", boost::json::object{{"color", "green"}}},
                                           {"travel", boost::json::object{{"color", "blue"}}},
                                           {"closed", boost::json::object{{"color", "red"}}}}}}}}}},
            {"overrides", boost::json::array{}}};
    } else {
        // Shared by pie charts and bar gauges. The step with a null value is the base, so 349 is
        // drawn in green and 350 in red.
        p["options"] = boost::json::object{
            {"reduceOptions",
             boost::json::object{{"calcs", boost::json::array{"lastNotNull"}}, {"values", false}}},
            {"displayLabels", boost::json::array{"percent"}},
            {"legend", boost::json::object{{"displayMode", "list"}, {"placement", "right"}}},
            {"displayMode", "gradient"}};
        p["fieldConfig"] = boost::json::object{
            {"defaults",
             boost::json::object{
                 {"unit", "kW"},
                 {"min", 0},
                 {"max", 400},
                 {"thresholds",
                  boost::json::object{
                      {"mode", "absolute"},
                      {"steps",
                       boost::json::array{boost::json::object{{"color", "green"}, {"value", nullptr}},
                                          boost::json::object{{"color", "red"}, {"value", 350}}}}}}}},
            {"overrides", boost::json::array{}}};
    }
    return Panel::fromJson(json::Reader(boost::json::value(p)));
}

// `frames[k][i]` belongs to `panels[i]` for both values of k, so whoever adds a panel must add an
// entry to each of the two lists, even an empty one.
struct DashboardData {
    std::vector<Panel> panels;
    std::vector<std::vector<DataFrame>> frames[2]; // the first answer, then the next minute's
};

// Panels of any other type are dropped before they are counted, so they use up none of the fifty
// places.
bool inMix(const Panel &p)
{
    for (const char *t : {"stat", "gauge", "table", "text", "row", "bargauge", "piechart", "state-timeline"})
        if (p.type == QLatin1String(t))
            return true;
    return false;
}

// Demo panels of every site, with state timelines, pie charts and bar gauges
// over the same plant, cut to fifty and flowed onto a 24-column grid.
const DashboardData &dashboardData()
{
    // Built on the first call and shared from then on, so a caller that wants to time only the
    // widgets must call this before starting its clock.
    static const DashboardData data = [] {
        DashboardData d;
        const sim::Plant plant{1};
        const qint64 ats[2] = {kAt, kAt + 60'000};
        std::vector<std::vector<DataFrame>> tagFrames[2];
        int extra = 0;
        for (const sim::Site &site : plant.sites()) {
            for (const auto &entry : sim::dashboardsOf(site)) {
                const auto json = sim::dashboardJson(site, entry.uid);
                if (!json)
                    continue;
                const Dashboard dashboard = Dashboard::fromJson(boost::json::value(*json));
                for (const Panel &panel : renderablePanels(dashboard)) {
                    // Once fifty panels are in, the loops run on but add nothing.
                    if (!inMix(panel) || int(d.panels.size()) >= kPanels)
                        continue;
                    d.panels.push_back(panel);
                    for (int k = 0; k < 2; ++k)
                        d.frames[k].push_back(panelFrames(plant, site, ats[k], dashboard, panel));
                    // After each stat: another kind the demo dashboards lack, in turn.
                    if (panel.type != QLatin1String("stat") || int(d.panels.size()) >= kPanels)
                        continue;
                    // `extra` is raised here, so the code below sees the new value. The first stat
                    // gives kind 0 with `extra` 1: a timeline of valves 1 to 6. The second gives a
                    // pie chart with `extra` 2, on flow; the third a bar gauge with `extra` 3, on
                    // power.
                    const int kind = extra++ % 3;
                    const char *type = kind == 0 ? "state-timeline" : kind == 1 ? "piechart" : "bargauge";
                    d.panels.push_back(
                        extraPanel(type, QStringLiteral("%1 %2").arg(QLatin1String(type)).arg(extra)));
                    for (int k = 0; k < 2; ++k) {
                        if (kind == 0) {
                            std::vector<DataFrame> f;
                            for (int v = 0; v < 6; ++v)
                                f.push_back(valveStates(v + extra, ats[k]));
                            d.frames[k].push_back(std::move(f));
                        } else {
                            d.frames[k].push_back(
                                latestOfKind(plant, site, ats[k],
                                             extra % 2 ? sim::Signal::Kind::power : sim::Signal::Kind::flow));
                        }
                    }
                }
            }
        }
        // Flow onto the grid: full-width rows start a line.
        int x = 0, y = 0, lineH = 0;
        for (Panel &p : d.panels) {
            const int w = int(std::clamp<qint64>(p.gridPos.w, 1, 24));
            const int h = int(std::clamp<qint64>(p.gridPos.h, 1, 12));
            // A panel that would pass column 24 starts a new line below the tallest panel of the
            // current one, so lines never overlap. Three panels 8 wide take columns 0, 8 and 16; a
            // fourth would end at 32 and wraps to 0.
            if (x + w > 24) {
                x = 0;
                y += lineH;
                lineH = 0;
            }
            // The initialiser is positional, height before width, and also stores the clamped
            // sizes. A swap would still compile.
            p.gridPos = GridPos{h, w, x, y};
            x += w;
            lineH = std::max(lineH, h);
        }
        return d;
    }();
    return data;
}

// The widget owns the panels as its children; `panels` only holds pointers to them, in the order
// of dashboardData. build must have filled it before update is called, because update reads
// `panels[i]` without checking the size.
struct Sheet {
    QWidget widget;
    std::vector<QWidget *> panels;

    Sheet(const SolvaneGrafanaTheme &theme, bool instrument)
    {
        widget.setAutoFillBackground(true);
        QPalette pal = widget.palette();
        pal.setColor(QPalette::Window, theme.colors().background);
        widget.setPalette(pal);
        if (instrument)
            InstrumentPresentationScope::provide(&widget, {InstrumentDensity::compact, false});
        // sheetImage works out its rows in the same way. The two must agree, or the image would
        // cut the sheet off or keep a strip that is not painted.
        int rows = 1;
        for (const Panel &p : dashboardData().panels)
            rows = std::max(rows, int(p.gridPos.y + p.gridPos.h));
        widget.resize(24 * kColumn, rows * kRow);
        widget.show();
    }

    // Takes ownership of `w`. On a new sheet the indexes must come in rising order from 0, since
    // an index past the end is appended whatever its value.
    void place(std::size_t i, QWidget *w)
    {
        const GridPos &g = dashboardData().panels[i].gridPos;
        w->setParent(&widget);
        // Grid units become pixels, less 2 on each side. A panel at column 8, 8 wide, covers 400
        // pixels from x = 400 and is drawn 396 wide from 402, which leaves 4 pixels between
        // neighbours.
        w->setGeometry(QRect(int(g.x) * kColumn, int(g.y) * kRow, int(g.w) * kColumn, int(g.h) * kRow)
                           .adjusted(2, 2, -2, -2));
        w->show();
        if (i < panels.size()) {
            // Deleting the old panel also takes it out of the sheet's children; the slot is
            // overwritten at once, so no stale pointer stays behind.
            delete panels[i];
            panels[i] = w;
        } else {
            panels.push_back(w);
        }
    }

    // Works on an empty sheet and on a filled one. On a filled sheet each old panel is deleted as
    // its successor is placed, so that cost falls within the caller's timing.
    void build(int answer, const SolvaneGrafanaTheme &theme, const TimeRange &range)
    {
        const DashboardData &d = dashboardData();
        for (std::size_t i = 0; i < d.panels.size(); ++i)
            place(i, buildPanel(d.frames[answer][i], d.panels[i], theme, range));
    }

    // New frames handed to the panels in place; a panel that cannot take them is built again.
    int update(int answer, const SolvaneGrafanaTheme &theme, const TimeRange &range)
    {
        const DashboardData &d = dashboardData();
        int rebuilt = 0;
        for (std::size_t i = 0; i < d.panels.size(); ++i)
            if (!updatePanel(panels[i], d.frames[answer][i], d.panels[i], theme, range)) {
                place(i, buildPanel(d.frames[answer][i], d.panels[i], theme, range));
                ++rebuilt;
            }
        // How many panels refused the new frames; 0 means that every widget was kept.
        return rebuilt;
    }

    void paint(QImage &image)
    {
        QCoreApplication::sendPostedEvents(); // the layouts the new panels asked for
        QPainter p(&image);
        widget.render(&p);
    }
};

// Both answers are drawn over this one range, so switching between them changes the frames and
// nothing else.
TimeRange hour()
{
    return TimeRange{QDateTime::fromMSecsSinceEpoch(kAt - kHourMs, Qt::UTC),
                     QDateTime::fromMSecsSinceEpoch(kAt, Qt::UTC), std::nullopt};
}

QImage sheetImage()
{
    // Starts at 1 because an image of no height would be null and could not be painted on.
    int rows = 1;
    for (const Panel &p : dashboardData().panels)
        rows = std::max(rows, int(p.gridPos.y + p.gridPos.h));
    // The pixels start uninitialised; the sheet's filled background is painted over them.
    QImage image(QSize(24 * kColumn, rows * kRow), QImage::Format_ARGB32_Premultiplied);
    return image;
}

// A dashboard opened: the fifty panels built on a new sheet and painted.
void BM_DashboardCold(benchmark::State &state)
{
    const bool instrument = state.range(0) != 0;
    // Declared before the sheet, so it is destroyed after it and the panels never outlive their UI
    // context.
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range = hour();
    QImage image = sheetImage();
    std::unique_ptr<Sheet> sheet;
    for (auto _ : state) {
        state.PauseTiming(); // the last sheet's teardown is not the user's wait
        sheet.reset();
        state.ResumeTiming();
        // Creating and showing the sheet widget is timed along with the panels.
        sheet = std::make_unique<Sheet>(theme, instrument);
        sheet->build(0, theme, range);
        sheet->paint(image);
    }
    state.counters["panels"] = double(dashboardData().panels.size());
}
BENCHMARK(BM_DashboardCold)->ArgName("instrument")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// New frames on all fifty: each panel takes the next answer in place (or is
// built again when it cannot) and the sheet is repainted.
void BM_DashboardNewFrames(benchmark::State &state)
{
    const bool instrument = state.range(0) != 0;
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range = hour();
    QImage image = sheetImage();
    Sheet sheet(theme, instrument);
    // The first build and paint happen before the loop, so only changes to a standing sheet are
    // timed.
    sheet.build(0, theme, range);
    sheet.paint(image);
    int answer = 0;
    int rebuilt = 0;
    for (auto _ : state) {
        // The sheet shows answer 0 at first, so the loop starts with 1 and then alternates. No
        // iteration hands a panel the frames it already has.
        answer = 1 - answer;
        rebuilt = sheet.update(answer, theme, range);
        sheet.paint(image);
    }
    // The count of the last iteration, not a sum over all of them.
    state.counters["rebuilt"] = double(rebuilt);
}
BENCHMARK(BM_DashboardNewFrames)->ArgName("instrument")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with every panel built again, as a viewer without updates would.
void BM_DashboardRebuildAll(benchmark::State &state)
{
    const bool instrument = state.range(0) != 0;
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range = hour();
    QImage image = sheetImage();
    Sheet sheet(theme, instrument);
    sheet.build(0, theme, range);
    sheet.paint(image);
    int answer = 0;
    for (auto _ : state) {
        answer = 1 - answer;
        // Compared with BM_DashboardNewFrames, the difference is what updating in place saves.
        // Deleting the fifty old panels is included here, whereas BM_DashboardCold pauses the
        // timer for it.
        sheet.build(answer, theme, range);
        sheet.paint(image);
    }
}
BENCHMARK(BM_DashboardRebuildAll)->ArgName("instrument")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is created, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // The very first dashboard of the process: fonts, styles and glyphs are not loaded yet.
        ScopedUiContext ui;
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
        // The data and the image are made before the timer starts, which keeps the queries out of
        // the first figure.
        const DashboardData &d = dashboardData();
        QImage image = sheetImage();
        QElapsedTimer timer;
        timer.start();
        // This has to run ahead of the benchmarks, which would leave fonts and styles loaded. It
        // also comes before the benchmark options are read, so a filter does not skip it.
        Sheet sheet(theme, false);
        sheet.build(0, theme, hour());
        sheet.paint(image);
        std::fprintf(stderr, "first dashboard of the process (%zu panels): %.1f ms\n", d.panels.size(),
                     double(timer.nsecsElapsed()) / 1e6);
        // The map keeps its keys sorted, so the kinds are listed in the same order on every run.
        QMap<QString, int> mix;
        for (const Panel &p : d.panels)
            mix[p.type] += 1;
        for (auto it = mix.cbegin(); it != mix.cend(); ++it)
            std::fprintf(stderr, "  %s: %d\n", qPrintable(it.key()), it.value());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
