#pragma once

// Merges a panel's field overrides into the configuration of the fields they name.

#include "app/data/models/data_frame.h"

#include <vector>

namespace vo {

// Only "byName" matchers apply. Fields that no override touches come back
// unchanged (copies share their column storage). A property whose value has the
// wrong shape is skipped, so one bad override never hides a panel.
std::vector<Field> applyFieldOverrides(const std::vector<Field> &fields, const std::vector<FieldOverride> &overrides);

// One property merged into a configuration; false (and `config` unchanged) when
// the value has the wrong shape for the property.
bool applyOverrideProperty(FieldConfigDefaults &config, const OverrideProperty &property);

} // namespace vo
