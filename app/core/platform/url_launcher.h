#pragma once

// Opens a web address or a mail link in the platform's handler. Resolves to
// false when the platform has no handler for it. Tests override it.

#include "lib/reactive/reactive.h"

#include <QDesktopServices>
#include <QUrl>

#include <functional>

namespace vo {

using UrlLauncher = std::function<bool(const QUrl &)>;

extern const reactive::Provider<UrlLauncher> urlLauncherProvider;

} // namespace vo
