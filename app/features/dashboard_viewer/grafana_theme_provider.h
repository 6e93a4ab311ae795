#pragma once

// Grafana's colour theme for the appearance the window shows.

#include "app/rendering/grafana_theme.h"

#include "lib/reactive/providers.h"

namespace vo {

extern const reactive::Provider<SolvaneGrafanaTheme> grafanaThemeProvider;

} // namespace vo
