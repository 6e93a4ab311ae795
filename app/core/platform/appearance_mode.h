#pragma once

namespace vo {

// The appearance the user chose. `system` lets the platform decide; it is
// resolved before the theme is built, but every token family still answers it
// with the dark values.
enum class AppearanceMode { system, light, dark, highContrast };

} // namespace vo
