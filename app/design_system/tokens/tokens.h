#pragma once

// All token families at once.

#include "app/design_system/tokens/appearance.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/data_viz.h"
#include "app/design_system/tokens/effects.h"
#include "app/design_system/tokens/elevation.h"
#include "app/design_system/tokens/motion.h"
#include "app/design_system/tokens/spacing.h"
#include "app/design_system/tokens/typography.h"
