#pragma once

#include "app/core/platform/appearance.h"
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

} // namespace vo
