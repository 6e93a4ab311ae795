#pragma once

// Grafana's classic series palette as Grafana defines it: 18 colour names
// and 46 literal colours, in Grafana's order. Grafana's data, not the
// application's look, so it lives apart from the theme's code.

#include <array>
#include <cstddef>

namespace vo {

inline constexpr std::size_t kGrafanaClassicPaletteSize = 64;

const std::array<const char *, kGrafanaClassicPaletteSize> &grafanaClassicPaletteNames();

} // namespace vo
