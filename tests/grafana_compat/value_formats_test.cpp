/*
 * Formats numbers and dates by Grafana unit and compares the prefix, text and suffix separately.
 * getValueFormat turns a unit name into a function, which is then called with the value and
 * FormatOptions carrying decimals, time zone and milliseconds. One table covers the numeric units;
 * further tests cover the automatic choice of decimals, date patterns with their zones, dates out
 * of range, and the joining of parts into one string.
 */
#include "app/grafana_compat/value_formats.h"

#include "tests/grafana_compat/qstring_printer.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vo::FormatOptions;
using vo::FormattedParts;
using vo::getValueFormat;

namespace {

// Absent and empty are different here: "short" gives 999 an empty suffix, while "none" gives no
// suffix at all. Decimals left at nullopt ask for the automatic choice.
struct Case {
    std::optional<QString> unit;
    double value;
    std::optional<int> decimals;
    std::optional<QString> prefix;
    QString text;
    std::optional<QString> suffix;
};

// Means an absent field in the table below, unlike the text "none", which is a unit name.
const std::nullopt_t none = std::nullopt;

TEST(ValueFormats, FormatsNumbersWithUnits)
{
    // Scaling is settled before rounding: 999999 becomes 999.999 K and prints as "1000 K" without
    // moving on to Mil. Past the largest step the number just grows, as in 1e30 with "1000000
    // Sept". Automatic decimals also come from the unrounded value, so 99.99 gets one decimal and
    // shows "100.0". An unknown unit becomes the suffix. In dthms 443045 seconds give 123:04:05,
    // since hours do not roll over into days, and a negative value shows its size with " ago".
    const Case cases[] = {
        {none, 12.5, none, none, "12.5", none},
        {"", 12.5, none, none, "12.5", none},
        {"none", 12.5, none, none, "12.5", none},
        {"prefix:$", 3, none, "$", "3", none},
        {"suffix:kg", 3, none, none, "3", " kg"},
        {":x", 3, none, none, "3", " :x"},
        {"currency:USD", 3, none, none, "3", " currency:USD"},
        {"percentunit", 0.5, none, none, "0.500", " percentunit"},
        {"flowm3h", 12.5, none, none, "12.5", " flowm3h"},
        {"none", 1234.5, 0, none, "1235", none},
        {"none", 2.5, 2, none, "2.50", none},
        {"none", 99.99, none, none, "100.0", none},
        {"none", 0, none, none, "0", none},
        {"none", 0, 2, none, "0.00", none},
        {"none", -0.0, 2, none, "-0.00", none},
        {"none", 3.14159, none, none, "3.14", none},
        {"none", 0.0012345, none, none, "0.00123", none},
        {"none", -1.005, 2, none, "-1.00", none},
        {"none", 1e21, none, none, "1e+21", none},
        {"none", kInf, 2, none, "Infinity", none},
        {"celsius", 21.46, 1, none, "21.5", " °C"},
        {"farenheit", 70, none, none, "70", " °F"},
        {"fahrenheit", -40, 1, none, "-40.0", " °F"},
        {"ppm", 400, none, none, "400", " ppm"},
        {"degree", 90, none, none, "90", " °"},
        {"percent", 50, none, none, "50", "%"},
        {"short", 999, none, none, "999", ""},
        {"short", 1000, none, none, "1", " K"},
        {"short", 1500, none, none, "1.50", " K"},
        {"short", 999999, none, none, "1000", " K"},
        {"short", 1e6, none, none, "1", " Mil"},
        {"short", 0.5, none, none, "0.500", ""},
        {"short", -2500, none, none, "-2.50", " K"},
        {"short", 1e30, none, none, "1000000", " Sept"},
        {"short", std::nan(""), none, none, "NaN", none},
        {"amp", 0.0005, none, none, "500", " µA"},
        {"amp", 0.5, none, none, "500", " mA"},
        {"amp", 5, none, none, "5", " A"},
        {"amp", 5000, none, none, "5", " kA"},
        {"pressurebar", 7.73, 2, none, "7.73", " bar"},
        {"pressurebar", 0.004, none, none, "4", " mbar"},
        {"pressurebar", 1500, none, none, "1.50", " kbar"},
        {"pressurepsi", 2500, none, none, "2.50", "ksi"},
        {"kwatt", 412.3, none, none, "412", " kW"},
        {"kwatt", 412.34, 1, none, "412.3", " kW"},
        {"kwatt", 1534, none, none, "1.53", " MW"},
        {"kwatt", 0.25, none, none, "250", " W"},
        {"kwatt", 2500000, none, none, "2.50", " GW"},
        {"cpm", 12, none, none, "12", " c/m"},
        {"cpm", 1500, none, none, "1.50", "K c/m"},
        {"s", 0, 3, none, "0", " s"},
        {"s", 0.25, none, none, "250", " ms"},
        {"s", 90, none, none, "1.50", " mins"},
        {"s", 45, none, none, "45", " s"},
        {"s", 1, none, none, "1", " s"},
        {"s", 5e-7, none, none, "500", " ns"},
        {"s", 3600, none, none, "1", " hour"},
        {"s", 63115200, none, none, "2.00", " years"},
        {"h", 5, none, none, "5", " hour"},
        {"h", 48, none, none, "2", " days"},
        {"h", 24, none, none, "1", " day"},
        {"dthms", 3723, 3, none, "01:02:03", none},
        {"dthms", 443045, none, none, "123:04:05", none},
        {"dthms", -90, none, none, "00:01:30", " ago"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit.value_or("<absent>").toStdString() + " " + std::to_string(c.value));
        FormatOptions options;
        options.decimals = c.decimals;
        // The first call picks the formatter for the unit, the second applies it. An absent unit
        // is a valid argument and formats like "none".
        const FormattedParts p = getValueFormat(c.unit)(c.value, options);
        EXPECT_EQ(p.prefix, c.prefix);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.suffix, c.suffix);
    }
}

