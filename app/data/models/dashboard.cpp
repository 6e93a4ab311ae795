/*
 * Converts dashboards, their panels, template variables and query bindings between JSON and value
 * structs, and hashes and prints them. Reading runs top down: Dashboard::fromJson hands
 * sub-readers to the nested types, Panel calls itself for row members, and the loosely shaped
 * variable parts are flattened to text by free functions. toJson writes a form that fromJson
 * accepts again. A new field has to be added by hand to its struct's fromJson, toJson and hash;
 * the compiler does not report one that is left out.
 */
#include "app/data/models/dashboard.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/value_text.h"

namespace vo {

using model::hashOf;
using model::JsonWriter;

GridPos GridPos::fromJson(const json::Reader &r)
{
    // The result is not used; the call makes a value that is not an object fail before any key is
    // looked up.
    r.object();
    // Aggregate initialisation goes by position, so the list must keep the struct's order h, w, x,
    // y: all four are qint64 and a swap would compile. It is evaluated left to right, which
    // decides the key reported when several are bad.
    return {model::readInteger(r["h"]), model::readInteger(r["w"]), model::readInteger(r["x"]),
            model::readInteger(r["y"])};
}

boost::json::object GridPos::toJson() const
{
    return JsonWriter().add("h", h).add("w", w).add("x", x).add("y", y).build();
}

std::size_t GridPos::hash() const
{
    // Covers the members that the defaulted operator== compares. Leaving one out would only cause
    // more collisions, but adding something equality ignores would let equal values hash
    // differently.
    return hashOf(h, w, x, y);
}

DataSourceRef DataSourceRef::fromJson(const json::Reader &r)
{
    r.object();
    return {r["uid"].string(), r["type"].optString()};
}

boost::json::object DataSourceRef::toJson() const
{
    return JsonWriter().add("uid", uid).add("type", type).build();
}

std::size_t DataSourceRef::hash() const
{
    return hashOf(uid, type);
}

Target Target::fromJson(const json::Reader &r)
{
    r.object();
    // A target may lack a datasource, but one that is present must satisfy
    // DataSourceRef::fromJson, including its required uid.
    return {r["refId"].string(), r["rawSql"].string(), model::readOptModel<DataSourceRef>(r["datasource"]),
            r["format"].optString()};
}

boost::json::object Target::toJson() const
{
    return JsonWriter()
        .add("refId", refId)
        .add("rawSql", rawSql)
        .add("datasource", datasource)
        .add("format", format)
        .build();
}

std::size_t Target::hash() const
{
    return hashOf(refId, rawSql, datasource, format);
}

PanelLink PanelLink::fromJson(const json::Reader &r)
{
    r.object();
    // The title goes through withInertDirections, the url is kept as read. An absent targetBlank
    // stays distinct from false, unlike the flags of TemplateVariable.
    return {withInertDirections(r["title"].string()), r["url"].string(), r["targetBlank"].optBoolean()};
}

boost::json::object PanelLink::toJson() const
{
    return JsonWriter().add("title", title).add("url", url).add("targetBlank", targetBlank).build();
}

std::size_t PanelLink::hash() const
{
    return hashOf(title, url, targetBlank);
}

DashboardTimeRange DashboardTimeRange::fromJson(const json::Reader &r)
{
    r.object();
    // The texts are not parsed, so an expression that makes no sense as a time still loads.
    return {r["from"].string(), r["to"].string()};
}

boost::json::object DashboardTimeRange::toJson() const
{
    return JsonWriter().add("from", from).add("to", to).build();
}

std::size_t DashboardTimeRange::hash() const
{
    return hashOf(from, to);
}

// ---- template variables ----

std::optional<QString> currentValueFromJson(const boost::json::value *v)
{
    // A null pointer and a JSON null both mean that there is no current value.
    if (!v || v->is_null())
        return std::nullopt;
    // This is also the form toJson writes, so a flattened value reads back unchanged.
    if (v->is_string())
        return json::toQString(v->get_string());
    // A bare number, boolean or array is ignored here, though the same value under an object's
    // "value" key is taken.
    if (!v->is_object())
        return std::nullopt;
    const boost::json::value *value = v->get_object().if_contains("value");
    if (!value || value->is_null())
        return std::nullopt;
    // A multiple selection becomes one text: {"value": ["a", "b"]} gives "a,b". An empty array
    // gives an empty text, not nullopt.
    if (value->is_array()) {
        QStringList parts;
        for (const auto &e : value->get_array())
            parts << json::valueText(e);
        return parts.join(QLatin1Char(','));
    }
    return json::valueText(*value);
}

QStringList templateOptionsFromJson(const boost::json::value *v)
{
    QStringList out;
    if (!v || !v->is_array())
        return out;
    // Adds one entry per element, even where nothing usable is found, so positions match the
    // source array.
    for (const auto &e : v->get_array()) {
        if (e.is_object()) {
            const auto &o = e.get_object();
            const boost::json::value *chosen = o.if_contains("value");
            // A missing or null "value" falls back to "text": {"text": "eu"} gives "eu", {"text":
            // "All", "value": "*"} gives "*", and {} gives an empty entry.
            if (!chosen || chosen->is_null())
                chosen = o.if_contains("text");
            out << ((!chosen || chosen->is_null()) ? QString() : json::valueText(*chosen));
        } else {
            out << json::valueText(e);
        }
    }
    return out;
}

std::vector<TemplateVariable> templatingFromJson(const json::Reader &r)
{
    // Grafana wraps the variables in an object, while toJson writes the bare array; from here on
    // both are handled alike.
    const json::Reader list = r.isObject() ? r["list"] : r;
    std::vector<TemplateVariable> out;
    if (!list.isArray())
        return out;
    const auto &arr = list.array();
    // Elements that are not objects are skipped, but an object without a usable name or type fails
    // the whole read. The reader comes from list.at(i) rather than arr[i] so that an error can
    // name the element's place in the path.
    for (std::size_t i = 0; i < arr.size(); ++i)
        if (arr[i].is_object())
            out.push_back(TemplateVariable::fromJson(list.at(i)));
    return out;
}

TemplateVariable TemplateVariable::fromJson(const json::Reader &r)
{
    r.object();
    TemplateVariable t;
    t.name = r["name"].string();
    t.type = r["type"].string();
    t.query = r["query"].optString();
    // raw() passes the value on without demanding a type, so odd shapes of current and options do
    // not fail the dashboard.
    t.current = currentValueFromJson(r["current"].raw());
    t.options = templateOptionsFromJson(r["options"].raw());
    // Absent flags become false and are written as false, so a variable without the key equals one
    // that says false.
    t.multi = r["multi"].optBoolean().value_or(false);
    t.includeAll = r["includeAll"].optBoolean().value_or(false);
    t.allValue = r["allValue"].optString();
    return t;
}

boost::json::object TemplateVariable::toJson() const
{
    return JsonWriter()
        .add("name", name)
        .add("type", type)
        .add("query", query)
        .add("current", current)
        .add("options", options)
        .add("multi", multi)
        .add("includeAll", includeAll)
        .add("allValue", allValue)
        .build();
}

std::size_t TemplateVariable::hash() const
{
    return hashOf(name, type, query, current, options, multi, includeAll, allValue);
}

// ---- the "solvane" extension ----

SolvaneQuery SolvaneQuery::fromJson(const json::Reader &r)
{
    r.object();
    // A missing format becomes "table" on reading, so it compares equal to one that is spelled out
    // and toJson writes it explicitly.
    return {r["id"].string(), r["sql"].string(), r["format"].optString().value_or(QStringLiteral("table"))};
}

boost::json::object SolvaneQuery::toJson() const
{
    return JsonWriter().add("id", id).add("sql", sql).add("format", format).build();
}

std::size_t SolvaneQuery::hash() const
{
    return hashOf(id, sql, format);
}

SolvaneSpec SolvaneSpec::fromJson(const json::Reader &r)
{
    r.object();
    // Without queries the spec is present but empty, which still differs from a dashboard that has
    // no spec.
    return {model::readModelsOrEmpty<SolvaneQuery>(r["queries"])};
}

boost::json::object SolvaneSpec::toJson() const
{
    return JsonWriter().add("queries", queries).build();
}

std::size_t SolvaneSpec::hash() const
{
    return hashOf(queries);
}

SolvaneColumn SolvaneColumn::fromJson(const json::Reader &r)
{
    r.object();
    return {r["column"].string(), r["as"].optString()};
}

boost::json::object SolvaneColumn::toJson() const
{
    return JsonWriter().add("column", column).add("as", as).build();
}

std::size_t SolvaneColumn::hash() const
{
    return hashOf(column, as);
}

SolvaneBinding SolvaneBinding::fromJson(const json::Reader &r)
{
    r.object();
    SolvaneBinding b;
    b.query = r["query"].string();
    b.column = r["column"].optString();
    b.as = r["as"].optString();
    b.columns = model::readOptModels<SolvaneColumn>(r["columns"]);
    // An empty array sets series to an empty list, which equality tells apart from an absent
    // series. An element that is not text fails the binding.
    if (!r["series"].isNull()) {
        const json::Reader series = r["series"];
        QStringList names;
        for (std::size_t i = 0; i < series.array().size(); ++i)
            names << series.at(i).string();
        b.series = names;
    }
    return b;
}

boost::json::object SolvaneBinding::toJson() const
{
    return JsonWriter()
        .add("query", query)
        .add("column", column)
        .add("as", as)
        .add("columns", columns)
        .add("series", series)
        .build();
}

std::size_t SolvaneBinding::hash() const
{
    return hashOf(query, column, as, columns, series);
}

// ---- panels, dashboards ----

Panel Panel::fromJson(const json::Reader &r)
{
    r.object();
    Panel p;
    p.type = r["type"].string();
    p.id = model::readInteger(r["id"]);
    // gridPos is not read through an optional reader, so a panel without one is rejected.
    p.gridPos = GridPos::fromJson(r["gridPos"]);
    // An absent title becomes empty text, while an absent description stays nullopt.
    p.title = withInertDirections(r["title"].optString().value_or(QString()));
    p.fieldConfig = model::readOptModel<FieldConfig>(r["fieldConfig"]);
    // Absent targets and options become an empty list and an empty object, and are written back as
    // [] and {} rather than null.
    p.targets = model::readModelsOrEmpty<Target>(r["targets"]);
    p.options = model::readOptObject(r["options"]).value_or(boost::json::object());
    p.datasource = model::readOptModel<DataSourceRef>(r["datasource"]);
    p.description = withInertDirections(r["description"].optString());
    p.links = model::readOptModels<PanelLink>(r["links"]);
    // Row members are full panels read by this same function, to whatever depth the JSON nests
    // them.
    p.panels = model::readOptModels<Panel>(r["panels"]);
    p.collapsed = r["collapsed"].optBoolean();
    p.repeat = r["repeat"].optString();
    p.repeatDirection = r["repeatDirection"].optString();
    p.solvane = model::readOptModel<SolvaneBinding>(r["solvane"]);
    return p;
}

boost::json::object Panel::toJson() const
{
    return JsonWriter()
        .add("type", type)
        .add("id", id)
        .add("gridPos", gridPos)
        .add("title", title)
        .add("fieldConfig", fieldConfig)
        .add("targets", targets)
        .add("options", options)
        .add("datasource", datasource)
        .add("description", description)
        .add("links", links)
        .add("panels", panels)
        .add("collapsed", collapsed)
        .add("repeat", repeat)
        .add("repeatDirection", repeatDirection)
        .add("solvane", solvane)
        .build();
}

std::size_t Panel::hash() const
{
    return hashOf(type, id, gridPos, title, fieldConfig, targets, options, datasource, description, links,
                  panels, collapsed, repeat, repeatDirection, solvane);
}

Dashboard Dashboard::fromJson(const json::Reader &r)
{
    r.object();
    Dashboard d;
    d.uid = r["uid"].string();
    d.title = withInertDirections(r["title"].string());
    // Uses readModels, not the OrEmpty reader that a panel's targets go through. A single bad
    // panel fails the whole dashboard.
    d.panels = model::readModels<Panel>(r["panels"]);
    d.templating =
        r["templating"].isNull() ? std::vector<TemplateVariable>{} : templatingFromJson(r["templating"]);
    d.time = model::readOptModel<DashboardTimeRange>(r["time"]);
    d.timezone = r["timezone"].optString();
    d.refresh = r["refresh"].optString();
    d.schemaVersion = model::readOptInteger(r["schemaVersion"]);
    d.version = model::readOptInteger(r["version"]);
    d.solvane = model::readOptModel<SolvaneSpec>(r["solvane"]);
    return d;
}

boost::json::object Dashboard::toJson() const
{
    // "templating" is written as the plain array, which templatingFromJson reads back.
    return JsonWriter()
        .add("uid", uid)
        .add("title", title)
        .add("panels", panels)
        .add("templating", templating)
        .add("time", time)
        .add("timezone", timezone)
        .add("refresh", refresh)
        .add("schemaVersion", schemaVersion)
        .add("version", version)
        .add("solvane", solvane)
        .build();
}

std::size_t Dashboard::hash() const
{
    return hashOf(uid, title, panels, templating, time, timezone, refresh, schemaVersion, version, solvane);
}

SiteDashboard SiteDashboard::fromJson(const json::Reader &r)
{
    r.object();
    return {r["uid"].string(), withInertDirections(r["title"].string()), r["url"].optString(),
            r["isOverview"].optBoolean().value_or(false)};
}

boost::json::object SiteDashboard::toJson() const
{
    return JsonWriter()
        .add("uid", uid)
        .add("title", title)
        .add("url", url)
        .add("isOverview", isOverview)
        .build();
}

std::size_t SiteDashboard::hash() const
{
    return hashOf(uid, title, url, isOverview);
}

SiteDashboards SiteDashboards::fromJson(const json::Reader &r)
{
    r.object();
    // slug has no JSON key, so it starts as nullopt until the fetching code fills it in.
    return {r["overviewUid"].optString(), model::readModelsOrEmpty<SiteDashboard>(r["dashboards"]),
            std::nullopt};
}

boost::json::object SiteDashboards::toJson() const
{
    // Leaves slug out, so a list that has one does not equal its reread copy until slug is set
    // again.
    return JsonWriter().add("overviewUid", overviewUid).add("dashboards", dashboards).build();
}

std::size_t SiteDashboards::hash() const
{
    // slug counts here and in equality, so the same list from two sites gives two different
    // values.
    return hashOf(overviewUid, dashboards, slug);
}

QString toString(const Dashboard &v)
{
    return model::debugText("Dashboard", v.toJson());
}
QString toString(const Panel &v)
{
    return model::debugText("Panel", v.toJson());
}

QString toString(const SiteDashboards &v)
{
    auto fields = v.toJson();
    // toJson omits slug, so it is added to this local object for the printed text only.
    fields.emplace("slug", model::toJsonValue(v.slug));
    return model::debugText("SiteDashboards", fields);
}

} // namespace vo
