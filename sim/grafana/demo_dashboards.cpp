#include "sim/grafana/demo_dashboards.h"

#include "sim/server/json_io.h"

namespace sim {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// ---- small builders for Grafana JSON ----

object gridPos(int x, int y, int w, int h)
{
    return {{"h", h}, {"w", w}, {"x", x}, {"y", y}};
}

object step(const char *color, std::optional<double> v)
{
    return {{"color", color}, {"value", v ? value(*v) : value(nullptr)}};
}

object thresholds(std::optional<double> warn, std::optional<double> alarm)
{
    array steps{step("green", std::nullopt)};
    if (warn)
        steps.push_back(step("orange", warn));
    if (alarm)
        steps.push_back(step("red", alarm));
    return {{"mode", "absolute"}, {"steps", steps}};
}

// A valve's fault: amber, as the rule that watches it is a warning.
object valveThresholds()
{
    return thresholds(double(valveFault), std::nullopt);
}

// One base step in a colour that grades nothing: a panel that shows a signal
// beside the one its alert rules belong to, coloured without limits of its own.
object ungradedThresholds()
{
    return {{"mode", "absolute"}, {"steps", array{step("blue", std::nullopt)}}};
}

object defaults(const char *unit, std::optional<double> min, std::optional<double> max, object th,
                int decimals = 1)
{
    object d{{"unit", unit},
             {"decimals", decimals},
             {"thresholds", std::move(th)},
             {"color", object{{"mode", "thresholds"}}}};
    if (min)
        d["min"] = *min;
    if (max)
        d["max"] = *max;
    return d;
}

// A signal's panel defaults: its unit and decimals, so that every panel of the
// signal shows its reading alike.
object defaults(const Signal &s, std::optional<double> min, std::optional<double> max, object th)
{
    object d = defaults("", min, max, std::move(th), s.decimals);
    d["unit"] = toJson(s.unit);
    return d;
}

// A trend of signals that alert rules watch on the overview: their limits
// stand on the panels the rules belong to, so that every breach of a watched
// reading is the one its rule is raised on.
object trendDefaults(const Signal &s, double min, double max, object custom)
{
    return {{"unit", toJson(s.unit)},
            {"decimals", s.decimals},
            {"min", min},
            {"max", max},
            {"custom", std::move(custom)}};
}

object fieldConfig(object defaults, array overrides = {})
{
    return {{"defaults", std::move(defaults)}, {"overrides", std::move(overrides)}};
}

object target(const Site &site, const char *refId, const QString &sql, const char *format = "table")
{
    return {{"refId", refId},
            {"rawSql", toJson(sql)},
            {"format", format},
            {"datasource", object{{"uid", toJson(site.slug + QStringLiteral("-tsdb"))},
                                  {"type", "grafana-postgresql-datasource"}}}};
}

object datasource(const Site &site)
{
    return {{"uid", toJson(site.slug + QStringLiteral("-tsdb"))}, {"type", "grafana-postgresql-datasource"}};
}

struct PanelBuilder {
    const Site &site;
    int nextId = 1;

