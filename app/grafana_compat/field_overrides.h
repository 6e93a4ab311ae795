#pragma once

// Merges a panel's field overrides into the configuration of the fields they name.

#include "app/grafana_compat/display_field.h"

#include <memory>
#include <vector>

namespace vo {

using DisplayFieldPtr = std::shared_ptr<const DisplayField>;

// Fields that no override touches come back as the very same objects, so callers
// can compare by identity. Only "byName" matchers apply. A property whose value
// has the wrong shape is skipped, so one bad override never hides a panel.
std::vector<DisplayFieldPtr> applyFieldOverrides(const std::vector<DisplayFieldPtr> &fields,
                                                 const std::vector<FieldOverride> &overrides);

// One property merged into a configuration; false (and `config` unchanged) when
// the value has the wrong shape for the property.
bool applyOverrideProperty(FieldConfigDefaults &config, const OverrideProperty &property);

} // namespace vo
