#pragma once

// The site scope the Grafana data layer reads that the core does not declare
// yet. Declared without defaults; start-up (and tests) override them.

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/config/grafana_config.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/connectivity_providers.h"
#include "lib/http/client.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vo {

struct Site {
    QString name;
    QString slug;
    bool operator==(const Site &) const = default;
};

inline const auto currentClientIdProvider = reactive::Provider<std::optional<QString>>::required(
    "currentClientIdProvider", "currentClientIdProvider must be overridden at start-up");
inline const auto activeSiteProvider = reactive::Provider<std::optional<Site>>::required(
    "activeSiteProvider", "activeSiteProvider must be overridden at start-up");
inline const auto clientsProvider = reactive::FutureProvider<std::vector<Site>>::required(
    "clientsProvider", "clientsProvider must be overridden at start-up");

// The Grafana configuration of the selected site.
inline const auto currentSiteConfigProvider =
    reactive::Provider<GrafanaConfig>("currentSiteConfigProvider", [](reactive::Ref &ref) {
        const std::optional<QString> slug = ref.watch(currentClientIdProvider);
        if (!slug)
            throw std::logic_error("No site selected — currentSiteConfig read too early");
        if (auto config = grafanaConfigForSlug(*ref.watch(appConfigProvider), *slug))
            return *config;
        return GrafanaConfig{QUrl(), *slug}; // a slug that cannot name a host gets no address
    });

} // namespace vo
