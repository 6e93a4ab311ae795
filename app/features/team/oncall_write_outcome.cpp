/*
 * Works out how a write to the on-call setup ended once it has thrown: refused, failed, already
 * gone, or perhaps saved although the answer was lost. onCallWriteEnd sorts by the error first,
 * and only where that leaves the outcome open does it compare the board from before the write with
 * the one read again, through the check in effect.seen. The functions ending in Seen build those
 * checks ahead of the write as closures holding their own copies of ids, names and fingerprints.
 * onCallWriteEndText then turns the end into the message shown.
 */
#include "app/features/team/oncall_write_outcome.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/team_error_text.h"
#include "app/features/team/oncall_board_providers.h"

#include <algorithm>

namespace vo {

namespace {

constexpr int kNotFound = 404;
// The backend keeps a cover's ends to the minute.
constexpr qint64 kCoverSlackSeconds = 60;

// The result points into the vector passed in, so it is good only while that board lives
// unchanged; null means the id is not listed.
template <typename Item> const Item *itemOf(const std::vector<Item> &items, const QString &id)
{
    const auto at = std::find_if(items.begin(), items.end(), [&](const Item &i) { return i.id == id; });
    return at == items.end() ? nullptr : &*at;
}

// Null from these lookups is read in two ways: an edit check takes it as cannotTell, a gone check
// as done.
const BoardSchedule *scheduleIn(const OnCallBoard &b, const QString &id)
{
    return itemOf(b.schedules, id);
}
const BoardRotation *rotationIn(const OnCallBoard &b, const QString &id)
{
    return itemOf(b.rotations, id);
}
const ChainPolicy *policyIn(const OnCallBoard &b, const QString &id)
{
    return itemOf(b.policies, id);
}

template <typename Item>
OnCallWriteSeen editSeen(const Item *item, const QString &sent,
                         const std::function<bool(const Item &)> &matches)
{
    // An item that is no longer listed says nothing about whether the edit was made before it
    // went.
    if (!item)
        return OnCallWriteSeen::cannotTell;
    // Every edit the backend makes moves the item's fingerprint on.
    if (!sent.isEmpty() && item->fingerprint == sent)
        return OnCallWriteSeen::notDone;
    // A changed fingerprint proves that someone edited, not that this edit went through, so the
    // caller's comparison decides. Without one, or if it does not match, the answer stays open.
    return matches && matches(*item) ? OnCallWriteSeen::done : OnCallWriteSeen::cannotTell;
}

template <typename Item>
OnCallWriteSeen createdSeen(const std::vector<Item> &before, const std::vector<Item> &after,
                            const QString &name)
{
    // Only ids absent before count as new, so an older item of the same name proves nothing. If
    // "Primary" was sent, a new " primary " means done; a new "Backup" alone gives cannotTell, and
    // no new item notDone.
    bool anyNew = false;
    for (const Item &item : after) {
        if (itemOf(before, item.id))
            continue;
        if (item.name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return OnCallWriteSeen::done;
        anyNew = true;
    }
    return anyNew ? OnCallWriteSeen::cannotTell : OnCallWriteSeen::notDone;
}

OnCallWriteSeen goneSeen(const void *item)
{
    return item ? OnCallWriteSeen::notDone : OnCallWriteSeen::done;
}

bool near(const QDateTime &a, const QDateTime &b)
{
    // Strictly under a minute in either direction: a start sent as 9:00:40 and kept as 9:00:00
    // matches, a full 60 seconds apart does not.
    return std::abs(a.secsTo(b)) < kCoverSlackSeconds;
}

// Refusals and API errors carry a status; other errors give none, so they can never count as a
// 404.
std::optional<int> statusOf(const std::exception_ptr &failure)
{
    if (const std::optional<OnCallRefusal> refusal = onCallRefusalOf(failure))
        return refusal->status;
    if (const AppExceptionPtr app = appExceptionOf(failure))
        if (const auto *api = dynamic_cast<const ApiException *>(app.get()))
            return api->status;
    return std::nullopt;
}

} // namespace

std::optional<OnCallRefusal> onCallRefusalOf(const std::exception_ptr &failure)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is turned away before the try.
    // Rethrowing is the way to get at the type; whatever else was thrown is swallowed and gives an
    // empty result.
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const OnCallRefusal &refusal) {
        return refusal;
    } catch (...) {
    }
    return std::nullopt;
}

OnCallWriteEnd onCallWriteEnd(const std::exception_ptr &failure, const OnCallWriteEffect &effect,
                              const OnCallBoard &before, const OnCallBoard &after)
{
    const bool refused = onCallRefusalOf(failure).has_value();
    const AppExceptionPtr app = refused ? nullptr : appExceptionOf(failure);
    // Neither a refusal nor an app error: the end is passOn and the boards are not compared.
    if (!refused && !app)
        return OnCallWriteEnd::passOn;
    // Comes before the refusal test, since a refusal can carry 404 as well. For a removal, not
    // found means the thing is gone, which is what was wanted.
    if (effect.removes && statusOf(failure) == kNotFound)
        return OnCallWriteEnd::gone;
    if (refused)
        return OnCallWriteEnd::refused;
    // From here on only errors that leave the outcome unknown remain, and the board is the
    // evidence.
    if (!writeOutcomeUnknown(*app))
        return OnCallWriteEnd::failed;
    // Tested before the check runs, so an unknown board is never taken as proof that something was
    // or was not saved.
    if (after.unknown)
        return OnCallWriteEnd::unread;
    if (!effect.seen)
        return OnCallWriteEnd::maybeSaved;
    switch (effect.seen(before, after)) {
    case OnCallWriteSeen::done:
        return OnCallWriteEnd::done;
    case OnCallWriteSeen::notDone:
        return OnCallWriteEnd::failed;
    case OnCallWriteSeen::cannotTell:
        break;
    }
    return OnCallWriteEnd::maybeSaved;
}

