/*
 * Loads a dashboard's own queries in two batches, windowed and not, and cuts out of frames what
 * one panel shows. solvaneQueryDataProvider picks the batch named by its key, sends it as one data
 * source call and groups the returned frames by refId; sliceForPanel reduces a list of frames to
 * the series or columns of a binding. The resolve functions separately choose the data source for
 * a panel's targets. Within the provider, the order of load, window, query and settle matters,
 * because pins, retries and the sibling batch depend on it.
 */
#include "app/data/grafana/consolidated_queries.h"

#include "app/data/grafana/panel_query_retry.h"
#include "app/data/grafana/query_exceptions.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"
#include "lib/async/microtask.h"

#include <QRegularExpression>

#include <map>

namespace vo {

DataSourceRef solvaneDatasource(const QString &siteId)
{
    return DataSourceRef{siteId + QStringLiteral("-tsdb"), QStringLiteral("grafana-postgresql-datasource")};
}

// Takes the first datasource variable, in dashboard order, that leads to the site's own uid. For
// site s1, a selection of s2 with default s1 gives s1; with default s3 the variable is passed over
// and the next one is tried.
std::optional<DataSourceRef> resolveDatasourceForVariables(const VariableValues &values,
                                                           const Dashboard &dashboard, const QString &siteId)
{
    for (const TemplateVariable &v : dashboard.templating) {
        if (v.type != QLatin1String("datasource"))
            continue;
        const std::optional<QString> selected = valueOf(values, v.name);
        if (!selected || selected->isEmpty())
            continue;
        // The variable offers the site's own data source only; any other
        // selection falls back to the variable's default, or to none.
        QString uid = *selected;
        if (uid != siteId)
            uid = v.current.value_or(QString());
        if (uid.isEmpty() || uid != siteId)
            continue;
        return DataSourceRef{uid, QStringLiteral("mysql")};
    }
    return std::nullopt;
}

// Falls from variable to first target to panel to a fixed "unknown" reference, so there is always
// a result. Only the first target's data source is looked at; the others follow it.
DataSourceRef resolveDatasource(const std::optional<DataSourceRef> &panelDatasource,
                                const std::vector<Target> &targets, const VariableValues &values,
                                const Dashboard &dashboard, const QString &siteId)
{
    if (auto fromVariable = resolveDatasourceForVariables(values, dashboard, siteId))
        return *fromVariable;
    if (!targets.empty() && targets.front().datasource)
        return *targets.front().datasource;
    if (panelDatasource)
        return *panelDatasource;
    return DataSourceRef{QStringLiteral("unknown"), QStringLiteral("mysql")};
}

// Matches the start of a macro name in any letter case, so $__timeFilter and $__interval_ms count
// as well. The answer puts every query in exactly one of the two batches.
bool isWindowedSolvaneQuery(const SolvaneQuery &query)
{
    static const QRegularExpression kMacro(QStringLiteral("\\$__(time|unixEpoch|interval|timeGroup)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kMacro.match(query.sql).hasMatch();
}

// The pointer leads into the dashboard passed in and is good only while that object lives with its
// query list unchanged. Null means no such id.
const SolvaneQuery *findSolvaneQuery(const Dashboard &dashboard, const QString &id)
{
    if (!dashboard.solvane)
        return nullptr;
    for (const SolvaneQuery &q : dashboard.solvane->queries)
        if (q.id == id)
            return &q;
    return nullptr;
}

namespace {

// Copies the rows at the given positions. A column too short for a position gets null there, so
// all fields of a slice end up equally long.
Field keptField(const Field &source, const std::vector<std::size_t> &positions)
{
    ColumnBuilder builder;
    builder.reserve(positions.size());
    for (std::size_t k : positions) {
        if (k < source.values.size())
            builder.appendCell(source.values.at(k));
        else
            builder.appendNull();
    }
    return Field{source.name, source.type, builder.finish(), source.config};
}

// Makes one frame per named series from a wide frame, in the order of the names: time, value, then
// the "<name> min" and "<name> max" columns if present. Rows without a value are dropped from all
// of them: time 1,2,3 with values 5,null,7 gives time 1,3 with values 5,7. Without a time field
// there is no result.
std::vector<DataFrame> seriesSlice(const DataFrame &frame, const QStringList &series)
{
    const Field *time = nullptr;
    QHash<QString, const Field *> byName;
    for (const Field &f : frame.fields) {
        if (f.type == FieldType::time) {
            if (!time)
                time = &f;
        } else {
            byName.insert(f.name, &f);
        }
    }
    if (!time)
        return {};
    std::vector<DataFrame> out;
    for (const QString &name : series) {
        const Field *value = byName.value(name, nullptr);
        if (!value)
            continue;
        const Field *min = byName.value(name + QStringLiteral(" min"), nullptr);
        const Field *max = byName.value(name + QStringLiteral(" max"), nullptr);
        std::vector<std::size_t> kept;
        // Value and time may differ in length; only rows that both have are considered.
        const std::size_t n = std::min(time->values.size(), value->values.size());
        for (std::size_t k = 0; k < n; ++k)
            if (!value->values.isNull(k))
                kept.push_back(k);
        // An unknown series, or one holding nothing but nulls, yields no frame, so the result can
        // be shorter than the list of names.
        if (kept.empty())
            continue;
        DataFrame slice;
        slice.name = name;
        slice.refId = frame.refId;
        slice.fields.push_back(keptField(*time, kept));
        slice.fields.push_back(keptField(*value, kept));
        if (min)
            slice.fields.push_back(keptField(*min, kept));
        if (max)
            slice.fields.push_back(keptField(*max, kept));
        out.push_back(std::move(slice));
    }
    return out;
}

} // namespace

// A series list takes precedence over columns, and both look at the first frame only. A binding
// that names neither gets all frames unchanged.
std::vector<DataFrame> sliceForPanel(const std::vector<DataFrame> &frames, const SolvaneBinding &binding)
{
    if (frames.empty())
        return {};
    if (binding.series)
        return seriesSlice(frames.front(), *binding.series);
    // Column name to new name, in first-mention order; a later mention renames.
    std::vector<std::pair<QString, std::optional<QString>>> columns;
    // A repeated column keeps its first place but takes the last name, even if that is none: v as
    // Load followed by plain v appears once, as v.
    auto add = [&columns](const QString &column, const std::optional<QString> &as) {
        for (auto &entry : columns)
            if (entry.first == column) {
                entry.second = as;
                return;
            }
        columns.emplace_back(column, as);
    };
    if (binding.column)
        add(*binding.column, binding.as);
    if (binding.columns)
        for (const SolvaneColumn &c : *binding.columns)
            add(c.column, c.as);
    if (columns.empty())
        return frames;
    const DataFrame &frame = frames.front();
    QHash<QString, const Field *> byName;
    for (const Field &f : frame.fields)
        byName.insert(f.name, &f);
    DataFrame slice;
    slice.name = frame.name;
    slice.refId = frame.refId;
    for (const auto &[column, as] : columns) {
        const Field *source = byName.value(column, nullptr);
        if (!source)
            continue;
        // A copy, so that renaming leaves the source frame as it was for other panels.
        Field field = *source;
        if (as)
            field.name = *as;
        slice.fields.push_back(std::move(field));
    }
    // When none of the columns exist, the caller gets no frames rather than one without fields.
    if (slice.fields.empty())
        return {};
    return {std::move(slice)};
}

const reactive::FutureFamily<SolvaneQueryData, ConsolidatedKey> solvaneQueryDataProvider(
    "solvaneQueryDataProvider", [](reactive::Ref &ref, ConsolidatedKey key) -> QCoro::Task<SolvaneQueryData> {
        const TimeRangeClock clock = ref.read(timeRangeClockProvider);
        const DashboardKey dashboardKey{key.siteId, key.dashboardUid};
        // Task and awaiter are locals because dashboard refers to the awaited result and is still
        // used after later suspensions.
        auto dashboardTask = ref.watch(dashboardProvider(dashboardKey).future());
        auto dashboardWait = dashboardTask.byRef();
        const Dashboard &dashboard = (co_await dashboardWait).value;

        std::vector<Target> targets;
        if (dashboard.solvane)
            for (const SolvaneQuery &q : dashboard.solvane->queries)
                if (isWindowedSolvaneQuery(q) == key.windowed)
                    targets.push_back(Target{q.id, q.sql, std::nullopt, q.format});
        // Returns before a load is begun, so there is nothing to settle.
        if (targets.empty() || key.siteId.isEmpty())
            co_return SolvaneQueryData{{}, clock()};

        // Shared with the dispose callback, so that a rerun or disposal cancels a wait or query
        // still in progress.
        auto cancel = std::make_shared<QueryCancel>();
        ref.onDispose([cancel] { cancel->cancel(); });
        TimeRange current;
        if (key.windowed) {
            current = ref.watch(timeRangeProvider);
        } else {
            ref.watch(liveEdgeTickProvider); // re-run only when the live edge slides
            current = ref.read(timeRangeProvider);
        }
        auto loads = ref.read(windowedLoadsProvider);
        const QueryKey loadKey = key;
        // Every begin needs its settle: success settles below, and the dispose callback covers a
        // run that is abandoned. After a failure the load stays unsettled until that callback
        // runs.
        loads->begin(loadKey, key.windowed);
        ref.onDispose([loads, loadKey] { loads->settle(loadKey); });
        auto pins = ref.read(queryPinsProvider);
        auto retries = ref.read(queryRetriesProvider);
        async::TimerSource *timers = ref.read(grafanaTimersProvider);
        const int attempt = retries->begin(loadKey);

        std::optional<QueryResult> result;
        std::exception_ptr failure;
        // Starts as the current range so that pinAfterFailure has a usable one even when windowFor
        // itself throws.
        TimeRange range = current;
        try {
            range = co_await windowFor(pins, loadKey, current, cancel, timers);
            auto dataSource = ref.watch(siteDataSourceProvider(key.siteId));
            const VariableValues variables = ref.watch(variableStateProvider(dashboardKey));
            result = co_await dataSource->query(solvaneDatasource(key.siteId), variables, targets, range,
                                                dashboard.templating, cancel);
        } catch (...) {
            // Kept rather than handled here; the pin and the retry are arranged below, and then it
            // is rethrown so that the provider ends in error.
            failure = std::current_exception();
        }
        if (failure) {
            pinAfterFailure(*pins, loadKey, range, failure);
            retries->schedule(ref, loadKey, attempt, failure, *timers);
            // The other kind's result, kept from before, is read again only
            // when the live edge slides, and a failed load here holds the
            // edge: read it again now, so that what it gives is no older than
            // a read can make it (or fails too, and is shown as failed).
            if (key.windowed && ref.mounted() && !isQueryCancellation(failure)) {
                // The microtask runs after this coroutine has moved on, so it captures the
                // container and a copy of the key, not ref. Deferring it also keeps the
                // invalidation out of this provider's own run.
                reactive::Container *c = &ref.container();
                const ConsolidatedKey sibling{key.siteId, key.dashboardUid, false};
                async::microtask([c, sibling] {
                    // Reloads the sibling only if it already exists, so that no query is started
                    // that nothing asked for.
                    if (c->exists(solvaneQueryDataProvider(sibling)))
                        c->invalidate(solvaneQueryDataProvider(sibling));
                });
            }
            std::rethrow_exception(failure);
        }
        loads->settle(loadKey);
        SolvaneQueryData data;
        data.fetchedAt = clock();
        // Several frames with one refId stay together in the order received; those without a refId
        // share the empty key. The key is worked out before push_back moves the frame.
        for (DataFrame &frame : result->frames)
            data.byQuery[frame.refId.value_or(QString())].push_back(std::move(frame));
        co_return data;
    });

} // namespace vo
