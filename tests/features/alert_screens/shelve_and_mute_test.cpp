// Shelving and muting for oneself: the end times by the wall clock (the end
// of the shift at 18:00, a custom time of day, across daylight-saving
// changes), what a mute and an un-mute send, and the sheets' flows with their
// refusals and failures.

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/alert_screens/alarm_mute_sheet.h"
#include "app/features/alert_screens/alert_list_rows.h"
#include "app/features/alert_screens/shelve_sheet.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/auth/demo_session.h"
#include "lib/async/spawn.h"
#include "lib/time/wire_instant.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

using alerts::Alert;
using alerts::AlertMuteScope;
using test::alertOf;

// Builds an instant from a wall-clock reading in a named zone and hands it back in UTC, so cases
// can be written as the user's clock shows them while comparisons work on instants. Six in the
// evening in New York on 9 March 2024 becomes 23:00 UTC, and six the next evening becomes 22:00
// UTC, which is how a 23-hour step shows up in the expected values. Avoid it for a clock time that
// a daylight-saving change skips, since such a reading names no real instant.
QDateTime wall(const char *zone, int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone)).toUTC();
}

// Checks one rule through three functions: the bare calculation, the mute sheet's choices and the
// shelve sheet's choices must agree on the same instant. The boundary is strict, so at 17:59:59
// the shift ends one second later, while at 18:00:00 it ends a full day on and a choice can't
// yield an end that has already come.
TEST(ShelveAndMuteEnds, TheEndOfTheShiftIsTheNextSixPmOnTheWallClock)
{
    struct Case {
        const char *what;
        const char *zone;
        QDateTime now;
        QDateTime expected;
    };
    const std::vector<Case> cases{
        {"a second before six", "Europe/London", wall("Europe/London", 2026, 3, 4, 17, 59, 59),
         wall("Europe/London", 2026, 3, 4, 18, 0)},
        {"six exactly: tomorrow's", "Europe/London", wall("Europe/London", 2026, 3, 4, 18, 0),
         wall("Europe/London", 2026, 3, 5, 18, 0)},
        {"late evening", "Europe/London", wall("Europe/London", 2026, 3, 4, 23, 30),
         wall("Europe/London", 2026, 3, 5, 18, 0)},
        // Across the changes of 2024, still six on the clock (23 and 25 hours on).
        {"New York, the evening before spring", "America/New_York",
         wall("America/New_York", 2024, 3, 9, 18, 0), wall("America/New_York", 2024, 3, 10, 18, 0)},
        {"New York, the evening before autumn", "America/New_York",
         wall("America/New_York", 2024, 11, 2, 19, 0), wall("America/New_York", 2024, 11, 3, 18, 0)},
        {"London, the evening before spring", "Europe/London", wall("Europe/London", 2024, 3, 30, 18, 0),
         wall("Europe/London", 2024, 3, 31, 18, 0)},
        {"London, the evening before autumn", "Europe/London", wall("Europe/London", 2024, 10, 26, 18, 30),
         wall("Europe/London", 2024, 10, 27, 18, 0)},
    };
    // The sizes are asserted rather than expected because back() on an empty vector is undefined;
    // an assertion leaves the test before reaching it. The end of the shift must also stay last in
    // both lists, as these checks find it by position.
    for (const Case &c : cases) {
        const QTimeZone zone(c.zone);
        EXPECT_EQ(nextSixPm(c.now, zone), c.expected) << c.what;
        const auto mute = alarmMuteDurations(c.now, zone);
        const auto shelve = shelveOptions(c.now, zone);
        ASSERT_EQ(mute.size(), 4u);
        ASSERT_EQ(shelve.size(), 4u);
        EXPECT_EQ(mute.back(), (MuteEndOption{"Until end of shift", c.expected})) << c.what;
        EXPECT_EQ(shelve.back(), (ShelveOption{"Until end of shift", c.expected})) << c.what;
    }
    // The fixed choices are elapsed time, not clock readings. From 09:00 in London they end at
    // 10:00, 13:00 and 17:00, and their positions matter too, because the sheets' tests further
    // down pick rows by index.
    const QDateTime now = wall("Europe/London", 2026, 3, 4, 9, 0);
    const auto options = shelveOptions(now, QTimeZone("Europe/London"));
    EXPECT_EQ(options[0], (ShelveOption{"1 hour", now.addSecs(3600)}));
    EXPECT_EQ(options[1], (ShelveOption{"4 hours", now.addSecs(4 * 3600)}));
    EXPECT_EQ(options[2], (ShelveOption{"8 hours", now.addSecs(8 * 3600)}));
}

