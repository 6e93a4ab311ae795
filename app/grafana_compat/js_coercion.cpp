/*
 * Reads and writes untyped values the way JavaScript would. The number conversions are layered:
 * anyToNumber settles the JSON types, lodashToNumber handles the radix prefixes, and
 * jsNumberCoerce parses what is left, each catching the cases the next would answer differently.
 * Date-time texts have their own parser, which checks the shape with one pattern and leaves
 * calendar rules to Qt.
 */
#include "app/grafana_compat/js_coercion.h"

#include "lib/json/js_number.h"
#include "lib/json/reader.h"
#include "lib/jsregex/js_regex.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr double kJsNaN = std::numeric_limits<double>::quiet_NaN();

bool matches(const char *pattern, const QString &text, const char *flags = "")
{
    const auto re = jsregex::RegExp::compile(QString::fromLatin1(pattern), QString::fromLatin1(flags));
    return re && re->test(text);
}

double parseRadix(QStringView digits, int base)
{
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, base);
    if (ok)
        return double(v);
    // Longer than 64 bits: accumulate as a double.
    double acc = 0;
    // Digits are folded in one by one, exact at first and then rounded: hex 1 followed by sixteen
    // zeros does not fit 64 bits and gives 18446744073709551616.
    for (QChar c : digits) {
        const int d = c.isDigit() ? c.digitValue() : (c.toLower().unicode() - 'a' + 10);
        if (d < 0 || d >= base)
            return kJsNaN;
        acc = acc * base + d;
    }
    return acc;
}

} // namespace

std::optional<double> jsonNumber(const boost::json::value &v)
{
    if (v.is_double())
        return v.get_double();
    if (v.is_int64())
        return double(v.get_int64());
    if (v.is_uint64())
        return double(v.get_uint64());
    return std::nullopt;
}

double jsNumberCoerce(const QString &input)
{
    QString t = input.trimmed();
    if (t.isEmpty())
        return 0;
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    const QString lower = t.toLower();
    // The sign is applied after parsing, so "-0x10" is -16, and a bare "0x" is NaN.
    if (matches("^[+-]?0x", lower)) {
        const qsizetype start = lower.indexOf(QLatin1String("0x")) + 2;
        const QStringView digits = QStringView(lower).mid(start);
        if (digits.isEmpty() || !matches("^[0-9a-f]+$", digits.toString()))
            return kJsNaN;
        const double v = parseRadix(digits, 16);
        return t.startsWith(QLatin1Char('-')) ? -v : v;
    }
    // Normalise the lone dots JavaScript accepts ("5.", ".5", "-.5", "+.5").
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    else if (t.startsWith(QLatin1String("-.")))
        t.insert(1, QLatin1Char('0'));
    else if (t.startsWith(QLatin1String("+.")))
        t.replace(0, 1, QLatin1String("0"));
    if (t == QLatin1String("NaN"))
        return kJsNaN;
    // The whole text must match, so "12px" is NaN instead of 12.
    if (!matches("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$", t))
        return kJsNaN;
    return json::jsTextToNumber(t);
}

double lodashToNumber(const boost::json::value &v)
{
    if (!v.is_string())
        return jsNumberCoerce(json::jsText(&v));
    const QString t = json::toQString(v.get_string()).trimmed();
    // mid(2) drops the prefix, so "0b101" gives 5. A wrong digit, as in "0b12", misses the pattern
    // and ends as NaN in jsNumberCoerce.
    if (matches("^0b[01]+$", t, "i"))
        return parseRadix(QStringView(t).mid(2), 2);
    if (matches("^0o[0-7]+$", t, "i"))
        return parseRadix(QStringView(t).mid(2), 8);
    // Must come before the last step, which would accept signed hex: "-0x10" is NaN here but -16
    // there.
    if (matches("^[-+]0x[0-9a-f]+$", t, "i"))
        return kJsNaN;
    return jsNumberCoerce(t);
}

double anyToNumber(const boost::json::value &v)
{
    if (auto n = jsonNumber(v))
        return *n;
    // The empty text is caught here because lodashToNumber would make it 0. A text of blanks alone
    // is not caught and does become 0.
    if (v.is_null() || v.is_array() || (v.is_string() && v.get_string().empty()))
        return kJsNaN;
    if (v.is_bool())
        return v.get_bool() ? 1 : 0;
    return lodashToNumber(v);
}

QString lodashToString(const boost::json::value &v)
{
    if (v.is_null())
        return QString();
    if (auto n = jsonNumber(v))
        return json::jsNumberToString(*n);
    if (v.is_bool())
        return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null items leave an empty place: [1,null,2] gives "1,,2".
    if (v.is_array()) {
        QStringList parts;
        for (const auto &item : v.get_array())
            parts << lodashToString(item);
        return parts.join(QLatin1Char(','));
    }
    return json::jsText(&v);
}

std::optional<double> parseDateTimeText(const QString &text)
{
    // Compiled once and kept. Separators are optional, so in "20240105" the year group first takes
    // six digits and then backs off to 2024, leaving 01 and 05 for month and day.
    static const auto re = jsregex::RegExp::compile(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"                             // date
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?)?" // time
        "\\s*(?:([zZ])|([+-])(\\d\\d)(?::?(\\d\\d))?)?$"));                 // zone
    const auto m = re->exec(text);
    if (!m)
        return std::nullopt;
    auto group = [&](int g) { return m->captured(text, g); };
    // A group that did not take part reads as 0, so a date alone means midnight.
    auto number = [&](int g) { return group(g).isEmpty() ? 0 : group(g).toInt(); };
    int year = group(1).toInt();
    const int month = number(2), day = number(3);
    const int hour = number(4), minute = number(5), second = number(6);
    int ms = 0;
    // The fraction is padded or cut to three digits: ".5" is 500 ms and ".123456" is 123 ms.
    if (!group(7).isEmpty())
        ms = group(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    // The calendar counts a year 0 as JavaScript does; QDate has none.
    const QDate date(year <= 0 ? year - 1 : year, month, day);
    if (!date.isValid() || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    // Hour 24 is allowed only as exactly 24:00. QTime cannot hold it, so the time is set to 0:00
    // and a day is added at the end.
    const bool endOfDay = hour == 24;
    if (endOfDay && (minute || second || ms))
        return std::nullopt;
    const QTime time(endOfDay ? 0 : hour, minute, second, ms);
    QDateTime dt;
    if (!group(8).isEmpty()) {
        dt = QDateTime(date, time, Qt::UTC);
    } else if (!group(9).isEmpty()) {
        // The offset is in seconds with the sign over both parts: "-05:30" gives -(18000 + 1800) =
        // -19800.
        const int offset = (number(10) * 3600 + number(11) * 60) * (group(9) == QLatin1String("-") ? -1 : 1);
        dt = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    } else {
        dt = QDateTime(date, time, Qt::LocalTime);
    }
    if (!dt.isValid())
        return std::nullopt;
    if (endOfDay)
        dt = dt.addDays(1);
    return double(dt.toMSecsSinceEpoch());
}

} // namespace vo
