#pragma once

// Grafana's field reducers: a column of values to one number (or one stored value).

#include "app/data/models/data_frame.h"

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

// Number and time fields count their numbers; other fields count nothing.
// Texts are never read as numbers.
ReducerResults reduceField(const std::vector<ReducerID> &reducers, const Field &field);

// One reducer; the stored value itself where the reducer picks one (as JSON,
// NaN kept as a double). Absent is std::nullopt.
std::optional<boost::json::value> reduceFieldValue(ReducerID reducer, const Field &field);

} // namespace vo
