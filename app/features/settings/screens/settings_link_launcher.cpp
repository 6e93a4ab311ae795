/*
 * Exposes the application's urlLauncherProvider under a provider of its own, which settings links
 * read when tapped.
 */
#include "app/features/settings/screens/settings_link_launcher.h"

namespace vo {

const reactive::Provider<UrlLauncher>
    settingsLinkLauncherProvider(QStringLiteral("settingsLinkLauncherProvider"),
                                 [](reactive::Ref &ref) { return ref.watch(urlLauncherProvider); });

} // namespace vo
