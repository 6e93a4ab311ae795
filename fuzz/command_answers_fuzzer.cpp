// The backend's plant-command answers: a site's catalogue, a list of runs (the
// site's or one command's history), one run (bare or under "run"), and what
// the screens make of them: the step rows of every run with and without the
// catalogue's steps, their check lines and value texts, the run sheet's
// banner and start line, the card's last-run line and the history's titles.
// Input: one JSON body, read as every one of them.
//
// The lenient readers never fail but with json::JsonError (an instant no
// date can hold); what they give keeps its own rules: step rows come sorted
// by position, one per catalogue step when there are steps; every text the
// screens draw is there.

#include "app/features/commands/command_history_sheet.h"
#include "app/features/commands/command_run_sheet.h"
#include "app/features/commands/command_step_rows.h"
#include "app/features/commands/commands_card.h"
#include "app/features/commands/commands_providers.h"
#include "app/features/commands/site_command.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

#include <QTimeZone>

namespace {

using vo::fuzz::require;

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

template <typename F> void leniently(F &&read)
{
    try {
        read();
    } catch (const json::JsonError &) {
    }
}

void checkRows(const std::vector<vo::CommandStepRowSpec> &rows)
{
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto &a = rows[i - 1];
        const auto &b = rows[i];
        if (a.result && b.result)
            require(a.result->position <= b.result->position, "step rows come by position");
    }
    for (const vo::CommandStepRowSpec &row : rows) {
        require(!row.label.isEmpty(), "every step row has a title");
        require(!vo::commandStepStateText(row.result, true).isEmpty(), "every step row has a state");
        if (!row.result)
            continue;
        for (const auto *checks : {&row.result->preconditions, &row.result->verify})
            for (const vo::PlcCheckRow &check : *checks)
                require(vo::plcCheckLine(check).startsWith(check.tag), "a check line starts with its tag");
        (void)vo::plcReasonText(row.result->error);
    }
}

void checkRun(const vo::CommandRun &run, const std::vector<vo::CommandStep> &steps)
{
    if (run.startedAt)
        require(run.startedAt->isValid() && run.startedAt->timeSpec() == Qt::UTC,
                "a run's start is a valid UTC instant");
    require(!run.pending || run.status == vo::CommandRunStatus::sending, "a pending run is sending");
    checkRows(vo::commandStepRows(run.stepResults, {}));
    const std::vector<vo::CommandStepRowSpec> withSteps = vo::commandStepRows(run.stepResults, steps);
    if (!steps.empty())
        require(withSteps.size() == steps.size(), "one row per catalogue step");
    checkRows(withSteps);
    require(!vo::commandRunBannerFor(run).text.isEmpty(), "a run always has a banner");
    (void)vo::commandRunStartLine(run, QTimeZone::utc());
    require(!vo::lastRunLine(run, kNow).isEmpty(), "a run always has a last-run line");
    require(!vo::historyRunTitle(run, kNow).isEmpty(), "a run always has a title");
    (void)vo::historyRunSubtitle(run);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto body = json::tryParse(vo::fuzz::bytes(data, size));
    if (!body)
        return 0;
    (void)vo::commandRunStatusFromWire(&*body);
    const boost::json::object *object = body->if_object();
    if (!object)
        return 0;

    std::vector<vo::CommandStep> steps;
    leniently([&] {
        const vo::SiteCommandList list = vo::SiteCommandList::fromJson(*object);
        for (const vo::SiteCommand &c : list.commands) {
            (void)vo::commandNotReadyLine(c.armedReasons);
            (void)vo::commandRoleGateLine(c.minRole);
            for (const vo::CommandStep &s : c.steps) {
                require(!vo::commandStepLabel(s.label, &s).isEmpty(), "every step has a title");
                if (s.plc)
                    (void)vo::plcValueText(s.plc->value);
            }
            if (steps.empty())
                steps = c.steps;
        }
    });
    leniently([&] {
        std::vector<vo::CommandRun> runs;
        if (const boost::json::value *list = object->if_contains("runs"); list && list->is_array())
            for (const boost::json::value &entry : list->get_array())
                if (entry.is_object())
                    runs.push_back(vo::CommandRun::fromJson(entry.get_object()));
        for (const vo::CommandRun &run : runs)
            checkRun(run, steps);
        const auto newest = vo::newestRunPerCommand(runs);
        for (auto it = newest.begin(); it != newest.end(); ++it)
            require(!it.key().isEmpty() && !it.value().pending, "newest runs are named and not pending");
        for (const vo::CommandRun &run : vo::historyRuns(runs))
            require(!run.pending, "the history leaves pending runs out");
    });
    leniently([&] {
        const boost::json::value *run = object->if_contains("run");
        checkRun(vo::CommandRun::fromJson(run && run->is_object() ? run->get_object() : *object), steps);
    });
    return 0;
}
