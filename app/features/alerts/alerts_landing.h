#pragma once

// The landing filters of the alerts screen, carried in "/alerts?show=…".

#include <QString>

#include <optional>

namespace vo::alerts {

enum class AlertsLanding { critical, breaches };

QString alertsLandingName(AlertsLanding landing);
// The value whose name is exactly text ("critical", "breaches"), else none.
std::optional<AlertsLanding> tryParseAlertsLanding(const QString &text);
// "/alerts?show=<name>".
QString alertsLandingLocation(AlertsLanding landing);

} // namespace vo::alerts
