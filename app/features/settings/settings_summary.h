#pragma once

// Sections of other features give their summaries too, so the value lives
// below the features.
#include "app/domain/entities/settings_summary.h"
