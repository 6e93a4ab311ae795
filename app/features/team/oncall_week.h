#pragma once

// The seven days of the THIS WEEK card: for today and the six days after it,
// and for every schedule of the board, who is on call that day and at what
// hours, whether they are on call this moment and can be reached, who is
// there by cover, and which days the board was not read for. Days and clock
// times are those of the zone passed in (the device's by default).

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/team/oncall_board.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

namespace vo {

enum class WeekEntryNow { notNow, reachable, unreachable, reachUnknown, notPaged };

struct WeekEntry {
    QString userId;
    QString label;
    QString timeText; // "All day", "until 6:00 AM", "from 10:00 PM", "9:00 AM–5:30 PM"
    WeekEntryNow now = WeekEntryNow::notNow;
    bool isCover = false;
    bool operator==(const WeekEntry &) const = default;
};

struct WeekLane {
    BoardSchedule schedule;
    QString caption; // the target labels joined by " + "
    // None: the day lies wholly after the read window.
    std::array<std::optional<std::vector<WeekEntry>>, 7> cells;
};

struct OnCallWeek {
    std::array<QDateTime, 7> days; // local midnight of today and the next six days
    std::vector<WeekLane> lanes;
    // The read window's end where it falls inside the day.
    std::array<std::optional<QDateTime>, 7> notReadAfter;
};

OnCallWeek deriveOnCallWeek(const OnCallBoard &board, const QDateTime &now,
                            const QTimeZone &zone = SolvaneFormats::localZone());

} // namespace vo
