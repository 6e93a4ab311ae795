/*
 * Turns a number into text with an optional prefix and suffix, chosen by a unit id. getValueFormat
 * looks the id up in a table built once, then tries the "prefix:", "suffix:" and "time:" forms,
 * and otherwise uses the id itself as the suffix. Fixed and scaled units round through toFixed,
 * which picks the decimals itself when none are given. Date-times go through dateTimeInZone, which
 * can refuse a value, and then formatMoment.
 */
#include "app/grafana_compat/value_formats.h"

#include "lib/json/js_number.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

namespace {

// Dividing a natural logarithm by this gives the base 10 logarithm.
constexpr double kLn10 = 2.302585092994046;
// The furthest from the epoch, in either direction, that dateTimeInZone accepts; JavaScript's Date
// has the same limit.
constexpr double kMaxEpochMs = 8.64e15;

QString num(double v) { return json::jsNumberToString(v); }

// ---- fixed units --------------------------------------------------------------------------------

UnitFormatter fixedUnit(const QString &unit, bool asPrefix = false)
{
    return [unit, asPrefix](double v, const FormatOptions &o) {
        FormattedParts p{std::nullopt, std::nullopt, toFixed(v, o.decimals)};
        // Without this return a number with no unit would end in a blank.
        if (unit.isEmpty())
            return p;
        // A prefix is joined directly and a suffix after a blank: "$5" but "5 ppm".
        if (asPrefix)
            p.prefix = unit;
        else
            p.suffix = QLatin1Char(' ') + unit;
        return p;
    };
}

// ---- scaled units -------------------------------------------------------------------------------

double logb(double x) { return (std::log(x) / kLn10) / (std::log(1000.0) / kLn10); }

// Divides by the power of 1000 that suits the size of `v` and picks the matching suffix. `offset`
// is the index of the suffix for an undivided value; entries before it serve smaller values.
FormattedParts scaled(double v, const std::optional<int> &decimals, const QStringList &suffixes, int offset)
{
    // Infinity and NaN have no usable exponent, and converting one to int would be undefined, so
    // they leave as plain text without a unit.
    if (!std::isfinite(v))
        return {std::nullopt, std::nullopt, num(v)};
    // Counts the steps of 1000: 1500 gives 1 and 0.002 gives -1. Zero has no finite logarithm and
    // is treated as unscaled.
    const int k = v == 0 ? 0 : int(std::floor(logb(std::fabs(v))));
    const int last = int(suffixes.size()) - 1;
    const QString suffix = suffixes[std::clamp(offset + k, 0, last)];
    // Must be limited in step with the suffix index, or number and unit would disagree. With psi,
    // ksi and Mpsi, 5e9 has k = 3 but stays at exponent 2 and reads "5000Mpsi", while 0.5 has k =
    // -1 and stays in psi.
    const int exponent = std::clamp(k, -offset, last - offset);
    const double divisor = std::pow(1000.0, exponent);
    return {std::nullopt, suffix, toFixed(v / divisor, decimals)};
}

UnitFormatter scaledUnits(QStringList suffixes, int offset)
{
    return [suffixes, offset](double v, const FormatOptions &o) { return scaled(v, o.decimals, suffixes, offset); };
}

// SI prefixes on `unit`; a value of the unit with `offset` prefixes already
// (kilowatts: 1) is written in the fitting one.
UnitFormatter siPrefix(const QString &unit, int offset = 0)
{
    // The empty prefix at index 5 is the plain unit, which is why 5 is added to the offset below;
    // inserting a prefix before it means changing that number.
    static const char *const prefixes[] = {"f", "p", "n", "µ", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"};
    QStringList list;
    for (const char *p : prefixes)
        list << QLatin1Char(' ') + QString::fromUtf8(p) + unit;
    // For kilowatts the offset is 6, the "k" entry: 1500 has k = 1, moves on to "M" and reads
    // "1.50 MW".
    return scaledUnits(list, 5 + offset);
}

UnitFormatter simpleCountUnit(const QString &symbol)
{
    const QStringList list{QString(), QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("B"),
                           QStringLiteral("T")};
    return [list, symbol](double v, const FormatOptions &o) {
        FormattedParts p = scaled(v, o.decimals, list, 0);
        // The count letter sits against the number and the symbol follows a blank: 1500 reads
        // "1.50K c/m".
        p.suffix = p.suffix.value_or(QString()) + QLatin1Char(' ') + symbol;
        return p;
    };
}

// The value is taken as a percentage already, so 12.5 reads "12.5%".
FormattedParts toPercent(double v, const FormatOptions &o) { return {std::nullopt, QStringLiteral("%"), toFixed(v, o.decimals)}; }

// ---- durations ----------------------------------------------------------------------------------

FormattedParts toFixedScaled(double v, const std::optional<int> &decimals, const QString &suffix)
{
    static const QStringList plural{QStringLiteral(" min"), QStringLiteral(" hour"), QStringLiteral(" day"),
                                    QStringLiteral(" week"), QStringLiteral(" year")};
    QString s = suffix;
    // Tests the value before rounding, so exactly 1 stays singular but 1.001 hours reads "1.00
    // hours". Short units such as " ms" are not in the list and never get an "s".
    if (std::fabs(v) > 1 && plural.contains(suffix))
        s += QLatin1Char('s');
    return {std::nullopt, s, toFixed(v, decimals)};
}

FormattedParts toSeconds(double v, const FormatOptions &o)
{
    const double a = std::fabs(v);
    // Zero has to be caught first, or the next test would write it in nanoseconds. It reads "0 s"
    // whatever decimals are asked for.
    if (v == 0)
        return {std::nullopt, QStringLiteral(" s"), QStringLiteral("0")};
    // The tests use the magnitude and the division keeps the sign, so -90 reads "-1.50 mins". They
    // must stay in ascending order, as each relies on the smaller ranges having left already.
    if (a < 1e-6)
        return toFixedScaled(v * 1e9, o.decimals, QStringLiteral(" ns"));
    if (a < 0.001)
        return toFixedScaled(v * 1e6, o.decimals, QStringLiteral(" µs"));
    if (a < 1)
        return toFixedScaled(v * 1000, o.decimals, QStringLiteral(" ms"));
    if (a < 60)
        return {std::nullopt, QStringLiteral(" s"), toFixed(v, o.decimals)};
    if (a < 3600)
        return toFixedScaled(v / 60, o.decimals, QStringLiteral(" min"));
    if (a < 86400)
        return toFixedScaled(v / 3600, o.decimals, QStringLiteral(" hour"));
    if (a < 604800)
        return toFixedScaled(v / 86400, o.decimals, QStringLiteral(" day"));
    if (a < 31536000)
        return toFixedScaled(v / 604800, o.decimals, QStringLiteral(" week"));
    // The divisor is a little longer than the 365 days at which years begin, so 31536000 seconds
    // reads "0.999 year".
    return toFixedScaled(v / 3.15569e7, o.decimals, QStringLiteral(" year"));
}

FormattedParts toHours(double v, const FormatOptions &o)
{
    const double a = std::fabs(v);
    if (a < 24)
        return {std::nullopt, QStringLiteral(" hour"), toFixed(v, o.decimals)};
    if (a < 168)
        return toFixedScaled(v / 24, o.decimals, QStringLiteral(" day"));
    if (a < 8760)
        return toFixedScaled(v / 168, o.decimals, QStringLiteral(" week"));
    // Here the limit and the divisor are the same 8760 hours, so that many hours read "1 year".
    return toFixedScaled(v / 8760, o.decimals, QStringLiteral(" year"));
}

// Zero-padded to two digits unless above 9 (so a NaN reads "0NaN", as in Grafana).
QString two(double n) { return n > 9 ? num(n) : QLatin1Char('0') + num(n); }

FormattedParts toClockDuration(double v, const FormatOptions &o)
{
    // Negative values are formatted by magnitude, since flooring them directly would round away
    // from zero: -90 reads "00:01:30 ago".
    if (v < 0) {
        FormattedParts p = toClockDuration(-v, o);
        p.suffix = p.suffix.value_or(QString()) + QStringLiteral(" ago");
        return p;
    }
    // Hours are not carried into days: 90000 seconds reads "25:00:00". Fractions of a second are
    // dropped, not rounded.
    const double h = std::floor(v / 3600);
    const double m = std::floor(std::fmod(v, 3600) / 60);
    const double s = std::floor(std::fmod(std::fmod(v, 3600), 60));
    return {std::nullopt, std::nullopt, two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s)};
}

// ---- date-times ---------------------------------------------------------------------------------

QString pad(qint64 n, int width)
{
    // The sign is put on after padding and does not count towards the width: -5 at width 4 gives
    // "-0005".
    QString s = QString::number(n < 0 ? -n : n).rightJustified(width, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + s : s;
}

int twelveHour(int h)
{
    // Hours 0 and 12 both leave 0 and are written as 12; 13 becomes 1.
    const int t = h % 12;
    return t == 0 ? 12 : t;
}

UnitFormatter dateTimePattern(const QString &pattern)
{
    return [pattern](double v, const FormatOptions &o) {
        const auto dt = dateTimeInZone(v, o.timeZone);
        return FormattedParts{std::nullopt, std::nullopt, dt ? formatMoment(*dt, pattern) : QString::fromLatin1(kInvalidDateText)};
    };
}

FormattedParts dateTimeAsSystem(double v, const FormatOptions &o)
{
    static const QString plain = QStringLiteral("YYYY-MM-DD HH:mm:ss");
    static const QString withMs = QStringLiteral("YYYY-MM-DD HH:mm:ss.SSS");
    const auto dt = dateTimeInZone(v, o.timeZone);
    // Milliseconds appear only on request through `showMs`; the decimals option has no effect on
    // date-times.
    return {std::nullopt, std::nullopt, dt ? formatMoment(*dt, o.showMs ? withMs : plain) : QString::fromLatin1(kInvalidDateText)};
}

FormattedParts dateTimeAsLocal(double v, const FormatOptions &o)
{
    const auto dt = dateTimeInZone(v, o.timeZone);
    if (!dt)
        return {std::nullopt, std::nullopt, QString::fromLatin1(kInvalidDateText)};
    // The local style writes moment's US layout with a narrow no-break space before AM/PM.
    return {std::nullopt, std::nullopt, formatMoment(*dt, QStringLiteral("MM/DD/YYYY, hh:mm:ss")) + QChar(0x202F) +
                                            (dt->time().hour() >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"))};
}

const QHash<QString, UnitFormatter> &index()
{
    // Built on the first call and never changed afterwards, so references to it stay valid for the
    // rest of the program.
    static const QHash<QString, UnitFormatter> table = [] {
        QHash<QString, UnitFormatter> t;
        t.insert(QStringLiteral("none"), fixedUnit(QString()));
        t.insert(QStringLiteral("short"),
                 scaledUnits({QString(), QStringLiteral(" K"), QStringLiteral(" Mil"), QStringLiteral(" Bil"),
                              QStringLiteral(" Tri"), QStringLiteral(" Quadr"), QStringLiteral(" Quint"),
                              QStringLiteral(" Sext"), QStringLiteral(" Sept")},
                             0));
        t.insert(QStringLiteral("percent"), toPercent);
        t.insert(QStringLiteral("degree"), fixedUnit(QStringLiteral("°")));
        t.insert(QStringLiteral("ppm"), fixedUnit(QStringLiteral("ppm")));
        t.insert(QStringLiteral("amp"), siPrefix(QStringLiteral("A")));
        t.insert(QStringLiteral("pressurebar"), siPrefix(QStringLiteral("bar")));
        t.insert(QStringLiteral("kwatt"), siPrefix(QStringLiteral("W"), 1));
        t.insert(QStringLiteral("pressurepsi"),
                 scaledUnits({QStringLiteral("psi"), QStringLiteral("ksi"), QStringLiteral("Mpsi")}, 0));
        t.insert(QStringLiteral("celsius"), fixedUnit(QStringLiteral("°C")));
        // One formatter is stored under two spellings, so that ids written either way find it.
        const UnitFormatter fahrenheit = fixedUnit(QStringLiteral("°F"));
        t.insert(QStringLiteral("fahrenheit"), fahrenheit);
        t.insert(QStringLiteral("farenheit"), fahrenheit);
        t.insert(QStringLiteral("s"), toSeconds);
        t.insert(QStringLiteral("h"), toHours);
        t.insert(QStringLiteral("dthms"), toClockDuration);
        t.insert(QStringLiteral("cpm"), simpleCountUnit(QStringLiteral("c/m")));
        t.insert(QStringLiteral("dateTimeAsUS"), dateTimePattern(QStringLiteral("MM/DD/YYYY h:mm:ss a")));
        t.insert(QStringLiteral("dateTimeAsLocal"), dateTimeAsLocal);
        t.insert(QStringLiteral("dateTimeAsIso"), dateTimePattern(QStringLiteral("YYYY-MM-DD HH:mm:ss")));
        t.insert(QStringLiteral("dateTimeAsSystem"), dateTimeAsSystem);
        return t;
    }();
    return table;
}

} // namespace

// Chooses decimals so that about three significant digits remain: 12.34 gives 1, 0.01234 gives 4,
// and 123.4 and larger give 0.
int getDecimalsForValue(double value)
{
    // Whole numbers need no decimals. Zero leaves here too, before its logarithm would be taken.
    if (std::fmod(value, 1.0) == 0)
        return 0;
    const double l = std::floor(std::log(std::fabs(value)) / kLn10);
    const double d = 2 - l;
    // A NaN input arrives here; converting it to int below would be undefined.
    if (std::isnan(d))
        return 0;
    return d < 0 ? 0 : int(std::min(d, 1000.0));
}

// Rounds to the given number of decimals and pads with zeros up to it. Without a number,
// getDecimalsForValue chooses one from the value.
QString toFixed(double value, std::optional<int> decimals)
{
    if (std::isinf(value))
        return num(value);
    const int d = decimals ? *decimals : getDecimalsForValue(value);
    // Handled apart to keep the sign of a negative zero, which reads "-0". The clamp keeps the
    // decimals in the range that JavaScript's toFixed accepts.
    if (value == 0) {
        const QString zero = json::jsToFixed(0.0, std::clamp(d, 0, 100));
        return std::signbit(value) ? QLatin1Char('-') + zero : zero;
    }
    const double factor = d != 0 ? std::pow(10.0, d) : 1.0;
    // Halves go up towards positive infinity: with no decimals 2.5 gives 3 and -2.5 gives -2.
    // Negative decimals round before the point, so 1234 with -2 gives 1200.
    QString text = num(std::floor(value * factor + 0.5) / factor);
    // Exponent notation has its digits before the "e", so zeros added at the end would change the
    // number.
    if (text.contains(QLatin1Char('e')))
        return text;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // The number's text carries no trailing zeros: 1.5 with two decimals has one digit after the
    // point and needs one "0" to become "1.50".
    const qsizetype have = dot < 0 ? 0 : text.size() - dot - 1;
    if (have >= d)
        return text;
    if (dot < 0)
        text += QLatin1Char('.');
    text += QString(d - have, QLatin1Char('0'));
    return text;
}

std::optional<QDateTime> dateTimeInZone(double epochMs, const std::optional<QString> &timeZone)
{
    // Written as a negated comparison so that NaN, which fails each comparison, is refused along
    // with values out of range.
    if (!(std::fabs(epochMs) <= kMaxEpochMs))
        return std::nullopt;
    // Drops the fraction towards zero, so -1.5 becomes -1.
    const qint64 ms = qint64(std::trunc(epochMs));
    // Only the exact text "utc" selects UTC; an absent zone or another text means the system's
    // local zone.
    if (timeZone && *timeZone == QLatin1String("utc"))
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QString formatMoment(const QDateTime &dt, const QString &pattern)
{
    const QDate date = dt.date();
    const QTime time = dt.time();
    // The calendar has a year 0 (1 BC), as in JavaScript.
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    const int hour = time.hour();
    // Tried in this order at each position; the first that starts there is replaced.
    const std::pair<QLatin1String, QString> tokens[] = {
        {QLatin1String("YYYY"), pad(year, 4)},
        {QLatin1String("SSS"), pad(time.msec(), 3)},
        {QLatin1String("MM"), pad(date.month(), 2)},
        {QLatin1String("DD"), pad(date.day(), 2)},
        {QLatin1String("HH"), pad(hour, 2)},
        {QLatin1String("hh"), pad(twelveHour(hour), 2)},
        {QLatin1String("mm"), pad(time.minute(), 2)},
        {QLatin1String("ss"), pad(time.second(), 2)},
        {QLatin1String("h"), QString::number(twelveHour(hour))},
        {QLatin1String("A"), hour >= 12 ? QStringLiteral("PM") : QStringLiteral("AM")},
        {QLatin1String("a"), hour >= 12 ? QStringLiteral("pm") : QStringLiteral("am")},
    };
    // Goes through the pattern from left to right and never looks again at text it has written, so
    // the "PM" put in for "A" cannot be taken for a token. At 15:04, "h:mm a" gives "3:04 pm".
    QString out;
    out.reserve(pattern.size() + 8);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QStringView rest = QStringView(pattern).mid(i);
        // Taking the first match works because "hh" stands before "h"; the other way round it
        // would be read as two single hours.
        const auto *hit = std::find_if(std::begin(tokens), std::end(tokens),
                                       [&](const auto &t) { return rest.startsWith(t.first); });
        if (hit != std::end(tokens)) {
            out += hit->second;
            i += hit->first.size();
        } else {
            // Whatever starts no token is copied, so separators need no escaping, but a literal
            // "a" or "h" in the pattern is replaced.
            out += pattern[i];
            i += 1;
        }
    }
    return out;
}

UnitFormatter getValueFormat(const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return fixedUnit(QString());
    const auto &table = index();
    // Known ids win over the colon forms below. The formatter is returned as a copy, leaving the
    // shared table untouched.
    if (auto it = table.constFind(*id); it != table.constEnd())
        return *it;
    const qsizetype colon = id->indexOf(QLatin1Char(':'));
    // A colon in first place leaves no key, so such an id is used whole as a suffix.
    if (colon > 0) {
        const QString key = id->left(colon);
        // Only the first colon splits, so "time:HH:mm" keeps "HH:mm" as its pattern.
        const QString arg = id->mid(colon + 1);
        if (key == QLatin1String("prefix"))
            return fixedUnit(arg, true);
        if (key == QLatin1String("suffix"))
            return fixedUnit(arg);
        if (key == QLatin1String("time"))
            return dateTimePattern(arg);
    }
    // An id nobody knows, or one with another key, becomes the unit itself: "foo:bar" makes 5 read
    // "5 foo:bar".
    return fixedUnit(*id);
}

QString formattedValueToString(const DisplayValue &value)
{
    // Nothing is put between the parts, because the formatters already include any blank in the
    // suffix.
    return value.prefix.value_or(QString()) + value.text + value.suffix.value_or(QString());
}

QString formattedValueToString(const FormattedParts &parts)
{
    return parts.prefix.value_or(QString()) + parts.text + parts.suffix.value_or(QString());
}

} // namespace vo
