#pragma once

// The large card of one piece of plant equipment in alarm, and the small
// vocabulary the alarm cards share.

#include <QString>

namespace vo {

enum class AlarmLifecycle { unacked, acked };
enum class AlarmCardScale { standard, board };
enum class AlarmCardLayout { stacked, split };

// Where a value stands against its limit.
enum class BreachDirection { above, below, at };

struct BreachDirectionWords {
    // "above", "below" or "at".
    static QString word(BreachDirection direction);
    // "12.4 bar above limit 10 bar"; "12.4 bar at limit".
    static QString sentence(BreachDirection direction, const QString &value, const QString &limit);
};

} // namespace vo
