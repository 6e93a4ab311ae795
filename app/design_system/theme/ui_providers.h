#pragma once

// What the UI context follows, as providers: the composition applies their
// values to the application's UI context.

#include "lib/reactive/providers.h"

#include <memory>

namespace vo {

struct VorantisTheme;

// The application theme for the appearance in force (light, dark, high contrast).
extern const reactive::Provider<std::shared_ptr<const VorantisTheme>> appThemeProvider;

// Animations are off when the platform asks for reduced motion or the user chose it.
extern const reactive::Provider<bool> animationsDisabledProvider;

} // namespace vo