// A picked time carries no date, so customShelveEnd must choose the day: today if the time is
// still ahead on the zone's clock, otherwise tomorrow. The cases cover both outcomes, then the
// nights on which a clock day isn't 24 hours long.
TEST(ShelveAndMuteEnds, ACustomTimeOfDayIsTheNextOneOnTheWallClock)
{
    const QTimeZone london("Europe/London");
    const QTimeZone newYork("America/New_York");
    struct Case {
        const char *what;
        // A reference, so the zones declared above the table must outlive it. A temporary zone
        // written straight into a row would be gone by the time the loop reads it.
        const QTimeZone &zone;
        QDateTime now;
        QTime picked;
        QDateTime expected;
    };
    // Two rows need care. The spring row's end is written directly in UTC, 07:30, which is 03:30
    // in New York's summer time, because 02:30 has no instant to build from. The autumn row goes
    // from 9:00 to 8:00 the next day, 23 hours by the clock but 24 hours elapsed, since 13:00 UTC
    // is both 9:00 before the change and 8:00 after it.
    const std::vector<Case> cases{
        {"later today", london, wall("Europe/London", 2026, 3, 4, 9, 0), QTime(15, 30),
         wall("Europe/London", 2026, 3, 4, 15, 30)},
        {"earlier in the day: tomorrow", london, wall("Europe/London", 2026, 3, 4, 9, 0), QTime(7, 30),
         wall("Europe/London", 2026, 3, 5, 7, 30)},
        {"this minute, seconds past it: tomorrow", london, wall("Europe/London", 2026, 3, 4, 9, 0, 20),
         QTime(9, 0), wall("Europe/London", 2026, 3, 5, 9, 0)},
        {"past midnight", london, wall("Europe/London", 2026, 3, 4, 23, 20), QTime(0, 20),
         wall("Europe/London", 2026, 3, 5, 0, 20)},
        // Tomorrow's 2:30 does not exist in New York: it lands after the gap, at 3:30.
        {"into the spring gap", newYork, wall("America/New_York", 2024, 3, 9, 9, 0), QTime(2, 30),
         QDateTime(QDate(2024, 3, 10), QTime(7, 30), QTimeZone::utc())},
        {"across the autumn change", newYork, wall("America/New_York", 2024, 11, 2, 9, 0), QTime(8, 0),
         wall("America/New_York", 2024, 11, 3, 8, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(customShelveEnd(c.now, c.picked, c.zone), c.expected) << c.what;
    // The picker proposes the time an hour on, past midnight too.
    EXPECT_EQ(proposedShelveTime(wall("Europe/London", 2026, 3, 4, 23, 20, 40), london), QTime(0, 20));
    // The proposal is cut to whole minutes: in the check above, 23:20:40 must give exactly 0:20,
    // and QTime's equality would notice 40 seconds left over.
    EXPECT_EQ(proposedShelveTime(wall("Europe/London", 2026, 3, 4, 9, 5), london), QTime(10, 5));
}

// The text functions take the failure as an exception_ptr, so each kind can be tried here without
// a request or a window. A row holds the wording for shelving, un-shelving and acknowledging side
// by side, which makes a change to one that the others don't follow easy to see.
TEST(ShelveAndMuteTexts, FailuresSayWhatTheUserCanDo)
{
    const auto readOnly = std::make_exception_ptr(ActingReadOnlyException("You're viewing as Dana"));
    // A read-only view can be refused through two exception types. Both must show the message they
    // carry, whereas the AuthException below, which differs in its reason, must not let its
    // "Forbidden" reach the user.
    const auto actingAuth =
        std::make_exception_ptr(AuthException("Viewing as Dana", AuthFailureReason::actingReadOnly));
    const auto forbidden =
        std::make_exception_ptr(AuthException("Forbidden", AuthFailureReason::unauthorized));
    const auto conflict = std::make_exception_ptr(ConflictException("That has already changed."));
    const auto network = std::make_exception_ptr(NetworkException("No network connection"));
    EXPECT_EQ(muteErrorText(readOnly), "You're viewing as Dana");
    EXPECT_EQ(muteErrorText(actingAuth), "Viewing as Dana");
    // For a mute, a conflict's own message is passed on. The table below expects the opposite for
    // shelving and acknowledging, where the same exception gives the general wording.
    EXPECT_EQ(muteErrorText(conflict), "That has already changed.");
    EXPECT_EQ(muteErrorText(forbidden), "Couldn't update your mute. Try again.");
    EXPECT_EQ(muteErrorText(network), "Couldn't update your mute. Try again.");

    // Shelving, un-shelving and acknowledging: only a refusal as not allowed
    // speaks of permission; the server's own error is its fault; an answer
    // lost on the way is told as the alerts read back found it.
    const auto internal = std::make_exception_ptr(ApiException("API error: 500", QStringLiteral("/x"), 500));
    const auto unavailable =
        std::make_exception_ptr(ApiException("API error: 503", QStringLiteral("/x"), 503));
    const auto badGateway = std::make_exception_ptr(ApiException("API error: 502", QStringLiteral("/x"), 502));
    const auto expired = std::make_exception_ptr(AuthException("Unauthorized", AuthFailureReason::expired));
    const auto refusedByGrafana =
        std::make_exception_ptr(ApiException("API error: 400", QStringLiteral("/x"), 400));
    // The first flag says whether the write may have been made after all, and the second whether a
    // server error, rather than a lost answer, left it in doubt. So false, false reads "the answer
    // was lost on the way and it was not shelved", and false, true reads "the server had a problem
    // and it was not shelved". The string in front isn't shown in either case.
    const auto notDone = std::make_exception_ptr(alerts::AlertWriteUnsettled("lost", false, false));
    const auto mayHave = std::make_exception_ptr(alerts::AlertWriteUnsettled("lost", true, false));
    const auto notDoneAfter5xx = std::make_exception_ptr(alerts::AlertWriteUnsettled("504", false, true));
    const auto ruledOut = std::make_exception_ptr(alerts::AlertActionRefused("No labels. Nothing was sent."));
    struct Case {
        const char *what;
        std::exception_ptr failure;
        QString shelve, unshelve, acknowledge;
    };
    // What separates the rows is whether the write could have happened. After a 500 or 503 the
    // text says it failed and to try again in a moment; after a 502 or a bare network failure that
    // wasn't read back, it says the alarm may have changed and sends the user to the list first. A
    // 400 or 409 blames neither the server nor permission. Keep that split when adding a status,
    // since inviting a retry of a write that may have landed would mislead.
    const std::vector<Case> cases{
        {"read-only view", readOnly, "You're viewing as Dana", "You're viewing as Dana",
         "You're viewing as Dana"},
        {"read-only at sign-in", actingAuth, "Viewing as Dana", "Viewing as Dana", "Viewing as Dana"},
        {"403", forbidden, kShelveFailed, kUnshelveFailed,
         "Couldn't acknowledge this alarm. You may not have permission."},
        {"401", expired, kShelveFailed, kUnshelveFailed,
         "Couldn't acknowledge this alarm. You may not have permission."},
        {"500", internal, "Couldn't shelve this alarm: the server had a problem. Try again in a moment.",
         "Couldn't un-shelve this alarm: the server had a problem. Try again in a moment.",
         "Couldn't acknowledge this alarm: the server had a problem. Try again in a moment."},
        // A 503 is the service saying it could not take the request: a refusal.
        {"503", unavailable, "Couldn't shelve this alarm: the server had a problem. Try again in a moment.",
         "Couldn't un-shelve this alarm: the server had a problem. Try again in a moment.",
         "Couldn't acknowledge this alarm: the server had a problem. Try again in a moment."},
        {"502, never read back", badGateway,
         "The server had a problem: this alarm may have been shelved. Check the list before trying again.",
         "The server had a problem: this alarm may have been un-shelved. Check the list before trying again.",
         "The server had a problem: this alarm may have been acknowledged. Check the list before trying "
         "again."},
        {"504, read back not done", notDoneAfter5xx,
         "Couldn't shelve this alarm: the server had a problem and it was not shelved. Try again.",
         "Couldn't un-shelve this alarm: the server had a problem and it is still shelved. Try again.",
         "Couldn't acknowledge this alarm: the server had a problem and it was not acknowledged. Try again."},
        {"a refusal of the request", refusedByGrafana, "Couldn't shelve this alarm. Try again.",
         "Couldn't un-shelve this alarm. Try again.", kAcknowledgeFailed},
        {"409", conflict, "Couldn't shelve this alarm. Try again.",
         "Couldn't un-shelve this alarm. Try again.", kAcknowledgeFailed},
        {"lost, read back not done", notDone,
         "Couldn't shelve this alarm: the answer was lost on the way and it was not shelved. Try again.",
         "Couldn't un-shelve this alarm: the answer was lost on the way and it is still shelved. Try again.",
         "Couldn't acknowledge this alarm: the answer was lost on the way and it was not acknowledged. Try "
         "again."},
        {"lost, not to be told", mayHave,
         "The answer was lost on the way: this alarm may have been shelved. Check the list before trying "
         "again.",
         "The answer was lost on the way: this alarm may have been un-shelved. Check the list before trying "
         "again.",
         "The answer was lost on the way: this alarm may have been acknowledged. Check the list before "
         "trying "
         "again."},
        {"lost, never read back", network,
         "The answer was lost on the way: this alarm may have been shelved. Check the list before trying "
         "again.",
         "The answer was lost on the way: this alarm may have been un-shelved. Check the list before trying "
         "again.",
         "The answer was lost on the way: this alarm may have been acknowledged. Check the list before "
         "trying "
         "again."},
        {"ruled out by the alert", ruledOut, "No labels. Nothing was sent.", "No labels. Nothing was sent.",
         "No labels. Nothing was sent."},
    };
    // Shelving and un-shelving share one function and differ by the set of words passed in, so a
    // new kind of failure handled there needs wording in both sets. Acknowledging is asked through
    // its own function and is checked against the same failures.
    for (const Case &c : cases) {
        EXPECT_EQ(alertWriteFailureText(c.failure, kShelveWords), c.shelve) << c.what;
        EXPECT_EQ(alertWriteFailureText(c.failure, kUnshelveWords), c.unshelve) << c.what;
        EXPECT_EQ(acknowledgeFailureText(c.failure), c.acknowledge) << c.what;
    }
    EXPECT_EQ(
        shelveExplanation(QStringLiteral("Pump 3 trip")),
        "Mutes \"Pump 3 trip\" for the chosen window. The alarm keeps firing — this only quiets the noise.");
}

// Covers both directions: muteRequestFor turns an alert and a chosen scope into one write, and
// unmuteTargets intersects the alert's keys with the set of muted keys. A key is the scope's name,
// a colon and the label's value, as in "rule:Pump 3 trip".
TEST(MuteTargets, TheRuleOrTheEquipmentAndOnlyKeysThatAreMuted)
{
    Alert a = alertOf({"4"});
    // The shown name differs from the alertname label on purpose. With equal values the checks
    // couldn't tell which of the two the rule key was taken from.
    a.alertname = QStringLiteral("Shown name");
    a.labels = {{"alertname", "Pump 3 trip"}, {"equipment", "Pump 3"}};
    const QDateTime until = test::tenAm(240);
    EXPECT_EQ(muteRequestFor(a, AlertMuteScope::equipment, until),
              (MuteRequest{AlertMuteScope::equipment, "Pump 3", until}));
    EXPECT_EQ(muteRequestFor(a, AlertMuteScope::rule, until),
              (MuteRequest{AlertMuteScope::rule, "Pump 3 trip", until}));
    // The vectors are compared in order, so the rule comes before the equipment. The tests of
    // half-finished un-mutes further down lean on this order when they make the second write fail.
    EXPECT_EQ(unmuteTargets(a, {"rule:Pump 3 trip", "equipment:Pump 3"}),
              (std::vector<std::pair<AlertMuteScope, QString>>{{AlertMuteScope::rule, "Pump 3 trip"},
                                                               {AlertMuteScope::equipment, "Pump 3"}}));
    EXPECT_EQ(unmuteTargets(a, {"rule:Pump 3 trip"}),
              (std::vector<std::pair<AlertMuteScope, QString>>{{AlertMuteScope::rule, "Pump 3 trip"}}));
    EXPECT_TRUE(unmuteTargets(a, {}).empty());

    // No equipment (or an empty one): no scope to choose, the rule falls back to the name.
    a.labels = {{"equipment", ""}};
    EXPECT_FALSE(muteEquipmentOf(a));
    // The equipment scope is asked for, yet the request comes back with the rule scope, because an
    // empty label counts as no equipment. The alertname label was replaced along with the rest,
    // which is why the target is the shown name.
    EXPECT_EQ(muteRequestFor(a, AlertMuteScope::equipment, until),
              (MuteRequest{AlertMuteScope::rule, "Shown name", until}));
    // An un-mute sends labels only: the shown name is no key.
    EXPECT_TRUE(unmuteTargets(a, {"rule:Shown name"}).empty());
}

// Stands in for the server's side of muting. Each write is noted as one line of text, then made to
// fail if its turn has come, and activeMutes answers from a set the test fills by hand. Writes
// don't alter that set, so a test states for itself what a read back would find.
class RecordingMuteSource final : public alerts::AlertMuteSource {
public:
    QStringList calls;
    int failAt = -1; // the call that fails, counting from 0
    // How it fails; a lost answer once the write was made, unless told otherwise.
    std::exception_ptr failWith =
        std::make_exception_ptr(NetworkException(QStringLiteral("No network connection")));
    QSet<QString> held; // what activeMutes answers, each holding at every site
    bool readFails = false;
    QStringList sites; // the site each write named
    QCoro::Task<std::vector<alerts::AlertMute>> activeMutes() override
    {
        // Thrown inside a coroutine, so the exception is kept in the task and surfaces where the
        // caller awaits it, as a failed request would.
        if (readFails)
            throw NetworkException(QStringLiteral("No network connection"));
        std::vector<alerts::AlertMute> out;
        for (const QString &key : held)
            out.push_back({key, QString(), std::nullopt});
        co_return out;
    }
    QCoro::Task<> mute(AlertMuteScope scope, QString target, QDateTime until, QString site) override
    {
        sites << site;
        // The parts are joined by spaces and the end is given in whole epoch seconds. A target may
        // itself contain spaces, so a test that splits the line has to put the target together
        // again.
        record(alerts::alertMuteScopeName(scope) + u' ' + target + u' ' +
               QString::number(wiretime::epochSeconds(until)));
        // This statement is what makes the function a coroutine. Without it, and with no other co_
        // keyword in the body, a failure from record would be thrown straight at the caller and no
        // task would be returned.
        co_return;
    }
    QCoro::Task<> unmute(AlertMuteScope scope, QString target, QString site) override
    {
        sites << site;
        record(QStringLiteral("unmute ") + alerts::alertMuteScopeName(scope) + u' ' + target);
        co_return;
    }

private:
    void record(const QString &call)
    {
        // The call is noted before it can fail, so a failed write still counts in calls. That
        // models a request which arrived but whose answer didn't. After the append, size() - 1 is
        // this call's own index: failAt 1 strikes the second write, and -1 can't match.
        calls << call;
        if (calls.size() - 1 == failAt)
            std::rethrow_exception(failWith);
    }
};

// A rig whose container binds the recording mute source.
std::unique_ptr<test::ScreenRig> sheetRig(std::shared_ptr<RecordingMuteSource> source)
{
    // The source is bound under its base type, while the test keeps its own pointer to the
    // recording one to set failures and read the calls. The window is shown here because Qt treats
    // the children of a hidden window as hidden, and the tests click and focus them.
    auto rig = std::make_unique<test::ScreenRig>(
        true, std::vector<reactive::Override>{alerts::alertMuteSourceProvider.overrideWithValue(
                  std::shared_ptr<alerts::AlertMuteSource>(source))});
    rig->window->show();
    return rig;
}

// An empty string stands both for a window without a host and for a host that isn't showing, so
// the tests can poll until the text is no longer empty.
QString snackText(QWidget *window)
{
    auto *host = SolvaneSnackHost::of(window);
    return host && host->isShowing() ? host->text() : QString();
}

// Clicks the middle of the widget with that key and runs the pending events so that the press
// takes effect. A missing key gives false rather than a crash; wrap the call in ASSERT_TRUE, or
// the test carries on as though the choice had been made.
bool click(QWidget *window, const QString &key)
{
    QWidget *w = vo::test::findByKey(window, key);
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton);
    vo::test::drainEvents();
    return true;
}

TEST(MuteForMe, TheSheetMutesByEquipmentOrRuleAndReadsTheMutesAgain)
{
    auto source = std::make_shared<RecordingMuteSource>();
    auto rig = sheetRig(source);
    Alert a = alertOf({"4"});
    a.labels = {{"alertname", "Pump 3 trip"}, {"equipment", "Pump 3"}};

    // The sheet's coroutine lasts until the user chooses or dismisses, so it is started on the
    // side and the test goes on to play the user. The sheet is then waited for rather than assumed
    // to be there.
    async::spawn(showAlarmMuteSheet(rig->window.get(), *rig->container, a), QStringLiteral("test"));
    ASSERT_TRUE(
        vo::test::processUntil([&] { return vo::test::findByKey(rig->window.get(), "alarm-mute-sheet"); }));
    QWidget *sheet = vo::test::findByKey(rig->window.get(), "alarm-mute-sheet");
    EXPECT_EQ(vo::test::findByKey<QLabel>(sheet, "alarm-mute-title")->text(), "Mute for you");
    auto *equipment = vo::test::findByKey<MuteScopeChip>(sheet, "alarm-mute-scope-equipment");
    ASSERT_TRUE(equipment);
    EXPECT_EQ(equipment->label(), "All Pump 3");
    EXPECT_TRUE(vo::test::findByKey<MuteScopeChip>(sheet, "alarm-mute-scope-rule")->isSelected());
    // Each chip is a whole tap target, its drawn chip centred with room about
    // it: clear of the explanation above and of the divider below.
    QWidget *explanation = vo::test::findByKey(sheet, "alarm-mute-explanation");
    ASSERT_TRUE(explanation);
    // chipBox is in the chip's own coordinates and is moved into the sheet's before measuring. The
    // gap to the explanation must be at least 8 pixels. The rectangles are QRectF because its
    // bottom() is top plus height, where QRect's would be one pixel less.
    for (const char *key : {"alarm-mute-scope-rule", "alarm-mute-scope-equipment"}) {
        auto *chip = vo::test::findByKey<MuteScopeChip>(sheet, key);
        EXPECT_GE(chip->height(), int(voSpacing(chip).minTapTarget)) << key;
        const QRectF box = chip->chipBox().translated(chip->mapTo(sheet, QPoint()));
        EXPECT_GE(box.top() - QRectF(explanation->mapTo(sheet, QPoint()), explanation->size()).bottom(), 8)
            << key;
        EXPECT_GE(box.left() - chip->mapTo(sheet, QPoint()).x(), 0) << key;
    }
    vo::test::snapshot(sheet, "alarm-mute-sheet");
    // Taken before the choice, so that any growth seen later can be put down to what follows it.
    const int readsBefore = rig->muteReads;
    ASSERT_TRUE(click(rig->window.get(), "alarm-mute-scope-equipment"));
    EXPECT_TRUE(equipment->isSelected());
    // The sheet works out its ends from its own reading of the clock, so the two can't match
    // exactly. The check below allows five seconds either way around four hours.
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(click(rig->window.get(), "alarm-mute-option-1")); // 4 hours
    ASSERT_TRUE(vo::test::processUntil([&] { return !source->calls.isEmpty(); }));
    // "equipment Pump 3" plus the seconds splits into four parts, the target taking two of them.
    // The count is asserted first because the lines after it index the list.
    const QStringList sent = source->calls.first().split(u' ');
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0], "equipment");
    EXPECT_EQ(sent[1] + u' ' + sent[2], "Pump 3");
    EXPECT_NEAR(sent[3].toLongLong(), wiretime::epochSeconds(asked) + 4 * 3600, 5);
    // No listener was held during the mute in this test, so one is opened here and closed at once.
    // What counts is the check after it, that the mutes were read more often than before the
    // choice.
    rig->container->listen(alerts::myAlertMutesProvider, [](const auto &) {}).close();
    EXPECT_TRUE(vo::test::processUntil([&] { return rig->muteReads > readsBefore; }));

    // Without an equipment label the sheet offers no scope and mutes by rule.
    a.labels = {{"alertname", "Pump 3 trip"}, {"equipment", ""}};
    async::spawn(showAlarmMuteSheet(rig->window.get(), *rig->container, a), QStringLiteral("test"));
    ASSERT_TRUE(vo::test::processUntil(
        [&] { return vo::test::findByKey(rig->window.get(), "alarm-mute-option-0"); }));
    EXPECT_FALSE(vo::test::findByKey(rig->window.get(), "alarm-mute-scope-equipment"));
    ASSERT_TRUE(click(rig->window.get(), "alarm-mute-option-0"));
    // The source is shared by both sheets, so the second mute brings the count to two and sits at
    // index 1. The trailing space in the expected prefix marks the end of the target, ruling out a
    // longer rule name.
    ASSERT_TRUE(vo::test::processUntil([&] { return source->calls.size() == 2; }));
    EXPECT_TRUE(source->calls[1].startsWith("rule Pump 3 trip "));
}