    object make(const char *type, const QString &title, object pos, object fc, object options,
                array targets = {})
    {
        object p{{"type", type}, {"id", nextId++}, {"gridPos", std::move(pos)}, {"title", toJson(title)}};
        if (!fc.empty())
            p["fieldConfig"] = std::move(fc);
        if (!targets.empty()) {
            p["targets"] = std::move(targets);
            p["datasource"] = datasource(site);
        }
        p["options"] = std::move(options);
        return p;
    }
};

QString tagList(const QList<const Signal *> &instruments)
{
    QStringList quoted;
    for (const Signal *s : instruments)
        quoted << QLatin1Char('\'') + s->tag + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

QString readingsSql(const QString &tagExpr)
{
    return QStringLiteral("SELECT $__timeGroupAlias(ts, $__interval), tag AS metric, avg(value) AS value\n"
                          "FROM readings\nWHERE $__timeFilter(ts) AND tag IN (%1)\nGROUP BY 1, 2\nORDER BY 1")
        .arg(tagExpr);
}

QString latestSql(const QString &tagExpr)
{
    return QStringLiteral("SELECT ts AS time, tag AS metric, value FROM latest WHERE tag IN (%1)")
        .arg(tagExpr);
}

// The hour before the window's end, a row a minute, the last one at the end.
QString recentSql(const QString &tag)
{
    return QStringLiteral("SELECT ts AS time, value FROM recent WHERE tag = '%1'").arg(tag);
}

QString latestOne(const Signal &s)
{
    return QStringLiteral("SELECT ts AS time, value FROM latest WHERE tag = '%1'").arg(s.tag);
}

object statOptions(const char *graphMode = "area")
{
    return {{"reduceOptions", object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
            {"colorMode", "value"},
            {"graphMode", graphMode},
            {"justifyMode", "auto"},
            {"orientation", "auto"},
            {"textMode", "auto"}};
}

object gaugeOptions()
{
    return {{"reduceOptions", object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
            {"showThresholdLabels", false},
            {"showThresholdMarkers", true},
            {"orientation", "auto"}};
}

object timeseriesOptions()
{
    return {
        {"legend",
         object{{"displayMode", "list"}, {"placement", "bottom"}, {"showLegend", true}, {"calcs", array{}}}},
        {"tooltip", object{{"mode", "multi"}, {"sort", "none"}}}};
}

object seriesCustom(const char *thresholdsStyle = "off", int fill = 10)
{
    return {{"drawStyle", "line"},
            {"lineInterpolation", "smooth"},
            {"lineWidth", 1},
            {"fillOpacity", fill},
            {"gradientMode", "opacity"},
            {"showPoints", "never"},
            {"spanNulls", false},
            {"axisPlacement", "auto"},
            {"thresholdsStyle", object{{"mode", thresholdsStyle}}}};
}

object valveMappings()
{
    return {{"type", "value"},
            {"options", object{{"0", object{{"text", "Closed"}, {"color", "#8e8e8e"}, {"index", 0}}},
                               {"1", object{{"text", "Open"}, {"color", "green"}, {"index", 1}}},
                               {"2", object{{"text", "Fault"}, {"color", "orange"}, {"index", 2}}}}}};
}

object stateMappings()
{
    return {{"type", "value"},
            {"options", object{{"OK", object{{"text", "Normal"}, {"color", "green"}, {"index", 0}}},
                               {"WARN", object{{"text", "Warning"}, {"color", "orange"}, {"index", 1}}},
                               {"ALARM", object{{"text", "Alarm"}, {"color", "red"}, {"index", 2}}}}}};
}

object overrideByName(const QString &name, array properties)
{
    return {{"matcher", object{{"id", "byName"}, {"options", toJson(name)}}},
            {"properties", std::move(properties)}};
}

object property(const char *id, value v)
{
    return {{"id", id}, {"value", std::move(v)}};
}

object variableCustom(const char *name, const char *label, const QString &query, const QStringList &current,
                      bool multi)
{
    array options;
    for (const QString &o : query.split(QLatin1Char(',')))
        options.push_back(
            object{{"text", toJson(o)}, {"value", toJson(o)}, {"selected", current.contains(o)}});
    array cur;
    for (const QString &c : current)
        cur.push_back(toJson(c));
    return {{"name", name},
            {"label", label},
            {"type", "custom"},
            {"query", toJson(query)},
            {"current", object{{"text", cur}, {"value", cur}}},
            {"options", options},
            {"multi", multi},
            {"includeAll", true},
            {"allValue", nullptr}};
}

// The states of a dashboard's equipment as the plant's database keeps them:
// of one kind (the pumps' dashboard lists its pumps), or of the whole site on
// the wall, which grades every instrument beside it. A table listing the
// tanks under a headline that reads the pumps alone says "All normal" beside
// two tanks in alarm.
object equipmentTable(PanelBuilder &b, object pos, const QString &title, const char *kind = nullptr)
{
    // Widths as the plant's engineers set them, so that every column fits
    // half a wide screen (a full date and time needs more than the default).
    const auto width = [](const char *column, double w) {
        return overrideByName(QString::fromLatin1(column), array{property("custom.width", w)});
    };
    array overrides{
        overrideByName(QStringLiteral("State"),
                       array{property("custom.cellOptions", object{{"type", "color-background"}}),
                             property("custom.width", 110)}),
        overrideByName(QStringLiteral("Updated"),
                       array{property("unit", "dateTimeAsIso"), property("custom.width", 170)}),
        width("Equipment", 150), width("Kind", 90), width("Value", 90), width("Unit", 70)};
    // A table of valves alone reads their positions as words. The whole
    // plant's table keeps them in a column of their own, mapped alone, so that
    // no other reading of 1 or 2 is read as a valve's position.
    if (kind && QLatin1String(kind) == QLatin1String("valve"))
        overrides.push_back(overrideByName(QStringLiteral("Value"), array{property("mappings", array{valveMappings()})}));
    if (!kind)
        overrides.push_back(
            overrideByName(QStringLiteral("Position"), array{property("mappings", array{valveMappings()}),
                                                             property("custom.width", 90)}));
    object d{{"mappings", array{stateMappings()}},
             {"custom", object{{"align", "auto"}, {"cellOptions", object{{"type", "auto"}}}}},
             {"thresholds", thresholds(std::nullopt, std::nullopt)},
             {"color", object{{"mode", "thresholds"}}}};
    object options{{"showHeader", true},
                   {"cellHeight", "sm"},
                   {"sortBy", array{object{{"displayName", "Equipment"}, {"desc", false}}}}};
    const QString where = kind ? QStringLiteral(" WHERE kind = '%1'").arg(QLatin1String(kind)) : QString();
    const QString sql =
        QStringLiteral("SELECT name, kind, value, %1unit, state, updated FROM equipment%2 ORDER BY name")
            .arg(kind ? QString() : QStringLiteral("position, "), where);
    array targets{target(b.site, "A", sql)};
    return b.make("table", title, std::move(pos), fieldConfig(std::move(d), std::move(overrides)),
                  std::move(options), std::move(targets));
}

object dashboard(const Site &site, const QString &uid, const QString &title, array panels, array templating,
                 const char *from, const QStringList &tags)
{
    array tagArray;
    for (const QString &t : tags)
        tagArray.push_back(toJson(t));
    return {{"uid", toJson(uid)},
            {"title", toJson(title)},
            {"tags", tagArray},
            {"panels", std::move(panels)},
            {"templating", object{{"list", std::move(templating)}}},
            {"time", object{{"from", from}, {"to", "now"}}},
            {"timezone", "browser"},
            {"refresh", "30s"},
            {"schemaVersion", 39},
            {"version", 3}};
}

// ---- the dashboards ----

// An equipment tag as the overview reads it, from a panel's options or its
// field defaults' custom map.
object equipmentTag(const Signal &s, const char *type, bool primary = false)
{
    object tag{
        {"id", toJson(s.tag.section(QLatin1Char('_'), 0, 0))}, {"type", type}, {"name", toJson(s.equipment)}};
    if (primary)
        tag["role"] = "primary";
    return tag;
}

object rowPanel(PanelBuilder &b, const char *title, int y, bool collapsed, array members = {})
{
    object r = b.make("row", QString::fromLatin1(title), gridPos(0, y, 24, 1), {}, {});
    r.erase("options");
    r["collapsed"] = collapsed;
    r["panels"] = std::move(members);
    return r;
}

// Thresholds in Grafana's percentage mode: the steps are percentages of the
// field's min to max.
object percentThresholds(double warn, double alarm)
{
    return {{"mode", "percentage"},
            {"steps", array{step("green", std::nullopt), step("orange", warn), step("red", alarm)}}};
}

// Thresholds coloured by hex text, as a dashboard edited with the colour picker has them.
object hexThresholds(double warn, double alarm)
{
    return {{"mode", "absolute"},
            {"steps", array{step("#73BF69", std::nullopt), step("#FF9830", warn), step("#F2495C", alarm)}}};
}

object barGaugeOptions()
{
    return {{"reduceOptions", object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
            {"orientation", "horizontal"},
            {"displayMode", "gradient"},
            {"showUnfilled", true},
            {"valueMode", "color"}};
}

object bindNow(object panel, const Signal &s)
{
    panel["solvane"] = object{{"query", "now"}, {"column", toJson(s.label)}};
    return panel;
}

object bindTrend(object panel, const QList<const Signal *> &tracked)
{
    array series;
    for (const Signal *s : tracked)
        series.push_back(toJson(s->label));
    panel["solvane"] = object{{"query", "trend"}, {"series", std::move(series)}};
    return panel;
}

// The plant overview: one row per system, the valves and site services folded
// away in a collapsed row. The first eight panels keep the ids they had before
// the rows came, since the alert rules name them.
//
// The overview draws the panels that carry one equipment tag as one equipment
// card, at least 528 px wide, with the first as its headline and the others
// beside it: only an equipment that several panels describe is tagged (tank
// 2, its level and its fill). A lone reading tagged as equipment made a card
// twice a tile's width holding one figure, most of the group's width empty.
object overview(const Site &site)
{
    PanelBuilder b{site};
    const auto tanks = site.ofKind(Signal::Kind::level);
    const auto pumps = site.ofKind(Signal::Kind::pressure);
    const auto boilers = site.ofKind(Signal::Kind::temperature);
    const auto valves = site.ofKind(Signal::Kind::valve);
    const Signal *flow = site.signal(QStringLiteral("main_flow"));
    const Signal *power = site.signal(QStringLiteral("site_power"));
    QList<const Signal *> trend = tanks;
    trend << boilers.first() << pumps.last() << flow << power;
    QList<const Signal *> analog;
    for (const Signal &s : site.instruments)
        if (s.kind != Signal::Kind::valve)
            analog << &s;

    // Ids 1 to 8, in their historical order. Single readings are six or eight
    // columns wide, so that the dashboard's one-line tiles print their whole
    // names beside a limit word in a window of 1000 px.
    QList<object> tankStats;
    int x = 0;
    for (const Signal *t : tanks) {
        // Tank 3's limits in Grafana's percentage mode, over its 0 to 100.
        object th = t == tanks.last() ? percentThresholds(t->warn, t->alarm) : thresholds(t->warn, t->alarm);
        object p = b.make("stat", t->label, gridPos(x, 1, 6, 4), fieldConfig(defaults(*t, 0, 100, std::move(th))),
                          statOptions("none"));
        p["solvane"] = object{{"query", "now"}, {"column", toJson(t->label)}, {"as", toJson(t->equipment)}};
        // Tank 2's stat reads its last hour (reduced to the last value, which
        // is the reading now), so the alert raised on it has the course of the
        // reading to show.
        // Its gauge beside it makes tank 2 an equipment of two panels.
        if (t->tag == QLatin1String("tank2_level")) {
            p["solvane"] = object{{"query", "recent"}, {"series", array{toJson(t->label)}}};
            p["options"].as_object()["equipment"] = equipmentTag(*t, "tank");
        }
        tankStats << std::move(p);
        x += 6;
    }
    const Signal *bo = boilers.first();
    object boilerGauge;
    {
        object d = defaults(*bo, 0, 120, thresholds(bo->warn, bo->alarm));
        boilerGauge = bindNow(
            b.make("gauge", bo->label, gridPos(0, 23, 8, 8), fieldConfig(std::move(d)), gaugeOptions()), *bo);
    }
    const Signal *pu = pumps.last();
    object pumpStat =
        bindNow(b.make("stat", pu->label, gridPos(0, 14, 8, 4),
                       fieldConfig(defaults(*pu, 0, 10, thresholds(pu->warn, pu->alarm))), statOptions()),
                *pu);
    object tankTrend = bindTrend(b.make("timeseries", QStringLiteral("Tank levels"), gridPos(0, 5, 12, 8),
                                        fieldConfig(trendDefaults(*tanks.first(), 0, 100, seriesCustom())),
                                        timeseriesOptions()),
                                 tanks);
    // Id 7 was the equipment list's, which the overview no longer shows: a
    // table of four columns cannot be read in a tile one grid column wide. The
    // dashboards carry it; the panels after it keep their ids.
    ++b.nextId;
    // Short enough to be read whole in a tile one grid column wide.
    object notes = b.make("text", QStringLiteral("Shift notes"), gridPos(12, 55, 12, 9), {},
                          object{{"mode", "markdown"},
                                 {"content", "- Tank 2 near its high limit.\n"
                                             "- Boiler 1 service **Friday**.\n"
                                             "- Pump 3 surges: checking."}});

    array panels;
    // Tanks: the three levels, tank 2 also as a gauge of its fill that speaks
    // for it, a bar gauge of all three, and their trend. The level stats are
    // the panels the tanks' alert rules belong to: the gauge and the bar gauge
    // show the fill in blue, without limits of their own.
    panels.push_back(rowPanel(b, "Tanks", 0, false));
    for (object &p : tankStats)
        panels.push_back(std::move(p));
    const Signal *tank2 = tanks.at(1);
    {
        object d = defaults(*tank2, 0, 100, ungradedThresholds());
        d["custom"] = object{{"equipment", equipmentTag(*tank2, "tank", true)}};
        panels.push_back(bindNow(b.make("gauge", QStringLiteral("Tank 2 fill"), gridPos(18, 1, 6, 4),
                                        fieldConfig(std::move(d)), gaugeOptions()),
                                 *tank2));
    }
    {
        object bar =
            b.make("bargauge", QStringLiteral("Tank fill"), gridPos(12, 5, 12, 8),
                   fieldConfig(defaults(*tanks.first(), 0, 100, ungradedThresholds())), barGaugeOptions());
        array columns;
        for (const Signal *t : tanks)
            columns.push_back(object{{"column", toJson(t->label)}});
        bar["solvane"] = object{{"query", "now"}, {"columns", std::move(columns)}};
        panels.push_back(std::move(bar));
    }
    panels.push_back(std::move(tankTrend));

    // Pumps: pump 3 with its trend, pumps 1 and 2 as gauges (one coloured by hex).
    panels.push_back(rowPanel(b, "Pumps", 13, false));
    panels.push_back(std::move(pumpStat));
    for (int i = 0; i < 2 && i < pumps.size(); ++i) {
        const Signal *p = pumps.at(i);
        object th = i == 0 ? thresholds(p->warn, p->alarm) : hexThresholds(p->warn, p->alarm);
        object g =
            bindNow(b.make("gauge", p->equipment + QStringLiteral(" discharge"), gridPos(8 + 8 * i, 14, 8, 4),
                           fieldConfig(defaults(*p, 0, 10, std::move(th))), gaugeOptions()),
                    *p);
        panels.push_back(std::move(g));
    }
    panels.push_back(
        bindTrend(b.make("timeseries", QStringLiteral("Discharge pressure"), gridPos(0, 18, 24, 4),
                         fieldConfig(trendDefaults(*pu, 0, 10, seriesCustom())), timeseriesOptions()),
                  {pu}));

    // Boilers: boiler 1's gauge and boiler 2's stat, and boiler 1's trend.
    panels.push_back(rowPanel(b, "Boilers", 22, false));
    panels.push_back(std::move(boilerGauge));
    if (boilers.size() > 1) {
        const Signal *b2 = boilers.at(1);
        object s = bindNow(b.make("stat", b2->equipment + QStringLiteral(" water"), gridPos(8, 23, 8, 4),
                                  fieldConfig(defaults(*b2, 0, 120, thresholds(b2->warn, b2->alarm))),
                                  statOptions()),
                           *b2);
        panels.push_back(std::move(s));
    }
    panels.push_back(
        bindTrend(b.make("timeseries", QStringLiteral("Boiler water"), gridPos(16, 23, 8, 8),
                         fieldConfig(trendDefaults(*bo, 40, 120, seriesCustom())), timeseriesOptions()),
                  {bo}));

    // Valves and services, folded away: valve states by value mapping, the
    // main flow as a bar gauge with its trend. The site's power draw is made
    // here, where its id comes, and shown under operations.
    object powerStat;
    {
        array members;
        int vx = 0;
        for (const Signal *v : valves) {
            object vd{{"mappings", array{valveMappings()}},
                      {"thresholds", valveThresholds()},
                      {"color", object{{"mode", "thresholds"}}}};
            object st = b.make(
                "stat", v->label + QStringLiteral(" state"), gridPos(vx, 32, 6, 3),
                fieldConfig(std::move(vd)), statOptions("none"),
                array{target(
                    site, "A",
                    QStringLiteral("SELECT ts AS time, state FROM valve_states WHERE $__timeFilter(ts) AND "
                                   "tag = '%1'")
                        .arg(v->tag),
                    "time_series")});
            members.push_back(std::move(st));
            vx += 6;
        }
        members.push_back(
            bindNow(b.make("bargauge", QStringLiteral("Main flow rate"), gridPos(0, 35, 12, 4),
                           fieldConfig(defaults(*flow, 0, 250, thresholds(flow->warn, flow->alarm))),
                           barGaugeOptions()),
                    *flow));
        powerStat =
            bindNow(b.make("stat", QStringLiteral("Site power draw"), gridPos(0, 55, 12, 4),
                           fieldConfig(defaults(*power, 0, 800, thresholds(power->warn, power->alarm))),
                           statOptions()),
                    *power);
        members.push_back(bindTrend(
            b.make("timeseries", QStringLiteral("Main flow trend"), gridPos(0, 39, 24, 8),
                   fieldConfig(trendDefaults(*flow, 0, 250, seriesCustom("off", 20))), timeseriesOptions()),
            {flow}));
        panels.push_back(rowPanel(b, "Valves and services", 31, true, std::move(members)));
    }

    // Operations: the site's power draw now and over time (the trend a panel
    // without thresholds) and the shift notes. The draw is the group's
    // reading: a group of a trend and notes alone has none, and says "NO DATA"
    // over its notes.
    panels.push_back(rowPanel(b, "Operations", 47, false));
    panels.push_back(bindTrend(b.make("timeseries", QStringLiteral("Site power trend"), gridPos(0, 48, 24, 7),
                                      fieldConfig(trendDefaults(*power, 0, 800, seriesCustom("off", 20))),
                                      timeseriesOptions()),
                               {power}));
    panels.push_back(std::move(powerStat));
    panels.push_back(std::move(notes));

    object dash = dashboard(site, overviewUid(site), site.name + QStringLiteral(" overview"),
                            std::move(panels), {}, "now-6h", {QStringLiteral("overview")});
    dash["solvane"] = object{
        {"queries",
         array{
             object{{"id", "trend"}, {"sql", toJson(readingsSql(tagList(trend)))}, {"format", "time_series"}},
             object{{"id", "now"}, {"sql", toJson(latestSql(tagList(analog)))}, {"format", "table"}},
             object{{"id", "recent"}, {"sql", toJson(recentSql(tank2->tag))}, {"format", "time_series"}}}}};
    return dash;
}

object tanksDashboard(const Site &site, const QString &uid)
{
    PanelBuilder b{site};
    const auto tanks = site.ofKind(Signal::Kind::level);
    array panels;
    int x = 0;
    for (const Signal *t : tanks) {
        panels.push_back(b.make("gauge", t->label, gridPos(x, 0, 8, 7),
                                fieldConfig(defaults(*t, 0, 100, thresholds(t->warn, t->alarm))),
                                gaugeOptions(), array{target(site, "A", latestOne(*t))}));
        x += 8;
    }
    object bar = b.make(
        "bargauge", QStringLiteral("Levels"), gridPos(0, 7, 8, 8),
        fieldConfig(defaults(*tanks.first(), 0, 100, thresholds(80, 90))),
        object{{"reduceOptions", object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
               {"orientation", "horizontal"},
               {"displayMode", "gradient"},
               {"showUnfilled", true},
               {"valueMode", "color"}},
        array{target(site, "A", latestSql(tagList(tanks)))});
    panels.push_back(std::move(bar));
    object d = defaults(*tanks.first(), 0, 100, thresholds(80, 90));
    d["custom"] = seriesCustom("line+area", 15);
    panels.push_back(b.make("timeseries", QStringLiteral("Level history"), gridPos(8, 7, 16, 8),
                            fieldConfig(std::move(d)), timeseriesOptions(),
                            array{target(site, "A", readingsSql(QStringLiteral("$tank")), "time_series")}));
    QStringList all;
    for (const Signal *t : tanks)
        all << t->tag;
    return dashboard(site, uid, QStringLiteral("Tanks"), std::move(panels),
                     array{variableCustom("tank", "Tank", all.join(QLatin1Char(',')), all, true)}, "now-12h",
                     {QStringLiteral("tanks")});
}

object pumpsDashboard(const Site &site, const QString &uid)
{
    PanelBuilder b{site};
    const auto pumps = site.ofKind(Signal::Kind::pressure);
    array panels;
    object d = defaults(*pumps.first(), 0, 10, thresholds(6, 7));
    d["custom"] = seriesCustom("dashed");
    // Pump 3 is named in the legend by an override, not coloured: the client's
    // recorder draws its pens in its own colours. Matchers other than by name
    // are left alone by the client, as the regular expression below is.
    array overrides{overrideByName(pumps.last()->label,
                                   array{property("displayName", toJson(pumps.last()->label +
                                                                        QStringLiteral(", surge watch")))}),
                    object{{"matcher", object{{"id", "byRegexp"}, {"options", "/Pump [12].*/"}}},
                           {"properties", array{property("custom.fillOpacity", 0)}}}};
    panels.push_back(b.make("timeseries", QStringLiteral("Discharge pressure"), gridPos(0, 0, 16, 9),
                            fieldConfig(std::move(d), std::move(overrides)), timeseriesOptions(),
                            array{target(site, "A", readingsSql(QStringLiteral("$pump")), "time_series")}));
    int y = 0;
    for (const Signal *p : pumps) {
        panels.push_back(
            b.make("stat", p->label, gridPos(16, y, 8, 3),
                   fieldConfig(defaults(*p, 0, 10, thresholds(p->warn, p->alarm))), statOptions(),
                   array{target(site, "A", readingsSql(QStringLiteral("'%1'").arg(p->tag)), "time_series")}));
        y += 3;
    }
    const Signal *flow = site.signal(QStringLiteral("main_flow"));
    object fd = defaults(*flow, 0, 250, thresholds(flow->warn, flow->alarm));
    fd["custom"] = seriesCustom("off", 30);
    panels.push_back(b.make(
        "timeseries", flow->label, gridPos(0, 9, 12, 8), fieldConfig(std::move(fd)), timeseriesOptions(),
        array{target(site, "A", readingsSql(QStringLiteral("'main_flow'")), "time_series")}));
    panels.push_back(equipmentTable(b, gridPos(12, 9, 12, 8), QStringLiteral("Equipment state"), "pump"));
    object pumpVar{{"name", "pump"},
                   {"label", "Pump"},
                   {"type", "query"},
                   {"query", "SELECT tag FROM tags WHERE kind = 'pump' ORDER BY tag"},
                   {"datasource", datasource(site)},
                   {"current", object{{"text", array{"All"}}, {"value", array{"$__all"}}}},
                   {"options", array{}},
                   {"multi", true},
                   {"includeAll", true},
                   {"refresh", 1}};
    return dashboard(site, uid, QStringLiteral("Pumps"), std::move(panels), array{pumpVar}, "now-6h",
                     {QStringLiteral("pumps")});
}

object boilersDashboard(const Site &site, const QString &uid)
{
    PanelBuilder b{site};
    const auto boilers = site.ofKind(Signal::Kind::temperature);
    array panels;
    object d = defaults(*boilers.first(), 40, 120, thresholds(88, 92));
    d["custom"] = seriesCustom("line+area");
    panels.push_back(b.make("timeseries", QStringLiteral("Boiler temperatures"), gridPos(0, 0, 16, 9),
                            fieldConfig(std::move(d)), timeseriesOptions(),
                            array{target(site, "A", readingsSql(tagList(boilers)), "time_series")}));
    int y = 0;
    for (const Signal *bo : boilers) {
        panels.push_back(b.make("gauge", bo->label, gridPos(16, y, 8, 6),
                                fieldConfig(defaults(*bo, 0, 120, thresholds(bo->warn, bo->alarm))),
                                gaugeOptions(), array{target(site, "A", latestOne(*bo))}));
        y += 6;
    }
    panels.push_back(b.make(
        "piechart", QStringLiteral("Fuel mix"), gridPos(0, 9, 8, 8),
        fieldConfig(
            object{{"unit", "percent"}, {"decimals", 1}, {"color", object{{"mode", "palette-classic"}}}}),
        object{{"reduceOptions", object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
               {"pieType", "donut"},
               {"legend", object{{"displayMode", "table"},
                                 {"placement", "right"},
                                 {"showLegend", true},
                                 {"values", array{"percent"}}}},
               {"displayLabels", array{"name", "percent"}}},
        array{target(site, "A", QStringLiteral("SELECT gas, oil, biomass FROM fuel_mix"))}));
    const Signal *power = site.signal(QStringLiteral("site_power"));
    panels.push_back(
        b.make("stat", power->label, gridPos(8, 9, 8, 8),
               fieldConfig(defaults(*power, 0, 800, thresholds(power->warn, power->alarm))), statOptions(),
               array{target(site, "A", readingsSql(QStringLiteral("'site_power'")), "time_series")}));
    panels.push_back(b.make(
        "text", QStringLiteral("About the boilers"), gridPos(16, 12, 8, 5), {},
        object{{"mode", "markdown"},
               {"content", "Boiler water must stay **below 92 °C**. Above 88 °C the burners are trimmed "
                           "automatically; at 92 °C the operator is alarmed."}}));
    // The same feed as a share of the 800 kW supply, with limits in percent.
    object share =
        defaults(*power, 0, 800,
                 object{{"mode", "percentage"},
                        {"steps", array{step("green", std::nullopt), step("orange", 85), step("red", 95)}}});
    panels.push_back(
        b.make("stat", QStringLiteral("Site power, share of supply"), gridPos(8, 17, 8, 5),
               fieldConfig(std::move(share)), statOptions("none"),
               array{target(site, "A", readingsSql(QStringLiteral("'site_power'")), "time_series")}));
    panels.push_back(
        b.make("text", QStringLiteral("Restart procedure"), gridPos(16, 17, 8, 5), {},
               object{{"mode", "html"},
                      {"content",
                       "<p>Before restarting a tripped burner, follow "
                       "<a href=\"https://docs.example.com/procedures/boiler-restart\">the boiler restart "
                       "procedure</a> and log the trip in the field report.</p>"}}));
    panels.push_back(b.make("text", QStringLiteral("Burner trim rule"), gridPos(0, 17, 8, 5), {},
                            object{{"mode", "code"},
                                   {"content", "if water_temp >= 88.0 C: trim burner to 60 %\n"
                                               "if water_temp >= 92.0 C: alarm operator, trip at 95.0 C"}}));
    return dashboard(site, uid, QStringLiteral("Boilers"), std::move(panels), {}, "now-24h",
                     {QStringLiteral("boilers")});
}

object valvesDashboard(const Site &site, const QString &uid)
{
    PanelBuilder b{site};
    const auto valves = site.ofKind(Signal::Kind::valve);
    const Signal *flow = site.signal(QStringLiteral("main_flow"));
    const Signal *power = site.signal(QStringLiteral("site_power"));
    array panels;
    object d{{"mappings", array{valveMappings()}},
             {"thresholds", valveThresholds()},
             {"color", object{{"mode", "thresholds"}}},
             {"custom", object{{"fillOpacity", 80}, {"lineWidth", 0}}}};
    panels.push_back(b.make(
        "state-timeline", QStringLiteral("Valve states"), gridPos(0, 0, 24, 8), fieldConfig(std::move(d)),
        object{{"showValue", "auto"},
               {"mergeValues", true},
               {"rowHeight", 0.9},
               {"alignValue", "left"},
               {"legend", object{{"displayMode", "list"}, {"placement", "bottom"}, {"showLegend", true}}}},
        array{target(site, "A",
                     QStringLiteral("SELECT $__timeGroupAlias(ts, $__interval), tag, state FROM valve_states "
                                    "WHERE $__timeFilter(ts) AND tag IN (%1) ORDER BY 1")
                         .arg(tagList(valves)),
                     "time_series")}));
    int x = 0;
    for (const Signal *v : valves) {
        object vd{{"mappings", array{valveMappings()}},
                  {"thresholds", valveThresholds()},
                  {"color", object{{"mode", "thresholds"}}}};
        panels.push_back(b.make(
            "stat", v->label, gridPos(x, 8, 6, 3), fieldConfig(std::move(vd)), statOptions("none"),
            array{target(
                site, "A",
                QStringLiteral(
                    "SELECT ts AS time, state FROM valve_states WHERE $__timeFilter(ts) AND tag = '%1'")
                    .arg(v->tag),
                "time_series")}));
        x += 6;
    }
    // A collapsed row carries its members; an open row is followed by them.
    object details = b.make("row", QStringLiteral("Details"), gridPos(0, 11, 24, 1), {}, {});
    details.erase("options");
    details["collapsed"] = true;
    details["panels"] =
        array{equipmentTable(b, gridPos(0, 12, 12, 8), QStringLiteral("Equipment"), "valve"), [&] {
                  object pd = defaults(*power, 0, 800, thresholds(power->warn, power->alarm));
                  pd["custom"] = seriesCustom("off", 20);
                  return b.make(
                      "timeseries", QStringLiteral("Site power"), gridPos(12, 12, 12, 8),
                      fieldConfig(std::move(pd)), timeseriesOptions(),
                      array{target(site, "A", readingsSql(QStringLiteral("'site_power'")), "time_series")});
              }()};
    panels.push_back(std::move(details));
    object flowRow = b.make("row", QStringLiteral("Flow"), gridPos(0, 12, 24, 1), {}, {});
    flowRow.erase("options");
    flowRow["collapsed"] = false;
    flowRow["panels"] = array{};
    panels.push_back(std::move(flowRow));
    object fd = defaults(*flow, 0, 250, thresholds(flow->warn, flow->alarm));
    fd["custom"] = seriesCustom("line", 20);
    panels.push_back(
        b.make("timeseries", QStringLiteral("Main flow"), gridPos(0, 13, 24, 8), fieldConfig(std::move(fd)),
               timeseriesOptions(),
               array{target(site, "A", readingsSql(QStringLiteral("'main_flow'")), "time_series")}));
    return dashboard(site, uid, QStringLiteral("Valves and flow"), std::move(panels), {}, "now-6h",
                     {QStringLiteral("valves")});
}

// The control-room wall: every instrument of the site on one page, fifty panels
// in five sections, as plants hang it on a screen.
object plantWallDashboard(const Site &site, const QString &uid)
{
    PanelBuilder b{site};
    array panels;
    int x = 0, y = 0, lineHeight = 0;
    const auto place = [&](object panel) {
        const int w = int(panel.at("gridPos").at("w").as_int64());
        const int h = int(panel.at("gridPos").at("h").as_int64());
        if (x + w > 24) {
            x = 0;
            y += lineHeight;
            lineHeight = 0;
        }
        panel["gridPos"] = gridPos(x, y, w, h);
        x += w;
        lineHeight = std::max(lineHeight, h);
        panels.push_back(std::move(panel));
    };
    const auto section = [&](const QString &title) {
        if (x > 0) {
            y += lineHeight;
            x = 0;
            lineHeight = 0;
        }
        object row = b.make("row", title, gridPos(0, y, 24, 1), {}, {});
        row.erase("options");
        row["collapsed"] = false;
        row["panels"] = array{};
        panels.push_back(std::move(row));
        y += 1;
    };
    // Beside the gauge of an instrument's reading now, its stat shows the mean
    // over the shown range and says so: two figures of one tank side by side
    // must not look like two readings that disagree. The instruments are six
    // columns wide and their names short, so that a one-line tile prints the
    // whole name beside a limit word and the figure in a window of 1000 px
    // with the navigation rail beside it; four columns left "Mean tan…".
    const auto statOf = [&](const Signal &s) {
        object options = statOptions();
        options["reduceOptions"].as_object()["calcs"] = array{"mean"};
        return b.make(
            "stat", s.equipment + QStringLiteral(" mean"), gridPos(0, 0, 6, 4),
            fieldConfig(defaults(s, s.min, s.max, thresholds(s.warn, s.alarm))), std::move(options),
            array{target(site, "A", readingsSql(QStringLiteral("'%1'").arg(s.tag)), "time_series")});
    };
    const auto gaugeOf = [&](const Signal &s) {
        return b.make("gauge", s.equipment, gridPos(0, 0, 6, 6),
                      fieldConfig(defaults(s, s.min, s.max, thresholds(s.warn, s.alarm))), gaugeOptions(),
                      array{target(site, "A", latestOne(s))});
    };
    const auto barsOf = [&](const QString &title, const QList<const Signal *> &group, int w, int h) {
        const Signal &first = *group.first();
        return b.make("bargauge", title, gridPos(0, 0, w, h),
                      fieldConfig(defaults(first, first.min, first.max, thresholds(first.warn, first.alarm))),
                      object{{"reduceOptions",
                              object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
                             {"orientation", "horizontal"},
                             {"displayMode", "gradient"},
                             {"showUnfilled", true},
                             {"valueMode", "color"}},
                      array{target(site, "A", latestSql(tagList(group)))});
    };
    const auto trendOf = [&](const QString &title, const QList<const Signal *> &group, int w, int h) {
        const Signal &first = *group.first();
        object d = defaults(first, first.min, first.max, thresholds(first.warn, first.alarm));
        d["custom"] = seriesCustom("line", 10);
        return b.make("timeseries", title, gridPos(0, 0, w, h), fieldConfig(std::move(d)),
                      timeseriesOptions(),
                      array{target(site, "A", readingsSql(tagList(group)), "time_series")});
    };

    const auto tanks = site.ofKind(Signal::Kind::level);
    const auto pumps = site.ofKind(Signal::Kind::pressure);
    const auto boilers = site.ofKind(Signal::Kind::temperature);
    const auto valves = site.ofKind(Signal::Kind::valve);
    const Signal *flow = site.signal(QStringLiteral("main_flow"));
    const Signal *power = site.signal(QStringLiteral("site_power"));

    // Each section: its instruments, four to a line, then its recorders. The
    // instruments draw shorter than their grid cells, so the recorders below
    // move up into the room they leave.
    section(QStringLiteral("Tanks"));
    for (const Signal *t : tanks) {
        place(gaugeOf(*t));
        place(statOf(*t));
    }
    place(barsOf(QStringLiteral("Tank levels"), tanks, 12, 6));
    place(trendOf(QStringLiteral("Tank level history"), tanks, 24, 8));
    for (const Signal *t : tanks)
        place(trendOf(t->label + QStringLiteral(" trend"), {t}, 8, 6));

    section(QStringLiteral("Pumps"));
    for (const Signal *p : pumps) {
        place(gaugeOf(*p));
        place(statOf(*p));
    }
    place(barsOf(QStringLiteral("Discharge pressures"), pumps, 12, 6));
    place(trendOf(QStringLiteral("Discharge pressure history"), pumps, 24, 8));
    for (const Signal *p : pumps)
        place(trendOf(p->label + QStringLiteral(" trend"), {p}, 8, 6));

    section(QStringLiteral("Boilers"));
    for (const Signal *bo : boilers) {
        place(gaugeOf(*bo));
        place(statOf(*bo));
    }
    place(barsOf(QStringLiteral("Water temperatures"), boilers, 8, 6));
    place(trendOf(QStringLiteral("Water temperature history"), boilers, 16, 8));
    for (const Signal *bo : boilers)
        place(trendOf(bo->label + QStringLiteral(" trend"), {bo}, 12, 8));

    section(QStringLiteral("Flow and power"));
    for (const Signal *s : {flow, power}) {
        place(gaugeOf(*s));
        place(statOf(*s));
    }
    {
        object share = defaults(
            *power, 0, 800,
            object{{"mode", "percentage"},
                   {"steps", array{step("green", std::nullopt), step("orange", 85), step("red", 95)}}});
        // The reading now, as the site's gauge beside it has it.
        place(b.make("stat", QStringLiteral("Share of supply"), gridPos(0, 0, 6, 4),
                     fieldConfig(std::move(share)), statOptions("none"),
                     array{target(site, "A", latestOne(*power))}));
    }
    place(b.make("text", QStringLiteral("Shift handover"), gridPos(0, 0, 6, 4), {},
                 object{{"mode", "markdown"},
                        {"content", "**Handover at 06:00, 14:00 and 22:00.** Read out every open alarm "
                                    "and the valves left in manual."}}));
    place(trendOf(flow->label, {flow}, 12, 8));
    place(trendOf(power->label, {power}, 18, 8));
    place(b.make(
        "piechart", QStringLiteral("Fuel mix"), gridPos(0, 0, 6, 8),
        fieldConfig(
            object{{"unit", "percent"}, {"decimals", 1}, {"color", object{{"mode", "palette-classic"}}}}),
        object{{"reduceOptions", object{{"calcs", array{"lastNotNull"}}, {"fields", ""}, {"values", false}}},
               {"pieType", "donut"},
               {"legend", object{{"displayMode", "list"}, {"placement", "bottom"}, {"showLegend", true}}},
               {"displayLabels", array{"percent"}}},
        array{target(site, "A", QStringLiteral("SELECT gas, oil, biomass FROM fuel_mix"))}));

    section(QStringLiteral("Valves"));
    for (const Signal *v : valves) {
        object vd{{"mappings", array{valveMappings()}},
                  {"thresholds", valveThresholds()},
                  {"color", object{{"mode", "thresholds"}}}};
        place(b.make("stat", v->label, gridPos(0, 0, 6, 3), fieldConfig(std::move(vd)), statOptions("none"),
                     array{target(site, "A",
                                  QStringLiteral("SELECT ts AS time, state FROM valve_states WHERE "
                                                 "$__timeFilter(ts) AND tag = '%1'")
                                      .arg(v->tag),
                                  "time_series")}));
    }
    object vd{{"mappings", array{valveMappings()}},
              {"thresholds", valveThresholds()},
              {"color", object{{"mode", "thresholds"}}},
              {"custom", object{{"fillOpacity", 80}, {"lineWidth", 0}}}};
    place(b.make(
        "state-timeline", QStringLiteral("Valve states"), gridPos(0, 0, 12, 8), fieldConfig(std::move(vd)),
        object{{"showValue", "auto"},
               {"mergeValues", true},
               {"rowHeight", 0.9},
               {"alignValue", "left"},
               {"legend", object{{"displayMode", "list"}, {"placement", "bottom"}, {"showLegend", true}}}},
        array{target(site, "A",
                     QStringLiteral("SELECT $__timeGroupAlias(ts, $__interval), tag, state FROM "
                                    "valve_states WHERE $__timeFilter(ts) AND tag IN (%1) ORDER BY 1")
                         .arg(tagList(valves)),
                     "time_series")}));
    place(equipmentTable(b, gridPos(0, 0, 12, 8), QStringLiteral("Equipment")));

    return dashboard(site, uid, QStringLiteral("Plant wall"), std::move(panels), {}, "now-6h",
                     {QStringLiteral("wall")});
}

} // namespace

QString overviewUid(const Site &site)
{
    return site.slug + QStringLiteral("-overview");
}

QList<DashboardEntry> dashboardsOf(const Site &site)
{
    return {{overviewUid(site), site.name + QStringLiteral(" overview"), true},
            {site.slug + QStringLiteral("-tanks"), QStringLiteral("Tanks"), false},
            {site.slug + QStringLiteral("-pumps"), QStringLiteral("Pumps"), false},
            {site.slug + QStringLiteral("-boilers"), QStringLiteral("Boilers"), false},
            {site.slug + QStringLiteral("-valves"), QStringLiteral("Valves and flow"), false},
            {site.slug + QStringLiteral("-wall"), QStringLiteral("Plant wall"), false}};
}

std::optional<object> dashboardJson(const Site &site, const QString &uid)
{
    if (uid == overviewUid(site))
        return overview(site);
    if (uid == site.slug + QStringLiteral("-tanks"))
        return tanksDashboard(site, uid);
    if (uid == site.slug + QStringLiteral("-pumps"))
        return pumpsDashboard(site, uid);
    if (uid == site.slug + QStringLiteral("-boilers"))
        return boilersDashboard(site, uid);
    if (uid == site.slug + QStringLiteral("-valves"))
        return valvesDashboard(site, uid);
    if (uid == site.slug + QStringLiteral("-wall"))
        return plantWallDashboard(site, uid);
    return std::nullopt;
}

} // namespace sim