OnCallWriteEnd onCallWriteEnd(const std::exception_ptr &failure, const OnCallWriteEffect &effect,
                              const OnCallBoard &before, const OnCallBoardData &board)
{
    return onCallWriteEnd(failure, effect, before, board.shown());
}

QString onCallWriteEndText(OnCallWriteEnd end, const std::exception_ptr &failure, const QString &successText)
{
    switch (end) {
    case OnCallWriteEnd::done:
    case OnCallWriteEnd::gone:
        // A removal that found nothing to remove reads as a success, like one confirmed by the
        // board.
        return successText;
    case OnCallWriteEnd::maybeSaved:
        return QStringLiteral(
            "This change may have been saved. The board shows the setup as read again: check it "
            "before trying again.");
    case OnCallWriteEnd::unread:
        return QStringLiteral("This change may have been saved, but the board could not be read again \u2014 "
                              "reload it before trying again.");
    case OnCallWriteEnd::refused:
        if (const std::optional<OnCallRefusal> refusal = onCallRefusalOf(failure))
            return refusal->message;
        break;
    case OnCallWriteEnd::failed:
    case OnCallWriteEnd::passOn:
        break;
    }
    return teamErrorText(failure);
}

// The check runs after the write, so it holds its arguments by value. The matches function may be
// empty; a changed fingerprint then gives cannotTell.
OnCallWriteCheck scheduleEditSeen(QString scheduleId, QString sentFingerprint,
                                  std::function<bool(const BoardSchedule &)> matches)
{
    return [scheduleId, sentFingerprint, matches](const OnCallBoard &, const OnCallBoard &after) {
        return editSeen(scheduleIn(after, scheduleId), sentFingerprint, matches);
    };
}

OnCallWriteCheck rotationEditSeen(QString rotationId, QString sentFingerprint,
                                  std::function<bool(const BoardRotation &)> matches)
{
    return [rotationId, sentFingerprint, matches](const OnCallBoard &, const OnCallBoard &after) {
        return editSeen(rotationIn(after, rotationId), sentFingerprint, matches);
    };
}

OnCallWriteCheck policyEditSeen(QString policyId, QString sentFingerprint,
                                std::function<bool(const ChainPolicy &)> matches)
{
    return [policyId, sentFingerprint, matches](const OnCallBoard &, const OnCallBoard &after) {
        return editSeen(policyIn(after, policyId), sentFingerprint, matches);
    };
}

OnCallWriteCheck scheduleCreatedSeen(QString name)
{
    return [name](const OnCallBoard &before, const OnCallBoard &after) {
        return createdSeen(before.schedules, after.schedules, name);
    };
}

OnCallWriteCheck rotationCreatedSeen(QString name)
{
    return [name](const OnCallBoard &before, const OnCallBoard &after) {
        return createdSeen(before.rotations, after.rotations, name);
    };
}

OnCallWriteCheck scheduleGoneSeen(QString scheduleId)
{
    return [scheduleId](const OnCallBoard &, const OnCallBoard &after) {
        return goneSeen(scheduleIn(after, scheduleId));
    };
}

OnCallWriteCheck rotationGoneSeen(QString rotationId)
{
    return [rotationId](const OnCallBoard &, const OnCallBoard &after) {
        return goneSeen(rotationIn(after, rotationId));
    };
}

OnCallWriteCheck policyGoneSeen(QString policyId)
{
    return [policyId](const OnCallBoard &, const OnCallBoard &after) {
        return goneSeen(policyIn(after, policyId));
    };
}

// Looks for a cover that was not listed before, has the same two people and lies within a minute
// at both ends. Copying the shared pointer into the closure lets the caller read the new cover's
// id from its own pointer afterwards.
OnCallWriteCheck coverBookedSeen(QString scheduleId, QDateTime start, QDateTime end,
                                 std::optional<QString> addUserId, std::optional<QString> removeUserId,
                                 std::shared_ptr<CoverBooking> booked)
{
    return [=](const OnCallBoard &before, const OnCallBoard &after) {
        const BoardSchedule *now = scheduleIn(after, scheduleId);
        // Covers that are not set differ from an empty list: without them nothing can be said,
        // while an empty list ends as notDone.
        if (!now || !now->covers)
            return OnCallWriteSeen::cannotTell;
        const BoardSchedule *was = scheduleIn(before, scheduleId);
        for (const BoardCover &c : *now->covers) {
            // One listed already is another booking: a second of the same
            // people in the same window is refused.
            if (was && was->covers && itemOf(*was->covers, c.id))
                continue;
            if (c.addUserId == addUserId && c.removeUserId == removeUserId && near(c.start, start) &&
                near(c.end, end)) {
                // Filled in only on a match, and callers that do not need the id may pass null.
                if (booked)
                    *booked = CoverBooking{c.id, scheduleId};
                return OnCallWriteSeen::done;
            }
        }
        return OnCallWriteSeen::notDone;
    };
}

OnCallWriteCheck coverGoneSeen(QString scheduleId, QString coverId)
{
    return [scheduleId, coverId](const OnCallBoard &, const OnCallBoard &after) {
        const BoardSchedule *s = scheduleIn(after, scheduleId);
        // Unlike the other gone checks, a schedule that is not listed gives cannotTell here: only
        // a cover list that is present can show that the cover has left it.
        if (!s || !s->covers)
            return OnCallWriteSeen::cannotTell;
        return goneSeen(itemOf(*s->covers, coverId));
    };
}

} // namespace vo
