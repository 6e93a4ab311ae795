/*
 * Pins down how local clock times map to instants around daylight-saving changes. The first test
 * runs a table of zone, date and time through atWallTime and compares each result with a UTC
 * instant. The second feeds atWallTime's result into sameWallTimeNextDay, checking both the local
 * clock and the elapsed seconds, and ends with one localDate check.
 */
#include "lib/time/calendar_time.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Expected values are spelled in UTC, which has no clock changes, so they don't depend on the zone
// rules under test.
QDateTime utcTime(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

const QTimeZone kNewYork("America/New_York");
const QTimeZone kLondon("Europe/London");

} // namespace

TEST(CalendarTime, WallTimesOnChangeDaysResolveAfterGapsAndToTheFirstOfTwo)
{
    struct Case {
        const char *zoneName;
        QDate date;
        QTime time;
        QDateTime expected;
    };
    // New York's 2:30 on 10 March never shows on a clock; read at the earlier offset, UTC-5, it is
    // 7:30 UTC. Its 1:30 on 3 November comes twice, at 5:30 and 6:30 UTC, and the earlier is
    // expected.
    const std::vector<Case> cases{
        // New York springs forward at 2:00 on 10 March 2024, falls back at 2:00 on 3 November.
        {"America/New_York", QDate(2024, 3, 10), QTime(1, 59), utcTime(2024, 3, 10, 6, 59)},
        {"America/New_York", QDate(2024, 3, 10), QTime(2, 30), utcTime(2024, 3, 10, 7, 30)}, // 3:30 EDT
        {"America/New_York", QDate(2024, 3, 10), QTime(3, 0), utcTime(2024, 3, 10, 7, 0)},
        {"America/New_York", QDate(2024, 3, 10), QTime(18, 0), utcTime(2024, 3, 10, 22, 0)},
        {"America/New_York", QDate(2024, 11, 3), QTime(1, 30), utcTime(2024, 11, 3, 5, 30)}, // EDT, not EST
        {"America/New_York", QDate(2024, 11, 3), QTime(18, 0), utcTime(2024, 11, 3, 23, 0)},
        // London: 1:00 on 31 March, 2:00 on 27 October.
        {"Europe/London", QDate(2024, 3, 31), QTime(1, 30), utcTime(2024, 3, 31, 1, 30)}, // 2:30 BST
        {"Europe/London", QDate(2024, 3, 31), QTime(18, 0), utcTime(2024, 3, 31, 17, 0)},
        {"Europe/London", QDate(2024, 10, 27), QTime(1, 30), utcTime(2024, 10, 27, 0, 30)},
        {"Europe/London", QDate(2024, 10, 27), QTime(18, 0), utcTime(2024, 10, 27, 18, 0)},
    };
    for (const Case &c : cases) {
        const QTimeZone zone(c.zoneName);
        // Stops the test when the system doesn't know the zone, as the comparison would then mean
        // nothing.
        ASSERT_TRUE(zone.isValid()) << c.zoneName;
        // QDateTime equality compares instants, so the result may be in a different zone from the
        // expected value.
        EXPECT_EQ(caltime::atWallTime(c.date, c.time, zone), c.expected)
            << c.zoneName << " " << c.date.toString(Qt::ISODate).toStdString() << " "
            << c.time.toString().toStdString();
    }
}

TEST(CalendarTime, TheSameTimeTomorrowKeepsTheWallClockAcrossAChange)
{
    // 18:00 the day before each change is 18:00 again the day after, 23 or 25 hours later.
    const QDateTime springEve = caltime::atWallTime(QDate(2024, 3, 9), QTime(18, 0), kNewYork);
    const QDateTime springDay = caltime::sameWallTimeNextDay(springEve, kNewYork);
    EXPECT_EQ(springDay.toTimeZone(kNewYork).time(), QTime(18, 0));
    // 18:00 EST is 23:00 UTC and 18:00 EDT the next day is 22:00 UTC; adding a plain 24 hours
    // would show 19:00.
    EXPECT_EQ(springEve.secsTo(springDay), 23 * 3600);

    const QDateTime autumnEve = caltime::atWallTime(QDate(2024, 10, 26), QTime(18, 0), kLondon);
    const QDateTime autumnDay = caltime::sameWallTimeNextDay(autumnEve, kLondon);
    EXPECT_EQ(autumnDay.toTimeZone(kLondon).time(), QTime(18, 0));
    EXPECT_EQ(autumnEve.secsTo(autumnDay), 25 * 3600);

    // 3:00 UTC is still 22:00 EST the evening before, so the local date is one behind the UTC
    // date.
    EXPECT_EQ(caltime::localDate(utcTime(2024, 3, 10, 3, 0), kNewYork), QDate(2024, 3, 9));
}