// The scopes and the ends of each sheet are a group of choices each: the arrow
// keys move through a group (Home and End to its ends) and never out of it
// into the other; Space picks.
TEST(MuteForMe, TheArrowKeysMoveThroughTheScopesAndTheEnds)
{
    auto source = std::make_shared<RecordingMuteSource>();
    auto rig = sheetRig(source);
    // Qt gives keyboard focus to widgets of the active window, and focusWidget() reports nothing
    // for an inactive one, which would fail every check below.
    QApplication::setActiveWindow(rig->window.get());
    Alert a = alertOf({"4"});
    a.labels = {{"alertname", "Pump 3 trip"}, {"equipment", "Pump 3"}};
    // Sends the key to a widget and returns whichever widget holds the focus afterwards. Each step
    // therefore passes in the widget the previous step ended on.
    const auto key = [](QWidget *at, Qt::Key k) {
        QTest::keyClick(at, k);
        return QApplication::focusWidget();
    };

    async::spawn(showAlarmMuteSheet(rig->window.get(), *rig->container, a), QStringLiteral("test"));
    ASSERT_TRUE(
        vo::test::processUntil([&] { return vo::test::findByKey(rig->window.get(), "alarm-mute-sheet"); }));
    QWidget *sheet = vo::test::findByKey(rig->window.get(), "alarm-mute-sheet");
    auto *rule = vo::test::findByKey<MuteScopeChip>(sheet, "alarm-mute-scope-rule");
    auto *equipment = vo::test::findByKey<MuteScopeChip>(sheet, "alarm-mute-scope-equipment");
    const int ends = int(alarmMuteDurations(QDateTime::currentDateTimeUtc()).size());
    // With fewer than three ends, the second and the last would be the same row, and Down could
    // not be told apart from End.
    ASSERT_GE(ends, 3);
    QWidget *first = vo::test::findByKey(sheet, "alarm-mute-option-0");
    QWidget *second = vo::test::findByKey(sheet, "alarm-mute-option-1");
    QWidget *last = vo::test::findByKey(sheet, QStringLiteral("alarm-mute-option-%1").arg(ends - 1));
    ASSERT_TRUE(rule && equipment && first && second && last);
    rule->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(key(rule, Qt::Key_Right), equipment);
    // Movement stops at the edge of a group instead of wrapping: Right on the last chip leaves the
    // focus where it is, and so does Up on the first end below.
    EXPECT_EQ(key(equipment, Qt::Key_Right), equipment);
    EXPECT_EQ(key(equipment, Qt::Key_Down), equipment) << "the ends are a group of their own";
    EXPECT_EQ(key(equipment, Qt::Key_Home), rule);
    EXPECT_EQ(key(rule, Qt::Key_End), equipment);
    // The rule is selected when the sheet opens, so Space has to do two things: select the
    // equipment and clear the rule.
    key(equipment, Qt::Key_Space);
    EXPECT_TRUE(equipment->isSelected());
    EXPECT_FALSE(rule->isSelected());
    first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(key(first, Qt::Key_Up), first) << "nor are the scopes above them";
    EXPECT_EQ(key(first, Qt::Key_Down), second);
    EXPECT_EQ(key(second, Qt::Key_End), last);
    EXPECT_EQ(key(last, Qt::Key_Home), first);
    EXPECT_TRUE(source->calls.isEmpty()) << "moving picks nothing";
    QTest::keyClick(first, Qt::Key_Escape);
    vo::test::drainEvents();

    async::spawn(showShelveSheet(rig->window.get(), *rig->container, a), QStringLiteral("test"));
    ASSERT_TRUE(
        vo::test::processUntil([&] { return vo::test::findByKey(rig->window.get(), "shelve-sheet"); }));
    // The pointer is fetched anew because the earlier one belongs to the sheet that Escape closed.
    // The chips and rows found in that sheet must not be used from here on either.
    sheet = vo::test::findByKey(rig->window.get(), "shelve-sheet");
    const int shelveEnds = int(shelveOptions(QDateTime::currentDateTimeUtc()).size());
    QWidget *shelveFirst = vo::test::findByKey(sheet, "shelve-option-0");
    QWidget *shelveLast = vo::test::findByKey(sheet, QStringLiteral("shelve-option-%1").arg(shelveEnds - 1));
    QWidget *custom = vo::test::findByKey(sheet, "shelve-option-custom");
    ASSERT_TRUE(shelveFirst && shelveLast && custom);
    shelveFirst->setFocus(Qt::TabFocusReason);
    // The custom row belongs to the same group as the fixed ends and comes after them, so End
    // lands on it and not on the last numbered option; Up from there reaches that option.
    EXPECT_EQ(key(shelveFirst, Qt::Key_End), custom);
    EXPECT_EQ(key(custom, Qt::Key_Up), shelveLast);
    EXPECT_EQ(key(shelveLast, Qt::Key_Home), shelveFirst);
    QTest::keyClick(shelveFirst, Qt::Key_Escape);
    vo::test::drainEvents();
}

