/*
 * Builds test data by two routes. Panels are spelled as JSON text and parsed, so they pass through
 * Panel::fromJson instead of being filled in field by field: panel() and rowPanel() both end in
 * panelFromJson(), and defaults() writes the text panel() takes as its field defaults. Readings
 * start from series(), whose frame readingOf() resolves against a panel under the one shared dark
 * theme. Strings go into the JSON unescaped, so titles, units and colors must hold no quotes or
 * backslashes.
 */
#include "tests/features/overview/overview_fixtures.h"

#include "lib/json/reader.h"

#include <gtest/gtest.h>

namespace vo::overview::test {

const SolvaneGrafanaTheme &darkTheme()
{
    static const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    return theme;
}

Panel panelFromJson(const std::string &json)
{
    boost::json::value v = json::parse(json);
    if (v.is_object() && !v.get_object().contains("gridPos"))
        v.get_object()["gridPos"] = boost::json::object{{"h", 4}, {"w", 4}, {"x", 0}, {"y", 0}};
    return Panel::fromJson(json::Reader(v));
}

Panel panel(qint64 id, const char *type, const char *title, const std::string &defaultsJson,
            std::optional<GridPos> pos)
{
    std::string j = R"({"type": ")" + std::string(type) + R"(", "id": )" + std::to_string(id) +
                    R"(, "title": ")" + title + R"(")";
    // An empty string leaves fieldConfig out altogether, while "{}" writes one with empty
    // defaults.
    if (!defaultsJson.empty())
        j += R"(, "fieldConfig": {"defaults": )" + defaultsJson + R"(, "overrides": []})";
    j += "}";
    Panel p = panelFromJson(j);
    if (pos)
        p.gridPos = *pos;
    return p;
}

std::string defaults(const char *unit, int decimals, const std::vector<std::string> &steps)
{
    std::string s = R"({"unit": ")" + std::string(unit) + R"(", "decimals": )" + std::to_string(decimals) +
                    R"(, "thresholds": {"mode": "absolute", "steps": [)";
    bool first = true;
    for (const std::string &step : steps) {
        const auto at = step.find('@');
        const std::string color = step.substr(0, at);
        // "red@90" gives color red and value 90; "green" has no '@', so the whole string is the
        // color and the value is null.
        const std::string value = at == std::string::npos ? "null" : step.substr(at + 1);
        s += std::string(first ? "" : ", ") + R"({"color": ")" + color + R"(", "value": )" + value + "}";
        first = false;
    }
    return s + "]}}";
}

Panel rowPanel(qint64 id, const char *title, qint64 y, std::optional<std::vector<Panel>> collapsedMembers)
{
    Panel p = panel(id, "row", title, "");
    p.gridPos = GridPos{1, 24, 0, y};
    // An empty list still means collapsed; only nullopt gives an open row.
    p.collapsed = collapsedMembers.has_value();
    p.panels = std::move(collapsedMembers);
    return p;
}

DataFrame series(const std::vector<std::optional<double>> &values,
                 std::optional<FieldConfigDefaults> fieldConfig)
{
    std::vector<qint64> times;
    std::vector<double> numbers;
    std::vector<bool> nulls;
    for (std::size_t i = 0; i < values.size(); ++i) {
        times.push_back(1'790'000'000'000 + qint64(i) * 60'000);
        // A null keeps its place in time: it is stored as 0 and flagged in nulls.
        numbers.push_back(values[i].value_or(0));
        nulls.push_back(!values[i].has_value());
    }
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("value"), FieldType::number, Column::fromDoubles(numbers, nulls),
                             std::move(fieldConfig)});
    return f;
}

PanelReading readingOf(const Panel &panel, const std::vector<std::optional<double>> &values)
{
    auto r = resolvePanelReading({series(values)}, panel, darkTheme());
    EXPECT_TRUE(r.has_value()) << panel.title.toStdString();
    // EXPECT_TRUE does not stop the test, so the caller gets an empty reading to go on with.
    return r ? *r : PanelReading{};
}

} // namespace vo::overview::test
