#pragma once

#include "lib/platform/channels.h"

class QMainWindow;

namespace host {

// The platform plug-ins in the order the application expects them. A facility
// Linux does not have is still registered, answering "not implemented", so both
// sides name the same set.
inline const QStringList kPluginNames = {
    QStringLiteral("app_links"),         QStringLiteral("desktop_updater"),
    QStringLiteral("connectivity"),      QStringLiteral("webview_window"),
    QStringLiteral("device_info"),       QStringLiteral("firebase_core"),
    QStringLiteral("firebase_messaging"), QStringLiteral("oauth"),
    QStringLiteral("local_notifications"), QStringLiteral("secure_storage"),
    QStringLiteral("web_auth"),          QStringLiteral("package_info"),
    QStringLiteral("passkeys"),          QStringLiteral("crash_reporting"),
    QStringLiteral("share"),             QStringLiteral("preferences"),
    QStringLiteral("url_launcher"),      QStringLiteral("wake_lock"),
    QStringLiteral("window_to_front"),
};

void registerGeneratedPlugins(platform::ChannelRegistry &registry, QMainWindow &window,
                              const QStringList &arguments);

} // namespace host
