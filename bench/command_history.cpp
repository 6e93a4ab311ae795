// A command's history sheet answered with 1,000 runs of three steps each, 20
// of them opened to their steps, offscreen in a 560 × 640 dialog: from the
// answer to the first full layout (every run placed, the rows in view built,
// nothing left to lay out). Budget: 100 ms.

#include "app/core/config/freshness_clock.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/commands/command_history_sheet.h"
#include "app/features/commands/commands_providers.h"
#include "bench/bench_main.h"
#include "lib/async/shared_task.h"
#include "lib/async/spawn.h"
#include "tests/support/event_loop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;

// Times a command history sheet from the moment its data arrives until it is laid out, leaving the
// opening of the sheet out of the figure. The runs are made once, and each iteration then opens a
// fresh window whose client holds its answer back until the sheet shows its loading state.
// Completing that answer starts the timed part, which opens some of the runs and polls laidOut
// through the event loop. Window and container are torn down with the timer paused.
constexpr int kRuns = 1000;
constexpr int kExpanded = 20;

// Both the runs' start times and the overridden freshness clock use this moment, so a run's age
// does not depend on the day the benchmark is run.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

// Status, requester and source repeat every 5, 4 and 7 runs, so a combination of the three comes
// back only after 140 runs.
std::vector<CommandRun> history()
{
    static const char *const kRequesters[] = {"Olivia Operator", "Max Manager", "Night shift (Jonas)", ""};
    static const char *const kStatuses[] = {"succeeded", "partial", "failed", "succeeded", "dispatch_failed"};
    std::vector<CommandRun> runs;
    runs.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        boost::json::object run{
            {"id", QStringLiteral("run-%1").arg(i).toStdString()},
            {"command_id", "tank-2-high-level"},
            {"status", kStatuses[i % 5]},
            {"started_at", kNow.addSecs(-1800LL * (i + 1)).toString(Qt::ISODateWithMs).toStdString()},
            {"source", i % 7 == 0 ? "tessel" : "solvane"},
            {"requested_by", {{"name", kRequesters[i % 4]}, {"email", "shift.lead@north-works.example"}}}};
        boost::json::array steps;
        steps.push_back({{"position", 1}, {"label", "Stop pump 3"}, {"kind", "co"}, {"status", "ok"}});
        // The second step fails when i % 5 is 2, the same index that picks "failed" from
        // kStatuses; reordering that table would set the run's status against its steps.
        steps.push_back({{"position", 2},
                         {"label", "Write high-level setpoint"},
                         {"kind", "plc_write"},
                         {"status", i % 5 == 2 ? "failed" : "ok"},
                         {"error", i % 5 == 2 ? "precondition_failed" : ""},
                         {"readback",
                          {{"written", i % 5 != 2},
                           {"preconditions", boost::json::array{{{"tag", "TANK2.MODE"},
                                                                 {"equals", "AUTO"},
                                                                 {"actual", "AUTO"},
                                                                 {"ok", true},
                                                                 {"state", "live"}}}},
                           {"verify", boost::json::array{{{"tag", "TANK2.HL_SP"},
                                                          {"equals", 88.5},
                                                          {"actual", 88.5},
                                                          {"ok", true},
                                                          {"state", "live"}}}}}}});
        steps.push_back({{"position", 3}, {"label", "Start duty pump 1"}, {"kind", "co"}, {"status", "ok"}});
        run["step_results"] = std::move(steps);
        runs.push_back(CommandRun::fromJson(run));
    }
    return runs;
}

// Answers the history when the benchmark says so.
class HeldHistoryClient final : public OrbendCommandsClient {
public:
    HeldHistoryClient() : OrbendCommandsClient(nullptr) {}
    async::Completer<std::vector<CommandRun>> answer;
    // Ignores its arguments and suspends until the benchmark completes `answer`. The shared task
    // is a named local, so it lives in the coroutine frame across the suspension.
    QCoro::Task<std::vector<CommandRun>> commandHistory(QString, QString) override
    {
        const async::SharedTask<std::vector<CommandRun>> held = answer.task();
        std::vector<CommandRun> runs = co_await held;
        co_return runs;
    }
};

// Written to be polled: a missing or hidden widget gives false, not an error, and the caller asks
// again after more events.
bool laidOut(QWidget *window)
{
    auto *list = window->findChild<QWidget *>(QStringLiteral("command-history-list"));
    if (!list || !list->isVisible() || list->width() <= 0)
        return false;
    // The list has settled once its height is what its width calls for. A widget without
    // height-for-width reports -1 and so cannot pass.
    if (list->height() != list->heightForWidth(list->width()))
        return false;
    const QString first = QStringLiteral("command-history-run-run-0");
    QWidget *row = window->findChild<QWidget *>(first);
    return row && row->isVisible();
}

void BM_CommandHistoryAnswerToLayout(benchmark::State &state)
{
    loadBundledFonts();
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
    const std::vector<CommandRun> runs = history();
    SiteCommand command;
    command.id = QStringLiteral("tank-2-high-level");
    command.label = QStringLiteral("Lower tank 2 high-level alarm");
    int built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_shared<HeldHistoryClient>();
        // `client` keeps its own type so that `answer` can be reached later; the cast only gives
        // the provider the base type.
        auto container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            orbendCommandsClientProvider.overrideWithValue(
                std::static_pointer_cast<OrbendCommandsClient>(client)),
            freshnessClockProvider.overrideWithValue(FreshnessClock([] { return kNow; }))});
        auto window = std::make_unique<QWidget>();
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        window->resize(1280, 800);
        window->show();
        async::spawn(
            showCommandHistorySheet(window.get(), *container, command, QStringLiteral("north-works")),
            QStringLiteral("bench history"));
        // The request must be waiting before the timer resumes, or opening the sheet would be
        // counted with the answer.
        vo::test::processUntil([&] { return window->findChild<QWidget *>("command-history-loading"); });
        vo::test::drainEvents();
        auto *sheet = window->findChild<CommandHistorySheet *>();
        forgetMeasuredText(); // every opening measures its texts afresh
        state.ResumeTiming();

        client->answer.complete(runs);
        if (!vo::test::processUntil([&] { return !sheet->listedRunIds().empty(); }, 10000)) {
            state.SkipWithError("the history did not arrive");
            return;
        }
        // Runs can be opened only after the ids are listed. The stride is 1000 / 20 = 50, so runs
        // 0, 50 and on to 950 open; being multiples of 5, they are all "succeeded" runs with three
        // good steps.
        for (int i = 0; i < kExpanded; ++i)
            sheet->setExpanded(QStringLiteral("run-%1").arg(i * (kRuns / kExpanded)), true);
        if (!vo::test::processUntil([&] { return laidOut(window.get()); }, 10000)) {
            state.SkipWithError("the history was not laid out");
            return;
        }

        state.PauseTiming();
        built = int(window->findChildren<QWidget *>().size());
        // The window goes before the container its sheet was given. Deferred deletions are sent
        // explicitly, since an ordinary pass of events can leave them pending, and only then is
        // the container released.
        window.reset();
        vo::test::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
        // The next iteration begins with PauseTiming, which needs a running timer.
        state.ResumeTiming();
    }
    // The widget count of the last iteration, taken before its teardown.
    state.counters["widgets"] = built;
}
// Wall time is reported because CPU time would leave out any waiting in the event loop.
BENCHMARK(BM_CommandHistoryAnswerToLayout)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
