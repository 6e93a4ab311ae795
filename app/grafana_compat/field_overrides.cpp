/*
 * Applies named overrides to copies of fields, leaving the caller's list alone. For each field the
 * matching overrides run in list order over one working configuration, so a later property wins
 * over an earlier one with the same id. Each property is merged into a further copy that replaces
 * the working one only on success, so a rejected property leaves no trace but a log line.
 */
#include "app/grafana_compat/field_overrides.h"

#include "lib/json/reader.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>

namespace vo {

namespace {

Q_LOGGING_CATEGORY(lcOverrides, "vo.grafana.overrides")

const boost::json::value kNull;

// Null clears the setting and counts as success; another non-text type is refused and leaves the
// target alone.
bool optionalText(const boost::json::value &v, std::optional<QString> &out)
{
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_string())
        return false;
    out = json::toQString(v.get_string());
    return true;
}

bool optionalNumber(const boost::json::value &v, std::optional<double> &out)
{
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_number())
        return false;
    out = v.to_number<double>();
    return true;
}

template <typename T>
bool optionalModel(const boost::json::value &v, std::optional<T> &out)
{
    // Unlike the text and number helpers, this one takes any non-object as a request to clear, so
    // it never reports a wrong type.
    if (!v.is_object()) {
        out.reset();
        return true;
    }
    out = T::fromJson(json::Reader(v));
    return true;
}

} // namespace

bool applyOverrideProperty(FieldConfigDefaults &config, const OverrideProperty &property)
{
    // A property without a value acts like one with null, which clears most settings.
    const boost::json::value &v = property.value ? *property.value : kNull;
    const QString &id = property.id;
    // Parsing may throw halfway, so the changes go to a copy and the caller's configuration stays
    // whole.
    FieldConfigDefaults next = config;
    bool ok = true;
    try {
        if (id.startsWith(QLatin1String("custom."))) {
            boost::json::object custom = config.custom.value_or(boost::json::object());
            // The part after "custom." is used as one key, further dots included. A null is stored
            // under it rather than removing it.
            custom[json::fromQString(id.mid(7))] = v;
            next.custom = std::move(custom);
        } else if (id == QLatin1String("unit")) {
            ok = optionalText(v, next.unit);
        } else if (id == QLatin1String("decimals")) {
            std::optional<double> d;
            ok = optionalNumber(v, d);
            // The value is cut towards zero, so 2.7 gives 2, and clamped because converting an
            // out-of-range double to an integer is undefined. NaN and infinity clear the setting.
            if (ok && d && std::isfinite(*d))
                next.decimals = qint64(std::clamp(std::trunc(*d), -1e15, 1e15));
            else if (ok)
                next.decimals.reset();
        } else if (id == QLatin1String("min")) {
            ok = optionalNumber(v, next.min);
        } else if (id == QLatin1String("max")) {
            ok = optionalNumber(v, next.max);
        } else if (id == QLatin1String("noValue")) {
            ok = optionalText(v, next.noValue);
        } else if (id == QLatin1String("displayName")) {
            ok = optionalText(v, next.displayName);
        } else if (id == QLatin1String("mappings")) {
            if (v.is_array()) {
                std::vector<ValueMapping> list;
                // Items that are not objects are dropped. The result replaces the old list even
                // when it ends up empty.
                for (const auto &item : v.get_array())
                    if (item.is_object())
                        list.push_back(ValueMapping::fromJson(json::Reader(item)));
                next.mappings = std::move(list);
            } else {
                next.mappings.reset();
            }
        } else if (id == QLatin1String("color")) {
            ok = optionalModel(v, next.color);
        } else if (id == QLatin1String("thresholds")) {
            ok = optionalModel(v, next.thresholds);
        }
    } catch (const std::exception &e) {
        qCWarning(lcOverrides) << "override" << id << "skipped:" << e.what();
        return false;
    }
    if (!ok) {
        qCWarning(lcOverrides) << "override" << id << "skipped: value of the wrong type";
        return false;
    }
    // An id that no branch knows also ends here, with nothing changed and true returned.
    config = std::move(next);
    return true;
}

std::vector<Field> applyFieldOverrides(const std::vector<Field> &fields, const std::vector<FieldOverride> &overrides)
{
    if (overrides.empty())
        return fields;
    std::vector<Field> out;
    out.reserve(fields.size());
    for (const auto &field : fields) {
        FieldConfigDefaults config = field.config.value_or(FieldConfigDefaults{});
        bool touched = false;
        for (const auto &o : overrides) {
            if (o.matcher.id != QLatin1String("byName") || !o.matcher.options || !o.matcher.options->is_string() ||
                json::toQString(o.matcher.options->get_string()) != field.name)
                continue;
            for (const auto &p : o.properties) {
                // Set before the merge, so a field whose properties were all refused still comes
                // back with a configuration, if only a default one.
                touched = true;
                applyOverrideProperty(config, p);
            }
        }
        if (!touched) {
            out.push_back(field);
            continue;
        }
        Field merged = field;
        merged.config = std::move(config);
        out.push_back(std::move(merged));
    }
    return out;
}

} // namespace vo