TEST(ValueFormats, DecimalsRule)
{
    // Automatic decimals aim at about three significant digits: 3.14159 gets 2, 12.5 gets 1 and
    // 123.456 gets 0. Whole numbers such as 7 get none, and the sign does not matter.
    const std::pair<double, int> rows[] = {{3.14159, 2}, {12.5, 1}, {0.123, 3}, {0.1, 3}, {0.0012345, 5},
                                           {123.456, 0}, {1234.5, 0}, {7, 0},    {-0.5, 3}};
    for (const auto &[v, d] : rows)
        EXPECT_EQ(vo::getDecimalsForValue(v), d) << v;
}

TEST(ValueFormats, DateTimesInUtcAndPatterns)
{
    const double ms = 1704467045123.0; // 2024-01-05 15:04:05.123 UTC
    FormatOptions utc;
    utc.timeZone = QStringLiteral("utc");
    EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsIso"))(ms, utc).text, "2024-01-05 15:04:05");
    EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsUS"))(ms, utc).text, "01/05/2024 3:04:05 pm");
    // The expected text has a narrow no-break space, U+202F, before PM; an ordinary space would
    // make the comparison fail.
    EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsLocal"))(ms, utc).text,
              QStringLiteral("01/05/2024, 03:04:05") + QChar(0x202F) + QStringLiteral("PM"));
    EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsSystem"))(ms, utc).text, "2024-01-05 15:04:05");
    // Changes the shared options, so the calls below run with milliseconds on; the patterns there
    // do not ask for them and show none.
    utc.showMs = true;
    EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsSystem"))(ms, utc).text, "2024-01-05 15:04:05.123");
    // Pattern letters are replaced even inside a word: the a in "Date" turns into pm, which gives
    // "Dpmte".
    EXPECT_EQ(getValueFormat(QStringLiteral("time:Date hh A"))(ms, utc).text, "Dpmte 03 PM");
    // Value 0 is midnight UTC, and hour 0 reads as 12 on a twelve-hour clock.
    EXPECT_EQ(getValueFormat(QStringLiteral("time:h a"))(0, utc).text, "12 am");

    // The device zone is used when none is given, and for zones other than "utc".
    const auto local = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
    // Qt computes the expected text in the local zone, so the check holds wherever the test runs.
    EXPECT_EQ(getValueFormat(QStringLiteral("time:HH:mm"))(0, {}).text, local.toString(QStringLiteral("HH:mm")));
    for (const char *zone : {"", "browser", "Mars/Olympus_Mons"}) {
        FormatOptions o;
        o.timeZone = QString::fromLatin1(zone);
        EXPECT_EQ(getValueFormat(QStringLiteral("time:HH:mm"))(0, o).text, local.toString(QStringLiteral("HH:mm"))) << zone;
    }
    // Years before the common era count year 0, as in JavaScript.
    EXPECT_EQ(vo::formatMoment(QDateTime(QDate(-1, 6, 1), QTime(0, 0), Qt::UTC), QStringLiteral("YYYY")), "0000");
}

TEST(ValueFormats, DatesOutsideTheCalendarShowInvalidDateInsteadOfFailing)
{
    // JavaScript dates end 8.64e15 ms, or 100 million days, on either side of the epoch. One
    // millisecond more is already invalid, as are infinity and NaN.
    for (double v : {8.64e15 + 1, -9e15, kInf, std::nan("")})
        EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsIso"))(v, {}).text, "Invalid date") << v;
    FormatOptions utc;
    utc.timeZone = QStringLiteral("utc");
    // The limit itself is still a valid date, in the six-digit year 275760.
    EXPECT_EQ(getValueFormat(QStringLiteral("dateTimeAsIso"))(8.64e15, utc).text.left(6), "275760");
}

TEST(ValueFormats, JoinsPartsToText)
{
    // Parts are joined without a separator, so the space before K has to be in the suffix itself.
    // Parts that are reset add nothing.
    vo::DisplayValue v;
    v.prefix = QStringLiteral("$");
    v.text = QStringLiteral("3");
    v.suffix = QStringLiteral(" K");
    EXPECT_EQ(vo::formattedValueToString(v), "$3 K");
    v.prefix.reset();
    v.suffix.reset();
    EXPECT_EQ(vo::formattedValueToString(v), "3");
}

} // namespace
