#pragma once

// The one-line stamps shown on an alert: who shelved it until when, and who
// acknowledged it when; a person is named by one rule (personOnAlert), with
// the people the client knows.

#include "app/domain/entities/person_name.h"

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
                     const std::optional<QString> &viewer, const QTimeZone &zone,
                     const KnownPeople &people = {});

// "Acked by you · 9:58 AM" when the viewer acknowledged it, else "Acked by
// <name> · …" (SolvaneFormats::ackAttribution with the person so named).
QString ackStamp(const std::optional<QDateTime> &ackAt, const std::optional<QString> &ackBy,
                 const std::optional<QString> &viewer, const QTimeZone &zone, const KnownPeople &people = {});

} // namespace vo::alerts
