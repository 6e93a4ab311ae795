/*
 * Puts together the one-line texts that say who shelved or acknowledged an alert and when. Both
 * resolve the person through personOnAlert; the shelved text is assembled here, while the
 * acknowledged one leaves its wording to SolvaneFormats.
 */
#include "app/features/alerts/alert_stamps.h"

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alerts/alert.h"

namespace vo::alerts {

QString shelvedStamp(const QDateTime &until, const std::optional<QString> &creator,
                     const std::optional<QString> &viewer, const QTimeZone &zone, const KnownPeople &people)
{
    const QString clock = SolvaneFormats::clockTime(until, zone);
    if (!creator || creator->isEmpty())
        return QStringLiteral("Shelved until ") + clock;
    return QStringLiteral("Shelved by ") + personOnAlert(*creator, viewer, people) + QStringLiteral(" until ") + clock;
}

QString shelvedStamp(const QDateTime &until, const std::optional<QString> &creator,
                     const std::optional<QString> &viewer)
{
    // The known people stay at their empty default in this overload.
    return shelvedStamp(until, creator, viewer, SolvaneFormats::localZone());
}

QString ackStamp(const std::optional<QDateTime> &ackAt, const std::optional<QString> &ackBy,
                 const std::optional<QString> &viewer, const QTimeZone &zone, const KnownPeople &people)
{
    std::optional<QString> by;
    // A blank acknowledger counts as none, so the stamp is then built without a person.
    if (ackBy && !ackBy->trimmed().isEmpty())
        by = personOnAlert(*ackBy, viewer, people);
    return SolvaneFormats::ackAttribution(ackAt, by, zone);
}

} // namespace vo::alerts