// Two refusals at different points: the demo account is turned away before a sheet opens, and the
// read-only view when an un-mute is asked for. One source serves both halves, so the single check
// at the end covers them together.
TEST(MuteForMe, TheDemoAccountAndAReadOnlyViewSendNothing)
{
    auto source = std::make_shared<RecordingMuteSource>();
    auto rig = sheetRig(source);
    const Alert a = alertOf({"4"});
    rig->container->notifier(demoSessionProvider).set(true);
    async::spawn(showAlarmMuteSheet(rig->window.get(), *rig->container, a), QStringLiteral("test"));
    vo::test::drainEvents();
    EXPECT_FALSE(vo::test::findByKey(rig->window.get(), "alarm-mute-sheet"));
    EXPECT_EQ(snackText(rig->window.get()), kMuteDemoRefusal);
    // Switched off again so that the second half meets the read-only view alone. The demo refusal
    // may still be showing, which is why the wait below looks for the new text and not merely for
    // some text.
    rig->container->notifier(demoSessionProvider).set(false);

    ActingAs acting;
    acting.username = QStringLiteral("dana");
    acting.email = QStringLiteral("dana@north.example");
    acting.name = QStringLiteral("Dana");
    rig->container->notifier(actingAsProvider).adopt(acting);
    // The alert must have something to lift. With no muted key there would be no target, and an
    // empty list of calls would prove nothing about the refusal.
    rig->mutes = {QStringLiteral("rule:Alert 4")};
    rig->refresh();
    async::spawn(unmuteAlarmForMe(rig->window.get(), *rig->container, a), QStringLiteral("test"));
    ASSERT_TRUE(vo::test::processUntil(
        [&] { return snackText(rig->window.get()).startsWith("You're viewing as Dana"); }));
    EXPECT_TRUE(source->calls.isEmpty());
}

