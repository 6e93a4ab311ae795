#pragma once

// What an on-call write came to when its answer did not say. A write whose
// answer was lost (a dropped connection, a time-out, a gateway's 502 or 504)
// may have been made all the same; the board is then read again, and each
// flow says how its write shows on that board: done, not done, or not to be
// told from it. A removal answered "not there" (404) is done: what was asked
// for holds. The runners turn the end into the one message the user reads.

#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_board_client.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vo {

class OnCallBoardData;

// What the board read again shows of one write.
enum class OnCallWriteSeen { done, notDone, cannotTell };

// How a flow finds its write on the board: `before` is the board the run
// started from, `after` the one read again.
using OnCallWriteCheck = std::function<OnCallWriteSeen(const OnCallBoard &before, const OnCallBoard &after)>;

struct OnCallWriteEffect {
    // It takes something away, so "not there" means it is done.
    bool removes = false;
    // None: its effect cannot be told from the board.
    OnCallWriteCheck seen;
};

// How a failed write ends for the user.
enum class OnCallWriteEnd {
    passOn,     // not the application's failure: it goes on to the caller
    refused,    // the backend refused it: the refusal is answered
    failed,     // it was not made: the failure's sentence
    done,       // it was made after all: the success text
    gone,       // a removal answered "not there": done, once the board is read again
    maybeSaved, // the board was read again but does not show whether it was made
    unread,     // the board could not be read again
};

// `after` is the board as it stands once the write failed: read again after
// a lost answer (the unknown board when that read failed).
OnCallWriteEnd onCallWriteEnd(const std::exception_ptr &failure, const OnCallWriteEffect &effect,
                              const OnCallBoard &before, const OnCallBoard &after);

// The end against the board as `board` publishes it now.
OnCallWriteEnd onCallWriteEnd(const std::exception_ptr &failure, const OnCallWriteEffect &effect,
                              const OnCallBoard &before, const OnCallBoardData &board);

// What the user reads for an end other than passOn and refused: the success
// text, the failure's sentence, or that the write may have been saved.
QString onCallWriteEndText(OnCallWriteEnd end, const std::exception_ptr &failure, const QString &successText);

// The refusal a failure is, or none.
std::optional<OnCallRefusal> onCallRefusalOf(const std::exception_ptr &failure);

// ---- how each kind of write shows on the board -------------------------------

// An edit of an existing schedule, rotation or policy: not done while the item
// still has the fingerprint the edit was sent with; done once it moved on and
// `matches` holds of the item; not to be told otherwise (the item gone, or
// changed in another way meanwhile).
OnCallWriteCheck scheduleEditSeen(QString scheduleId, QString sentFingerprint,
                                  std::function<bool(const BoardSchedule &)> matches);
OnCallWriteCheck rotationEditSeen(QString rotationId, QString sentFingerprint,
                                  std::function<bool(const BoardRotation &)> matches);
OnCallWriteCheck policyEditSeen(QString policyId, QString sentFingerprint,
                                std::function<bool(const ChainPolicy &)> matches);

// A new schedule or rotation: done when one that was not on the board before
// has the name (in any case); not to be told when only others are new; else not done.
OnCallWriteCheck scheduleCreatedSeen(QString name);
OnCallWriteCheck rotationCreatedSeen(QString name);

// A delete: done once the item is gone, not done while it is there.
OnCallWriteCheck scheduleGoneSeen(QString scheduleId);
OnCallWriteCheck rotationGoneSeen(QString rotationId);
OnCallWriteCheck policyGoneSeen(QString policyId);

// A cover booked: done when the schedule lists a cover it did not list before,
// for the same people and window (to the minute, as the backend keeps it),
// whose id then goes into `booked`; not done when it lists none such; not to
// be told when the board lists no covers or the schedule is gone.
OnCallWriteCheck coverBookedSeen(QString scheduleId, QDateTime start, QDateTime end,
                                 std::optional<QString> addUserId, std::optional<QString> removeUserId,
                                 std::shared_ptr<CoverBooking> booked);
// A cover cancelled: done once the schedule no longer lists it.
OnCallWriteCheck coverGoneSeen(QString scheduleId, QString coverId);

} // namespace vo
