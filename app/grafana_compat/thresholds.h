#pragma once

// The threshold step a number falls in.

#include "app/data/models/field_config.h"

#include <vector>

namespace vo {

// The active step among `steps` (sorted by value, an absent value counting as
// minus infinity, equal values in their configured order): the last one whose
// value is at most `value`, else the first. NaN gets the first sorted step.
// Returns nullptr only for an empty list.
const ThresholdStep *getActiveThreshold(const std::vector<ThresholdStep> &steps, double value);

// The steps in the order above (a copy).
std::vector<ThresholdStep> sortThresholdSteps(const std::vector<ThresholdStep> &steps);

} // namespace vo
