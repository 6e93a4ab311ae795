#pragma once

// The user's sites (plants), their local cache, the active-site choice and the
// small rights derived from them. Pure functions: the providers build on these.

#include "app/core/config/preferences.h"
#include "app/domain/entities/vo_claims.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>

#include <optional>

namespace vo {

struct Site {
    QString name;
    QString slug;
    bool operator==(const Site &) const = default;
};

using SiteList = QList<Site>;

inline const PrefKey<QString> kActiveSiteSlug{"active_site_slug", {}};
inline const PrefKey<QString> kCachedClients{"cached_clients", {}};

// The sites of a GET /clients answer (or any object with a "clients" array).
SiteList parseClients(const boost::json::value &answer);
// The list a /clients response yields: only a 200 with a JSON object body.
std::optional<SiteList> sitesFromClientsResponse(int status, const QByteArray &body);

// The cache text: a JSON array of {"slug", "name"} in list order.
QString encodeCachedClients(const SiteList &sites);
// None for an absent value, invalid JSON or JSON that is not an array.
std::optional<SiteList> decodeCachedClients(const QString &text);

// The fetched list (stored as the cache), else the cache, else the entitled sites.
SiteList resolveSiteList(const std::optional<SiteList> &fetched, Preferences &prefs, const QStringList &entitledSites);

std::optional<QString> readPersistedSiteSlug(const Preferences &prefs);
void writePersistedSiteSlug(Preferences &prefs, const QString &slug);

// The site named by the current client id, else by the persisted slug, else the
// first. A slug that names no listed site is never used.
std::optional<Site> pickActiveSite(const SiteList &sites, const std::optional<QString> &currentClientId,
                                   const std::optional<QString> &persistedSlug);

bool canSwitchSites(const SiteList &sites);
bool canManageTeamAt(const std::optional<Site> &active, const std::optional<VoClaims> &claims);
bool canControlDemoScenarios(const std::optional<Site> &active, const std::optional<VoClaims> &claims);
// Sites where the user can set up personal alerts; none while the list is unknown.
std::optional<SiteList> alertingSites(const std::optional<SiteList> &sites, const std::optional<VoClaims> &claims);
std::optional<Site> singleAlertingSite(const std::optional<SiteList> &alerting);

struct SiteHealth {
    std::optional<qint64> activeAlarms;
    std::optional<QDateTime> lastResolvedAt;
    bool operator==(const SiteHealth &) const = default;
};

using FleetStatus = QHash<QString, SiteHealth>;

// GET /me/fleet; throws json::JsonError on a malformed shape.
FleetStatus parseFleetStatus(const boost::json::value &answer);

} // namespace vo
