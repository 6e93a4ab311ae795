/*
 * Encodes the uid, escapes by hand one that is just one or two dots, then appends the panel: ".."
 * with panel 7 gives "/dashboards/d/%2E%2E?focusPanel=7".
 */
#include "app/features/overview/drill_location.h"

#include "lib/http/url.h"

namespace vo::overview {

QString dashboardDrillLocation(const QString &dashboardUid, std::optional<qint64> focusPanel)
{
    QString segment = http::encodePathSegment(dashboardUid);
    // "." and ".." would name another location once the path is resolved.
    if (segment == QLatin1String(".") || segment == QLatin1String(".."))
        segment.replace(QLatin1Char('.'), QStringLiteral("%2E"));
    QString location = QStringLiteral("/dashboards/d/") + segment;
    if (focusPanel)
        location += QStringLiteral("?focusPanel=") + QString::number(*focusPanel);
    return location;
}

} // namespace vo::overview
