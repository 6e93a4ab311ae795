#pragma once

// A field's own configuration over the panel's field-config defaults.

#include "app/data/models/field_config.h"

#include <optional>

namespace vo {

// Either side absent gives the other; else each member from the field when it
// sets it, and `custom` as the union of both maps with the field's keys winning.
std::optional<FieldConfigDefaults> mergeFieldDefaults(const std::optional<FieldConfigDefaults> &field,
                                                      const std::optional<FieldConfigDefaults> &defaults);

} // namespace vo
