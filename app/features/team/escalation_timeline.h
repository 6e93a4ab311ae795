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
// Why a step pages nobody at this moment, as far as the board tells.
struct StepSilence {
    enum class Kind {
        none,        // somebody is paged, or the board cannot tell why not
        noTargets,   // nothing is on the step
        notPeople,   // none of its destinations stands for a person
        nobodyOnIt,  // its schedules and rotations hold nobody, or nobody with hours
        offShift,    // people stand behind it, none of them on call right now
        onlyDemo,    // all it reaches now is demo accounts, which are not paged
        unreachable, // all it pages now has no working way to be alerted
    };
    Kind kind = Kind::none;
    QStringList empty;   // the schedules and rotations with nobody on them
    QStringList noHours; // the schedules whose people have no hours that ever come
    QStringList people;  // whom it pages now who cannot be alerted
    bool operator==(const StepSilence &) const = default;
};
StepSilence stepSilence(const OnCallBoard &board, const ChainStep &step, const StepOnNow &onNow);
// The reason in words, to follow "pages nobody — ": "Weekend cover has nobody
// on it"; empty when there is none to give.
QString stepSilenceReason(const StepSilence &silence);

// Where an alarm goes once a step that reaches nobody has waited: on to the
// next step that reaches somebody, back to step 1 when the chain repeats and
// an earlier step reaches somebody, or nowhere. A repeat the alerting system
// did not give counts as none.
struct AfterSilentStep {
    enum class Kind { stops, nextStep, startsAgain };
    Kind kind = Kind::stops;
    int stepNumber = 0; // counted from 1; only for nextStep
    bool operator==(const AfterSilentStep &) const = default;
};
AfterSilentStep afterSilentStep(const ChainPolicy &policy, int index);
// What follows "so " in a sentence about such a step: "the escalation stops
// here", "nobody is told until step 4", "nobody is told until the chain
// starts again".
QString afterSilentStepText(const AfterSilentStep &after);

// The first next hand-off is already due: the active participant is not to be trusted.
bool rotationPointerStale(const BoardRotation &rotation, const QDateTime &now);
// "a", "a and b", "a, b and c".
QString joinAnd(const QStringList &texts);

} // namespace vo
