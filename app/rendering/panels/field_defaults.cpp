/*
 * Lays a field's own configuration over the panel defaults, member by member, so that whatever the
 * field leaves unset comes from the defaults.
 */
#include "app/rendering/panels/field_defaults.h"

namespace vo {

std::optional<FieldConfigDefaults> mergeFieldDefaults(const std::optional<FieldConfigDefaults> &field,
                                                      const std::optional<FieldConfigDefaults> &defaults)
{
    if (!field)
        return defaults;
    if (!defaults)
        return field;
    FieldConfigDefaults m = *defaults;
    auto take = [](auto &to, const auto &from) {
        if (from)
            to = from;
    };
    take(m.unit, field->unit);
    take(m.decimals, field->decimals);
    take(m.min, field->min);
    take(m.max, field->max);
    take(m.thresholds, field->thresholds);
    take(m.mappings, field->mappings);
    take(m.color, field->color);
    take(m.noValue, field->noValue);
    take(m.displayName, field->displayName);
    // Custom settings merge key by key at the top level only: defaults {a: 1, b: 2} and field {b:
    // 3} give {a: 1, b: 3}, while a nested object is replaced whole.
    if (field->custom) {
        boost::json::object custom = defaults->custom.value_or(boost::json::object{});
        for (const auto &kv : *field->custom)
            custom[kv.key()] = kv.value();
        m.custom = std::move(custom);
    }
    return m;
}

} // namespace vo
