/*
 * Checks the text made from times, dates, ages, acknowledgements and numbers, and how a widget
 * finds the clock that tells it the time. Some formatters print a value's own fields and others
 * first convert it to a given zone; the tests use UTC inputs with Chicago to tell the two apart.
 * Where an age matters, now is passed in, either as a fixed value or from a fake clock moved by
 * hand. The last test also watches the shared UiContext for its change signal.
 */
#include "app/design_system/formats/solvane_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/ui_context.h"

#include "tests/support/fake_clock.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace vo;
using namespace std::chrono_literals;
using F = SolvaneFormats;

// Chicago changes its offset between the January and mid-March dates used below, so one UTC time
// of day gives two local ones.
const QTimeZone kChicago("America/Chicago");

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(Formats, WallClockUsesTheValuesOwnFields)
{
    // Hours 0 and 12 both print as 12 and differ only in AM or PM; 13 wraps to 1.
    const std::pair<QTime, const char *> cases[] = {
        {QTime(0, 0), "12:00 AM"},   {QTime(0, 5), "12:05 AM"},  {QTime(9, 5), "9:05 AM"},
        {QTime(11, 59), "11:59 AM"}, {QTime(12, 0), "12:00 PM"}, {QTime(13, 0), "1:00 PM"},
        {QTime(23, 59), "11:59 PM"},
    };
    for (const auto &[time, expected] : cases) {
        EXPECT_EQ(F::wallClockFields(time), QString::fromUtf8(expected));
        // A UTC date-time is not converted.
        EXPECT_EQ(F::wallClockFields(QDateTime(QDate(2026, 1, 2), time, Qt::UTC)),
                  QString::fromUtf8(expected));
    }
    // An invalid time gives empty text. A null and an empty QString compare equal, so this does
    // not tell them apart.
    EXPECT_EQ(F::wallClockFields(QTime()), QString());
}

// The clocks with seconds and on 24 hours that the recorder's axis, the
// instrument tooltips and the texted-code start take from here.
TEST(Formats, ClockVariantsUseTheValuesOwnFields)
{
    struct Case {
        QTime time;
        const char *withSeconds;
        const char *twoDigit;
        const char *twoDigitSeconds;
    };
    // The 12-hour form leaves its hour unpadded, 7:05:09, while minutes and seconds keep two
    // digits. The 24-hour form pads the hour too, and its seconds appear only when the second
    // argument asks for them.
    const Case cases[] = {
        {QTime(0, 0, 0), "12:00:00 AM", "00:00", "00:00:00"},
        {QTime(7, 5, 9), "7:05:09 AM", "07:05", "07:05:09"},
        {QTime(12, 0, 59), "12:00:59 PM", "12:00", "12:00:59"},
        {QTime(23, 59, 1), "11:59:01 PM", "23:59", "23:59:01"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(F::wallClockWithSeconds(c.time).toStdString(), c.withSeconds);
        EXPECT_EQ(F::twoDigitClock(c.time).toStdString(), c.twoDigit);
        EXPECT_EQ(F::twoDigitClock(c.time, true).toStdString(), c.twoDigitSeconds);
    }
    EXPECT_EQ(F::wallClockWithSeconds(QTime()), QString());
    EXPECT_EQ(F::twoDigitClock(QTime()), QString());
}

// Both orders of day and month that dates are written in, and the names
// behind them, for every month and weekday and outside their ranges.
TEST(Formats, DatesInBothOrders)
{
    const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        // A one-digit day shows that no leading zero is added; February takes the 28th, so a
        // two-digit day runs through the same checks.
        const QDate d(2026, m, m == 2 ? 28 : 4);
        const std::string name = months[m - 1];
        EXPECT_EQ(F::monthAbbreviation(m).toStdString(), name);
        EXPECT_EQ(F::monthDay(d).toStdString(), name + " " + std::to_string(d.day()));
        EXPECT_EQ(F::dayMonth(d).toStdString(), std::to_string(d.day()) + " " + name);
    }
    const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Qt counts weekdays from Monday as 1 to Sunday as 7, hence the shift by one into the array.
    for (int w = 1; w <= 7; ++w)
        EXPECT_EQ(F::weekdayAbbreviation(w).toStdString(), days[w - 1]);
    EXPECT_EQ(F::weekdayAbbreviation(QDate(2026, 12, 25).dayOfWeek()), QStringLiteral("Fri"));
    for (int outside : {0, 13, -1})
        EXPECT_EQ(F::monthAbbreviation(outside), QString()) << outside;
    // An invalid QDate reports 0 as its day of the week, so this is the value such a date would
    // pass on.
    EXPECT_EQ(F::weekdayAbbreviation(0), QString());
    EXPECT_EQ(F::weekdayAbbreviation(8), QString());
    EXPECT_EQ(F::monthDay(QDate()), QString());
    EXPECT_EQ(F::dayMonth(QDate()), QString());
    EXPECT_EQ(F::monthDay(QDate(2026, 12, 31)), QStringLiteral("Dec 31"));
    EXPECT_EQ(F::dayMonth(QDate(2026, 1, 1)), QStringLiteral("1 Jan"));
}

