#pragma once

#include "app/core/platform/appearance.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// The platform's appearance settings source, kept for the run.
inline const auto platformAppearanceProvider =
    reactive::Provider<std::shared_ptr<PlatformAppearance>>(
        QStringLiteral("platformAppearanceProvider"),
        [](reactive::Ref &) -> std::shared_ptr<PlatformAppearance> { return std::make_shared<PortalAppearance>(); })
        .keepAlive();

PlatformAppearanceSignals buildPlatformAppearanceSignals(reactive::Ref &ref);
bool buildPlatformReduceMotion(reactive::Ref &ref);

// Light or dark and high contrast as the platform has them now; follows changes.
inline const auto platformAppearanceSignalsProvider =
    reactive::Provider<PlatformAppearanceSignals>(QStringLiteral("platformAppearanceSignalsProvider"),
                                                  buildPlatformAppearanceSignals)
        .keepAlive();

// The platform asks for animations to be turned off.
inline const auto platformReduceMotionProvider =
    reactive::Provider<bool>(QStringLiteral("platformReduceMotionProvider"), buildPlatformReduceMotion);

} // namespace vo
