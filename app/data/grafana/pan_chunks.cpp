/*
 * Fetches the extra time windows a panel on a windowed consolidated query needs: a chunk for
 * panning, the earliest data, and the comparison tracks. Each fetch finds the panel's bound query,
 * runs it whole for the wanted window through the data source, and cuts the panel's part out of
 * the frames with sliceForPanel. The dashboard and panel are coroutine parameters by value, so
 * what is looked up in them stays usable across the awaits.
 */
#include "app/data/grafana/pan_chunks.h"

#include "app/data/grafana/consolidated_queries.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vo {

namespace {

// 7 × 86,400,000 ms. It serves fetchSolvaneFloorMs both as the bucket width and as the step added
// to the earliest time found.
constexpr qint64 kWeekMs = 604'800'000;

// The panel's bound query when the panel is on the consolidated path (bound to a windowed query).
const SolvaneQuery *boundWindowedQuery(const Dashboard &dashboard, const Panel &panel)
{
    // Null covers each way of not being on this path: no binding on the panel, no consolidated
    // queries on the dashboard, an unknown query id, or a query that is not windowed.
    if (!panel.solvane || !dashboard.solvane || dashboard.solvane->queries.empty())
        return nullptr;
    const SolvaneQuery *q = findSolvaneQuery(dashboard, panel.solvane->query);
    return q && isWindowedSolvaneQuery(*q) ? q : nullptr;
}

std::vector<Target> targetsOf(const SolvaneQuery &q)
{
    return {Target{q.id, q.sql, std::nullopt, q.format}};
}

} // namespace

