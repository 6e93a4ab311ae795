#pragma once

// Grafana's colour names that the application paints in its own palette, so a
// panel coloured "red" in Grafana shows the application's alarm red.

#include "app/design_system/tokens/colors.h"

#include <QString>

#include <optional>

namespace vo {

// "green", "red", "orange", "yellow", "blue", "dark-red" (exact, case-sensitive);
// any other name gives none.
std::optional<QColor> vorantisBrandColor(const QString &name, const VorantisColors &colors);

} // namespace vo
