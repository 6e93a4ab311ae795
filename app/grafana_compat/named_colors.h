#pragma once

// Grafana colour names (the palette's named shades per mode, CSS keywords, or
// literal colour texts) to colour text.

#include <QString>

#include <optional>

namespace vo {

inline constexpr const char *kFallbackColor = "#808080";

// Never empty: an absent or empty name gives the fallback grey; an unknown name comes back unchanged.
QString grafanaColorByName(const std::optional<QString> &name, bool darkMode);

} // namespace vo