TEST(MuteForMe, AnUnmuteThatFailsHalfwayStillReadsTheMutesAgain)
{
    auto source = std::make_shared<RecordingMuteSource>();
    // The first un-mute goes through and the second fails. The failure is a 500 and not the
    // default lost answer, so the general wording is expected rather than one based on a read
    // back.
    source->failAt = 1;
    source->failWith =
        std::make_exception_ptr(ApiException("API error: 500", QStringLiteral("/me/alert-mutes"), 500));
    auto rig = sheetRig(source);
    auto watch = rig->container->listen(alerts::myAlertMutesProvider, [](const auto &) {});
    rig->mutes = {QStringLiteral("rule:Alert 4"), QStringLiteral("equipment:Pump 4")};
    rig->refresh();
    const int readsBefore = rig->muteReads;
    async::spawn(unmuteAlarmForMe(rig->window.get(), *rig->container, alertOf({"4"})),
                 QStringLiteral("test"));
    ASSERT_TRUE(vo::test::processUntil([&] { return !snackText(rig->window.get()).isEmpty(); }));
    // Both writes appear because the failing one is noted before it throws. The order, rule then
    // equipment, is what makes the rule the one that was lifted.
    EXPECT_EQ(source->calls, (QStringList{"unmute rule Alert 4", "unmute equipment Pump 4"}));
    EXPECT_EQ(snackText(rig->window.get()), "Couldn't update your mute. Try again.");
    // The rule's mute is gone: the set is read again all the same.
    EXPECT_TRUE(vo::test::processUntil([&] { return rig->muteReads > readsBefore; }));
}

