/*
 * Layers each site's saves and deletions over its demo dashboards. m_sites holds an override per
 * changed uid: one with JSON replaces or adds a dashboard, one without hides it, and a uid with no
 * override falls through to the demo set. save() and remove() look up the current dashboard
 * through dashboardFor() before they write an override. The listener is called after the change is
 * stored, so it can already read the new state.
 */
#include "sim/grafana/dashboard_store.h"

#include "sim/server/json_io.h"

#include <algorithm>

namespace sim {

namespace {

qint64 versionOf(const boost::json::object &dashboard)
{
    // A version that is missing or not an integer counts as 1, so the next save over such a
    // dashboard stores 2.
    if (const auto *v = dashboard.if_contains("version"); v && v->is_int64())
        return v->as_int64();
    return 1;
}

// Grafana's numeric ids: stable per uid.
qint64 idOf(const QString &uid)
{
    // The remainder is 0 to 99999, so ids run from 1 to 100000 and two uids can share one; lookups
    // here go by uid.
    return qint64(qHash(uid) % 100000) + 1;
}

} // namespace

QList<DashboardEntry> DashboardStore::listFor(const Site &site) const
{
    QList<DashboardEntry> list = dashboardsOf(site);
    const auto overrides = m_sites.value(site.slug);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const DashboardEntry &e) {
                                  const auto it = overrides.constFind(e.uid);
                                  return it != overrides.constEnd() && !it->json;
                              }),
               list.end());
    // An overridden demo dashboard keeps its place in the list; only its title follows the save.
    for (DashboardEntry &e : list)
        if (const auto it = overrides.constFind(e.uid); it != overrides.constEnd() && it->json)
            e.title = stringAt(*it->json, "title");
    // Dashboards saved here that the demo set does not have, oldest first.
    QList<QPair<int, DashboardEntry>> added;
    // QHash iterates in no fixed order, so each entry carries its order number for the sort below.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        if (it->json && !std::any_of(list.begin(), list.end(),
                                     [&](const DashboardEntry &e) { return e.uid == it.key(); }))
            added.append({it->order, DashboardEntry{it.key(), stringAt(*it->json, "title"), false}});
    std::sort(added.begin(), added.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &a : added)
        list.append(a.second);
    return list;
}

std::optional<boost::json::object> DashboardStore::dashboardFor(const Site &site, const QString &uid) const
{
    const auto overrides = m_sites.value(site.slug);
    // For a deleted dashboard this returns none without asking the demo set, which would bring it
    // back.
    if (const auto it = overrides.constFind(uid); it != overrides.constEnd())
        return it->json;
    return dashboardJson(site, uid);
}

std::variant<DashboardStore::Saved, DashboardStore::VersionMismatch>
DashboardStore::save(const Site &site, boost::json::object dashboard, bool overwrite)
{
    QString uid = stringAt(dashboard, "uid");
    if (uid.isEmpty())
        uid = QStringLiteral("saved-%1").arg(m_nextUid++);
    const auto current = dashboardFor(site, uid);
    // Without overwrite the save must name the stored version: with 3 stored, 3 is accepted and
    // becomes 4, while 2 or no version is a mismatch and leaves the stored dashboard as it was. A
    // new or deleted uid has nothing to match and starts at 1.
    if (current && !overwrite) {
        const auto *asked = dashboard.if_contains("version");
        if (!asked || !asked->is_int64() || asked->as_int64() != versionOf(*current))
            return VersionMismatch{};
    }
    const qint64 version = current ? versionOf(*current) + 1 : 1;
    dashboard["uid"] = toJson(uid);
    dashboard["version"] = version;
    dashboard["id"] = idOf(uid);
    auto &slot = m_sites[site.slug][uid];
    // 0 means no number yet. An existing one is kept, so an added dashboard that is deleted and
    // saved again returns to its old place.
    if (!slot.order)
        slot.order = m_nextOrder++;
    slot.json = dashboard;
    if (m_listener)
        m_listener(Change{site.slug, current ? QStringLiteral("updated") : QStringLiteral("added"), uid,
                          stringAt(dashboard, "title"), version});
    return Saved{uid, idOf(uid), version};
}

std::optional<QString> DashboardStore::remove(const Site &site, const QString &uid)
{
    const auto current = dashboardFor(site, uid);
    if (!current)
        return std::nullopt;
    const QString title = stringAt(*current, "title");
    auto &slot = m_sites[site.slug][uid];
    // The slot stays, emptied, because erasing it would let a demo dashboard of this uid show
    // again.
    slot.json.reset();
    if (m_listener)
        m_listener(Change{site.slug, QStringLiteral("removed"), uid, title, versionOf(*current)});
    return title;
}

} // namespace sim
