#include "app/core/platform/appearance_providers.h"

namespace vo {

namespace {

// Rebuilds the provider when the source signals a change, while the build lives.
template <typename Signal> void rebuildOn(reactive::Ref &ref, PlatformAppearance *source, Signal signal)
{
    std::weak_ptr<reactive::Ref> self = ref.weak_from_this();
    const auto connection = QObject::connect(source, signal, [self] {
        if (auto r = self.lock(); r && r->mounted())
            r->invalidateSelf();
    });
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

const reactive::Provider<std::shared_ptr<PlatformAppearance>> platformAppearanceProvider =
    reactive::Provider<std::shared_ptr<PlatformAppearance>>(
        QStringLiteral("platformAppearanceProvider"),
        [](reactive::Ref &) -> std::shared_ptr<PlatformAppearance> {
            return std::make_shared<PortalAppearance>();
        })
        .keepAlive();

const reactive::Provider<PlatformAppearanceSignals> platformAppearanceSignalsProvider =
    reactive::Provider<PlatformAppearanceSignals>(QStringLiteral("platformAppearanceSignalsProvider"),
                                                  buildPlatformAppearanceSignals)
        .keepAlive();

const reactive::Provider<bool> platformReduceMotionProvider =
    reactive::Provider<bool>(QStringLiteral("platformReduceMotionProvider"), buildPlatformReduceMotion);

} // namespace vo
