#pragma once

// Grafana colour names in the application's own colours: the basic status
// names ("red", "orange", …) come out in the palette's status colours, every
// other name keeps Grafana's meaning for the light or dark tables.

#include "app/core/platform/appearance_mode.h"
#include "app/design_system/tokens/colors.h"
#include "app/grafana_compat/color_name_resolver.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vo {

class SolvaneGrafanaTheme : public ColorNameResolver {
public:
    SolvaneGrafanaTheme(std::shared_ptr<const VorantisColors> colors, bool isDark);

    // The dark palette for system and dark, Grafana's dark tables only for dark.
    static SolvaneGrafanaTheme forAppearance(AppearanceMode mode);

    const VorantisColors &colors() const { return *m_colors; }
    bool isDark() const { return m_isDark; }

    // "#RRGGBB" (upper case) for the palette's status colours, else Grafana's
    // text for the name; "#808080" for an absent or empty name. Never fails.
    QString getColorByName(const std::optional<QString> &name) const override;

    // Grafana's 64 classic series colours for this theme's tables.
    const QStringList &classicPalette() const;

    // The same palette and tables; the cache of resolved names is no part of it.
    bool operator==(const SolvaneGrafanaTheme &o) const
    {
        return m_isDark == o.m_isDark &&
               (m_colors == o.m_colors || (m_colors && o.m_colors && *m_colors == *o.m_colors));
    }

    struct NameCache;

private:
    std::shared_ptr<const VorantisColors> m_colors;
    bool m_isDark;
    std::shared_ptr<NameCache> m_cache;
};

} // namespace vo
