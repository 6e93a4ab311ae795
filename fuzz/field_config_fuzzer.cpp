// A panel's "fieldConfig" and a frame field's "config", as dashboards and
// query answers carry them. Reading fails only with a path; what was read is
// written and read back equal.

#include "app/data/models/field_config.h"
#include "fuzz/model_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const auto value = json::tryParse(vo::fuzz::bytes(data, size));
    if (!value)
        return 0;
    const json::Reader r(*value);
    try {
        const auto config = vo::FieldConfig::fromJson(r);
        vo::toString(config);
        vo::fuzz::requireRoundTrip(config);
    } catch (const json::JsonError &) {
    }
    try {
        const auto defaults = vo::FieldConfigDefaults::fromJson(r);
        vo::toString(defaults);
        vo::fuzz::requireRoundTrip(defaults);
    } catch (const json::JsonError &) {
    }
    try {
        const auto mapping = vo::ValueMapping::fromJson(r);
        vo::toString(mapping);
        vo::fuzz::requireRoundTrip(mapping);
    } catch (const json::JsonError &) {
    }
    return 0;
}
