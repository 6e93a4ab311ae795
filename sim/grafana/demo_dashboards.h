#pragma once

#include "sim/plant/plant.h"

#include <boost/json.hpp>

#include <QList>
#include <QString>

#include <optional>

namespace sim {

struct DashboardEntry {
    QString uid;
    QString title;
    bool isOverview = false;
};

// The dashboards of a site, overview first.
QList<DashboardEntry> dashboardsOf(const Site &site);
QString overviewUid(const Site &site);

// The Grafana dashboard JSON of one of the site's dashboards; none for an unknown uid.
std::optional<boost::json::object> dashboardJson(const Site &site, const QString &uid);

} // namespace sim
