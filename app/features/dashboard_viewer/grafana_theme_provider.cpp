/*
 * Derives Grafana's theme from the resolved appearance; watching that provider recomputes the
 * theme when the appearance changes.
 */
#include "app/features/dashboard_viewer/grafana_theme_provider.h"

#include "app/core/platform/appearance_providers.h"

namespace vo {

const reactive::Provider<SolvaneGrafanaTheme>
    grafanaThemeProvider("grafanaThemeProvider", [](reactive::Ref &ref) {
        return SolvaneGrafanaTheme::forAppearance(ref.watch(resolvedAppearanceProvider));
    });

} // namespace vo
