#pragma once

#include "app/core/config/app_config.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vo {

// One site's own Grafana server.
struct GrafanaConfig {
    QUrl baseUrl;
    QString slug;
    bool operator==(const GrafanaConfig &) const = default;
};

// True when slug can be a single DNS label: 1 to 63 of a-z, 0-9 and "-",
// neither starting nor ending with "-".
bool isDnsLabel(const QString &slug);

// The site's Grafana at https://<slug>.<site domain>. A slug that is not a
// single DNS label gives none: it must never steer the host elsewhere.
std::optional<GrafanaConfig> grafanaConfigForSlug(const AppConfig &config, const QString &slug);

} // namespace vo
