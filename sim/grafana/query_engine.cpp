#include "sim/grafana/query_engine.h"

#include "sim/server/json_io.h"

#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace sim {

namespace {

// Longer than the plant's history, so the whole history can be asked at once.
constexpr qint64 kMaxWindowMs = 800LL * 24 * 3600 * 1000;
// A history chunk asks for its buckets at an explicit interval (256 and a pad
// on each side); live panels ask for 1000 points. Fewer than this many
// intervals in the window marks a chunk.
constexpr qint64 kChunkMaxIntervals = 300;
constexpr qint64 kMinStepMs = 1000;

struct Window {
    qint64 from = 0, to = 0, stepMs = 0;
    // A window that ends now closes with the newest reading, as a time-series
    // query's last bucket, still filling, holds it: the chart then ends where
    // a tile of the same signal stands. History chunks keep whole buckets.
    bool newestRow = false;
};

// The row times of a window: its whole buckets, then the newest reading when
// the window ends inside a bucket.
std::vector<qint64> rowTimes(const Window &w)
{
    std::vector<qint64> times;
    for (qint64 t = ((w.from + w.stepMs - 1) / w.stepMs) * w.stepMs; t <= w.to; t += w.stepMs)
        times.push_back(t);
    if (w.newestRow && w.from <= w.to && (times.empty() || times.back() < w.to))
        times.push_back(w.to);
    return times;
}

std::optional<qint64> epochMs(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(std::string(v->as_string())).toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    if (v->is_int64())
        return v->as_int64();
    return std::nullopt;
}

boost::json::object field(const QString &name, const char *type, const boost::json::object &config = {})
{
    boost::json::object f{{"name", toJson(name)}, {"type", type}};
    if (!config.empty())
        f["config"] = config;
    return f;
}

boost::json::object frame(const QString &refId, boost::json::array fields, boost::json::array values)
{
    return {{"schema", boost::json::object{{"refId", toJson(refId)}, {"fields", std::move(fields)}}},
            {"data", boost::json::object{{"values", std::move(values)}}}};
}

double rounded(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

QString tableOf(const QString &sql)
{
    static const QRegularExpression from(QStringLiteral(R"(\bFROM\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString kindFilter(const QString &sql)
{
    static const QRegularExpression kind(QStringLiteral(R"(\bkind\s*=\s*'([^']*)')"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = kind.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Whether the equipment query selects the valves' positions into a column of
// their own ("SELECT name, kind, value, position, … FROM equipment").
bool selectsPositions(const QString &sql)
{
    static const QRegularExpression position(QStringLiteral(R"(^\s*SELECT\b(.*)\bFROM\b)"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression word(QStringLiteral(R"(\bposition\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = position.match(sql);
    return m.hasMatch() && word.match(m.captured(1)).hasMatch();
}

QString kindName(Signal::Kind k)
{
    switch (k) {
    case Signal::Kind::level:
        return QStringLiteral("tank");
    case Signal::Kind::pressure:
        return QStringLiteral("pump");
    case Signal::Kind::temperature:
        return QStringLiteral("boiler");
    case Signal::Kind::flow:
        return QStringLiteral("flow");
    case Signal::Kind::power:
        return QStringLiteral("power");
    case Signal::Kind::valve:
        return QStringLiteral("valve");
    }
    return {};
}

// The tags a query names: quoted in "tag IN (...)" or "tag = '...'", or picked by
// a subquery on the tags table ("tag IN (SELECT tag FROM tags WHERE kind = 'pump')",
// as a query variable's "All" puts it into a panel's query).
QStringList tagsOf(const Site &site, const QString &sql)
{
    static const QRegularExpression in(QStringLiteral(R"(\btag\s+IN\s*\(([^)]*)\))"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression eq(QStringLiteral(R"(\btag\s*=\s*'([^']*)')"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral(R"(\$?[A-Za-z0-9_]+)"));
    static const QRegularExpression subquery(QStringLiteral(R"(^\s*SELECT\s+tag\s+FROM\s+tags\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList tags;
    for (auto it = in.globalMatch(sql); it.hasNext();) {
        const QString list = it.next().captured(1);
        if (subquery.match(list).hasMatch()) {
            const QString kind = kindFilter(list);
            for (const Signal &s : site.instruments)
                if (kind.isEmpty() || kindName(s.kind) == kind)
                    tags << s.tag;
            continue;
        }
        // A variable left unexpanded ("$tank", "$__all") stands for every tag.
        for (auto w = word.globalMatch(list); w.hasNext();)
            if (const QString t = w.next().captured(0); !t.startsWith(QLatin1Char('$')))
                tags << t;
    }
    for (auto it = eq.globalMatch(sql); it.hasNext();)
        tags << it.next().captured(1);
    tags.removeDuplicates();
    return tags;
}

// Resolves the tags of a query to the site's instruments; an unknown tag is the caller's mistake.
std::variant<QList<const Signal *>, QueryFailure> signalsOf(const Site &site, const QString &sql, bool valves)
{
    QList<const Signal *> out;
    for (const QString &tag : tagsOf(site, sql)) {
        const Signal *s = site.signal(tag);
        if (!s)
            return QueryFailure{400, QStringLiteral("unknown tag \"%1\"").arg(tag)};
        if ((s->kind == Signal::Kind::valve) == valves)
            out << s;
    }
    if (out.isEmpty())
        for (const Signal &s : site.instruments)
            if ((s.kind == Signal::Kind::valve) == valves)
                out << &s;
    return out;
}

boost::json::object timeSeries(const Plant &plant, const Site &site, const QList<const Signal *> &instruments,
                               const Window &w, const QString &refId)
{
    boost::json::array fields{field(QStringLiteral("time"), "time")};
    const std::vector<qint64> rows = rowTimes(w);
    // The time column as the first column: braces around one array would be
    // read by some compilers as a copy of it instead.
    boost::json::array values;
    values.emplace_back(boost::json::array(rows.begin(), rows.end()));
    for (const Signal *s : instruments) {
        fields.push_back(field(s->label, "number", {{"unit", toJson(s->unit)}}));
        boost::json::array col;
        col.reserve(rows.size());
        for (const qint64 t : rows)
            col.push_back(rounded(plant.value(site, *s, t), 3));
        values.push_back(std::move(col));
    }
    return frame(refId, std::move(fields), std::move(values));
}

boost::json::object latest(const Plant &plant, const Site &site, const QList<const Signal *> &instruments,
                           qint64 at, const QString &refId)
{
    boost::json::array fields{field(QStringLiteral("time"), "time")};
    boost::json::array values;
    values.emplace_back(boost::json::array{at});
    for (const Signal *s : instruments) {
        fields.push_back(field(s->label, "number", {{"unit", toJson(s->unit)}}));
        values.push_back(boost::json::array{rounded(plant.value(site, *s, at), 3)});
    }
    return frame(refId, std::move(fields), std::move(values));
}

// The hour before `at`, a row a minute, the last one at `at`: where a reading
// stood before now, whatever range the dashboard shows.
boost::json::object recent(const Plant &plant, const Site &site, const QList<const Signal *> &instruments,
                           qint64 at, const QString &refId)
{
    constexpr int kRows = 61;
    boost::json::array fields{field(QStringLiteral("time"), "time")};
    boost::json::array times;
    for (int i = 0; i < kRows; ++i)
        times.push_back(at - qint64(kRows - 1 - i) * 60'000);
    boost::json::array values;
    values.emplace_back(times);
    for (const Signal *s : instruments) {
        fields.push_back(field(s->label, "number", {{"unit", toJson(s->unit)}}));
        boost::json::array col;
        col.reserve(times.size());
        for (const auto &t : times)
            col.push_back(rounded(plant.value(site, *s, t.as_int64()), 3));
        values.push_back(std::move(col));
    }
    return frame(refId, std::move(fields), std::move(values));
}

// The state the plant's database keeps beside each reading. A valve fault is
// a warning, as its alert rule is and as the valves' stats colour it.
const char *stateOf(const Signal &s, double v)
{
    if (s.kind == Signal::Kind::valve)
        return v >= s.alarm ? "WARN" : "OK";
    return v >= s.alarm ? "ALARM" : v >= s.warn ? "WARN" : "OK";
}

// The equipment of the site, or of one kind ("WHERE kind = 'pump'"). With
// `positions`, a valve's position (0 closed, 1 open, 2 fault) stands in a
// Position column of its own, after Value, which then holds the other readings
// alone: a mapping of the valves' numbers to words renames no other reading.
boost::json::object equipment(const Plant &plant, const Site &site, qint64 at, const QString &refId,
                              const QString &onlyKind, bool positions)
{
    boost::json::array name, kind, value, position, unit, state, updated;
    for (const Signal &s : site.instruments) {
        if (!onlyKind.isEmpty() && kindName(s.kind) != onlyKind)
            continue;
        const double v = plant.value(site, s, at);
        const bool valve = positions && s.kind == Signal::Kind::valve;
        name.push_back(toJson(s.label));
        kind.push_back(toJson(kindName(s.kind)));
        value.push_back(valve ? boost::json::value(nullptr) : boost::json::value(rounded(v, 2)));
        position.push_back(valve ? boost::json::value(rounded(v, 0)) : boost::json::value(nullptr));
        unit.push_back(toJson(s.unitText())); // as the plant's database writes it, not Grafana's id
        state.push_back(stateOf(s, v));
        updated.push_back(at);
    }
    boost::json::array fields{field(QStringLiteral("Equipment"), "string"),
                              field(QStringLiteral("Kind"), "string"),
                              field(QStringLiteral("Value"), "number")};
    boost::json::array columns{name, kind, value};
    if (positions) {
        fields.push_back(field(QStringLiteral("Position"), "number"));
        columns.push_back(position);
    }
    for (auto &f : {field(QStringLiteral("Unit"), "string"), field(QStringLiteral("State"), "string"),
                    field(QStringLiteral("Updated"), "time")})
        fields.push_back(f);
    for (auto &c : {unit, state, updated})
        columns.push_back(c);
    return frame(refId, std::move(fields), std::move(columns));
}

boost::json::object fuelMix(const Plant &plant, const Site &site, qint64 at, const QString &refId)
{
    // Shares follow the boilers' load so the pie moves with the plant.
    double load = 0;
    for (const Signal *s : site.ofKind(Signal::Kind::temperature))
        load += plant.value(site, *s, at);
    const double gas = rounded(40 + std::fmod(load, 17.0), 1);
    const double oil = rounded(15 + std::fmod(load * 0.37, 9.0), 1);
    const double bio = rounded(100 - gas - oil, 1);
    boost::json::array fields{field(QStringLiteral("Gas"), "number", {{"unit", "percent"}}),
                              field(QStringLiteral("Oil"), "number", {{"unit", "percent"}}),
                              field(QStringLiteral("Biomass"), "number", {{"unit", "percent"}})};
    return frame(refId, std::move(fields),
                 {boost::json::array{gas}, boost::json::array{oil}, boost::json::array{bio}});
}

boost::json::object tagList(const Site &site, const QString &kind, const QString &refId)
{
    boost::json::array tags, labels;
    for (const Signal &s : site.instruments)
        if (kind.isEmpty() || kindName(s.kind) == kind) {
            tags.push_back(toJson(s.tag));
            labels.push_back(toJson(s.label));
        }
    return frame(refId, {field(QStringLiteral("tag"), "string"), field(QStringLiteral("label"), "string")},
                 {tags, labels});
}

QueryFailure overBudget()
{
    return QueryFailure{
        400, QStringLiteral("the request asks for more than %1 data points").arg(QueryBudget::kMaxPoints),
        true};
}

// Charges the points of a frame before it is built; false when they do not fit.
bool charge(QueryBudget &budget, qint64 rows, qint64 columns)
{
    const qint64 points = rows * columns;
    if (points > budget.points)
        return false;
    budget.points -= points;
    return true;
}

qint64 timeRows(const Window &w)
{
    const qint64 first = ((w.from + w.stepMs - 1) / w.stepMs) * w.stepMs;
    const qint64 whole = first > w.to ? 0 : (w.to - first) / w.stepMs + 1;
    const bool newest = w.newestRow && w.from <= w.to && (whole == 0 || first + (whole - 1) * w.stepMs < w.to);
    return whole + (newest ? 1 : 0);
}

std::variant<boost::json::object, QueryFailure> runOne(const Plant &plant, const Site &site,
                                                       const boost::json::object &q, const Window &window,
                                                       QueryBudget &budget)
{
    const QString refId = stringAt(q, "refId");
    const QString sql = stringAt(q, "rawSql");
    if (refId.isEmpty() || sql.trimmed().isEmpty())
        return QueryFailure{400, QStringLiteral("every query needs a refId and rawSql")};
    Window w = window;
    if (const auto *iv = q.if_contains("intervalMs"); iv && iv->is_number()) {
        const double ms = iv->to_number<double>();
        if (std::isfinite(ms) && ms > 0)
            w.stepMs = std::max(w.stepMs, qint64(std::min(ms, 86400000.0)));
    }
    // The site's own data sources only: its time-series database, or the site itself.
    if (const auto *ds = q.if_contains("datasource"); ds && ds->is_object()) {
        const QString uid = stringAt(ds->as_object(), "uid");
        if (!uid.isEmpty() && uid != site.slug && uid != site.slug + QStringLiteral("-tsdb"))
            return QueryFailure{400, QStringLiteral("data source \"%1\" not found").arg(uid)};
    }
    const QString table = tableOf(sql);
    if (table == QLatin1String("readings") || table == QLatin1String("valve_states")) {
        auto found = signalsOf(site, sql, table == QLatin1String("valve_states"));
        if (auto *f = std::get_if<QueryFailure>(&found))
            return *f;
        const auto &instruments = std::get<QList<const Signal *>>(found);
        if (!charge(budget, timeRows(w), instruments.size() + 1))
            return overBudget();
        if (budget.dryRun)
            return boost::json::object{};
        return timeSeries(plant, site, instruments, w, refId);
    }
    if (table == QLatin1String("latest") || table == QLatin1String("recent")) {
        auto found = signalsOf(site, sql, false);
        if (auto *f = std::get_if<QueryFailure>(&found))
            return *f;
        const auto &instruments = std::get<QList<const Signal *>>(found);
        const bool hour = table == QLatin1String("recent");
        if (!charge(budget, hour ? 61 : 1, instruments.size() + 1))
            return overBudget();
        if (budget.dryRun)
            return boost::json::object{};
        return hour ? recent(plant, site, instruments, w.to, refId)
                    : latest(plant, site, instruments, w.to, refId);
    }
    if (table == QLatin1String("equipment") || table == QLatin1String("tags")) {
        if (!charge(budget, site.instruments.size(), 6))
            return overBudget();
        if (budget.dryRun)
            return boost::json::object{};
        return table == QLatin1String("tags")
                   ? tagList(site, kindFilter(sql), refId)
                   : equipment(plant, site, w.to, refId, kindFilter(sql), selectsPositions(sql));
    }
    if (table == QLatin1String("fuel_mix")) {
        if (!charge(budget, 1, 3))
            return overBudget();
        if (budget.dryRun)
            return boost::json::object{};
        return fuelMix(plant, site, w.to, refId);
    }
    return QueryFailure{400, table.isEmpty() ? QStringLiteral("cannot read the query: no FROM clause")
                                             : QStringLiteral("relation \"%1\" does not exist").arg(table)};
}

} // namespace

bool isHistoryChunkQuery(const boost::json::value &body)
{
    if (!body.is_object())
        return false;
    const auto &o = body.as_object();
    const auto from = epochMs(o.if_contains("from"));
    const auto to = epochMs(o.if_contains("to"));
    const auto *queries = o.if_contains("queries");
    if (!from || !to || *to <= *from || !queries || !queries->is_array() || queries->as_array().empty())
        return false;
    for (const auto &q : queries->as_array()) {
        const auto *iv = q.is_object() ? q.as_object().if_contains("intervalMs") : nullptr;
        if (!iv || !iv->is_number())
            return false;
        const double ms = iv->to_number<double>();
        if (!std::isfinite(ms) || ms <= 0 || double(*to) - double(*from) > ms * kChunkMaxIntervals)
            return false;
    }
    return true;
}

qint64 queryCount(const boost::json::value &body)
{
    if (!body.is_object())
        return 0;
    const auto *queries = body.as_object().if_contains("queries");
    return queries && queries->is_array() ? qint64(queries->as_array().size()) : 0;
}

std::variant<boost::json::object, QueryFailure>
runQueryBody(const Plant &plant, const Site &site, const boost::json::value &body, QueryBudget &budget)
{
    if (!body.is_object())
        return QueryFailure{400, QStringLiteral("a query body must be a JSON object")};
    const auto &o = body.as_object();
    const auto from = epochMs(o.if_contains("from"));
    const auto to = epochMs(o.if_contains("to"));
    const auto *queries = o.if_contains("queries");
    // Instants from 1970 to 3000 only, so window arithmetic cannot overflow.
    constexpr qint64 kLatestMs = 32503680000000;
    if (!from || !to || *from < 0 || *to > kLatestMs || *to < *from)
        return QueryFailure{400, QStringLiteral("from and to must be epoch milliseconds with from <= to")};
    // Nothing was recorded before the plant's history starts: a window reaching
    // further back (the client's search for the earliest data) is read from there.
    const qint64 start = plant.historyStartMs() ? std::max(*from, *plant.historyStartMs()) : *from;
    if (*to - start > kMaxWindowMs)
        return QueryFailure{400, QStringLiteral("the time range is too long")};
    if (!queries || !queries->is_array())
        return QueryFailure{400, QStringLiteral("queries must be an array")};
    const qint64 count = qint64(queries->as_array().size());
    if (count > budget.queries)
        return QueryFailure{
            400, QStringLiteral("at most %1 queries per request").arg(QueryBudget::kMaxQueries), true};
    budget.queries -= count;

    qint64 maxPoints = 1000;
    for (const auto &q : queries->as_array())
        if (q.is_object())
            if (const auto *m = q.as_object().if_contains("maxDataPoints"); m && m->is_number()) {
                // Clamped as a double: 1e300 does not fit an integer.
                const double wanted = m->to_number<double>();
                maxPoints = std::isfinite(wanted) ? qint64(std::clamp(wanted, 10.0, 5000.0)) : 1000;
            }
    // A window wholly before the history has no rows (start after to).
    const qint64 span = std::max<qint64>(0, *to - start);
    const Window window{start, *to, std::max(kMinStepMs, (span + maxPoints - 1) / maxPoints),
                        !isHistoryChunkQuery(body)};

    boost::json::object results;
    for (const auto &q : queries->as_array()) {
        if (!q.is_object())
            return QueryFailure{400, QStringLiteral("every query must be a JSON object")};
        auto r = runOne(plant, site, q.as_object(), window, budget);
        if (auto *f = std::get_if<QueryFailure>(&r))
            return *f;
        const std::string refId = stringAt(q.as_object(), "refId").toStdString();
        auto &entry = results[refId];
        if (!entry.is_object())
            entry = boost::json::object{{"status", 200}, {"frames", boost::json::array{}}};
        entry.as_object()["frames"].as_array().push_back(std::move(std::get<boost::json::object>(r)));
    }
    return boost::json::object{{"results", std::move(results)}};
}

} // namespace sim
