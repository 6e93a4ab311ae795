#pragma once

#include "app/core/platform/appearance.h"
#include "app/core/platform/appearance_mode.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// The platform's appearance settings source, kept for the run.
extern const reactive::Provider<std::shared_ptr<PlatformAppearance>> platformAppearanceProvider;

PlatformAppearanceSignals buildPlatformAppearanceSignals(reactive::Ref &ref);
bool buildPlatformReduceMotion(reactive::Ref &ref);

// Light or dark and high contrast as the platform has them now; follows changes.
extern const reactive::Provider<PlatformAppearanceSignals> platformAppearanceSignalsProvider;

// The platform asks for animations to be turned off.
extern const reactive::Provider<bool> platformReduceMotionProvider;

// The appearance in force for a chosen mode: the mode itself unless it is
// `system`; for `system` dark when the platform is dark, else high contrast
// when the platform asks for it, else light. Never answers `system`.
AppearanceMode resolveAppearance(AppearanceMode mode, const PlatformAppearanceSignals &platform);

// The appearance in force now: the user's choice resolved against the platform.
extern const reactive::Provider<AppearanceMode> resolvedAppearanceProvider;

} // namespace vo
