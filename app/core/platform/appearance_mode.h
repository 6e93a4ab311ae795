#pragma once

#include <QStringView>

#include <optional>

namespace vo {

// The appearance the user chose. `system` lets the platform decide; it is
// resolved before the theme is built, but every token family still answers it
// with the dark values.
enum class AppearanceMode { system, light, dark, highContrast };

// "system", "light", "dark" or "highContrast": how a mode is stored and keyed.
const char *appearanceModeName(AppearanceMode mode);
// The mode with exactly that name; none for any other text.
std::optional<AppearanceMode> appearanceModeNamed(QStringView name);

} // namespace vo
