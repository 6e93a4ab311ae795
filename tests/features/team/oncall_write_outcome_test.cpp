// How a failed on-call write ends for the user: by the kind of failure, and
// after a lost answer by what the board read again shows; and how each kind of
// write is recognised on that board.

#include "app/core/error/app_exception.h"
#include "app/features/team/oncall_write_outcome.h"
#include "tests/support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo {
namespace {

// Checks how a failed on-call write is classified and worded, and how the checks behind that
// classification read a board. The first test hands onCallWriteEnd a failure, an effect and two
// boards, then passes the resulting end and the same failure to onCallWriteEndText. Its board
// check is a fixed verdict, so the table pins the classification alone. The other two tests run
// the real checks on a board from before the write and one from after it, and expect done, notDone
// or cannotTell.
const QString kSaved = QStringLiteral("Saved");
const QString kMaybe = QStringLiteral("This change may have been saved. The board shows the setup as read "
                                      "again: check it before trying again.");
const QString kUnread = QStringLiteral("This change may have been saved, but the board could not be read "
                                       "again \u2014 reload it before trying again.");

// A fixed day in UTC, so the windows do not depend on the time zone of the machine running the
// test.
QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute, second), QTimeZone::utc());
}

// An empty board that counts as read. Clearing unknown sets it apart from
// OnCallBoard::unknownBoard(), which the first test uses for a board that could not be read again.
OnCallBoard readBoard()
{
    OnCallBoard b;
    b.unknown = false;
    return b;
}

// The backend's own refusal, whose message the refused rows expect word for word. For a removal
// the status matters: 404 ends as gone, while 409 stays a refusal.
std::exception_ptr refusal(std::optional<int> status, const char *code = "not_found")
{
    OnCallRefusal r;
    r.code = QString::fromLatin1(code);
    r.message = QStringLiteral("The backend says no.");
    r.status = status;
    return std::make_exception_ptr(r);
}

std::exception_ptr api(int status)
{
    return std::make_exception_ptr(ApiException(QStringLiteral("API error"), QStringLiteral("/x"), status));
}

// Ignores both boards and returns the given verdict, so a row can pair a failure with a verdict
// without building boards that would produce it.
OnCallWriteCheck says(OnCallWriteSeen seen)
{
    return [seen](const OnCallBoard &, const OnCallBoard &) { return seen; };
}