// A mute or un-mute whose answer was lost: the user's mutes, read back, tell
// what became of it.
TEST(MuteForMe, AWriteWhoseAnswerWasLostIsToldFromTheMutesReadBack)
{
    struct Case {
        const char *what;
        bool muting;
        // Kept apart from the rig's own mutes. Those are what the app knows before an un-mute, and
        // these are what the source answers after the write, so a row can describe any outcome
        // without the fake having to simulate it.
        QSet<QString> held; // the mutes read back
        bool readFails;
        QString text;
    };
    const QString rule = QStringLiteral("rule:Alert 4");
    const QString equipment = QStringLiteral("equipment:Pump 4");
    // The same read back means opposite things in the two directions: an empty set says a mute was
    // not made but an un-mute was. With two keys to lift, one still held is neither success nor
    // "nothing changed", so it shares the wording used when the mutes can't be read.
    const std::vector<Case> cases{
        {"mute made", true, {rule}, false, "The answer was lost on the way, but your mute is set."},
        {"mute not made",
         true,
         {},
         false,
         "Couldn't update your mute: the answer was lost on the way and nothing changed. Try again."},
        {"mute unreadable",
         true,
         {},
         true,
         "The answer was lost on the way: your mute may have changed. Check the alarm before trying again."},
        {"both lifted", false, {}, false, "The answer was lost on the way, but your mute is lifted."},
        {"neither lifted",
         false,
         {rule, equipment},
         false,
         "Couldn't update your mute: the answer was lost on the way and nothing changed. Try again."},
        {"one of two lifted",
         false,
         {equipment},
         false,
         "The answer was lost on the way: your mute may have changed. Check the alarm before trying again."},
    };
    // Every row gets a new source and rig, since failAt counts from the source's first call and a
    // leftover snack would satisfy the wait at once. A failed assertion ends the whole test, not
    // just its row, and the trace names the row at fault.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<RecordingMuteSource>();
        source->failAt = c.muting ? 0 : 1; // the write (the second un-mute) lands, its answer does not
        source->held = c.held;
        source->readFails = c.readFails;
        auto rig = sheetRig(source);
        auto watch = rig->container->listen(alerts::myAlertMutesProvider, [](const auto &) {});
        if (c.muting) {
            async::spawn(showAlarmMuteSheet(rig->window.get(), *rig->container, alertOf({"4"})),
                         QStringLiteral("test"));
            ASSERT_TRUE(vo::test::processUntil(
                [&] { return vo::test::findByKey(rig->window.get(), "alarm-mute-option-0"); }));
            ASSERT_TRUE(click(rig->window.get(), "alarm-mute-option-0"));
        } else {
            // Both keys are set as muted beforehand so that two un-mutes are sent; with one there
            // would be no second write to lose.
            rig->mutes = {rule, equipment};
            rig->refresh();
            async::spawn(unmuteAlarmForMe(rig->window.get(), *rig->container, alertOf({"4"})),
                         QStringLiteral("test"));
        }
        ASSERT_TRUE(vo::test::processUntil([&] { return !snackText(rig->window.get()).isEmpty(); }));
        EXPECT_EQ(snackText(rig->window.get()), c.text);
        // The failed write is in the count, so one call for a mute and two for an un-mute mean
        // that nothing was sent again after the answer was lost. The app asks what became of the
        // write instead of repeating it.
        EXPECT_EQ(source->calls.size(), c.muting ? 1 : 2) << "each write is sent once";
    }
}

