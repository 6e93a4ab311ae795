/*
 * Makes benchmark inputs from a few parameters: a panel goes through the same JSON parsing as a
 * stored one, and a frame is put together directly from columns.
 */
#include "bench/support/bench_data.h"

#include "lib/json/reader.h"

namespace vo::bench {

Panel panelAt(qint64 id, const char *type, int x, int y, const std::string &extra)
{
    // Nothing is escaped, so type and extra must already be valid inside JSON. An extra of `, "a":
    // 1` lands after gridPos, just before the closing brace.
    const std::string text = R"({"type": ")" + std::string(type) + R"(", "id": )" + std::to_string(id) +
                             R"(, "title": "Instrument )" + std::to_string(id) +
                             R"(", "gridPos": {"h": 4, "w": 4, "x": )" + std::to_string(x) + R"(, "y": )" +
                             std::to_string(y) + "}" + extra + "}";
    return Panel::fromJson(json::Reader(json::parse(text)));
}

DataFrame minuteFrame(const std::vector<double> &values)
{
    // Reading i is stamped i × 60,000 ms after the first, so both columns have equal length; no
    // values give two empty columns.
    std::vector<qint64> times;
    times.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        times.push_back(1'790'000'000'000 + qint64(i) * 60'000);
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(
        Field{QStringLiteral("value"), FieldType::number, Column::fromDoubles(values), std::nullopt});
    return f;
}

} // namespace vo::bench
