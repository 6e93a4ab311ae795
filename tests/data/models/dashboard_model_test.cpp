/*
 * Pins down how dashboard JSON is read into model objects, written back, compared and hashed. One
 * large document, kFull, feeds the reading, round-trip and equality tests, while short literals
 * cover exact error messages and the looser shapes accepted for template variables. Reading is
 * strict where a member has the wrong type or a required one is missing, and lenient for template
 * lists, current values and options. Written JSON has a fixed member order and a simpler form than
 * the input, yet must read back as an equal object. The last test covers which strings count as a
 * dashboard id.
 */
#include "app/data/models/dashboard.h"
#include "app/data/models/dashboard_uid.h"

#include "lib/json/reader.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace vo;

namespace {

boost::json::value parse(std::string_view text)
{
    return json::parse(text);
}

// The parsed value is destroyed when this returns, so a Dashboard has to own everything it read.
Dashboard dashboard(std::string_view text)
{
    return Dashboard::fromJson(parse(text));
}

// Returns the message of a JsonError, or a fixed text when reading succeeds, so that a case that
// wrongly passes shows up as a plain mismatch. Other exceptions escape and fail the test.
std::string failure(std::string_view text)
{
    try {
        dashboard(text);
    } catch (const json::JsonError &e) {
        return e.what();
    }
    return "no failure";
}

// A boost::json object iterates in insertion order, so comparing this list checks the order in
// which the writer added members.
std::vector<std::string> keysOf(const boost::json::object &o)
{
    std::vector<std::string> keys;
    for (const auto &kv : o)
        keys.emplace_back(kv.key());
    return keys;
}

// A dashboard using every modelled shape, Grafana's own forms included.
constexpr const char *kFull = R"J({
  "uid": "boiler-1", "title": "Boiler house", "ignored": {"x": 1}, "schemaVersion": 39.0, "version": 7,
  "time": {"from": "now-24h", "to": "now"}, "timezone": "browser", "refresh": "30s",
  "templating": {"list": [
    {"name": "unit", "type": "query", "query": "SELECT name FROM units", "multi": true, "includeAll": true,
     "allValue": ".*", "current": {"text": "All", "value": ["$__all"]},
     "options": [{"text": "A", "value": "a"}, {"text": "B"}, "c", 4, {}, 2.0]},
    {"name": "zone", "type": "custom", "current": {"value": 5}},
    3
  ]},
  "solvane": {"queries": [{"id": "q1", "sql": "SELECT 1"}, {"id": "q2", "sql": "SELECT 2", "format": "time_series"}]},
  "panels": [
    {"type": "stat", "id": 3.0, "gridPos": {"h": 4, "w": 6, "x": 0, "y": 0}, "title": "Pressure",
     "datasource": {"uid": "mysql-1", "type": "mysql"}, "description": "drum",
     "fieldConfig": {"defaults": {"unit": "pressurebar", "thresholds": {"mode": "absolute",
        "steps": [{"color": "green", "value": null}, {"color": "red", "value": 12.5}]}},
        "overrides": [{"matcher": {"id": "byName", "options": "p"}, "properties": [{"id": "max", "value": 20}]}]},
     "targets": [{"refId": "A", "rawSql": "SELECT p FROM t WHERE unit IN ($unit)", "format": "table",
                  "datasource": {"uid": "mysql-1"}}],
     "options": {"reduceOptions": {"calcs": ["lastNotNull"]}, "colorMode": "value"},
     "links": [{"title": "Docs", "url": "https://example.org", "targetBlank": true}],
     "solvane": {"query": "q1", "column": "p", "as": "Pressure", "columns": [{"column": "t", "as": "T"}],
                 "series": ["a", "b"]}},
    {"type": "row", "id": 10, "gridPos": {"h": 1, "w": 24, "x": 0, "y": 4}, "title": "Pumps", "collapsed": true,
     "panels": [
       {"type": "gauge", "id": 11, "gridPos": {"h": 5, "w": 6, "x": 0, "y": 5}},
       {"type": "row", "id": 12, "gridPos": {"h": 1, "w": 24, "x": 0, "y": 10}, "collapsed": false,
        "panels": [{"type": "text", "id": 13, "gridPos": {"h": 2, "w": 2, "x": 0, "y": 11}, "repeat": "unit",
                    "repeatDirection": "h"}]}
     ]}
  ]
})J";

} // namespace

