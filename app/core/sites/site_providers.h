#pragma once

// The site scope of the application: the user's sites, the site chosen now,
// the active site derived from both, and the small rights the shell, the
// router and the settings read. Every per-site request is keyed by the active
// site's slug.

#include "app/core/config/grafana_config.h"
#include "app/core/network/network_providers.h"
#include "app/core/sites/site.h"
#include "lib/reactive/reactive.h"

#include <memory>
#include <optional>

namespace vo {

// The site the user (or a navigation target, or the router) chose; none at first.
// A slug set here takes effect only when it names one of the user's sites.
// Only those who choose write it and only the router's redirect reads it:
// everything else asks `activeSiteProvider`, the one answer to "which site".
class CurrentClientId final : public reactive::Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    // Out of line: GCC, seeing an empty slug inlined, warns of reading it uninitialised.
    void set(std::optional<QString> slug);
};

extern const reactive::NotifierProvider<CurrentClientId> currentClientIdProvider;

// The user's sites: the backend's list, else the cached one, else the sites the
// ID token names. Never fails.
extern const reactive::FutureProvider<SiteList> clientsProvider;

// The listed site named by the current client id, else by the persisted slug,
// else the first listed site; none while no site is listed.
extern const reactive::Provider<std::optional<Site>> activeSiteProvider;

// The active site's Grafana client (the empty slug's without an active site).
extern const reactive::Provider<std::shared_ptr<http::Client>> apiHttpProvider;

extern const reactive::Provider<bool> canSwitchSitesProvider;
// Signed in, the site list read, and not one site in it: nothing to show.
extern const reactive::Provider<bool> hasNoSitesProvider;
extern const reactive::Provider<bool> canManageCurrentTeamProvider;
extern const reactive::Provider<bool> canControlDemoScenariosProvider;
// None while the site list has no value yet.
extern const reactive::Provider<std::optional<SiteList>> alertingSitesProvider;
extern const reactive::Provider<std::optional<Site>> singleAlertingSiteProvider;
extern const reactive::Provider<bool> canSetUpOwnAlertsProvider;

// The Grafana configuration of the active site. Fails while there is none.
extern const reactive::Provider<GrafanaConfig> currentSiteConfigProvider;

// Makes a site current and remembers it for the next start (the write is not awaited).
void makeSiteCurrent(reactive::Container &container, const QString &slug);

} // namespace vo
