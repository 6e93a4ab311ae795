/*
 * Lays a board's schedules out as seven local days from today, one lane for each schedule and one
 * cell for each day. deriveOnCallWeek first fixes the day bounds and which days the board's window
 * reaches, then places every shift in each read day it overlaps. Each entry gets its time text,
 * its state at now from nowOf and its cover mark from coverTest, which falls back on memberTest.
 * Shifts and days are half-open: the start belongs to them, the end does not.
 */
#include "app/features/team/oncall_week.h"

#include "lib/time/calendar.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace vo {

namespace {

// Whether a person is on the schedule by cover rather than as a member.
// Inside a temporary block covers do not count, and with a rotation the
// board does not hold the members cannot be told: nobody is cover then.
std::function<bool(const QString &)> memberTest(const OnCallBoard &board, const BoardSchedule &schedule)
{
    // The returned test is true for a person who is not a member, the reverse of what the
    // function's name suggests. This one is false for everybody, so nobody counts as cover by it.
    const auto nobody = [](const QString &) { return false; };
    if (schedule.temporaryBlockCount != 0)
        return nobody;
    QSet<QString> members;
    for (const ScheduleTarget &t : schedule.targets) {
        if (t.kind == QLatin1String("user")) {
            members.insert(t.id);
            continue;
        }
        const auto r = std::find_if(board.rotations.begin(), board.rotations.end(),
                                    [&](const BoardRotation &x) { return x.id == t.id; });
        // One unknown rotation gives up the whole test, since its members would otherwise all be
        // marked as cover.
        if (r == board.rotations.end())
            return nobody;
        for (const RotationParticipant &p : r->participants)
            members.insert(p.goalertUserId);
    }
    return [members](const QString &id) { return !members.contains(id); };
}

// A shift is cover when a cover booked on the schedule adds its person over
// part of it, whoever else they are (a member swapped in for another, on a
// schedule with a temporary block some other day), or when its person is
// no member at all.
std::function<bool(const BoardShift &)> coverTest(const OnCallBoard &board, const BoardSchedule &schedule)
{
    // The member set is built once and held by value, but the schedule is held by reference, so
    // the test must not outlive it.
    return [notMember = memberTest(board, schedule), &schedule](const BoardShift &shift) {
        // Overlap is strict on both sides: a cover that ends at 18:00 does not touch a shift that
        // starts at 18:00.
        if (schedule.covers)
            for (const BoardCover &c : *schedule.covers)
                if (c.addUserId == shift.goalertUserId && c.start < shift.end && shift.start < c.end)
                    return true;
        return notMember(shift.goalertUserId);
    };
}

WeekEntryNow nowOf(const OnCallBoard &board, const BoardShift &shift, const QDateTime &now)
{
    // The end of a truncated shift is not taken as the moment it stops, so such a shift counts as
    // running at any time from its start.
    if (now < shift.start || (!shift.truncated && now >= shift.end))
        return WeekEntryNow::notNow;
    const BoardPerson *p = board.person(shift.goalertUserId);
    if (!p)
        return WeekEntryNow::reachUnknown;
    // Tested before the demo and notPaged flags, so those matter only for a person who is not
    // reachable.
    if (p->reachable)
        return WeekEntryNow::reachable;
    if (p->demoAccount || p->notPaged)
        return WeekEntryNow::notPaged;
    return WeekEntryNow::unreachable;
}

} // namespace

OnCallWeek deriveOnCallWeek(const OnCallBoard &board, const QDateTime &now, const QTimeZone &zone)
{
    OnCallWeek week;
    const QDate today = caltime::localDate(now, zone);
    // Seven days need eight bounds, as day i runs from bounds[i] to bounds[i + 1]. Each is
    // midnight by the wall clock instead of 24 hours after the last, so a day on which the clocks
    // change may be 23 or 25 hours long.
    std::array<QDateTime, 8> bounds;
    for (int i = 0; i < 8; ++i)
        bounds[i] = caltime::atWallClock(today.addDays(i), QTime(0, 0), zone);
    std::array<bool, 7> read{};
    for (int i = 0; i < 7; ++i) {
        week.days[i] = bounds[i].toTimeZone(zone);
        // A day is read if it starts before the window ends. With an end at 15:00 on Wednesday,
        // Wednesday is read and carries that end in notReadAfter, and Thursday is not read. An end
        // exactly at Thursday's midnight leaves Wednesday without a mark. Without a windowEnd all
        // seven days are read.
        read[i] = !board.windowEnd || bounds[i] < *board.windowEnd;
        if (board.windowEnd && read[i] && *board.windowEnd < bounds[i + 1])
            week.notReadAfter[i] = board.windowEnd;
    }
    const auto clock = [&](const QDateTime &t) { return SolvaneFormats::wallClockFields(t.toTimeZone(zone)); };
    week.lanes.reserve(board.schedules.size());
    for (const BoardSchedule &schedule : board.schedules) {
        WeekLane lane;
        lane.schedule = schedule;
        QStringList labels;
        for (const ScheduleTarget &t : schedule.targets)
            labels << t.label;
        lane.caption = labels.join(QStringLiteral(" + "));
        const auto isCover = coverTest(board, schedule);
        for (int i = 0; i < 7; ++i) {
            // The cell of an unread day keeps its default value, whereas a read day without shifts
            // is assigned an empty list below.
            if (!read[i])
                continue;
            const QDateTime &dayStart = bounds[i];
            const QDateTime &dayEnd = bounds[i + 1];
            // The shift is kept beside its entry because the sort needs the real start, and the
            // entry holds only text.
            std::vector<std::pair<const BoardShift *, WeekEntry>> kept;
            for (const BoardShift &shift : schedule.shifts) {
                // A shift that ends exactly at midnight stays out of the day that begins then.
                if (!(shift.start < dayEnd && (shift.truncated || shift.end > dayStart)))
                    continue;
                const bool coversStart = shift.start <= dayStart;
                const bool coversEnd = shift.truncated || shift.end >= dayEnd;
                WeekEntry e;
                e.userId = shift.goalertUserId;
                e.label = shift.label;
                // A shift from Monday 6:00 PM to Tuesday 6:00 AM reads "from 6:00 PM" in Monday's
                // cell and "until 6:00 AM" in Tuesday's.
                if (coversStart && coversEnd)
                    e.timeText = QStringLiteral("All day");
                else if (coversStart)
                    e.timeText = QStringLiteral("until ") + clock(shift.end);
                else if (coversEnd)
                    e.timeText = QStringLiteral("from ") + clock(shift.start);
                else
                    e.timeText = clock(shift.start) + u'\u2013' + clock(shift.end);
                // Judged for the whole shift and not for the day, so a shift running now has the
                // same state in every cell it spans.
                e.now = nowOf(board, shift, now);
                e.isCover = isCover(shift);
                kept.emplace_back(&shift, std::move(e));
            }
            // Label and then user id settle equal starts, so the order in a cell does not hang on
            // the board's order unless all three are equal.
            std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
                if (a.first->start != b.first->start)
                    return a.first->start < b.first->start;
                if (a.second.label != b.second.label)
                    return a.second.label < b.second.label;
                return a.second.userId < b.second.userId;
            });
            std::vector<WeekEntry> cell;
            cell.reserve(kept.size());
            for (auto &k : kept)
                cell.push_back(std::move(k.second));
            lane.cells[i] = std::move(cell);
        }
        week.lanes.push_back(std::move(lane));
    }
    return week;
}

} // namespace vo
