/*
 * Builds a fixed, repeatable time series, so tests can tell each sample's time from its index.
 */
#include "tests/features/overview/minute_series.h"

namespace vo::overview::test {

DataFrame minuteSeries(const std::vector<double> &values)
{
    std::vector<qint64> times;
    // The third value, index 2, lies 120,000 ms after the first. Empty input gives two empty
    // columns.
    for (std::size_t i = 0; i < values.size(); ++i)
        times.push_back(1'790'000'000'000 + qint64(i) * 60'000);
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("value"), FieldType::number,
                             Column::fromDoubles(values, std::vector<bool>(values.size(), false)),
                             std::nullopt});
    return f;
}

} // namespace vo::overview::test
