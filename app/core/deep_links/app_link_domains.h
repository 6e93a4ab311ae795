#pragma once

// The one place app-link hosts are taken from the configuration: whoever
// resolves a link reads its domains here, so every host the product reserves
// is known to each of them.

#include "app/core/deep_links/navigation_target.h"

namespace vo {

class AppConfig;

AppLinkDomains appLinkDomainsOf(const AppConfig &config);

} // namespace vo
