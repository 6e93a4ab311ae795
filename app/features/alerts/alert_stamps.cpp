#include "app/features/alerts/alert_stamps.h"

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alerts/alert.h"

namespace vo::alerts {

QString shelvedStamp(const QDateTime &until, const std::optional<QString> &creator,
                     const std::optional<QString> &viewer, const QTimeZone &zone)
{
    const QString clock = SolvaneFormats::clockTime(until, zone);
    if (!creator || creator->isEmpty())
        return QStringLiteral("Shelved until ") + clock;
    if (viewer && *creator == *viewer)
        return QStringLiteral("Shelved by you until ") + clock;
    return QStringLiteral("Shelved by ") + actorName(*creator) + QStringLiteral(" until ") + clock;
}

QString shelvedStamp(const QDateTime &until, const std::optional<QString> &creator,
                     const std::optional<QString> &viewer)
{
    return shelvedStamp(until, creator, viewer, SolvaneFormats::localZone());
}

} // namespace vo::alerts
