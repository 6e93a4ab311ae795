/*
 * Reads site lists and fleet health from JSON, keeps the site list as text in the preferences, and
 * derives the active site and a few rights from it. resolveSiteList stores a fetched list and
 * otherwise falls back on the stored one; pickActiveSite and the rights work on such a list.
 * Throughout, none means unknown and an empty list means known to hold nothing, and the fallbacks
 * depend on that difference. The slug identifies a site, and the name is for display.
 */
#include "app/core/sites/site.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

#include <cmath>

namespace vo {

namespace bj = boost::json;

namespace {

QString textOf(const bj::object &o, const char *key)
{
    return json::jsText(o.if_contains(key));
}

// An empty slug counts as no slug. The match is exact and case-sensitive, and the first of several
// equal slugs wins.
std::optional<Site> findSite(const SiteList &sites, const std::optional<QString> &slug)
{
    if (!slug || slug->isEmpty())
        return std::nullopt;
    for (const Site &s : sites)
        if (s.slug == *slug)
            return s;
    return std::nullopt;
}

} // namespace

SiteList parseClients(const bj::value &answer)
{
    SiteList out;
    const auto *o = answer.if_object();
    const bj::value *clients = o ? o->if_contains("clients") : nullptr;
    if (!clients || !clients->is_array())
        return out;
    // An entry that is not an object or has no slug is passed over, so one bad entry does not cost
    // the others.
    for (const bj::value &e : clients->get_array()) {
        const auto *c = e.if_object();
        if (!c)
            continue;
        const QString slug = textOf(*c, "slug");
        if (slug.isEmpty())
            continue;
        const QString name = withInertDirections(textOf(*c, "name"));
        // An entry with the slug north and an empty name is listed as north.
        out.append(Site{name.isEmpty() ? slug : name, slug});
    }
    return out;
}

std::optional<SiteList> sitesFromClientsResponse(int status, const QByteArray &body)
{
    if (status != 200)
        return std::nullopt;
    const auto v = json::tryParse(std::string_view(body.constData(), body.size()));
    // An object without a clients array still passes and yields an empty list, which
    // resolveSiteList takes as fetched. Any other JSON gives none, which lets the cache stand in.
    if (!v || !v->is_object())
        return std::nullopt;
    return parseClients(*v);
}

QString encodeCachedClients(const SiteList &sites)
{
    bj::array a;
    for (const Site &s : sites) {
        bj::object o;
        o["slug"] = json::fromQString(s.slug);
        o["name"] = json::fromQString(s.name);
        a.push_back(std::move(o));
    }
    return QString::fromUtf8(json::serialize(a));
}

std::optional<SiteList> decodeCachedClients(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The bytes need a local of their own, because the view below only points into them.
    const QByteArray utf8 = text.toUtf8();
    const auto v = json::tryParse(std::string_view(utf8.constData(), utf8.size()));
    if (!v || !v->is_array())
        return std::nullopt;
    SiteList out;
    for (const bj::value &e : v->get_array()) {
        const auto *c = e.if_object();
        if (!c)
            continue;
        const QString slug = textOf(*c, "slug");
        // An empty name stays empty here; parseClients has already put the slug in its place
        // before a list of its making is stored.
        if (!slug.isEmpty())
            out.append(Site{withInertDirections(textOf(*c, "name")), slug});
    }
    return out;
}

SiteList resolveSiteList(const std::optional<SiteList> &fetched, Preferences &prefs,
                         const QStringList &entitledSites)
{
    // A fetched list wins even when it is empty and overwrites the cache, so a site that has been
    // removed does not come back from there.
    if (fetched) {
        prefs.set(kCachedClients, encodeCachedClients(*fetched));
        return *fetched;
    }
    // A stored empty array decodes to an empty list, not to none, so it is returned and the
    // entitled sites are not consulted.
    if (auto cached = decodeCachedClients(prefs.get(kCachedClients)))
        return *cached;
    SiteList out;
    for (const QString &slug : entitledSites)
        out.append(Site{slug, slug});
    return out;
}

std::optional<QString> readPersistedSiteSlug(const Preferences &prefs)
{
    const QString v = prefs.get(kActiveSiteSlug);
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

void writePersistedSiteSlug(Preferences &prefs, const QString &slug)
{
    // Storing an empty slug amounts to forgetting the choice, since readPersistedSiteSlug reports
    // it as none.
    prefs.set(kActiveSiteSlug, slug);
}

std::optional<Site> pickActiveSite(const SiteList &sites, const std::optional<QString> &currentClientId,
                                   const std::optional<QString> &persistedSlug)
{
    if (sites.isEmpty())
        return std::nullopt;
    // For the sites a, b and c, a current id of x and a persisted c, x matches nothing and c is
    // taken. Were c not listed either, the result would be a.
    if (auto s = findSite(sites, currentClientId))
        return s;
    if (auto s = findSite(sites, persistedSlug))
        return s;
    return sites.first();
}

bool canSwitchSites(const SiteList &sites)
{
    return sites.size() > 1;
}

bool canManageTeamAt(const std::optional<Site> &active, const std::optional<VoClaims> &claims)
{
    return active && claims && claims->canManageTeam(active->slug);
}

bool canControlDemoScenarios(const std::optional<Site> &active, const std::optional<VoClaims> &claims)
{
    return active && active->slug == QLatin1String("demo") && claims && claims->superAdmin;
}

std::optional<SiteList> alertingSites(const std::optional<SiteList> &sites,
                                      const std::optional<VoClaims> &claims)
{
    if (!sites)
        return std::nullopt;
    // A super administrator gets the whole list, including sites without a role. Missing claims
    // give an empty list, while an unknown list stays none.
    if (claims && claims->superAdmin)
        return *sites;
    SiteList out;
    if (!claims)
        return out;
    for (const Site &s : *sites)
        if (claims->roleFor(s.slug))
            out.append(s);
    return out;
}

std::optional<Site> singleAlertingSite(const std::optional<SiteList> &alerting)
{
    if (alerting && alerting->size() == 1)
        return alerting->first();
    return std::nullopt;
}

// An answer without sites is an empty fleet, and an entry that is no object or has no clientId is
// skipped. A sites value that is no array, or a clientId that is neither null nor text, fails the
// whole answer.
FleetStatus parseFleetStatus(const bj::value &answer)
{
    const auto *o = answer.if_object();
    if (!o)
        throw json::JsonError("$", "expected an object");
    FleetStatus out;
    const bj::value *sites = o->if_contains("sites");
    if (!sites)
        return out;
    if (!sites->is_array())
        throw json::JsonError("sites", "expected an array");
    const auto &arr = sites->get_array();
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const auto *e = arr[i].if_object();
        if (!e)
            continue;
        const bj::value *id = e->if_contains("clientId");
        if (!id || id->is_null())
            continue;
        if (!id->is_string())
            throw json::JsonError("sites[" + std::to_string(i) + "].clientId", "expected a text");
        SiteHealth h;
        // A missing or non-numeric count leaves the field none, which is not the same as zero
        // alarms.
        if (const bj::value *a = e->if_contains("activeAlarms"); a && a->is_number())
            h.activeAlarms = json::Reader(*a).wholeNumber();
        if (const bj::value *t = e->if_contains("lastResolvedAt"); t && t->is_number()) {
            // The fraction is cut off first, so 1700000000.9 is read as 1700000000. An instant
            // that cannot be converted leaves the field none.
            if (const auto at = wiretime::fromEpochSeconds(std::trunc(t->to_number<double>())))
                h.lastResolvedAt = at->toLocalTime();
        }
        // When a clientId occurs twice, the later entry replaces the earlier one.
        out.insert(json::toQString(id->get_string()), h);
    }
    return out;
}

} // namespace vo
