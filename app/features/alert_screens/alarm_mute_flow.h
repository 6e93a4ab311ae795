#pragma once

// Muting an alarm for the user and lifting the mute, as the mute sheet and
// the alarm's menu ask: the read-only gate, the write, then the user's mutes
// read again whatever came of it (a failed or half-done un-mute may already
// have removed a key). A write whose answer was lost is told from the mutes
// read back. Each answers the snack bar's words after a failure, none after
// a success.

#include "app/features/alert_screens/alarm_mute_sheet.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace reactive {
class Container;
}

namespace vo::alert_screens {

QCoro::Task<std::optional<QString>> muteAlarmForMe(reactive::Container &container, MuteRequest asked);
QCoro::Task<std::optional<QString>> liftAlarmMutesForMe(reactive::Container &container, alerts::Alert alert);

// The words, before the failure's own, after a write whose outcome was left
// open, from the user's mutes read back (none: they could not be read):
// `keys` are those the write set (muting) or lifted.
const QString &muteReadBackWords(const std::optional<QSet<QString>> &mutes, const QStringList &keys,
                                 bool muting);

} // namespace vo::alert_screens
