#pragma once

// Who an alarm reaches, and when, as the board shows it: when each step of
// an escalation chain starts after the first page, whom a step pages at this
// moment, whether anybody stands behind a step or a schedule at any hour,
// whether a rotation's holder is paged now, and whether a rotation's record
// of who holds the pager is still current. The picker, the step boxes, the
// timeline, the policy's facts, the coverage rows and the rotation cards all
// read these, so that they never tell one chain two ways. Nothing here reads
// a clock: the caller passes the board and now.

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

// Whether the alerting system pages the person at all: a demo account, or
// someone the board marks as not paged, is on call without being paged.
bool personPaged(const OnCallBoard &board, const BoardPerson &person);
// The same, by the person's own marks (the board's set is read into them).
bool personPaged(const BoardPerson &person);
// Those on call now whom a page reaches, in board order: the figures and
// names of who is on call count only these.
std::vector<BoardPerson> pagedOnCallNow(const OnCallBoard &board);
// How a person who cannot be paged is told apart: "Demo account — not paged
// by design" for a demo account or someone not paged; "No working way to be
// reached" for anyone else the board knows who cannot be alerted; none for a
// person who can be.
std::optional<QString> personReachNote(const OnCallBoard &board, const BoardPerson &person);
std::optional<QString> personReachNote(const BoardPerson &person);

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

// Somebody is on the schedule at some hour: a shift within the board's
// window (a cover too), a temporary block, a person whose hours come round,
// or a rotation with people in it on hours that come round. A rotation the
// board does not hold may hold anyone, so it counts as somebody.
bool scheduleEverReaches(const OnCallBoard &board, const BoardSchedule &schedule);
// The people on the schedule whose hours ever come round: someone on it with
// no hours is never on call, so is not counted among who is on it.
qsizetype schedulePeopleWithHours(const BoardSchedule &schedule);
// Somebody stands behind the destination at some hour; the rule each
// destination of stepReachesNobody follows. A channel stands for nobody.
bool targetReachesSomebody(const OnCallBoard &board, const ChainTarget &target);
// No person stands behind the step at any hour: the backend says so, or each
// of its destinations is a channel, an empty rotation, or a schedule nobody is
// ever on. A destination the board cannot see into counts as somebody, and a
// person named on the step is somebody even when they cannot be alerted.
bool stepReachesNobody(const OnCallBoard &board, const ChainStep &step);
// The destinations that are told but are no person (a chat channel, a
// webhook), by their labels.
QStringList stepChannels(const ChainStep &step);

// Where an alarm goes once a step that reaches nobody has waited: on to the
// next step that reaches somebody, back to step 1 when the chain repeats and
// an earlier step reaches somebody, round a chain that repeats without any
// step reaching somebody, or nowhere. A repeat the alerting system did not
// give counts as none.
struct AfterSilentStep {
    enum class Kind { stops, nextStep, startsAgain, repeatsToNobody };
    Kind kind = Kind::stops;
    int stepNumber = 0; // counted from 1; only for nextStep
    bool operator==(const AfterSilentStep &) const = default;
};
AfterSilentStep afterSilentStep(const OnCallBoard &board, const ChainPolicy &policy, int index);
// What follows "so " in a sentence about such a step: "the escalation stops
// here", "nobody is told until step 4", "nobody is told until the chain
// starts again", "nobody is told, however often the chain starts again".
QString afterSilentStepText(const AfterSilentStep &after);
// The same for the policy's step at index, with the channels it tells: "only
// #control-room is told, and nobody is paged until step 4".
QString silentStepSequel(const OnCallBoard &board, const ChainPolicy &policy, int index);
// The warning a step that reaches nobody carries: "Reaches nobody — Weekend
// cover has nobody on it, so the escalation stops here.", or "Reaches no
// person — only #control-room is told, …" for a step that tells a channel.
QString silentStepWarning(const OnCallBoard &board, const ChainPolicy &policy, int index, const QDateTime &now);

// The holder of the rotation is paged at this moment: a live chain names the
// rotation, or names a schedule on which the rotation's holder has a shift
// running now, and the board counts the holder among those on call. A stale
// record of the holder pages nobody anyone can name.
bool rotationPagesHolderNow(const OnCallBoard &board, const BoardRotation &rotation, const QDateTime &now);
// The holder of the rotation is paged now by it and a page reaches them.
bool rotationHolderPagedNow(const OnCallBoard &board, const BoardRotation &rotation, const QDateTime &now);

// The first next hand-off is already due: the active participant is not to be trusted.
bool rotationPointerStale(const BoardRotation &rotation, const QDateTime &now);
// "a", "a and b", "a, b and c".
QString joinAnd(const QStringList &texts);

} // namespace vo
