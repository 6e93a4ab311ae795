#pragma once

#include "sim/grafana/demo_dashboards.h"
#include "sim/plant/plant.h"

#include <QHash>

#include <boost/json.hpp>

#include <functional>
#include <variant>
#include <optional>

namespace sim {

// The dashboards each site's Grafana holds now: the demo dashboards with the
// saves and deletions made since the stand-in started (kept in memory), and
// a listener told of every change, as Grafana's dashboard-change channel
// announces it.
class DashboardStore {
public:
    struct Change {
        QString slug;
        QString action; // "added", "updated" or "removed"
        QString uid;
        QString title;
        qint64 version = 0;
    };
    struct Saved {
        QString uid;
        qint64 id = 0;
        qint64 version = 0;
    };
    // A save that names a version other than the stored one, without overwrite.
    struct VersionMismatch {};

    // The site's dashboards, overview first, then the others in their order.
    QList<DashboardEntry> listFor(const Site &site) const;
    std::optional<boost::json::object> dashboardFor(const Site &site, const QString &uid) const;
    // Stores dashboard (its uid made up when it has none) with the next version.
    std::variant<Saved, VersionMismatch> save(const Site &site, boost::json::object dashboard,
                                              bool overwrite);
    // The deleted dashboard's title, none when the site has no such dashboard.
    std::optional<QString> remove(const Site &site, const QString &uid);

    void onChange(std::function<void(const Change &)> listener) { m_listener = std::move(listener); }

private:
    struct Override {
        std::optional<boost::json::object> json; // none: deleted
        int order = 0;
    };
    QHash<QString, QHash<QString, Override>> m_sites; // slug -> uid -> override
    std::function<void(const Change &)> m_listener;
    int m_nextOrder = 1;
    qint64 m_nextUid = 1;
};

} // namespace sim