// The shelving calls are read from the rig's own alert source. The recording mute source is passed
// because sheetRig needs one, and nothing is checked on it here.
TEST(Shelve, TheSheetShelvesUntilTheChosenEndAndFailuresSayWhy)
{
    auto rig = sheetRig(std::make_shared<RecordingMuteSource>());
    rig->alerts = {alertOf({"4"})};
    async::spawn(showShelveSheet(rig->window.get(), *rig->container, rig->alerts[0]), QStringLiteral("test"));
    ASSERT_TRUE(
        vo::test::processUntil([&] { return vo::test::findByKey(rig->window.get(), "shelve-sheet"); }));
    QWidget *sheet = vo::test::findByKey(rig->window.get(), "shelve-sheet");
    EXPECT_EQ(vo::test::findByKey<QLabel>(sheet, "shelve-explanation")->text(),
              shelveExplanation(QStringLiteral("Alert 4")));
    EXPECT_EQ(vo::test::findByKey<SheetOptionRow>(sheet, "shelve-option-custom")->label(), "Custom time…");
    vo::test::snapshot(sheet, "shelve-sheet");
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(click(rig->window.get(), "shelve-option-0"));
    ASSERT_TRUE(vo::test::processUntil([&] { return !rig->source->calls.isEmpty(); }));
    // The line reads as the action, the alert's id and the end as an ISO instant, so splitting on
    // spaces gives three parts. The first option is one hour, checked to within five seconds
    // because the sheet reads the clock itself.
    const QStringList call = rig->source->calls.first().split(u' ');
    EXPECT_EQ(call[0] + u' ' + call[1], "shelve 4");
    EXPECT_NEAR(asked.secsTo(*wiretime::parseIsoInstant(call[2])), 3600, 5);

    // Dismissed: nothing is sent.
    async::spawn(showShelveSheet(rig->window.get(), *rig->container, rig->alerts[0]), QStringLiteral("test"));
    ASSERT_TRUE(
        vo::test::processUntil([&] { return vo::test::findByKey(rig->window.get(), "shelve-sheet"); }));
    QTest::keyClick(vo::test::findByKey(rig->window.get(), "shelve-sheet"), Qt::Key_Escape);
    vo::test::drainEvents();
    // Still the one call from the first sheet, so closing with Escape added nothing.
    EXPECT_EQ(rig->source->calls.size(), 1);

    // A refused un-shelve speaks of permission; the server's own error does not.
    rig->source->failure =
        std::make_exception_ptr(AuthException("Forbidden", AuthFailureReason::unauthorized));
    async::spawn(unshelveAlert(rig->window.get(), *rig->container, rig->alerts[0]), QStringLiteral("test"));
    ASSERT_TRUE(vo::test::processUntil([&] { return !snackText(rig->window.get()).isEmpty(); }));
    EXPECT_EQ(snackText(rig->window.get()), kUnshelveFailed);
    // The old message has to go before the next attempt. Otherwise the wait below would be
    // satisfied by it at once, and the comparison would read the permission text instead of the
    // one for the server's error.
    SolvaneSnackHost::of(rig->window.get())->dismiss();
    rig->source->failure = std::make_exception_ptr(ApiException("API error: 500", QStringLiteral("/x"), 500));
    async::spawn(unshelveAlert(rig->window.get(), *rig->container, rig->alerts[0]), QStringLiteral("test"));
    ASSERT_TRUE(vo::test::processUntil([&] { return !snackText(rig->window.get()).isEmpty(); }));
    EXPECT_EQ(snackText(rig->window.get()),
              "Couldn't un-shelve this alarm: the server had a problem. Try again in a moment.");
}

} // namespace
} // namespace vo::alert_screens
