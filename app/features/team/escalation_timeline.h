#pragma once

// When each step of an escalation chain starts after the first page, whom a
// step pages at this moment according to the board, and whether a
// rotation's record of who holds the pager is still current. Nothing here
// reads a clock: the caller passes the board and now.

#include "app/features/team/oncall_board.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

// One person a step reaches.
struct StepPerson {
    std::optional<QString> channels; // the person's channels in words; none when unknown or none
    bool direct = false;             // named on the step, not reached through a schedule or rotation
    QString goalertUserId;
    QString label;
    bool notPaged = false;
    std::optional<bool> reachable; // none when the board does not know the person
    bool operator==(const StepPerson &) const = default;
};

struct StepOnNow {
    std::vector<StepPerson> people;
    bool known = true; // false when some destination's holder cannot be told from the board
};

// The minute after the first page at which each step starts; none from the
// first step whose start cannot be told.
std::vector<std::optional<qint64>> stepStartMinutes(const ChainPolicy &policy);
StepOnNow stepOnNow(const OnCallBoard &board, const ChainStep &step, const QDateTime &now);
// The first next hand-off is already due: the active participant is not to be trusted.
bool rotationPointerStale(const BoardRotation &rotation, const QDateTime &now);
// "a", "a and b", "a, b and c".
QString joinAnd(const QStringList &texts);

} // namespace vo
