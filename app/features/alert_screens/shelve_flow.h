#pragma once

// Shelving an alarm until a time and un-shelving it, through the alerts'
// silence notifier. Each answers the snack bar's words: a failure, or a write
// whose answer was lost but which the alerts read back show done; none after
// a plain success.

#include "app/features/alert_screens/shelve_sheet.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace reactive {
class Container;
}

namespace vo::alert_screens {

QCoro::Task<std::optional<QString>> shelveAlarm(reactive::Container &container, alerts::Alert alert,
                                                QDateTime until);
QCoro::Task<std::optional<QString>> unshelveAlarm(reactive::Container &container, alerts::Alert alert);

} // namespace vo::alert_screens
