#pragma once

// The overview's way into a dashboard: "/dashboards/d/<uid>", with
// "?focusPanel=<id>" when a panel is given. The uid is one encoded path
// segment whatever it holds.

#include <QString>

#include <optional>

namespace vo::overview {

QString dashboardDrillLocation(const QString &dashboardUid, std::optional<qint64> focusPanel = std::nullopt);

} // namespace vo::overview
