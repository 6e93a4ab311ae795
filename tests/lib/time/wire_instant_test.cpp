/*
 * Checks the conversion between instants and their wire forms, ISO 8601 text and seconds since the
 * epoch, in both directions. Tables pair each input with the expected UTC instant, or with nullopt
 * where the input must be refused. Results are also checked for their time spec, because QDateTime
 * compares instants and would accept the right moment in another zone. Round trips at the end of
 * the writing and epoch tests tie readers and writers together.
 */
#include "lib/time/wire_instant.h"

#include "tests/support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using wiretime::Zoneless;

namespace {

QDateTime utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

} // namespace

TEST(WireInstant, ReadsIsoTexts)
{
    // The zoneless field decides how a text without an offset is read and defaults to UTC, so only
    // the rows about local time name it.
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
        Zoneless zoneless = Zoneless::utc;
    };
    const QDateTime nine = utcAt(2026, 3, 14, 9);
    // An offset is subtracted to reach UTC: 06:30 at -02:30 is 09:00, and 00:30 at +01:00 on 1
    // January is 23:30 on 31 December of the year before. Second 60 is read as 59, while 61 is
    // refused. The local time rows hold in whatever zone the tests run, since the expected value
    // is built in that same zone.
    const Case cases[] = {
        // Zones.
        {"2026-03-14T09:00:00Z", nine},
        {"2026-03-14t09:00:00z", nine},
        {"2026-03-14 09:00:00Z", nine},
        {"2026-03-14T10:00:00+01:00", nine},
        {"2026-03-14T10:00:00+0100", nine},
        {"2026-03-14T10:00:00+01", nine},
        {"2026-03-14T06:30:00-02:30", nine},
        {"2026-03-14T09:00:00+00:00", nine},
        {"2026-03-14T09:00:00-00:00", nine},
        {"2026-01-01T00:30:00+01:00", utcAt(2025, 12, 31, 23, 30)},
        {"2026-12-31T23:30:00-01:00", utcAt(2027, 1, 1, 0, 30)},
        {"2026-03-14T09:00:00", nine},
        {"2026-03-14T09:00", nine},
        {"2026-03-14", utcAt(2026, 3, 14)},
        {" 2026-03-14T09:00:00Z\n", nine},
        {"2026-03-14T09:00:00Z", nine, Zoneless::localTime},
        {"2026-03-14T09:00:00", QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime),
         Zoneless::localTime},
        {"2026-03-14", QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::LocalTime), Zoneless::localTime},
        // Leap days and the leap second.
        {"2024-02-29T12:00:00Z", utcAt(2024, 2, 29, 12)},
        {"2000-02-29T12:00:00Z", utcAt(2000, 2, 29, 12)},
        {"2024-03-01T00:30:00+01:00", utcAt(2024, 2, 29, 23, 30)},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2100-02-29T12:00:00Z", std::nullopt},
        {"2016-12-31T23:59:60Z", utcAt(2016, 12, 31, 23, 59, 59)},
        // Fraction digits: milliseconds kept, the rest cut off, not rounded.
        {"2026-03-14T09:00:00.5Z", nine.addMSecs(500)},
        {"2026-03-14T09:00:00.05Z", nine.addMSecs(50)},
        {"2026-03-14T09:00:00.007Z", nine.addMSecs(7)},
        {"2026-03-14T09:00:00.123456789Z", nine.addMSecs(123)},
        {"2026-03-14T09:00:00.9999Z", nine.addMSecs(999)},
        {"2026-03-14T09:00:00,25Z", nine.addMSecs(250)},
        {"2026-03-14T08:00:00.5-01:00", nine.addMSecs(500)},
        {"2026-03-14T06:30:00.5-02:30", nine.addMSecs(500)},
        // Garbage.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"14/03/2026", std::nullopt},
        {"2026-02-30T09:00:00Z", std::nullopt},
        {"2026-13-01T09:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2026-03-14T24:00:00Z", std::nullopt},
        {"2026-03-14T09:60:00Z", std::nullopt},
        {"2026-03-14T09:00:61Z", std::nullopt},
        {"2026-03-14T09:00:00+24:00", std::nullopt},
        {"2026-03-14T09:00:00+01:60", std::nullopt},
        {"2026-03-14T09:00:00+1", std::nullopt},
        {"2026-03-14T09:00:00.Z", std::nullopt},
        {"2026-03-14T9:00:00Z", std::nullopt},
        {"2026-03-14T09", std::nullopt},
        {"2026-03-14T", std::nullopt},
        {"2026-03-14Z", std::nullopt},
        {"26-03-14T09:00:00Z", std::nullopt},
        {"2026-03-14T09:00:00Z junk", std::nullopt},
        {"2026-03-14T09:00:00 Z", std::nullopt},
        {"1773478800", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto read = wiretime::parseIsoInstant(QString::fromUtf8(c.text), c.zoneless);
        EXPECT_EQ(read, c.expected) << c.text;
        if (read) {
            EXPECT_TRUE(read->isValid()) << c.text;
            // The comparison above passes for equal instants in different zones, so UTC has to be
            // asked for separately.
            EXPECT_EQ(read->timeSpec(), Qt::UTC) << c.text;
        }
    }
}

