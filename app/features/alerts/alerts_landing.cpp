/*
 * Turns an alerts landing filter into its query word and back; parsing compares text with the
 * names written into locations, letter case included, so both directions share one spelling.
 */
#include "app/features/alerts/alerts_landing.h"

namespace vo::alerts {

QString alertsLandingName(AlertsLanding landing)
{
    return landing == AlertsLanding::critical ? QStringLiteral("critical") : QStringLiteral("breaches");
}

std::optional<AlertsLanding> tryParseAlertsLanding(const QString &text)
{
    for (const AlertsLanding l : {AlertsLanding::critical, AlertsLanding::breaches})
        if (alertsLandingName(l) == text)
            return l;
    return std::nullopt;
}

QString alertsLandingLocation(AlertsLanding landing)
{
    return QStringLiteral("/alerts?show=") + alertsLandingName(landing);
}

} // namespace vo::alerts
