/*
 * Hands a web address or mail link to Qt's desktop services and passes their answer back
 * unchanged.
 */
#include "app/core/platform/url_launcher.h"

namespace vo {

const reactive::Provider<UrlLauncher> urlLauncherProvider =
    reactive::Provider<UrlLauncher>(QStringLiteral("urlLauncherProvider"), [](reactive::Ref &) {
        return UrlLauncher([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    });

} // namespace vo
