#pragma once

// Opens a settings link outside the application and tells whether it could;
// a provider so that the opener can be replaced.

#include "app/core/platform/url_launcher.h"

namespace vo {

extern const reactive::Provider<UrlLauncher> settingsLinkLauncherProvider;

} // namespace vo
