// The rules the on-call sheets, cards and flows decide by, without widgets:
// the picker lists, the window and cover checks, the cover presets around
// daylight-saving nights, and the sentences of steps, covers and refusals.

#include "app/features/team/escalation_stepper.h"
#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/oncall_modals.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/oncall_week_card.h"
#include "app/features/team/rotation_order_strip.h"
#include "lib/time/calendar.h"
#include "tests/support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo {
namespace {

using R = OnCallSheetRules;

// The three pickers treat the value in use differently: the delay and zone lists take in a value
// they lack, while the repeat list only marks the one it already has.
TEST(OnCallPickers, DelayRepeatAndZoneLists)
{
    // 7 is not one of the ten stock delays, so it is put in at its sorted place between 5 and 10,
    // which makes eleven. 60 is a stock delay and must not appear twice. Without a current value
    // the ten stock delays stand alone.
    EXPECT_EQ(R::delayValues(7), (std::vector<int>{1, 2, 5, 7, 10, 15, 30, 45, 60, 120, 240}));
    EXPECT_EQ(R::delayValues(60), (std::vector<int>{1, 2, 5, 10, 15, 30, 45, 60, 120, 240}));
    EXPECT_EQ(R::delayValues(std::nullopt).size(), 10u);

    // A choice carries a detail only when it is the value in use, so gathering the labels that
    // have one shows which rows are marked, and that there is never more than one.
    const auto setNow = [](std::optional<qint64> current) {
        QStringList marked;
        for (const auto &c : R::repeatChoices(current))
            if (c.detail)
                marked << c.label;
        return marked;
    };
    // Zero is a real setting and marks "Do not repeat"; an unset value marks nothing. The two must
    // not be merged, or a chain whose repeat is unknown would look as if it were set not to
    // repeat.
    EXPECT_EQ(setNow(0), QStringList{"Do not repeat"});
    EXPECT_EQ(setNow(3), QStringList{"Repeat 3 times"});
    EXPECT_TRUE(setNow(std::nullopt).isEmpty());
    // A count of 9 gets no marked row.
    EXPECT_TRUE(setNow(9).isEmpty());
    // The list starts at zero, so index 1 is the row for one repeat, which has its own wording
    // instead of "1 times".
    EXPECT_EQ(R::repeatChoices(1)[1].label, QStringLiteral("Repeat once"));

    // A zone outside the stock list goes in right behind Europe/Dublin, and the "__other__" entry
    // must still come last.
    const QStringList tokyo = R::timeZoneChoices(QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(tokyo.indexOf("Asia/Tokyo"), tokyo.indexOf("Europe/Dublin") + 1);
    EXPECT_EQ(tokyo.last(), QStringLiteral("__other__"));
    // UTC is on the list already, so asking for it adds no second row and the list has 11 entries.
    EXPECT_EQ(R::timeZoneChoices(QStringLiteral("UTC")).count("UTC"), 1);
    EXPECT_EQ(R::timeZoneChoices(QStringLiteral("UTC")).size(), 11);
}

// Choices come from the board, schedules before people, and are matched against what the step
// holds by a "kind:id" key such as "user:u1".
TEST(OnCallPickers, ChainTargetsSayWhatTheyAreAndLeaveOutWhatIsOnTheStep)
{
    OnCallBoard b;
    b.unknown = false;
    BoardSchedule one, none;
    one.id = QStringLiteral("s1");
    one.name = QStringLiteral("Days");
    // Two targets, but the row expected below says "1 person on it": the rotation r1 is not among
    // the board's rotations, so it adds nobody to the count.
    one.targets = {{QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ada"), {}},
                   {QStringLiteral("rotation"), QStringLiteral("r1"), QStringLiteral("Rota"), {}}};
    none.id = QStringLiteral("s2");
    none.name = QStringLiteral("Empty");
    b.schedules = {one, none};
    // Three kinds of person: Ada can be reached, Demo is listed in notPaged, and Lost is neither.
    // Demo and Lost both leave reachable at its default, so notPaged is the one thing that sets
    // their rows apart.
    BoardPerson ada, demo, lost;
    ada.goalertUserId = QStringLiteral("u1");
    ada.label = QStringLiteral("Ada");
    ada.reachable = true;
    demo.goalertUserId = QStringLiteral("u2");
    demo.label = QStringLiteral("Demo");
    lost.goalertUserId = QStringLiteral("u3");
    lost.label = QStringLiteral("Lost");
    b.people = {ada, demo, lost};
    b.notPaged = {QStringLiteral("u2")};

    // Ada is on the step already, so she gets no row of her own, yet she still counts as the one
    // person on Days.
    const auto choices = R::chainTargetChoices({QStringLiteral("user:u1")}, b);
    QStringList rows;
    // Label, detail and the attention flag are flattened into one string per row, so a single
    // comparison covers order, text and flag.
    for (const auto &c : choices)
        rows << c.label + " | " + c.detail.value_or("") + (c.attention ? " | !" : "");
    // Being left unpaged by design wins over having no way to be reached: Demo gets the
    // explanation without the flag, Lost gets the flag. An empty schedule is flagged too, since
    // adding it would page nobody.
    EXPECT_EQ(rows, (QStringList{"Days | Schedule \u00B7 1 person on it", "Empty | Schedule \u00B7 0 people on it | !",
                                 "Demo | Person \u00B7 Demo account \u2014 not paged by design",
                                 "Lost | Person \u00B7 no working way to be reached | !"}));
    // With all five keys on the step the result is an empty list, not a row saying that nothing is
    // left.
    QSet<QString> all{"schedule:s1", "schedule:s2", "user:u1", "user:u2", "user:u3"};
    EXPECT_TRUE(R::chainTargetChoices(all, b).empty());

    // Unlike the chain choices, this list leaves nobody out and keeps the board's order, so the
    // indexes below are Ada, Demo and Lost.
    const auto people = R::personChoices(b.people, b.notPaged);
    EXPECT_EQ(people[0].detail, QStringLiteral("Reachable by a set-up channel"));
    EXPECT_EQ(people[1].detail, QStringLiteral("Demo account \u2014 not paged by design"));
    EXPECT_FALSE(people[1].attention);
    EXPECT_TRUE(people[2].attention);
}

// The sentences are put together from whichever parts of the refusal are filled in, so a part that
// is missing must leave no blank paragraph behind.
TEST(OnCallPickers, TheConsequenceSaysWhatWouldGoDark)
{
    // With a blast radius of "site-dark" the body speaks of the whole site: who is reached now,
    // what the change does, and whom it is about. The policy name Main is left out, because the
    // site as a whole says more.
    OnCallRefusal dark;
    dark.blastRadius = QStringLiteral("site-dark");
    dark.darkPolicies = {QStringLiteral("Main")};
    dark.reachesNowStructural = {QStringLiteral("Ada"), QStringLiteral("Bo")};
    dark.subjects = {QStringLiteral("Ada")};
    EXPECT_EQ(R::consequence(dark, QStringLiteral("North")),
              (R::Consequence{QStringLiteral("This site would go dark"),
                              QStringLiteral("Right now, alarms at North can reach: Ada, Bo.\n\nAfter this change, an "
                                             "alarm at North would reach nobody.\n\nThis is about: Ada.")}));
    // Without that blast radius the dark policies are named instead. Nobody is listed as reached
    // now and there are no subjects, so the body shrinks to its middle sentence.
    OnCallRefusal part;
    part.darkPolicies = {QStringLiteral("Main"), QStringLiteral("Pumps")};
    EXPECT_EQ(R::consequence(part, QStringLiteral("North")).body,
              QStringLiteral("After this change, alarms escalating through Main, Pumps would reach nobody."));
    // A refusal with nothing filled in still needs a title, so the dialog never opens without one.
    EXPECT_EQ(R::consequence(OnCallRefusal(), QStringLiteral("North")).title, QStringLiteral("Nobody would be reached"));
    // The count picks between "it" and "them"; zero takes the plural.
    EXPECT_EQ(R::cantDeleteFooter(1), QStringLiteral("Remove it there first, then delete."));
    EXPECT_EQ(R::cantDeleteFooter(0), QStringLiteral("Remove them there first, then delete."));
}

// Reading is lenient about leading zeros and strict about everything else, while writing pads to
// two digits, so "7:5" is read and goes out again as "07:05".
TEST(OnCallHours, TimesAreReadStrictlyAndWrittenWithTwoDigits)
{
    // Both sides are optional: a missing text gives a missing time, the same result as a text that
    // can't be read.
    struct Case {
        std::optional<QString> text;
        std::optional<QTime> time;
    };
    // The refusals have different grounds: 24:00 and 7:60 are out of range, "0700" has no colon,
    // "a:b" has no digits, and "1:2:3" has one part too many.
    const Case cases[] = {
        {QStringLiteral("7:5"), QTime(7, 5)},   {QStringLiteral("23:59"), QTime(23, 59)},
        {QStringLiteral("24:00"), std::nullopt}, {QStringLiteral("0700"), std::nullopt},
        {QStringLiteral("7:60"), std::nullopt},  {QStringLiteral("a:b"), std::nullopt},
        {QStringLiteral("1:2:3"), std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R::_parse(c.text), c.time) << c.text.value_or("<none>").toStdString();
    EXPECT_EQ(R::_wire(QTime(7, 5)), QStringLiteral("07:05"));
    // Midnight is a time like others and is written out in full, not as an empty text or as 24:00.
    EXPECT_EQ(R::_wire(QTime(0, 0)), QStringLiteral("00:00"));
}

// A window needs at least one day whether or not it is all day; its times count only when it is
// not.
TEST(OnCallHours, WindowsAreValidWithADayAndUnequalEnds)
{
    const QStringList mon{"mon"};
    // An end before the start is allowed and runs into the next day, so 22:00 to 06:00 is eight
    // hours. A plain check that the end is later would refuse night shifts.
    EXPECT_TRUE(R::windowValid(false, QTime(22, 0), QTime(6, 0), mon)) << "past midnight";
    EXPECT_FALSE(R::windowValid(false, QTime(9, 0), QTime(9, 0), mon)) << "equal ends mean all day";
    // The same equal ends pass once the window is all day, as its times are then not looked at.
    EXPECT_TRUE(R::windowValid(true, QTime(9, 0), QTime(9, 0), mon));
    // Being all day does not make up for having no days.
    EXPECT_FALSE(R::windowValid(true, QTime(9, 0), QTime(17, 0), {}));
    EXPECT_EQ(R::windowPreview("Ada", "Days", false, QTime(6, 0), QTime(18, 0), {"sun", "mon"}),
              QStringLiteral("Ada is on call from 6:00 AM to 6:00 PM, on Sun, Mon, on Days."));
    // All seven days fold into "every day", and an all-day window needs no times, so empty ones
    // are passed.
    EXPECT_EQ(R::windowPreview("Ada", "Days", true, {}, {}, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}),
              QStringLiteral("Ada is on call all day, every day, on Days."));
    // Without days the sentence changes altogether, so that the user is not shown a window with an
    // empty list of days.
    EXPECT_EQ(R::windowPreview("Ada", "Days", true, {}, {}, {}),
              QStringLiteral("Ada would never be on call \u2014 pick at least one day."));
    // No windows at all is another case than a window without days: the advice here is to add one
    // or to take the person off the schedule.
    EXPECT_EQ(R::hoursSummary("Ada", "Days", {}),
              QStringLiteral("Ada would be on call at no time at all. Add a window, or take them off the schedule "
                             "instead."));
}

// Turning a stored rule into an editable intent must not repair it. Filling in days here would
// make a rule that never fires start paging somebody as soon as the hours were saved.
TEST(OnCallHours, ARuleWithoutDaysStaysOneUntilItsWindowIsOpened)
{
    // Times but no days: the rule has a shape, yet matches at no moment.
    ScheduleRule never;
    never.start = QStringLiteral("07:00");
    never.end = QStringLiteral("19:00");
    const HoursIntent kept = R::_fromRule(never);
    EXPECT_TRUE(kept.weekdays.isEmpty());
    // The missing days decide the description, although the times are kept and would be there
    // again once a day is picked.
    EXPECT_EQ(kept.describe(), QStringLiteral("Never \u2014 no days selected"));
    EXPECT_EQ(kept.startTime, QStringLiteral("07:00"));
    ScheduleRule allDay;
    allDay.allDay = true;
    allDay.weekdays = {"sat"};
    // For an all-day rule the times become unset, not empty texts, so the two intents compare
    // equal.
    EXPECT_EQ(R::_fromRule(allDay), (HoursIntent{true, std::nullopt, std::nullopt, {"sat"}}));
}

// Ties a zone to a short way of writing local times, so the table below can be read as wall
// clocks.
struct Local {
    QTimeZone zone;
    QDateTime at(int y, int mo, int d, int h, int mi = 0) const
    {
        // The offset is looked up for each date: the same 6:00 in London is 05:00 UTC in May and
        // 06:00 UTC after the clocks go back in October.
        return caltime::atWallClock(QDate(y, mo, d), QTime(h, mi), zone);
    }
};

// Five presets are built from one moment and a zone. The last two end on a named day, which is
// where dawn, Mondays, Sundays and a change of clock can trip them.
TEST(OnCallCover, PresetsEndWhereThePartSaysAtDawnOnMondaysAndSundaysAndOverAChangeOfClock)
{
    const Local london{QTimeZone("Europe/London")};
    // The label is held next to the end because it is worked out from the end and has to change
    // with it.
    struct Case {
        const char *name;
        QDateTime now;
        QDateTime tomorrowEnd;
        QString tomorrowLabel;
        QDateTime mondayEnd;
    };
    // At 05:00 on Wednesday 8 May the next 6:00 AM is an hour away, yet the preset runs to
    // Thursday's. On Monday 6 May the Monday preset means the 13th, a week on, not the same day.
    // On Sunday 12 May both presets end together, at 6:00 on the 13th.
    const Case cases[] = {
        {"05:00 on a Wednesday", london.at(2024, 5, 8, 5), london.at(2024, 5, 9, 6), "Until 6:00 AM",
         london.at(2024, 5, 13, 6)},
        {"a Monday", london.at(2024, 5, 6, 14), london.at(2024, 5, 7, 6), "Until 6:00 AM", london.at(2024, 5, 13, 6)},
        {"a Sunday", london.at(2024, 5, 12, 14), london.at(2024, 5, 13, 6), "Until 6:00 AM", london.at(2024, 5, 13, 6)},
        // 24 hours after 06:00 on the night the clocks go back is 05:00.
        {"the night the clocks go back", london.at(2024, 10, 26, 20), london.at(2024, 10, 27, 5),
         "Until 5:00 AM", london.at(2024, 10, 28, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto presets = R::_windows(c.now, london.zone);
        // Stops here on a wrong count, because the checks below index up to 4.
        ASSERT_EQ(presets.size(), 5u);
        // The short presets are plain elapsed time from now.
        EXPECT_EQ(presets[0].end, c.now.addSecs(4 * 3600));
        EXPECT_EQ(presets[2].label, QStringLiteral("For 12 hours"));
        EXPECT_EQ(presets[3].end, c.tomorrowEnd);
        // The label must name the end the cover will really have: on the October night it says
        // 5:00 AM, since a fixed "6:00 AM" would promise an hour that nobody covers.
        EXPECT_EQ(presets[3].label, c.tomorrowLabel);
        // Monday's end carries the same shift: 48 hours after 06:00 summer time on Saturday 26
        // October is 05:00 on Monday the 28th.
        EXPECT_EQ(presets[4].end, c.mondayEnd);
        for (const auto &p : presets)
            EXPECT_EQ(p.start, c.now);
    }
}

// Two independent conditions: the people the intent calls for, and a window that ends after both
// its start and now.
TEST(OnCallCover, ACoverNeedsItsPeopleAndAWindowThatEndsLater)
{
    const QDateTime now(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
    // The two flags say whether somebody has been picked to go on and to come off; who they are
    // does not matter to the check.
    struct Case {
        const char *name;
        CoverIntent intent;
        bool on, off;
        QDateTime start, end;
        bool valid;
    };
    // Somebody picked to come off does not stand in for the person an add needs, and a swap with
    // one half missing fails. A start two hours ago is fine while the end is a minute ahead. The
    // last row ends after now, so its order alone makes it invalid.
    const Case cases[] = {
        {"add with a person", CoverIntent::add, true, false, now, now.addSecs(60), true},
        {"add without", CoverIntent::add, false, true, now, now.addSecs(60), false},
        {"off needs only who comes off", CoverIntent::off, false, true, now, now.addSecs(60), true},
        {"swap needs both", CoverIntent::replace, true, false, now, now.addSecs(60), false},
        {"starts in the past, ends later", CoverIntent::add, true, false, now.addSecs(-7200), now.addSecs(60), true},
        {"ended already", CoverIntent::add, true, false, now.addSecs(-7200), now.addSecs(-60), false},
        {"ends before it starts", CoverIntent::add, true, false, now.addSecs(120), now.addSecs(60), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R::coverValid(c.intent, c.on, c.off, c.start, c.end, now), c.valid) << c.name;
}

// A time the clocks skip is moved on by the length of the gap instead of being refused, and the
// note tells the user so beforehand.
TEST(OnCallCover, APickedTimeInTheSkippedHourKeepsItsMinutesAndSaysWhatItWillBe)
{
    struct Case {
        const char *name;
        const char *zone;
        QDate date;
        QTime time;
        QDateTime utc;
        std::optional<QString> note;
    };
    // The skipped time is read with the offset from before the change: 2:30 in New York at minus
    // five hours is 07:30 UTC, which the new offset shows as 3:30. A time that happens twice takes
    // the earlier offset, so 1:30 at minus four hours is 05:30 UTC, not 06:30, and needs no note.
    const Case cases[] = {
        {"1:42 AM on the night London's clocks go forward", "Europe/London", QDate(2027, 3, 28), QTime(1, 42),
         QDateTime(QDate(2027, 3, 28), QTime(1, 42), QTimeZone::utc()),
         QStringLiteral("1:42 AM does not exist on Sun 28 Mar, when the clocks go forward an hour at 1:00 AM: it will "
                        "be 2:42 AM.")},
        {"2:30 AM on the night New York's clocks go forward", "America/New_York", QDate(2024, 3, 10), QTime(2, 30),
         QDateTime(QDate(2024, 3, 10), QTime(7, 30), QTimeZone::utc()),
         QStringLiteral("2:30 AM does not exist on Sun 10 Mar, when the clocks go forward an hour at 2:00 AM: it will "
                        "be 3:30 AM.")},
        {"1:30 AM, which happens twice, is the first", "America/New_York", QDate(2024, 11, 3), QTime(1, 30),
         QDateTime(QDate(2024, 11, 3), QTime(5, 30), QTimeZone::utc()), std::nullopt},
        {"an ordinary morning", "America/New_York", QDate(2024, 5, 6), QTime(9, 15),
         QDateTime(QDate(2024, 5, 6), QTime(13, 15), QTimeZone::utc()), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QTimeZone zone(c.zone);
        // QDateTime compares moments, not the zones they are written in, so the expected values
        // can be given in UTC.
        EXPECT_EQ(R::localInstant(c.date, c.time, zone), c.utc);
        // The note has to agree with the moment above: the time after "it will be" is the one that
        // gets booked.
        EXPECT_EQ(R::skippedTimeNote(c.date, c.time, zone), c.note);
    }
}

// The wording depends on intent and on which parts of a refusal are there; the window text itself
// is left to formatWindow.
TEST(OnCallFlowsWording, CoversAndRefusalsAreToldInWords)
{
    // The real clock will do, because the expected text is built with the same now as the text
    // under test.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    BoardSchedule s;
    s.name = QStringLiteral("Days");
    // Mind the order of the values: the later moment, an hour on, comes before the intent, and now
    // comes last.
    CoverRequest r{QStringLiteral("Bo"), QStringLiteral("u2"), now.addSecs(3600), CoverIntent::replace,
                   QStringLiteral("Ada"), QStringLiteral("u1"), now};
    const QString w = formatWindow(r.start, r.end, now);
    EXPECT_EQ(OnCallBoardFlows::_coverConsequence(r, s, now), w + ", pages for Days go to Bo instead of Ada.");
    // The request keeps both people while the intent changes, so this also shows that Bo is not
    // mentioned when somebody just comes off, and that Ada is not mentioned for an add.
    r.intent = CoverIntent::off;
    EXPECT_EQ(OnCallBoardFlows::_coverConsequence(r, s, now), w + ", Ada gets no pages for Days, and nobody replaces them.");
    r.intent = CoverIntent::add;
    EXPECT_EQ(OnCallBoardFlows::_coverConsequence(r, s, now), w + ", pages for Days also go to Bo. Nobody comes off.");

    // Without a window to name, the backend's own sentence is passed on.
    OnCallRefusal clash;
    clash.code = QStringLiteral("cover_conflict");
    clash.message = QStringLiteral("Overlaps.");
    EXPECT_EQ(OnCallBoardFlows::_coverRefusalText(clash, now), QStringLiteral("Overlaps.")) << "without a window";
    // Once the window is known the client writes its own sentence and drops the backend's, because
    // it can say when the booked cover runs and whose it is.
    clash.conflictingWindow = {now, now.addSecs(3600)};
    clash.subjects = {QStringLiteral("Ada"), QStringLiteral("Bo")};
    EXPECT_EQ(OnCallBoardFlows::_coverRefusalText(clash, now),
              "Ada and Bo already has cover booked " + formatWindow(now, now.addSecs(3600), now) +
                  ". Change that one, or pick a different window.");
    // Without subjects the sentence still needs somebody to speak of.
    clash.subjects.clear();
    EXPECT_TRUE(OnCallBoardFlows::_coverRefusalText(clash, now).startsWith("That person already"));
}

// One step is changed from case to case, so the order of the blocks matters: flags set in one are
// still set in the next.
TEST(OnCallFlowsWording, AStepIsToldByWhatIsOnItAndWhomItReaches)
{
    OnCallBoard board;
    board.unknown = false;
    ChainStep s;
    EXPECT_EQ(OnCallBoardFlows::_stepSubtitle(board, s), QStringLiteral("Nothing is on this step."));
    ChainTarget night{QStringLiteral("schedule"), QStringLiteral("n"), QStringLiteral("Nights"), false, {}};
    ChainTarget ada{QStringLiteral("user"), QStringLiteral("a"), QStringLiteral("Ada"), false, {}};
    ChainTarget room{QStringLiteral("slack"), QStringLiteral("c"), QStringLiteral("#room"), true, {}};
    // Neither reaches nor reachesNobody is filled in here, so the sentence claims nothing about
    // who is reached. Unknown must not read as nobody.
    s.targets = {night, ada};
    EXPECT_EQ(OnCallBoardFlows::_stepSubtitle(board, s), QStringLiteral("Pages Nights (schedule), Ada (person)."));
    // The people reached are told in their own order, Bo before Ada, not in that of the targets.
    s.reaches = {QStringLiteral("Bo"), QStringLiteral("Ada")};
    EXPECT_EQ(OnCallBoardFlows::_stepSubtitle(board, s),
              QStringLiteral("Pages Nights (schedule), Ada (person) \u2014 reaching Bo, Ada."));
    s.targets = {night};
    s.reaches.clear();
    // An empty list is not enough for this wording; the flag has to say that the step resolves to
    // no one.
    s.reachesNobody = true;
    EXPECT_EQ(OnCallBoardFlows::_stepSubtitle(board, s),
              QStringLiteral("Pages Nights (schedule) \u2014 which resolves to no one."));
    // A channel is told, so the step is not said to reach no one.
    s.targets = {room};
    EXPECT_EQ(OnCallBoardFlows::_stepSubtitle(board, s),
              QStringLiteral("Pages #room (other destination) \u2014 which resolves to no person; only #room is told."));

    // Zero has a sentence of its own, since "repeats 0 times" would hide that repeating was
    // switched off.
    EXPECT_EQ(OnCallBoardFlows::repeatSuccess("Main", 1), QStringLiteral("Main repeats 1 time"));
    EXPECT_EQ(OnCallBoardFlows::repeatSuccess("Main", 3), QStringLiteral("Main repeats 3 times"));
    EXPECT_EQ(OnCallBoardFlows::repeatSuccess("Main", 0), QStringLiteral("Main no longer repeats"));
    ChainPolicy p;
    // The wait offered for a new step copies the last step's, and falls back to 5 minutes when
    // there is no step or when that step's wait is unset.
    EXPECT_EQ(OnCallBoardFlows::offeredDelay(p), 5);
    p.steps = {ChainStep{}};
    EXPECT_EQ(OnCallBoardFlows::offeredDelay(p), 5) << "the last step's wait is not given";
    p.steps.back().delayMinutes = 15;
    EXPECT_EQ(OnCallBoardFlows::offeredDelay(p), 15);
}

// Positions are passed in counting from zero and spoken counting from one.
TEST(OnCallStepperWording, RepeatWaitsAndLabels)
{
    // Unset and zero are different answers: one says the number isn't known, the other that the
    // chain never repeats.
    EXPECT_EQ(EscalationStepper::repeatValue(std::nullopt), QStringLiteral("Unknown"));
    EXPECT_EQ(EscalationStepper::repeatValue(0), QStringLiteral("Never"));
    EXPECT_EQ(EscalationStepper::repeatValue(1), QStringLiteral("Once"));
    EXPECT_EQ(EscalationStepper::repeatValue(4), QStringLiteral("4 times"));
    // An unset time gives no text at all, so that callers can leave the phrase out; zero does have
    // a text.
    EXPECT_EQ(EscalationStepper::atText(std::nullopt), std::nullopt);
    EXPECT_EQ(EscalationStepper::atText(0), QStringLiteral("Straight away"));
    EXPECT_EQ(EscalationStepper::atText(90), QStringLiteral("After 1h 30m"));

    ChainPolicy p;
    // A repeat of 2 is set before there are steps: the check for an empty chain comes first, so
    // the count is not mentioned.
    p.repeat = 2;
    EXPECT_EQ(EscalationStepper::repeatExplanation(p), QStringLiteral("Nothing to repeat \u2014 the chain has no steps."));
    p.steps = {ChainStep{}, ChainStep{}, ChainStep{}};
    EXPECT_EQ(EscalationStepper::repeatExplanation(p),
              QStringLiteral("It runs steps 1\u20133 again 2 times, then stops escalating."));
    // One step and one repeat take the singular twice over: "step 1" in place of a range, and
    // "once" in place of a count.
    p.steps.resize(1);
    p.repeat = 1;
    EXPECT_EQ(EscalationStepper::repeatExplanation(p), QStringLiteral("It runs step 1 again once, then stops escalating."));
    p.repeat = 0;
    EXPECT_EQ(EscalationStepper::repeatExplanation(p), QStringLiteral("After the last step, the chain stops escalating."));

    ChainStep s;
    s.delayMinutes = 5;
    s.targets = {{QStringLiteral("schedule"), "n", QStringLiteral("Night rota"), false, {}},
                 {QStringLiteral("user"), "a", QStringLiteral("Person A"), false, {}}};
    // Position 1 is spoken as step 2. The 15 is when the step begins, and is unrelated to the 5
    // minutes it waits itself. The last argument adds the invitation to change it.
    EXPECT_EQ(EscalationStepper::stepLabel(1, s, 15, true),
              QStringLiteral("Step 2, After 15 minutes, reaches Night rota and Person A. Change this step."));
    // Without a start time the phrase drops out together with its comma, and a step without
    // targets is still given a sentence.
    EXPECT_EQ(EscalationStepper::stepLabel(0, ChainStep{}, std::nullopt, false), QStringLiteral("Step 1, reaches nothing."));
    // From position 0 the chain moves to step 2: one more for the next step, and one more for
    // counting from one.
    EXPECT_EQ(EscalationStepper::waitText(s, 0, false),
              QStringLiteral("Waits 5 minutes for an acknowledgement, then moves to step 2"));
    s.delayMinutes.reset();
    // The last argument makes the chain go round to step 1, whatever the position, and an unset
    // wait is said to be unknown instead of zero.
    EXPECT_EQ(EscalationStepper::waitText(s, 2, true),
              QStringLiteral("Waits an unknown time for an acknowledgement, then starts again from step 1"));
}

TEST(OnCallStepperWording, PeopleAndNobodyNotes)
{
    using Line = EscalationStepper::PersonLine;
    using T = EscalationStepper::Tone;
    // One person is changed field by field below, so each check builds on the values left by those
    // before it.
    StepPerson p{QStringLiteral("text message"), true, "u", QStringLiteral("Ada"), false, true};
    EXPECT_EQ(EscalationStepper::personLine(p), (Line{"Ada is paged directly \u00B7 paged by text message", T::reachable}));
    // No longer direct, so Ada is there by being on call; with the channels unset, the line falls
    // back to a general phrase.
    p.direct = false;
    p.channels.reset();
    EXPECT_EQ(EscalationStepper::personLine(p), (Line{"Ada is on call now \u00B7 paged by a set-up channel", T::reachable}));
    // False is a warning, while unset, two lines on, is a muted line without any claim about
    // reach. Treating unset as false would raise alarms about people nobody has checked.
    p.reachable = false;
    EXPECT_EQ(EscalationStepper::personLine(p), (Line{"Ada is on call now and can\u2019t be reached", T::warning}));
    p.reachable.reset();
    EXPECT_EQ(EscalationStepper::personLine(p), (Line{"Ada is on call now", T::muted}));
    // Not being paged by design outranks the rest: even a direct target is no longer said to be
    // paged, and the tone stays muted.
    p.direct = true;
    p.notPaged = true;
    EXPECT_EQ(EscalationStepper::personLine(p),
              (Line{"Ada is on this step \u00B7 Demo account \u2014 not paged by design", T::muted}));

    ChainStep s;
    s.targets = {{QStringLiteral("schedule"), "n", QStringLiteral("Nights"), false, {}}};
    // The flag next to the empty list says whether the list is known: true means nobody is on
    // call, false means it could not be told.
    EXPECT_EQ(EscalationStepper::nobodyNote(s, StepOnNow{{}, true}, false),
              QStringLiteral("Nobody on this step is on call right now"));
    EXPECT_EQ(EscalationStepper::nobodyNote(s, StepOnNow{{}, false}, false),
              QStringLiteral("Who is on call on this step right now is unknown"));
    EXPECT_EQ(EscalationStepper::nobodyNote(s, StepOnNow{{}, true}, true), std::nullopt) << "its warning says it";
    // An opaque target is not a person who could be on call, so a note about nobody would mislead.
    s.targets.front().opaque = true;
    EXPECT_EQ(EscalationStepper::nobodyNote(s, StepOnNow{{}, true}, false), std::nullopt);
}

// Holder and next are positions in the order. Both depend on the next hand-off still lying ahead,
// since past it the board's holder may be out of date.
TEST(OnCallStripRules, HolderNextAndLabels)
{
    const QDateTime now(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
    BoardRotation r;
    for (int i = 0; i < 3; ++i)
        r.participants.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("P%1").arg(i), i});
    // The last of three holds the turn, so the next one has to wrap: from position 2 to 0.
    r.activeParticipant = r.participants[2];
    r.nextHandoffTimes = {now.addSecs(3600)};
    EXPECT_EQ(RotationOrderStrip::holderPosition(r, now), 2);
    EXPECT_EQ(RotationOrderStrip::nextPosition(r, now), 0) << "wraps round";
    // A hand-off at exactly now already counts as past. The holder is then unknown, and with it
    // whoever comes next.
    r.nextHandoffTimes = {now};
    EXPECT_EQ(RotationOrderStrip::holderPosition(r, now), std::nullopt) << "stale";
    EXPECT_EQ(RotationOrderStrip::nextPosition(r, now), std::nullopt);
    // With no hand-off planned there is nothing that could have passed, so the holder stands, but
    // nobody is waiting for a turn.
    r.nextHandoffTimes.clear();
    EXPECT_EQ(RotationOrderStrip::holderPosition(r, now), 2);
    EXPECT_EQ(RotationOrderStrip::nextPosition(r, now), std::nullopt) << "no hand-off, no next";
    r.participants.resize(1);
    r.nextHandoffTimes = {now.addSecs(3600)};
    EXPECT_EQ(RotationOrderStrip::nextPosition(r, now), std::nullopt) << "one participant";

    // The width limit is inclusive: 680 is enough for three cards, and one less stacks them.
    EXPECT_TRUE(RotationOrderStrip::sideBySide(3, 680, 4));
    EXPECT_FALSE(RotationOrderStrip::sideBySide(3, 679, 4));
    // Position 1 is spoken as 2. The holding and the next flag each add a phrase, and none or
    // false adds nothing.
    EXPECT_EQ(RotationOrderStrip::cardLabel(1, {"u", "Person B", 1}, RotationHolding::none, true, {}),
              QStringLiteral("Position 2, Person B, next"));
    EXPECT_EQ(RotationOrderStrip::cardLabel(0, {"u", "Lena", 0}, RotationHolding::turnNotPaged, false, {}),
              QStringLiteral("Position 1, Lena, has the turn, not paged right now"));

    // The week grid has the same kind of inclusive limit, at 840.
    EXPECT_TRUE(OnCallWeekCard::showsGrid(840, 4));
    EXPECT_FALSE(OnCallWeekCard::showsGrid(839, 4));
}

// A spoken cell must keep apart what the grid shows by its looks: not read, read and empty, and
// read up to a certain time.
TEST(OnCallWeekCardWording, CellsAreSpokenWithTheirScheduleAndDay)
{
    const QString day = QStringLiteral("Today, Tue 14 Jan");
    // Unset entries mean the day has not been read; the empty list below means it was read and
    // nobody is on it.
    EXPECT_EQ(OnCallWeekCard::_spokenCell("Day rota", day, std::nullopt, std::nullopt),
              QStringLiteral("Day rota, Today, Tue 14 Jan: not read yet"));
    EXPECT_EQ(OnCallWeekCard::_spokenCell("Day rota", day, std::vector<WeekEntry>{}, std::nullopt),
              QStringLiteral("Day rota, Today, Tue 14 Jan: nobody"));
    // Of these three states only reachable adds words about now. The last flag adds "cover", and
    // the entries are joined by semicolons because each has commas of its own.
    const std::vector<WeekEntry> cell{{"a", "Person A", "until 8:00 AM", WeekEntryNow::notNow, false},
                                      {"b", "Person B", "from 8:00 AM", WeekEntryNow::reachable, true},
                                      {"c", "Person C", "All day", WeekEntryNow::reachUnknown, false}};
    EXPECT_EQ(OnCallWeekCard::_spokenCell("Day rota", day, cell, std::nullopt),
              QStringLiteral("Day rota, Today, Tue 14 Jan: Person A, until 8:00 AM; Person B, from 8:00 AM, on call now, "
                             "can be reached, cover; Person C, All day"));
    // Built in the zone the formats write in; with another zone the text would not say 3:00 PM on
    // every machine.
    const QDateTime three = QDateTime(QDate(2025, 1, 14), QTime(15, 0), SolvaneFormats::localZone());
    // The day was read up to three o'clock, so "nobody" may be claimed only until then.
    EXPECT_EQ(OnCallWeekCard::_spokenCell("Day rota", day, std::vector<WeekEntry>{}, three),
              QStringLiteral("Day rota, Today, Tue 14 Jan: nobody until 3:00 PM, not read after"));
    EXPECT_EQ(OnCallWeekCard::_notReadAfter(three), QStringLiteral("Not read after 3:00 PM"));
}

} // namespace
} // namespace vo