// Chunks are fetched separately and laid side by side, so a query whose rows depend on
// neighbouring rows would give wrong values at the seams. The check is made on the SQL text,
// ignoring case: "over (order by t)" rules a query out, while "overflow(" does not, because a
// bracket must follow the word.
bool isPannableSolvaneQuery(const SolvaneQuery &query)
{
    static const QRegularExpression kUnstitchable(
        QStringLiteral("\\bOVER\\s*\\(|\\bLAG\\s*\\(|\\bLEAD\\s*\\(|\\bRECURSIVE\\b|\\bROWS\\s+BETWEEN\\b|"
                       "\\bRANGE\\s+BETWEEN\\b|\\bGROUPS\\s+BETWEEN\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return isWindowedSolvaneQuery(query) && !kUnstitchable.match(query.sql).hasMatch();
}

QCoro::Task<std::optional<SolvanePanChunk>> fetchSolvanePanChunk(Dashboard dashboard, DataSourceRef datasource,
                                                                  Panel panel, std::shared_ptr<DataSourceProvider> query,
                                                                  VariableValues selections, qint64 fromMs, qint64 toMs,
                                                                  qint64 bucketMs)
{
    // Without a bound windowed query the answer is nullopt and no request is sent.
    const SolvaneQuery *bound = boundWindowedQuery(dashboard, panel);
    if (!bound)
        co_return std::nullopt;
    const TimeRange window{QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs), bucketMs};
    const QueryResult result =
        co_await query->query(datasource, selections, targetsOf(*bound), window, dashboard.templating);
    co_return SolvanePanChunk{sliceForPanel(result.frames, *panel.solvane)};
}

QCoro::Task<qint64> fetchSolvaneFloorMs(Dashboard dashboard, DataSourceRef datasource, Panel panel,
                                        std::shared_ptr<DataSourceProvider> query, VariableValues selections,
                                        QDateTime now)
{
    if (!panel.solvane || !dashboard.solvane)
        throw std::logic_error("panel is not on the consolidated path");
    const SolvaneQuery *bound = findSolvaneQuery(dashboard, panel.solvane->query);
    if (!bound || !isWindowedSolvaneQuery(*bound))
        throw std::logic_error("panel has no windowed query");
    // Looks back 315,360,000 s, which is 3,650 days, in weekly buckets. That keeps the answer to
    // roughly 522 buckets per series despite the long span.
    const TimeRange window{now.addSecs(-315'360'000), now, kWeekMs};
    const QueryResult result =
        co_await query->query(datasource, selections, targetsOf(*bound), window, dashboard.templating);
    // Infinity is the start value for the minimum, and it survives only if no time field holds a
    // number; the isfinite check below turns that case into an exception.
    double floor = std::numeric_limits<double>::infinity();
    for (const DataFrame &frame : sliceForPanel(result.frames, *panel.solvane))
        for (const Field &field : frame.fields) {
            if (field.type != FieldType::time)
                continue;
            for (std::size_t i = 0; i < field.values.size(); ++i)
                if (field.values.isNumber(i))
                    floor = std::min(floor, field.values.toDouble(i));
        }
    if (!std::isfinite(floor))
        throw std::logic_error("no history found for this panel");
    // One bucket is added to the earliest time: a first bucket at 1,000,000,000,000 gives
    // 1,000,604,800,000.
    co_return static_cast<qint64>(std::round(floor)) + kWeekMs;
}

QDateTime minusMonths(const QDateTime &t, int months)
{
    const QDate d = t.date();
    // Counts months from year 0 so that subtraction crosses year ends by itself. 31 March 2024
    // less 1 month: 24,288 + 2 − 1 = 24,289, which gives year 2024, month 2, and the day is
    // clamped from 31 to 29.
    const int index = d.year() * 12 + (d.month() - 1) - months;
    // Integer division rounds towards zero, so negative counts need their own branch to round
    // down; otherwise the month would fall outside 1 to 12.
    const int year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int month = index - year * 12 + 1;
    const int day = std::min(d.day(), QDate(year, month, 1).daysInMonth());
    return QDateTime(QDate(year, month, day), t.time(), t.timeSpec());
}

std::vector<SolvaneHistoryShift> solvaneHistoryShifts(const TimeRange &range)
{
    using std::chrono::milliseconds;
    // Calendar months differ in length, so the shift is measured from the range's start. From 31
    // August 2023 in UTC, 6 months back is 28 February, a shift of 184 days.
    auto back = [&range](int months) {
        return milliseconds(minusMonths(range.from, months).msecsTo(range.from));
    };
    return {{QStringLiteral("30d"), milliseconds(2'592'000'000LL)},
            {QStringLiteral("6mo"), back(6)},
            {QStringLiteral("1y"), back(12)}};
}

QCoro::Task<std::vector<SolvaneHistoryTrack>> fetchSolvaneHistory(Dashboard dashboard, DataSourceRef datasource,
                                                                  Panel panel,
                                                                  std::shared_ptr<DataSourceProvider> query,
                                                                  VariableValues selections, TimeRange current)
{
    const SolvaneQuery *bound = boundWindowedQuery(dashboard, panel);
    if (!bound)
        co_return {};
    const std::vector<SolvaneHistoryShift> shifts = solvaneHistoryShifts(current);
    // All three in this turn, so they travel in one batch.
    std::vector<QCoro::Task<QueryResult>> pending;
    for (const SolvaneHistoryShift &s : shifts) {
        // Both ends move by the same amount, so each track covers as long a span as the current
        // window.
        const TimeRange window{current.from.addMSecs(-s.shift.count()), current.to.addMSecs(-s.shift.count()),
                               std::nullopt};
        pending.push_back(query->query(datasource, selections, targetsOf(*bound), window, dashboard.templating));
    }
    std::vector<QueryResult> results;
    std::exception_ptr first;
    // Each task is awaited even after one has failed, and the first failure is rethrown
    // afterwards. Past that rethrow, results holds one entry per shift in the same order, which
    // the indexing below relies on.
    for (auto &task : pending) {
        try {
            results.push_back(co_await task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
    std::vector<SolvaneHistoryTrack> tracks;
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        std::vector<DataFrame> slice = sliceForPanel(results[i].frames, *panel.solvane);
        // A shift with no frames for this panel is left out, so the caller can get fewer than
        // three tracks and must go by the label.
        if (!slice.empty())
            tracks.push_back(SolvaneHistoryTrack{shifts[i].label, shifts[i].shift, std::move(slice)});
    }
    co_return tracks;
}

} // namespace vo