TEST(DashboardModel, ReadsEveryShape)
{
    const Dashboard d = dashboard(kFull);
    EXPECT_EQ(d.uid, "boiler-1");
    // The input says 39.0; a number with a zero fraction is accepted for an integer member, as is
    // the panel id 3.0 below.
    EXPECT_EQ(d.schemaVersion, 39);
    // The list has three entries, but the bare 3 is not an object and is skipped.
    ASSERT_EQ(d.templating.size(), 2u);
    const auto &unit = d.templating[0];
    // The input is an object whose value is a one-element array; only that element's text is kept.
    EXPECT_EQ(unit.current, "$__all");
    // An object gives its value, or its text when it has no value, or an empty string when it has
    // neither. Bare entries become text as they are written, so 4 gives "4" and 2.0 keeps its
    // fraction.
    EXPECT_EQ(unit.options, (QStringList{"a", "B", "c", "4", "", "2.0"}));
    EXPECT_TRUE(unit.multi);
    EXPECT_EQ(d.templating[1].current, "5");
    EXPECT_FALSE(d.templating[1].multi);
    EXPECT_FALSE(d.templating[1].includeAll);
    EXPECT_TRUE(d.templating[1].options.isEmpty());

    ASSERT_EQ(d.panels.size(), 2u);
    const Panel &stat = d.panels[0];
    EXPECT_EQ(stat.id, 3);
    // The order is h, w, x, y.
    EXPECT_EQ(stat.gridPos, (GridPos{4, 6, 0, 0}));
    EXPECT_EQ(stat.fieldConfig->defaults.thresholds->steps[1].value, 12.5);
    // A type missing from the input stays unset and is not turned into an empty string.
    EXPECT_EQ(stat.targets[0].datasource, (DataSourceRef{QStringLiteral("mysql-1"), std::nullopt}));
    EXPECT_EQ(stat.options.at("colorMode"), boost::json::value("value"));
    EXPECT_EQ(stat.solvane->series, (QStringList{"a", "b"}));
    // Unset, which differs from an empty list: only a panel whose JSON has nested panels gets one.
    EXPECT_FALSE(stat.panels);
    EXPECT_FALSE(stat.collapsed);

    const Panel &row = d.panels[1];
    EXPECT_EQ(row.collapsed, true);
    ASSERT_TRUE(row.panels);
    ASSERT_EQ(row.panels->size(), 2u);
    // The gauge has only type, id and gridPos. Title, targets and options fall back to empty
    // values, while links stays unset.
    EXPECT_TRUE((*row.panels)[0].title.isEmpty());
    EXPECT_TRUE((*row.panels)[0].targets.empty());
    EXPECT_TRUE((*row.panels)[0].options.empty());
    EXPECT_FALSE((*row.panels)[0].links);
    // Two rows deep, so nested panels are read recursively with all their members.
    EXPECT_EQ((*(*row.panels)[1].panels)[0].repeat, "unit");

    ASSERT_EQ(d.solvane->queries.size(), 2u);
    // q1 names no format and gets the default; q2 keeps its own.
    EXPECT_EQ(d.solvane->queries[0].format, "table");
    EXPECT_EQ(d.solvane->queries[1].format, "time_series");
}

TEST(DashboardModel, RoundTripIsEqualAndKeepsMemberOrder)
{
    const Dashboard d = dashboard(kFull);
    const boost::json::object written = d.toJson();
    // Reads the written object directly, without going through text.
    const Dashboard back = Dashboard::fromJson(boost::json::value(written));
    EXPECT_EQ(back, d);
    EXPECT_EQ(back.hash(), d.hash());
    // Written, serialised and parsed again: still equal (the cache's path).
    EXPECT_EQ(Dashboard::fromJson(json::parse(json::serialize(boost::json::value(written)))), d);

    // The order is the writer's own and not the input's: kFull has panels last, but they are
    // written third.
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"uid", "title", "panels", "templating", "time", "timezone", "refresh",
                                        "schemaVersion", "version", "solvane"}));
    // Every member is written for a panel, even those the row lacks, so the key list does not
    // depend on the input.
    EXPECT_EQ(keysOf(written.at("panels").at(1).as_object()),
              (std::vector<std::string>{"type", "id", "gridPos", "title", "fieldConfig", "targets", "options",
                                        "datasource", "description", "links", "panels", "collapsed", "repeat",
                                        "repeatDirection", "solvane"}));
    EXPECT_EQ(keysOf(written.at("templating").at(0).as_object()),
              (std::vector<std::string>{"name", "type", "query", "current", "options", "multi", "includeAll",
                                        "allValue"}));
    // The input's wrapper object with "list" is not written back; a plain array is, and the reader
    // accepts both.
    EXPECT_TRUE(written.at("templating").is_array());
    // Unset members are written as null. They must read back as unset, or the equality above would
    // fail.
    EXPECT_TRUE(written.at("panels").at(1).at("fieldConfig").is_null());
    EXPECT_TRUE(written.at("panels").at(1).at("panels").at(0).at("links").is_null());
    // The current value is written as a plain string, not as the object it was read from.
    EXPECT_EQ(written.at("templating").at(0).at("current"), boost::json::value("$__all"));
    // Members the model does not know are lost on a round trip.
    EXPECT_FALSE(written.contains("ignored"));
}

