/*
 * Builds inputs for the reading tests: panels assembled as JSON text and parsed by
 * Panel::fromJson, and frames of a time field followed by one value field of the same length.
 */
#include "reading_fixtures.h"

#include <boost/json.hpp>

namespace vo::test {

Panel panelOf(const char *fieldConfig, const char *options, const char *type)
{
    // Both texts are pasted in unquoted, so each must be a complete JSON value, such as {} or
    // null; boost::json::parse throws on anything malformed.
    const std::string text =
        std::string(R"({"type": ")") + type +
        R"(", "id": 7, "title": "Tank 2 level", "gridPos": {"h": 4, "w": 6, "x": 0, "y": 0},)" +
        R"("fieldConfig": )" + fieldConfig + R"(, "options": )" + options + "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

namespace {
Column times(std::size_t n)
{
    std::vector<qint64> t;
    // Stamps start at 1000 and rise by 1000, so three rows get 1000, 2000 and 3000.
    for (std::size_t i = 0; i < n; ++i)
        t.push_back(qint64(1000 * (i + 1)));
    return Column::fromInt64s(t);
}
} // namespace

DataFrame numbersFrame(std::vector<double> values)
{
    DataFrame f;
    // Taken before the vector is moved from below.
    const auto n = values.size();
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time, times(n), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("value"), FieldType::number,
                             Column::fromDoubles(std::move(values)), std::nullopt});
    return f;
}

DataFrame textFrame(std::vector<QString> values)
{
    DataFrame f;
    const auto n = values.size();
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time, times(n), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("state"), FieldType::string,
                             Column::fromStrings(std::move(values)), std::nullopt});
    return f;
}

} // namespace vo::test
