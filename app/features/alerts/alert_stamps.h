#pragma once

// The one-line stamp shown under a shelved alert.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vo::alerts {

// "Shelved until 3:05 PM", "Shelved by you until …" when the viewer created
// the silence, else "Shelved by <name> until …". The clock is in local time.
QString shelvedStamp(const QDateTime &until, const std::optional<QString> &creator,
                     const std::optional<QString> &viewer);
// The same with the clock in `zone`.
QString shelvedStamp(const QDateTime &until, const std::optional<QString> &creator,
                     const std::optional<QString> &viewer, const QTimeZone &zone);

} // namespace vo::alerts