TEST(WireInstant, WritesUtcTextsThatReadBack)
{
    const QDateTime t = utcAt(2026, 3, 14, 9, 5, 7, 89);
    EXPECT_EQ(wiretime::isoSecondsUtc(t), "2026-03-14T09:05:07Z");
    // 89 ms plus 910 ms is 999 ms, the last value before the next second; rounding would give
    // 09:05:08.
    EXPECT_EQ(wiretime::isoSecondsUtc(t.addMSecs(910)), "2026-03-14T09:05:07Z") << "cut off, not rounded";
    EXPECT_EQ(wiretime::isoMillisUtc(t), "2026-03-14T09:05:07.089Z");
    EXPECT_EQ(wiretime::isoMillisUtc(utcAt(2024, 2, 29)), "2024-02-29T00:00:00.000Z");
    // Other zones are written as the same instant in UTC.
    const QDateTime east = t.toTimeZone(QTimeZone(2 * 3600));
    EXPECT_EQ(wiretime::isoMillisUtc(east), "2026-03-14T09:05:07.089Z");
    EXPECT_EQ(wiretime::isoSecondsUtc(t.toLocalTime()), "2026-03-14T09:05:07Z");
    EXPECT_EQ(wiretime::parseIsoInstant(wiretime::isoMillisUtc(east)), t);
    // The text with whole seconds loses the 89 ms, so reading it back gives an instant that much
    // earlier.
    EXPECT_EQ(wiretime::parseIsoInstant(wiretime::isoSecondsUtc(t)), t.addMSecs(-89));
}

TEST(WireInstant, EpochSecondsInRangeOrNone)
{
    struct Case {
        double seconds;
        std::optional<QDateTime> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The range is symmetric and includes its ends: 8.64e12 seconds is accepted and one second
    // more is not. 0.0006 s is 0.6 ms and becomes 1 ms. NaN needs its own row because every
    // ordered comparison with it is false, so a test for being too small or too large would let it
    // through.
    const Case cases[] = {
        {0, utcAt(1970, 1, 1)},
        {86400, utcAt(1970, 1, 2)},
        {-86400, utcAt(1969, 12, 31)},
        {60.25, utcAt(1970, 1, 1, 0, 1, 0, 250)},
        {0.0006, utcAt(1970, 1, 1, 0, 0, 0, 1)}, // rounded to the millisecond
        {1773478800, utcAt(2026, 3, 14, 9)},
        {8.64e12, QDateTime::fromMSecsSinceEpoch(qint64(8.64e15), QTimeZone::utc())},
        {-8.64e12, QDateTime::fromMSecsSinceEpoch(qint64(-8.64e15), QTimeZone::utc())},
        {8.64e12 + 1, std::nullopt},
        {-8.64e12 - 1, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {double(std::numeric_limits<qint64>::max()), std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto at = wiretime::fromEpochSeconds(c.seconds);
        EXPECT_EQ(at, c.expected) << c.seconds;
        if (at) {
            EXPECT_EQ(at->timeSpec(), Qt::UTC) << c.seconds;
        }
    }

    EXPECT_EQ(wiretime::epochSeconds(utcAt(2026, 3, 14, 9)), 1773478800);
    EXPECT_EQ(wiretime::epochSeconds(utcAt(1970, 1, 1, 0, 0, 1, 999)), 1);
    // Half a second before the epoch is -0.5 s and gives 0; the next line has -1.5 s and gives -1,
    // where rounding down would give -2.
    EXPECT_EQ(wiretime::epochSeconds(utcAt(1969, 12, 31, 23, 59, 59, 500)), 0) << "toward zero";
    EXPECT_EQ(wiretime::epochSeconds(utcAt(1969, 12, 31, 23, 59, 58, 500)), -1);
    EXPECT_EQ(wiretime::epochSeconds(*wiretime::fromEpochSeconds(1773478800)), 1773478800);
}
