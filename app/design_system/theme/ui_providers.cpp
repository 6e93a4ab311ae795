#include "app/design_system/theme/ui_providers.h"

#include "app/core/platform/appearance_providers.h"
#include "app/design_system/theme/vorantis_theme.h"

namespace vo {

namespace {

AppearanceMode appearanceFor(const PlatformAppearanceSignals &s)
{
    switch (systemAppearanceOf(s)) {
    case SystemAppearance::dark:
        return AppearanceMode::dark;
    case SystemAppearance::highContrast:
        return AppearanceMode::highContrast;
    case SystemAppearance::light:
        break;
    }
    return AppearanceMode::light;
}

} // namespace

const reactive::Provider<std::shared_ptr<const VorantisTheme>>
    appThemeProvider(QStringLiteral("appThemeProvider"), [](reactive::Ref &ref) {
        return vorantisTheme(appearanceFor(ref.watch(platformAppearanceSignalsProvider)));
    });

const reactive::Provider<bool>
    appReduceMotionPreferenceProvider(QStringLiteral("appReduceMotionPreferenceProvider"),
                                      [](reactive::Ref &) { return false; });

const reactive::Provider<bool>
    animationsDisabledProvider(QStringLiteral("animationsDisabledProvider"), [](reactive::Ref &ref) {
        return ref.watch(platformReduceMotionProvider) || ref.watch(appReduceMotionPreferenceProvider);
    });

} // namespace vo