TEST(Formats, ClockTimeConvertsToTheZoneAcrossDaylightSaving)
{
    // The zone is looked up by name in the time zone data at hand. If it is not found, the
    // conversions below mean nothing, so the test stops here.
    ASSERT_TRUE(kChicago.isValid());
    EXPECT_EQ(F::clockTime(utc(2026, 1, 10, 14, 30), kChicago), "8:30 AM"); // CST, UTC−6
    EXPECT_EQ(F::clockTime(utc(2026, 3, 14, 14, 30), kChicago), "9:30 AM"); // CDT, UTC−5
    // Five hours behind UTC, 05:00 is exactly local midnight and 17:00 local noon, the two hours
    // that print as 12.
    EXPECT_EQ(F::clockTime(utc(2026, 3, 14, 5, 0), kChicago), "12:00 AM");
    EXPECT_EQ(F::clockTime(utc(2026, 3, 14, 17, 0), kChicago), "12:00 PM");
    EXPECT_EQ(F::clockTime(QDateTime(), kChicago), QString());
}

TEST(Formats, AgesAndDurationsTruncateWholeSeconds)
{
    struct Case {
        std::chrono::milliseconds d;
        const char *ago;
        const char *word;
    };
    // A negative length counts as zero, and a part of a unit is dropped: 59999 ms is 59 seconds.
    // Below a minute the two texts differ, as relativeAgo still counts seconds and durationWord
    // says "<1 min". Days are the largest unit, so 400 days stays "400 d".
    const Case cases[] = {
        {-5s, "0s ago", "<1 min"},   {0s, "0s ago", "<1 min"},     {59999ms, "59s ago", "<1 min"},
        {60s, "1m ago", "1 min"},    {3599s, "59m ago", "59 min"}, {3600s, "1h ago", "1 h"},
        {86399s, "23h ago", "23 h"}, {86400s, "1d ago", "1 d"},    {86400s * 400, "400d ago", "400 d"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(F::relativeAgo(c.d), QString::fromUtf8(c.ago)) << c.d.count();
        EXPECT_EQ(F::durationWord(c.d), QString::fromUtf8(c.word)) << c.d.count();
    }
}

TEST(Formats, LinesAgainstAFakeClock)
{
    // The clock starts 42 minutes after start.
    test::FakeClock clock(utc(2026, 3, 14, 15, 12));
    const QDateTime start = utc(2026, 3, 14, 14, 30);
    EXPECT_EQ(F::sinceLine(start, clock.now(), kChicago), QString::fromUtf8("Since 9:30 AM \u00B7 42 min"));
    EXPECT_EQ(F::timePair(start, clock.now(), kChicago), QString::fromUtf8("9:30 AM \u00B7 42m ago"));
    // The age is now 2 h 42 min, and only its largest unit is shown.
    clock.advance(2h);
    EXPECT_EQ(F::timePair(start, clock.now(), kChicago), QString::fromUtf8("9:30 AM \u00B7 2h ago"));
    // A start in the future reads as just now.
    EXPECT_EQ(F::sinceLine(clock.now().addSecs(30), clock.now(), kChicago),
              QString::fromUtf8("Since 12:12 PM \u00B7 <1 min"));
}

TEST(Formats, AcknowledgementAttribution)
{
    const QDateTime at = utc(2026, 3, 14, 14, 5);
    struct Case {
        std::optional<QDateTime> at;
        std::optional<QString> by;
        const char *expected;
    };
    // What matters is whether a name is present, not whether it has text: an empty name still
    // takes the "Acked by" form. The time, when there is one, follows either form after a dot,
    // converted to the zone.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Acknowledged"},
        {at, std::nullopt, "Acknowledged \u00B7 9:05 AM"},
        {std::nullopt, QStringLiteral("Dana Ruiz"), "Acked by Dana Ruiz"},
        {at, QStringLiteral("Dana Ruiz"), "Acked by Dana Ruiz \u00B7 9:05 AM"},
        {std::nullopt, QString(""), "Acked by "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(F::ackAttribution(c.at, c.by, kChicago), QString::fromUtf8(c.expected));
}

TEST(Formats, StampShortWidensWithDistance)
{
    const QDateTime t = utc(2026, 3, 4, 15, 5); // 9:05 AM in Chicago
    struct Case {
        std::optional<QDateTime> now;
        const char *expected;
    };
    // Both moments are compared by their date in the zone. 04:00 UTC on 5 March is 22:00 on the
    // 4th in Chicago, so the time alone is enough; 07:00 UTC is 01:00 on the 5th, so the day is
    // added. Another year adds the year, and so does having no now to compare with.
    const Case cases[] = {
        {utc(2026, 3, 4, 23, 0), "9:05 AM"},
        // Already 5 March in UTC, still 4 March in Chicago.
        {utc(2026, 3, 5, 4, 0), "9:05 AM"},
        {utc(2026, 3, 5, 7, 0), "Mar 4, 9:05 AM"},
        {utc(2026, 12, 31, 12, 0), "Mar 4, 9:05 AM"},
        {utc(2027, 3, 4, 15, 5), "Mar 4, 2026, 9:05 AM"},
        {std::nullopt, "Mar 4, 2026, 9:05 AM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(F::stampShort(t, c.now, kChicago), QString::fromUtf8(c.expected));
    // 31 December seen on 1 January shows the year.
    EXPECT_EQ(F::stampShort(utc(2026, 12, 31, 18, 0), utc(2027, 1, 1, 18, 0), kChicago),
              QString::fromUtf8("Dec 31, 2026, 12:00 PM"));
}

TEST(Formats, NumbersHaveOneDecimalAndATypographicMinus)
{
    // The minus sign is U+2212, not the ASCII hyphen, and it survives rounding: -0.04 keeps it
    // before 0.0. Large values get neither grouping nor an exponent, and values that are not
    // finite become words with no decimal.
    const std::pair<double, const char *> cases[] = {
        {12, "12.0"},          {-3.5, "\u22123.5"},    {-0.04, "\u22120.0"},
        {0.04, "0.0"},         {1234.56, "1234.6"},    {-1e6, "\u22121000000.0"},
        {std::nan(""), "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "\u2212Infinity"},
    };
    for (const auto &[x, expected] : cases)
        EXPECT_EQ(F::number(x), QString::fromUtf8(expected)) << x;
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so either way of breaking the
    // tie is accepted.
    EXPECT_TRUE(F::number(2.25) == "2.3" || F::number(2.25) == "2.2");
}

TEST(SolvaneClockScope, NearestClockAboveGivesNow)
{
    // The root owns the other two widgets as its children, which makes a chain from leaf through
    // inner to root for the lookup to climb.
    QWidget root;
    auto *inner = new QWidget(&root);
    auto *leaf = new QWidget(inner);
    // With no clock provided above the leaf, nowOf gives nothing, while clockOf falls back to the
    // system clock, compared here by address.
    EXPECT_FALSE(SolvaneClock::nowOf(leaf).has_value());
    EXPECT_EQ(&SolvaneClock::clockOf(leaf), &async::systemClock());

    // The spy must exist before the first provide, or that signal would be missed and the counts
    // below would be one short.
    QSignalSpy changes(&UiContext::current(), &UiContext::clockChanged);
    auto shell = std::make_shared<test::FakeClock>(utc(2026, 3, 14, 9, 30));
    SolvaneClock::provide(&root, shell);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(SolvaneClock::nowOf(leaf), utc(2026, 3, 14, 9, 30));
    // The leaf reads the clock anew on each call, so moving it shows at once without providing it
    // again.
    shell->advance(5min);
    EXPECT_EQ(SolvaneClock::nowOf(leaf), utc(2026, 3, 14, 9, 35));

    // The same clock again notifies nobody; a nearer clock wins.
    SolvaneClock::provide(&root, shell);
    EXPECT_EQ(changes.count(), 1);
    auto other = std::make_shared<test::FakeClock>(utc(2030, 1, 1, 0, 0));
    SolvaneClock::provide(inner, other);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(SolvaneClock::nowOf(leaf), utc(2030, 1, 1, 0, 0));
    // A clock given to inner serves the widgets below it and leaves the root with its own.
    EXPECT_EQ(SolvaneClock::nowOf(&root), utc(2026, 3, 14, 9, 35));
    // Providing null takes the nearer clock away, and the leaf finds the root's again, still five
    // minutes on.
    SolvaneClock::provide(inner, nullptr);
    EXPECT_EQ(SolvaneClock::nowOf(leaf), utc(2026, 3, 14, 9, 35));
}

} // namespace
