#include "lib/time/calendar.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

const QTimeZone kNewYork("America/New_York");
const QTimeZone kLondon("Europe/London");

} // namespace

TEST(Calendar, CountsDaysOnTheZonesCalendar)
{
    struct Case {
        const char *name;
        QDateTime from, to;
        const QTimeZone &zone;
        qint64 days;
    };
    const Case cases[] = {
        // 23:30 in New York is already the next day in UTC: still today there.
        {"late evening, next day in UTC", utc(2024, 3, 8, 14), utc(2024, 3, 9, 4, 30), kNewYork, 0},
        {"across the spring-forward night", utc(2024, 3, 9, 15), utc(2024, 3, 10, 14), kNewYork, 1},
        {"across the autumn night", utc(2024, 10, 26, 22), utc(2024, 10, 27, 23, 30), kLondon, 1},
        {"yesterday", utc(2024, 3, 31, 9), utc(2024, 3, 30, 23, 30), kLondon, -1},
        {"two days ahead over a short day", utc(2024, 3, 30, 12), utc(2024, 4, 1, 0, 30), kLondon, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caltime::calendarDaysBetween(c.from, c.to, c.zone), c.days);
    }
}

TEST(Calendar, KeepsTheWallClockWhenDaysAreAdded)
{
    // 08:00 in New York the day before the clocks go forward is 13:00 UTC; the
    // day after it is 12:00 UTC.
    const QDateTime before = caltime::atWallClock(QDate(2024, 3, 9), QTime(8, 0), kNewYork);
    EXPECT_EQ(before, utc(2024, 3, 9, 13));
    EXPECT_EQ(caltime::addCalendarDays(before, 1, kNewYork), utc(2024, 3, 10, 12));
    EXPECT_EQ(caltime::addCalendarDays(utc(2024, 10, 27, 8), -1, kLondon), utc(2024, 10, 26, 7));
    EXPECT_EQ(caltime::localDate(utc(2024, 10, 27, 0, 30), kLondon), QDate(2024, 10, 27));
}

TEST(Calendar, ReadsSkippedAndRepeatedWallTimes)
{
    // 02:30 does not happen in New York on 10 March 2024; 01:30 happens twice on 3 November.
    const QDateTime skipped = caltime::atWallClock(QDate(2024, 3, 10), QTime(2, 30), kNewYork);
    EXPECT_EQ(skipped, utc(2024, 3, 10, 7, 30));
    const QDateTime twice = caltime::atWallClock(QDate(2024, 11, 3), QTime(1, 30), kNewYork);
    EXPECT_EQ(twice, utc(2024, 11, 3, 5, 30));
}
