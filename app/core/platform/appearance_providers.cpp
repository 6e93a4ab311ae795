/*
 * Brings the platform's appearance into the reactive graph. One kept source is watched by two
 * derived providers, which read its current value on each build and invalidate themselves when its
 * signal fires. The resolved appearance combines the platform's signals with the user's mode, so a
 * change in either rebuilds it.
 */
#include "app/core/platform/appearance_providers.h"

#include "app/core/config/device_preferences.h"

namespace vo {

namespace {

// Rebuilds the provider when the source signals a change, while the build lives.
template <typename Signal> void rebuildOn(reactive::Ref &ref, PlatformAppearance *source, Signal signal)
{
    // Held weakly so the connection does not keep the ref alive; the lock and the mounted check
    // drop a signal that comes after the build has ended.
    std::weak_ptr<reactive::Ref> self = ref.weak_from_this();
    const auto connection = QObject::connect(source, signal, [self] {
        if (auto r = self.lock(); r && r->mounted())
            r->invalidateSelf();
    });
    // A rebuild connects again, so the old connection must go, or handlers would pile up on a
    // source that outlives the build.
    ref.onDispose([connection] { QObject::disconnect(connection); });
}

} // namespace

PlatformAppearanceSignals buildPlatformAppearanceSignals(reactive::Ref &ref)
{
    const auto source = ref.watch(platformAppearanceProvider);
    rebuildOn(ref, source.get(), &PlatformAppearance::appearanceChanged);
    return source->current();
}

bool buildPlatformReduceMotion(reactive::Ref &ref)
{
    const auto source = ref.watch(platformAppearanceProvider);
    rebuildOn(ref, source.get(), &PlatformAppearance::reduceMotionChanged);
    return source->reduceMotion();
}

AppearanceMode resolveAppearance(AppearanceMode mode, const PlatformAppearanceSignals &platform)
{
    if (mode != AppearanceMode::system)
        return mode;
    // A platform that is both dark and high contrast gives dark here; light with high contrast
    // gives highContrast.
    switch (systemAppearanceOf(platform)) {
    case SystemAppearance::dark:
        return AppearanceMode::dark;
    case SystemAppearance::highContrast:
        return AppearanceMode::highContrast;
    case SystemAppearance::light:
        break;
    }
    return AppearanceMode::light;
}

const reactive::Provider<std::shared_ptr<PlatformAppearance>> platformAppearanceProvider =
    reactive::Provider<std::shared_ptr<PlatformAppearance>>(
        QStringLiteral("platformAppearanceProvider"),
        [](reactive::Ref &) -> std::shared_ptr<PlatformAppearance> {
            // No parent is given, so the shared pointer alone owns the object.
            return std::make_shared<PortalAppearance>();
        })
        .keepAlive();

const reactive::Provider<PlatformAppearanceSignals> platformAppearanceSignalsProvider =
    reactive::Provider<PlatformAppearanceSignals>(QStringLiteral("platformAppearanceSignalsProvider"),
                                                  buildPlatformAppearanceSignals)
        .keepAlive();

// Not kept alive, unlike the signals above; a later watch builds it again from the kept source.
const reactive::Provider<bool> platformReduceMotionProvider =
    reactive::Provider<bool>(QStringLiteral("platformReduceMotionProvider"), buildPlatformReduceMotion);

const reactive::Provider<AppearanceMode> resolvedAppearanceProvider =
    reactive::Provider<AppearanceMode>(QStringLiteral("resolvedAppearanceProvider"), [](reactive::Ref &ref) {
        return resolveAppearance(ref.watch(appearanceModeProvider),
                                 ref.watch(platformAppearanceSignalsProvider));
    });

} // namespace vo
