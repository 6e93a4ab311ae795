/*
 * Maps a configuration to the link domains; the initialiser is positional, so its order must match
 * the fields of AppLinkDomains.
 */
#include "app/core/deep_links/app_link_domains.h"

#include "app/core/config/app_config.h"

namespace vo {

AppLinkDomains appLinkDomainsOf(const AppConfig &config)
{
    const AppHostLabels labels = config.hostLabels();
    return AppLinkDomains{config.shortLinkDomain(), config.webDomain(), labels.app,    labels.beta,
                          labels.signIn,            labels.backend,    labels.api};
}

} // namespace vo
