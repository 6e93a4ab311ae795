/*
 * Two providers built from appearance and motion settings: one maps the resolved appearance to its
 * shared theme, the other joins two reduce-motion flags.
 */
#include "app/design_system/theme/ui_providers.h"

#include "app/core/config/device_preferences.h"
#include "app/core/platform/appearance_providers.h"
#include "app/design_system/theme/vorantis_theme.h"

namespace vo {

const reactive::Provider<std::shared_ptr<const VorantisTheme>>
    appThemeProvider(QStringLiteral("appThemeProvider"),
                     [](reactive::Ref &ref) { return vorantisTheme(ref.watch(resolvedAppearanceProvider)); });

const reactive::Provider<bool>
    animationsDisabledProvider(QStringLiteral("animationsDisabledProvider"), [](reactive::Ref &ref) {
        // The second flag is read, and so watched, only while the first is false.
        return ref.watch(platformReduceMotionProvider) || ref.watch(reduceMotionProvider);
    });

} // namespace vo
