/*
 * Boils a column down to single numbers or to one stored value. reduceField answers several
 * reducers at once, with shortcuts for an empty column and for requests that need just its end,
 * and otherwise one pass that gathers all totals together. reduceFieldValue looks up the stored
 * value itself for the two "last" reducers and hands the rest to reduceField, turning NaN into an
 * absent result.
 */
#include "app/grafana_compat/field_reducers.h"


#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The lowest and highest finite doubles, so that the first ordinary number replaces them. Still
// finding one after the pass is read as nothing counted.
constexpr double kMaxStart = -1.7976931348623157e308;
constexpr double kMinStart = 1.7976931348623157e308;

bool countsNumbers(const Field &field) { return field.type == FieldType::number || field.type == FieldType::time; }

// A number other than NaN at i.
bool isRealNumber(const Column &c, std::size_t i) { return c.isNumber(i) && !std::isnan(c.toDouble(i)); }

double lastNotNullNumber(const Column &c)
{
    // The index is unsigned, so it is tested before it is lowered; this form visits index 0 and
    // then stops without wrapping.
    for (std::size_t i = c.size(); i-- > 0;)
        if (isRealNumber(c, i))
            return c.toDouble(i);
    return kNaN;
}

double lastAsNumber(const Column &c)
{
    if (c.empty())
        return kNaN;
    return c.toDouble(c.size() - 1);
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
    // Searching through reducerKey keeps the names in one place. A new reducer has to be added to
    // this list as well, or its key is not found.
    for (auto id : {ReducerID::lastNotNull, ReducerID::last, ReducerID::mean, ReducerID::max, ReducerID::min,
                    ReducerID::sum})
        if (reducerKey(id) == key)
            return id;
    return std::nullopt;
}

void ReducerResults::set(ReducerID id, double value)
{
    // A linear search keeps the order of first insertion: mean, max, mean gives two entries, mean
    // first.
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

ReducerResults reduceField(const std::vector<ReducerID> &reducers, const Field &field)
{
    const Column &values = field.values;
    const bool counts = countsNumbers(field);
    ReducerResults out;
    if (reducers.empty())
        return out;
    // The sum of nothing is 0, while the other reducers have no answer and give NaN.
    if (values.empty()) {
        for (auto id : reducers)
            out.set(id, id == ReducerID::sum ? 0.0 : kNaN);
        return out;
    }
    // These two need only the end of the column, so the full pass is skipped.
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
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values.isNumber(i))
            continue;
        const double n = values.toDouble(i);
        // A single NaN would spoil the sum, so it is passed over: 1, NaN, null, 3 gives sum 4,
        // count 2 and mean 2.
        if (std::isnan(n))
            continue;
        // For other field types the totals stay at their start values, giving sum 0 and NaN for
        // mean, max and min, but lastNotNull is still tracked.
        if (counts) {
            if (n > max)
                max = n;
            if (n < min)
                min = n;
            sum += n;
            ++count;
        }
        lastNotNull = n;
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

std::optional<boost::json::value> reduceFieldValue(ReducerID reducer, const Field &field)
{
    const Column &values = field.values;
    switch (reducer) {
    case ReducerID::lastNotNull:
        for (std::size_t i = values.size(); i-- > 0;) {
            if (values.isNull(i))
                continue;
            // Texts and other non-numbers qualify here, whereas reduceField would pass over them;
            // only null and NaN are skipped.
            if (!values.isNumber(i) || !std::isnan(values.toDouble(i)))
                return values.jsonAt(i);
        }
        return std::nullopt;
    case ReducerID::last:
        // Just null counts as absent here, so a NaN in last place is returned as stored.
        if (values.empty() || values.isNull(values.size() - 1))
            return std::nullopt;
        return values.jsonAt(values.size() - 1);
    default: {
        const double r = reduceField({reducer}, field).value(reducer).value_or(kNaN);
        if (std::isnan(r))
            return std::nullopt;
        return boost::json::value(r);
    }
    }
}

} // namespace vo