TEST(OnCallLostAnswer, TheEndFollowsTheFailureAndWhatTheBoardReadAgainShows)
{
    const std::exception_ptr lost =
        std::make_exception_ptr(NetworkException(QStringLiteral("No network connection")));
    const std::exception_ptr timedOut =
        std::make_exception_ptr(NetworkException(QStringLiteral("Connection timed out")));
    const std::exception_ptr forbidden =
        std::make_exception_ptr(AuthException(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized));
    struct Case {
        const char *name;
        std::exception_ptr failure;
        // True for a write that removes something. A 404 then means the thing is already gone,
        // which ends with the success text even when the board was not read again.
        bool removes;
        // Left empty for a write the board cannot show. After a lost answer that ends as
        // maybeSaved, the same as a check that answers cannotTell.
        OnCallWriteCheck seen;
        bool reread; // false: the board could not be read again
        OnCallWriteEnd end;
        QString text;
    };
    const Case cases[] = {
        {"lost, the board shows it made", lost, false, says(OnCallWriteSeen::done), true,
         OnCallWriteEnd::done, kSaved},
        {"timed out, the board shows it not made", timedOut, false, says(OnCallWriteSeen::notDone), true,
         OnCallWriteEnd::failed, QStringLiteral("Check your connection and try again.")},
        {"a gateway's 504, not made: the server's fault, no permission", api(504), false,
         says(OnCallWriteSeen::notDone), true, OnCallWriteEnd::failed,
         QStringLiteral("Something went wrong. Please try again.")},
        {"a gateway's 502, the board cannot tell", api(502), false, says(OnCallWriteSeen::cannotTell), true,
         OnCallWriteEnd::maybeSaved, kMaybe},
        {"lost, a write the board cannot show", lost, false, {}, true, OnCallWriteEnd::maybeSaved, kMaybe},
        {"lost, and the board could not be read again", lost, false, says(OnCallWriteSeen::done), false,
         OnCallWriteEnd::unread, kUnread},
        {"a 500 is an answer: not made, whatever the board", api(500), false, says(OnCallWriteSeen::done),
         true, OnCallWriteEnd::failed, QStringLiteral("Something went wrong. Please try again.")},
        {"a 403 is an answer", forbidden, false, says(OnCallWriteSeen::done), true, OnCallWriteEnd::failed,
         QStringLiteral("You do not have permission to do that.")},
        {"a removal refused with 404 is done", refusal(404), true, {}, true, OnCallWriteEnd::gone, kSaved},
        {"a plain 404 to a removal is done", api(404), true, {}, false, OnCallWriteEnd::gone, kSaved},
        {"an edit refused with 404",
         refusal(404),
         false,
         {},
         true,
         OnCallWriteEnd::refused,
         QStringLiteral("The backend says no.")},
        {"a removal refused otherwise",
         refusal(409, "has_dependents"),
         true,
         {},
         true,
         OnCallWriteEnd::refused,
         QStringLiteral("The backend says no.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OnCallWriteEffect effect{c.removes, c.seen};
        // An unknown board outranks the check: the row that could not read again has a check
        // answering done and still expects unread.
        const OnCallBoard after = c.reread ? readBoard() : OnCallBoard::unknownBoard();
        const OnCallWriteEnd end = onCallWriteEnd(c.failure, effect, readBoard(), after);
        EXPECT_EQ(end, c.end);
        // The wording needs the failure as well as the end, because failed covers a lost
        // connection, a server fault and a missing permission, which have different sentences.
        EXPECT_EQ(onCallWriteEndText(end, c.failure, kSaved), c.text);
    }
    // Not the application's failure: it goes on.
    EXPECT_EQ(
        onCallWriteEnd(std::make_exception_ptr(std::runtime_error("bug")), {}, readBoard(), readBoard()),
        OnCallWriteEnd::passOn);
}

// The name equals the id unless a test changes it. The fingerprint stands for the schedule's
// version, so two fingerprints for one id mean it was changed in between.
BoardSchedule schedule(const char *id, const char *fingerprint)
{
    BoardSchedule s;
    s.id = QString::fromLatin1(id);
    s.name = s.id;
    s.fingerprint = QString::fromLatin1(fingerprint);
    return s;
}

BoardCover cover(const char *id, QDateTime start, QDateTime end, std::optional<QString> add,
                 std::optional<QString> remove = std::nullopt)
{
    return BoardCover{QString::fromLatin1(id), start, end, std::move(add), std::move(remove)};
}

TEST(OnCallWriteChecks, ACoverIsFoundByItsPeopleAndWindowAmongTheNewOnes)
{
    const std::optional<QString> lena = QStringLiteral("u-lena"), max = QStringLiteral("u-max");
    // Asked for 10:00:40 to 18:00:40; the backend keeps minutes.
    const QDateTime start = at(10, 0, 40), end = at(18, 0, 40);
    // The asked times carry 40 seconds and this cover has none: 10:00:40 to 18:00:40 must match
    // 10:00 to 18:00, so the seconds may not count in the comparison.
    const BoardCover booked = cover("c-new", at(10), at(18), lena);
    struct Case {
        const char *name;
        // No value means the board does not list covers, which gives cannotTell. An empty list is
        // an answer: there were none before, so a cover found afterwards is new.
        std::optional<std::vector<BoardCover>> before;
        std::optional<std::vector<BoardCover>> after;
        bool scheduleThere;
        OnCallWriteSeen seen;
        QString id;
    };
    const Case cases[] = {
        {"a new cover of the window, cut to the minute", std::vector<BoardCover>{}, std::vector{booked}, true,
         OnCallWriteSeen::done, QStringLiteral("c-new")},
        {"the same window booked before is another booking", std::vector{booked}, std::vector{booked}, true,
         OnCallWriteSeen::notDone, QString()},
        {"a new cover for other people", std::vector<BoardCover>{},
         std::vector{cover("c-other", at(10), at(18), lena, max)}, true, OnCallWriteSeen::notDone, QString()},
        {"a new cover of another window", std::vector<BoardCover>{},
         std::vector{cover("c-late", at(11), at(19), lena)}, true, OnCallWriteSeen::notDone, QString()},
        {"a board that lists no covers", std::nullopt, std::nullopt, true, OnCallWriteSeen::cannotTell,
         QString()},
        {"the schedule is gone", std::vector<BoardCover>{}, std::nullopt, false, OnCallWriteSeen::cannotTell,
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnCallBoard before = readBoard(), after = readBoard();
        before.schedules = {schedule("sc1", "f1")};
        before.schedules[0].covers = c.before;
        // Without the schedule the later board is read but empty. That gives cannotTell and not
        // notDone, since a missing schedule says nothing about whether the booking was made.
        if (c.scheduleThere) {
            after.schedules = {schedule("sc1", "f2")};
            after.schedules[0].covers = c.after;
        }
        // The check reports the cover it found through this shared booking. It is made anew for
        // each row, so an id left by one row cannot satisfy the next.
        auto into = std::make_shared<CoverBooking>();
        const OnCallWriteCheck check =
            coverBookedSeen(QStringLiteral("sc1"), start, end, lena, std::nullopt, into);
        EXPECT_EQ(check(before, after), c.seen);
        EXPECT_EQ(into->id, c.id);
        // Both ids are filled together when the booking is found and stay empty otherwise.
        EXPECT_EQ(into->scheduleId, c.id.isEmpty() ? QString() : QStringLiteral("sc1"));
    }
}

TEST(OnCallWriteChecks, EditsCreationsAndDeletesAreToldByTheBoardReadAgain)
{
    OnCallBoard before = readBoard();
    before.schedules = {schedule("sc1", "f1")};
    // Tells whether the schedule shows the edit. With the fingerprint still f1 the edit is
    // notDone; once it is f2, this predicate separates done from cannotTell.
    const auto hasCovers = [](const BoardSchedule &s) { return s.covers.has_value(); };
    const auto boardWith = [](std::vector<BoardSchedule> schedules) {
        OnCallBoard b = readBoard();
        b.schedules = std::move(schedules);
        return b;
    };
    BoardSchedule changed = schedule("sc1", "f2");
    // An empty list, not a missing one. It satisfies hasCovers, and it also lets the cancelled
    // cover c1 be seen as gone, where a schedule without a list gives cannotTell.
    changed.covers = std::vector<BoardCover>{};
    // Its id is not on the earlier board, which makes it new although its fingerprint is f1. Its
    // name differs from "Night shift" in case alone.
    BoardSchedule renamed = schedule("sc9", "f1");
    renamed.name = QStringLiteral("night SHIFT");
    struct Case {
        const char *name;
        OnCallWriteCheck check;
        OnCallBoard after;
        OnCallWriteSeen seen;
    };
    const Case cases[] = {
        {"an edit whose fingerprint did not move was not made", scheduleEditSeen("sc1", "f1", hasCovers),
         boardWith({schedule("sc1", "f1")}), OnCallWriteSeen::notDone},
        {"moved on and showing the change", scheduleEditSeen("sc1", "f1", hasCovers), boardWith({changed}),
         OnCallWriteSeen::done},
        {"moved on, changed some other way", scheduleEditSeen("sc1", "f1", hasCovers),
         boardWith({schedule("sc1", "f2")}), OnCallWriteSeen::cannotTell},
        {"the edited item is gone", scheduleEditSeen("sc1", "f1", hasCovers), boardWith({}),
         OnCallWriteSeen::cannotTell},
        {"a new schedule of that name, in any case", scheduleCreatedSeen("Night shift"),
         boardWith({schedule("sc1", "f1"), renamed}), OnCallWriteSeen::done},
        {"only another new schedule", scheduleCreatedSeen("Day shift"),
         boardWith({schedule("sc1", "f1"), renamed}), OnCallWriteSeen::cannotTell},
        {"nothing new", scheduleCreatedSeen("sc1"), boardWith({schedule("sc1", "f1")}),
         OnCallWriteSeen::notDone},
        {"a deleted schedule is gone", scheduleGoneSeen("sc1"), boardWith({}), OnCallWriteSeen::done},
        {"a schedule still there was not deleted", scheduleGoneSeen("sc1"),
         boardWith({schedule("sc1", "f1")}), OnCallWriteSeen::notDone},
        {"a cancelled cover no longer listed", coverGoneSeen("sc1", "c1"), boardWith({changed}),
         OnCallWriteSeen::done},
        {"a cancel where no covers are listed", coverGoneSeen("sc1", "c1"),
         boardWith({schedule("sc1", "f2")}), OnCallWriteSeen::cannotTell},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One earlier board serves every row. It already holds a schedule named sc1, so asking
        // whether sc1 was created finds nothing new and gives notDone.
        EXPECT_EQ(c.check(before, c.after), c.seen);
    }
}

} // namespace
} // namespace vo