TEST(DashboardModel, StrictFailuresNameThePath)
{
    struct Case {
        const char *json;
        const char *message;
    };
    // Each document breaks one rule. The message gives the path from the root, with array indexes,
    // then the expected and the found type; "nothing" means the member is missing, and "$" stands
    // for the root. Optional members are still strict once present, as the datasource and title
    // cases show, and a numeric string such as "3" is not converted.
    const Case cases[] = {
        {R"({"title":"t","panels":[]})", "uid: expected a string, got nothing"},
        {R"({"uid":"u","title":"t"})", "panels: expected an array, got nothing"},
        {R"({"uid":"u","title":"t","panels":[{"type":"stat","id":"3","gridPos":{"h":1,"w":1,"x":0,"y":0}}]})",
         "panels[0].id: expected a number, got a string"},
        {R"({"uid":"u","title":"t","panels":[{"type":"stat","id":3,"gridPos":{"h":1,"w":1,"y":0}}]})",
         "panels[0].gridPos.x: expected a number, got nothing"},
        {R"({"uid":"u","title":"t","panels":[{"type":"stat","id":3,"gridPos":{"h":1,"w":1,"x":0,"y":0},"datasource":"MySQL"}]})",
         "panels[0].datasource: expected an object, got a string"},
        {R"({"uid":"u","title":"t","panels":[{"type":"stat","id":3,"gridPos":{"h":1,"w":1,"x":0,"y":0},"targets":[{"refId":"A"}]}]})",
         "panels[0].targets[0].rawSql: expected a string, got nothing"},
        {R"({"uid":"u","title":"t","panels":[{"type":"row","id":1,"gridPos":{"h":1,"w":1,"x":0,"y":0},"panels":[{"type":"x","id":2,"gridPos":{"h":1,"w":1,"x":0,"y":0},"title":false}]}]})",
         "panels[0].panels[0].title: expected a string, got a boolean"},
        {R"({"uid":"u","title":"t","panels":[{"type":"x","id":2,"gridPos":{"h":1,"w":1,"x":0,"y":0},"solvane":{"query":"q","series":["a",1]}}]})",
         "panels[0].solvane.series[1]: expected a string, got a number"},
        {R"({"uid":"u","title":"t","panels":[{"type":"x","id":2,"gridPos":{"h":1,"w":1,"x":0,"y":0},"options":[]}]})",
         "panels[0].options: expected an object, got an array"},
        {R"({"uid":"u","title":"t","panels":[],"templating":{"list":[{"name":"v"}]}})",
         "templating.list[0].type: expected a string, got nothing"},
        {R"({"uid":"u","title":"t","panels":[],"time":{"from":"now-1h"}})",
         "time.to: expected a string, got nothing"},
        {R"({"uid":"u","title":"t","panels":[{"type":"x","id":2,"gridPos":{"h":1,"w":1,"x":0,"y":0},"fieldConfig":{"defaults":{"max":"9"}}}]})",
         "panels[0].fieldConfig.defaults.max: expected a number, got a string"},
        {R"([])", "$: expected an object, got an array"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure(c.json), c.message) << c.json;
}

TEST(DashboardModel, TemplatingShapes)
{
    // The parsed value is a named local so that it outlives the reader that looks at it.
    const auto vars = [](std::string_view templating) {
        const auto v = parse(templating);
        return templatingFromJson(json::Reader(v));
    };
    const auto a = R"({"name":"a","type":"custom"})";
    const auto b = R"({"name":"b","type":"custom"})";
    const auto wrapped = vars(std::string(R"({"list":[)") + a + "," + b + "]}");
    EXPECT_EQ(wrapped.size(), 2u);
    // A bare array must give the same variables as the wrapped list.
    EXPECT_EQ(vars(std::string("[") + a + "," + b + "]"), wrapped);
    // Anything that is neither an array nor an object with a list counts as no variables, not as
    // an error.
    EXPECT_TRUE(vars(R"("x")").empty());
    EXPECT_TRUE(vars("{}").empty());
    EXPECT_TRUE(vars("null").empty());
    // Only entries that are not objects are skipped; an object without a type is still an error,
    // as a case in the strict failures shows.
    EXPECT_EQ(vars(std::string("[3,") + a + "]").size(), 1u);
    EXPECT_TRUE(dashboard(R"({"uid":"u","title":"t","panels":[],"templating":null})").templating.empty());

    struct Current {
        const char *json;
        std::optional<QString> expected;
    };
    // An object is judged by its value alone, so text without a value gives nothing. Arrays are
    // joined with commas, and a null inside one becomes the word null: ["a","b",1.5,null] gives
    // "a,b,1.5,null". A null value on its own gives nothing. Outside an object only a string
    // counts, so a bare 5 or ["a"] is ignored.
    const Current currents[] = {
        {R"({"text":"All","value":["$__all"]})", QStringLiteral("$__all")},
        {R"({"value":["a","b",1.5,null]})", QStringLiteral("a,b,1.5,null")},
        {R"({"value":5})", QStringLiteral("5")},
        {R"({"value":true})", QStringLiteral("true")},
        {R"({"text":"x"})", std::nullopt},
        {R"({"value":null})", std::nullopt},
        {"5", std::nullopt},
        {"[\"a\"]", std::nullopt},
        {R"("plain")", QStringLiteral("plain")},
    };
    for (const auto &c : currents) {
        const auto v = parse(c.json);
        EXPECT_EQ(currentValueFromJson(&v), c.expected) << c.json;
    }
    const auto asObject = parse(R"({"a":1})");
    // Options must be an array; an object gives an empty list and no error.
    EXPECT_TRUE(templateOptionsFromJson(&asObject).isEmpty());
}

TEST(DashboardModel, SiteDashboardsSlugIsNotWireData)
{
    // Both members are optional, so an empty object is a valid answer.
    auto list = SiteDashboards::fromJson(parse("{}"));
    EXPECT_FALSE(list.overviewUid);
    EXPECT_TRUE(list.dashboards.empty());

    list = SiteDashboards::fromJson(
        parse(R"({"overviewUid":"o","dashboards":[{"uid":"o","title":"Overview"}]})"));
    // The entry's uid equals overviewUid, yet reading does not derive the flag from that.
    EXPECT_FALSE(list.dashboards[0].isOverview);
    SiteDashboards mine = list;
    mine.slug = QStringLiteral("plant-a");
    // The slug takes part in equality although it is never written, so a list with a slug will not
    // equal itself after a round trip.
    EXPECT_NE(mine, list);
    EXPECT_EQ(keysOf(mine.toJson()), (std::vector<std::string>{"overviewUid", "dashboards"}));
    EXPECT_TRUE(toString(mine).contains("slug: plant-a"));
}

TEST(DashboardModel, DeepEqualityAndHash)
{
    const Dashboard d = dashboard(kFull);
    Dashboard other = dashboard(kFull);
    EXPECT_EQ(d, other);
    // Options compared as maps, deeply: member order does not matter, values do.
    Panel reordered = d.panels[0];
    // Same members as in kFull but in the opposite order.
    reordered.options =
        parse(R"({"colorMode":"value","reduceOptions":{"calcs":["lastNotNull"]}})").as_object();
    EXPECT_EQ(reordered, d.panels[0]);
    // Equal panels must have equal hashes, or unordered containers would keep duplicates; the hash
    // therefore cannot depend on member order.
    EXPECT_EQ(reordered.hash(), d.panels[0].hash());

    (*other.panels[1].panels)[0].gridPos.w = 7;
    // The only difference is the width of a panel inside a row, 7 instead of 6, so comparison has
    // to go into nested panels.
    EXPECT_NE(other, d);
    std::unordered_set<Dashboard> set{d, other, dashboard(kFull)};
    // Three dashboards go in, but the third equals d and is dropped, which needs hash and equality
    // to agree.
    EXPECT_EQ(set.size(), 2u);
}

TEST(DashboardUid, OnlyWhatGrafanaAcceptsIsADashboardId)
{
    // Covers the shortest id, hyphens, an underscore with mixed case and digits, and the longest
    // length, 40.
    for (const QString &uid : {QStringLiteral("a"), QStringLiteral("north-works-tanks"),
                               QStringLiteral("Ab_9-z"), QString(40, QLatin1Char('u'))})
        EXPECT_TRUE(vo::isDashboardUid(uid)) << uid.toStdString();
    // Covers the empty string, one character too many, and characters with a meaning in paths or
    // URLs. The accented and full-width letters show that only ASCII letters count, so a Unicode
    // letter test would be wrong here. The last one has a null character in the middle: the check
    // must cover the string's whole length and not stop there.
    for (const QString &uid :
         {QString(), QString(41, QLatin1Char('u')), QStringLiteral("../x"), QStringLiteral("a/b"),
          QStringLiteral("a.b"), QStringLiteral("a%2Fb"), QStringLiteral("a b"), QStringLiteral("a?x=1"),
          QStringLiteral("été"), QStringLiteral("ａ"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        EXPECT_FALSE(vo::isDashboardUid(uid)) << uid.toStdString();
}
