// On-call time wording: durations, delays, days and clock times read on the
// local calendar (New York and London across the 2024 changes of
// daylight-saving time), spans until an instant, and rule times.

#include "app/features/team/oncall_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo {
namespace {

// Every instant is built in UTC, so the machine's own time zone cannot change a result; the zone
// under test is handed to the functions separately.
QDateTime utc(int y, int mo, int d, int h, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(OnCallTime, MinutesInWordsAndAsDelays)
{
    // Whole hours are spelled out, but a remainder switches to the short form: 60 gives "1 hour"
    // and 61 gives "1h 1m". Hours do not roll over into days (1440 stays "24 hours"), and a
    // negative count stays in minutes even where it makes whole hours, as -120 does.
    const std::pair<int, const char *> cases[] = {
        {0, "0 minutes"}, {1, "1 minute"},  {59, "59 minutes"}, {60, "1 hour"},     {61, "1h 1m"},
        {90, "1h 30m"},   {120, "2 hours"}, {1440, "24 hours"}, {-5, "-5 minutes"}, {-120, "-120 minutes"},
    };
    for (const auto &[minutes, words] : cases) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(describeMinutes(minutes), QString::fromLatin1(words));
        EXPECT_EQ(formatDelay(minutes), QStringLiteral("after ") + QString::fromLatin1(words));
    }
}

TEST(OnCallTime, DaysAreCountedOnTheLocalCalendarAcrossDaylightSavingChanges)
{
    const QTimeZone newYork("America/New_York"), london("Europe/London");
    struct Case {
        const char *name;
        const QTimeZone &zone;
        QDateTime now, at;
        const char *expected;
    };
    // The day word comes from local dates, not from elapsed time. In the London autumn row exactly
    // 24 hours pass, from 12:30 AM to 11:30 PM on the 27th, and the answer is still "Today"; in
    // the spring row only 23 hours pass and it is "Tomorrow". Two days away in either direction,
    // the weekday and date are written out.
    const Case cases[] = {
        // 10:30 PM in New York is already the 4th in UTC.
        {"late evening, tomorrow in UTC", newYork, utc(2024, 11, 3, 15), utc(2024, 11, 4, 3, 30),
         "Today 10:30 PM"},
        {"the night the clocks go forward", newYork, utc(2024, 3, 10, 1), utc(2024, 3, 11, 3, 30),
         "Tomorrow 11:30 PM"},
        {"the 25-hour day in London", london, utc(2024, 10, 26, 23, 30), utc(2024, 10, 27, 23, 30),
         "Today 11:30 PM"},
        {"across the spring change in London", london, utc(2024, 3, 30, 12), utc(2024, 3, 31, 11),
         "Tomorrow 12:00 PM"},
        {"yesterday, before the change", london, utc(2024, 3, 31, 8), utc(2024, 3, 30, 22),
         "Yesterday 10:00 PM"},
        {"two days ahead", london, utc(2024, 10, 26, 12), utc(2024, 10, 28, 9), "Mon 28 Oct 9:00 AM"},
        {"two days back", newYork, utc(2024, 3, 12, 16), utc(2024, 3, 10, 13, 5), "Sun 10 Mar 9:05 AM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDayTime(c.at, c.now, c.zone), QString::fromLatin1(c.expected));
    }
    // Both ends are named relative to the third argument, 3:00 PM on the 9th in New York. The span
    // is 12 hours but reads 6:00 PM to 7:00 AM, because the clocks skip an hour in between.
    EXPECT_EQ(formatWindow(utc(2024, 3, 9, 23), utc(2024, 3, 10, 11), utc(2024, 3, 9, 20), newYork),
              QStringLiteral("Today 6:00 PM until Tomorrow 7:00 AM"));
}

TEST(OnCallTime, AZonesOwnClockStandsBesideTheDevicesWhereTheyDiffer)
{
    // A hand-off at 8:00 AM London time on Saturday 26 December 2026.
    const QDateTime handoff = utc(2026, 12, 26, 8);
    const QTimeZone auckland("Pacific/Auckland"), losAngeles("America/Los_Angeles"), london("Europe/London");
    struct Case {
        const char *name;
        QTimeZone device;
        QString zone;
        const char *there;
    };
    // The weekday is added where the device's date differs: Honolulu is at 10:00 PM on Friday,
    // while Los Angeles has just reached midnight on Saturday and needs none. Dublin shows that
    // clock readings count, not zone names. An empty or unknown zone gives no text.
    const Case cases[] = {
        {"Auckland, the same day", auckland, QStringLiteral("Europe/London"), "8:00 AM in Europe/London"},
        {"Los Angeles, the same day", losAngeles, QStringLiteral("Europe/London"), "8:00 AM in Europe/London"},
        {"Honolulu, the evening before", QTimeZone("Pacific/Honolulu"), QStringLiteral("Europe/London"),
         "Sat 8:00 AM in Europe/London"},
        {"London itself", london, QStringLiteral("Europe/London"), ""},
        {"another name for the same clock", london, QStringLiteral("Europe/Dublin"), ""},
        {"no zone", auckland, QString(), ""},
        {"a name that is no zone", auckland, QStringLiteral("Mars/Olympus"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inZoneClock(handoff, c.zone, c.device), QString::fromLatin1(c.there));
    }
    // The device's own time stays what the row leads with.
    EXPECT_EQ(formatDayTime(handoff, utc(2026, 12, 25, 16, 39), auckland), QStringLiteral("Today 9:00 PM"));
}

TEST(OnCallTime, TimeUntilAnInstant)
{
    const QDateTime now = utc(2024, 5, 1, 8);
    // Time left is rounded down, so 59 minutes 59 seconds is "in 59m", and zero minutes are
    // dropped after whole hours. From 48 hours on only whole days are told: 71h 59m is still "in 2
    // days".
    const std::pair<qint64, const char *> cases[] = {
        {-1000, "now"},
        {0, "now"},
        {900, "now"},
        {30'000, "in 0m"},
        {59 * 60'000 + 59'000, "in 59m"},
        {60 * 60'000, "in 1h"},
        {(5 * 60 + 12) * 60'000, "in 5h 12m"},
        {(47 * 60 + 59) * 60'000, "in 47h 59m"},
        {48 * 3'600'000LL, "in 2 days"},
        {(71 * 60 + 59) * 60'000LL, "in 2 days"},
        {80 * 3'600'000LL, "in 3 days"},
    };
    for (const auto &[ms, expected] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(formatUntil(now.addMSecs(ms), now), QString::fromLatin1(expected));
    }
}

TEST(OnCallTime, RuleTimesZoneNotesAndDates)
{
    // An hour and minute in range become a 12-hour time, with or without leading zeros. Text that
    // is no such time, "24:00" included, comes back unchanged instead of being blanked.
    const std::pair<const char *, const char *> clocks[] = {
        {"07:30", "7:30 AM"},
        {"00:00", "12:00 AM"},
        {"12:00", "12:00 PM"},
        {"13:05", "1:05 PM"},
        {"7:5", "7:05 AM"},
        {"24:00", "24:00"},
        {"07:60", "07:60"},
        {"7", "7"},
        {"ab:cd", "ab:cd"},
        {"1:2:3", "1:2:3"},
        {"", ""},
    };
    for (const auto &[in, out] : clocks) {
        SCOPED_TRACE(in);
        EXPECT_EQ(formatRuleClock(QString::fromLatin1(in)), QString::fromLatin1(out));
    }
    EXPECT_EQ(zoneNote(QStringLiteral("Europe/London")),
              QStringLiteral("Hours are in Europe/London, the schedule\u2019s own time zone."));
    EXPECT_EQ(zoneNote(QString()), QStringLiteral("Hours are in the schedule\u2019s own time zone."));
    EXPECT_EQ(formatDayMonth(QDate(2025, 2, 3)), QStringLiteral("3 Feb"));
    EXPECT_EQ(weekdayShortOf(QDate(2025, 2, 3)), QStringLiteral("Mon"));
    // Monday and Sunday are the two ends of Qt's day numbering, 1 and 7, so a lookup that is off
    // by one shows up here.
    EXPECT_EQ(weekdayShortOf(QDate(2025, 2, 9)), QStringLiteral("Sun"));
}

} // namespace
} // namespace vo
