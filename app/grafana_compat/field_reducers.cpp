#include "app/grafana_compat/field_reducers.h"

#include "app/grafana_compat/js_coercion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMaxStart = -1.7976931348623157e308;
constexpr double kMinStart = 1.7976931348623157e308;

std::optional<double> numberOf(const boost::json::value &v) { return jsonNumber(v); }

bool isRealNumber(const boost::json::value &v)
{
    const auto n = numberOf(v);
    return n && !std::isnan(*n);
}

double lastNotNullNumber(const std::vector<boost::json::value> &values)
{
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (isRealNumber(*it))
            return *numberOf(*it);
    return kNaN;
}

double lastAsNumber(const std::vector<boost::json::value> &values)
{
    if (values.empty())
        return kNaN;
    return numberOf(values.back()).value_or(kNaN);
}

} // namespace

QString reducerKey(ReducerID id)
{
    switch (id) {
    case ReducerID::lastNotNull: return QStringLiteral("lastNotNull");
    case ReducerID::last: return QStringLiteral("last");
    case ReducerID::mean: return QStringLiteral("mean");
    case ReducerID::max: return QStringLiteral("max");
    case ReducerID::min: return QStringLiteral("min");
    case ReducerID::sum: return QStringLiteral("sum");
    }
    return QString();
}

std::optional<ReducerID> reducerFromKey(const QString &key)
{
    for (auto id : {ReducerID::lastNotNull, ReducerID::last, ReducerID::mean, ReducerID::max, ReducerID::min,
                    ReducerID::sum})
        if (reducerKey(id) == key)
            return id;
    return std::nullopt;
}

void ReducerResults::set(ReducerID id, double value)
{
    for (auto &e : m_entries)
        if (e.first == id) {
            e.second = value;
            return;
        }
    m_entries.emplace_back(id, value);
}

std::optional<double> ReducerResults::value(ReducerID id) const
{
    for (const auto &e : m_entries)
        if (e.first == id)
            return e.second;
    return std::nullopt;
}

ReducerResults reduceField(const std::vector<ReducerID> &reducers, bool countsNumbers,
                           const std::vector<boost::json::value> &values)
{
    ReducerResults out;
    if (reducers.empty())
        return out;
    if (values.empty()) {
        for (auto id : reducers)
            out.set(id, id == ReducerID::sum ? 0.0 : kNaN);
        return out;
    }
    const bool onlyEnds = std::all_of(reducers.begin(), reducers.end(), [](ReducerID id) {
        return id == ReducerID::last || id == ReducerID::lastNotNull;
    });
    if (onlyEnds) {
        for (auto id : reducers)
            out.set(id, id == ReducerID::last ? lastAsNumber(values) : lastNotNullNumber(values));
        return out;
    }

    double max = kMaxStart, min = kMinStart, sum = 0, lastNotNull = kNaN;
    qint64 count = 0;
    for (const auto &v : values) {
        const auto n = numberOf(v);
        if (!n || std::isnan(*n))
            continue;
        if (countsNumbers) {
            if (*n > max)
                max = *n;
            if (*n < min)
                min = *n;
            sum += *n;
            ++count;
        }
        lastNotNull = *n;
    }
    for (auto id : reducers) {
        double r = kNaN;
        switch (id) {
        case ReducerID::max: r = max == kMaxStart ? kNaN : max; break;
        case ReducerID::min: r = min == kMinStart ? kNaN : min; break;
        case ReducerID::mean: r = count == 0 ? kNaN : sum / double(count); break;
        case ReducerID::sum: r = sum; break;
        case ReducerID::last: r = lastAsNumber(values); break;
        case ReducerID::lastNotNull: r = lastNotNull; break;
        }
        out.set(id, r);
    }
    return out;
}

std::optional<boost::json::value> reduceFieldValue(ReducerID reducer, bool countsNumbers,
                                                   const std::vector<boost::json::value> &values)
{
    switch (reducer) {
    case ReducerID::lastNotNull:
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            if (it->is_null())
                continue;
            const auto n = numberOf(*it);
            if (!n || !std::isnan(*n))
                return *it;
        }
        return std::nullopt;
    case ReducerID::last:
        if (values.empty() || values.back().is_null())
            return std::nullopt;
        return values.back();
    default: {
        const double r = reduceField({reducer}, countsNumbers, values).value(reducer).value_or(kNaN);
        if (std::isnan(r))
            return std::nullopt;
        return boost::json::value(r);
    }
    }
}

} // namespace vo
