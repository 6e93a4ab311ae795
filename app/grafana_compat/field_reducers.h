#pragma once

// Grafana's field reducers: a column of values to one number (or one stored value).

#include "app/grafana_compat/display_field.h"

#include <boost/json/value.hpp>

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vo {

enum class ReducerID { lastNotNull, last, mean, max, min, sum };

// "lastNotNull", "last", …: the reducer's key in result maps.
QString reducerKey(ReducerID id);
std::optional<ReducerID> reducerFromKey(const QString &key);

// Results in the order requested (a repeated reducer keeps its first place).
class ReducerResults {
public:
    void set(ReducerID id, double value);
    std::optional<double> value(ReducerID id) const;
    const std::vector<std::pair<ReducerID, double>> &entries() const { return m_entries; }
    size_t size() const { return m_entries.size(); }
    bool operator==(const ReducerResults &) const = default;

private:
    std::vector<std::pair<ReducerID, double>> m_entries;
};

// `countsNumbers`: the field is of type number or time; other fields count nothing.
// Texts are never read as numbers; JSON null is an absent value.
ReducerResults reduceField(const std::vector<ReducerID> &reducers, bool countsNumbers,
                           const std::vector<boost::json::value> &values);

// One reducer; the stored value itself where the reducer picks one. Absent is std::nullopt.
std::optional<boost::json::value> reduceFieldValue(ReducerID reducer, bool countsNumbers,
                                                   const std::vector<boost::json::value> &values);

// The same over a field: number and time fields count their numbers.
inline bool countsNumbers(const DisplayField &field)
{
    return field.type == DisplayFieldType::number || field.type == DisplayFieldType::time;
}
inline ReducerResults reduceField(const std::vector<ReducerID> &reducers, const DisplayField &field)
{
    return reduceField(reducers, countsNumbers(field), field.values);
}
inline std::optional<boost::json::value> reduceFieldValue(ReducerID reducer, const DisplayField &field)
{
    return reduceFieldValue(reducer, countsNumbers(field), field.values);
}

} // namespace vo
