#include "lib/json/js_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace json {

namespace {

// Shortest round-trip decimal digits of a positive finite value and the
// exponent n such that value = 0.d1d2... x 10^n.
void shortestDigits(double v, std::string &digits, int &n)
{
    // Without a precision, to_chars gives the fewest digits that read back as v. 1.5e21 prints as
    // "1.5e+21", so digits is "15" and n is 22: one more than the printed exponent, because the
    // point stands before the first digit.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    const std::string mant = s.substr(0, e);
    const int exp = std::stoi(s.substr(e + 1));
    digits.clear();
    for (char c : mant)
        if (c != '.')
            digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    n = exp + 1;
}

// The exact decimal expansion of |v| in scientific form: all significant digits
// and the exponent n such that |v| = 0.d1d2... x 10^n.
void exactDigits(double v, std::string &digits, int &n)
{
    // A double has at most 767 significant decimal digits; glibc prints exactly.
    static thread_local char buf[900];
    // 781 digits are printed, more than a double can have, so snprintf itself rounds nothing away;
    // the text still fits the buffer.
    std::snprintf(buf, sizeof buf, "%.780e", std::fabs(v));
    std::string s(buf);
    const auto e = s.find('e');
    const int exp = std::stoi(s.substr(e + 1));
    digits.clear();
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits.push_back(s[i]);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    n = exp + 1;
}

// Rounds a digit string (value 0.digits x 10^n) to keep `keep` digits, half up
// on the exact digits (ties go to the larger magnitude, as JavaScript does).
void roundDigits(std::string &digits, int &n, int keep)
{
    // The cut lies above the first digit's place, so the value is under a tenth of the last kept
    // unit and becomes zero. n stays as it was; jsToFixed copes with that.
    if (keep < 0) {
        digits = "0";
        return;
    }
    if (static_cast<int>(digits.size()) <= keep) {
        digits.append(keep - digits.size(), '0');
        return;
    }
    // One digit decides, because the digits are exact: 5 or more means at least half a unit.
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i < 0) {
            // All nines (or nothing kept): the carry adds a leading digit.
            digits.insert(digits.begin(), '1');
            // Dropping the last zero keeps the length at keep: "996" cut to 2 goes from "99" to
            // "100" to "10", with n one higher. With keep 0 the new "1" is the whole result.
            if (keep > 0)
                digits.pop_back();
            ++n;
        } else {
            ++digits[i];
        }
    }
}

QString special(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

} // namespace

QString jsNumberToString(double v)
{
    if (!std::isfinite(v))
        return special(v);
    // Also catches -0, which prints without a sign.
    if (v == 0)
        return QStringLiteral("0");
    const bool neg = v < 0;
    std::string digits;
    int n = 0;
    shortestDigits(std::fabs(v), digits, n);
    const int k = static_cast<int>(digits.size());
    std::string out;
    // The four layouts by example: 120 is "12" with n 3 and gets a zero appended; 12.5 is "125"
    // with n 2 and is split; 0.000001 is "1" with n -5 and gets five zeros in front; 1e-7 has n -6
    // and takes the exponent form.
    if (k <= n && n <= 21) {
        out = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(-n, '0') + digits;
    } else {
        const int e = n - 1;
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += e >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(e));
    }
    if (neg)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString jsToFixed(double v, int f)
{
    f = std::clamp(f, 0, 100);
    if (!std::isfinite(v))
        return special(v);
    if (std::fabs(v) >= 1e21)
        return jsNumberToString(v);
    const bool neg = v < 0; // -0 is not below 0: it prints without a sign
    std::string digits;
    int n = 0;
    if (v == 0) {
        digits = "0";
        n = 1;
    } else {
        // The shortest digits would round wrongly here: 1.005 is stored as 1.00499..., so two
        // decimals give "1.00", not "1.01".
        exactDigits(v, digits, n);
    }
    // Keep the digits down to 10^-f.
    roundDigits(digits, n, n + f);
    std::string intPart, fracPart;
    if (n > 0) {
        intPart = digits.substr(0, std::min<size_t>(n, digits.size()));
        // A carry raises n without lengthening digits: 9.5 to 0 decimals leaves "1" with n 2, and
        // the zero added here makes it "10".
        if (static_cast<int>(intPart.size()) < n)
            intPart.append(n - intPart.size(), '0');
        fracPart = static_cast<int>(digits.size()) > n ? digits.substr(n) : std::string();
    } else {
        intPart = "0";
        // 0.05 to one decimal rounds to "1" with n 0 and gives "0.1". For 0.001 to one decimal n +
        // f is -1, so the digits are left out and zeros alone remain.
        fracPart = std::string(std::min(-n, f), '0') + (n + f > 0 ? digits : std::string());
    }
    if (static_cast<int>(fracPart.size()) < f)
        fracPart.append(f - fracPart.size(), '0');
    fracPart.resize(f);
    // The sign comes from the input, not the rounded digits: -0.001 to one decimal is "-0.0".
    std::string out = (neg ? "-" : "") + intPart;
    if (f > 0)
        out += "." + fracPart;
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString jsToPrecision(double v, int p)
{
    p = std::clamp(p, 1, 100);
    if (!std::isfinite(v))
        return special(v);
    const bool neg = v < 0;
    std::string digits;
    int n = 0;
    if (v == 0) {
        digits = std::string(p, '0');
        n = 1;
    } else {
        exactDigits(v, digits, n);
        roundDigits(digits, n, p);
    }
    // Taken after rounding, since a carry may change the layout: 99.9 to 2 digits becomes "10"
    // with n 3, so e is 2 and the result "1.0e+2".
    const int e = n - 1;
    std::string out;
    if (e < -6 || e >= p) {
        out = digits.substr(0, 1);
        if (p > 1)
            out += "." + digits.substr(1);
        out += e >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(e));
    } else if (e == p - 1) {
        // The digits end exactly at the units place, so no point is written.
        out = digits;
    } else if (e >= 0) {
        out = digits.substr(0, e + 1) + "." + digits.substr(e + 1);
    } else {
        // 0.000123 to 2 digits is "12" with e -4, which puts three zeros after the point:
        // "0.00012".
        out = "0." + std::string(-(e + 1), '0') + digits;
    }
    if (neg)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// With a digit count the exact expansion is rounded to one digit more, the one before the point:
// 12345 with 2 gives "1.23e+4". Without one the shortest digits are used as they are: "1.2345e+4".
QString jsToExponential(double v, std::optional<int> fd)
{
    if (!std::isfinite(v))
        return special(v);
    const bool neg = v < 0;
    std::string digits;
    int n = 0;
    if (v == 0) {
        digits = std::string(fd ? *fd + 1 : 1, '0');
        n = 1;
    } else if (fd) {
        exactDigits(v, digits, n);
        roundDigits(digits, n, std::clamp(*fd, 0, 100) + 1);
    } else {
        shortestDigits(std::fabs(v), digits, n);
    }
    const int e = n - 1;
    std::string out = digits.substr(0, 1);
    if (digits.size() > 1)
        out += "." + digits.substr(1);
    out += e >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(e));
    if (neg)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

// QChar::isSpace is no substitute: it accepts U+0085 and rejects U+FEFF.
bool isJsSpace(QChar c)
{
    // StrWhiteSpaceChar: white space and line terminators.
    const char16_t u = c.unicode();
    return u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20 || u == 0xA0
           || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F
           || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString jsTrim(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && isJsSpace(s[a]))
        ++a;
    while (b > a && isJsSpace(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

// Length of the longest StrDecimalLiteral prefix (without sign/Infinity).
qsizetype decimalPrefix(const QString &s, qsizetype i)
{
    const qsizetype start = i;
    qsizetype digits = 0;
    // isDigit alone would also accept the digits of other scripts.
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        qsizetype frac = 0;
        while (j < s.size() && s[j].unicode() >= '0' && s[j].unicode() <= '9') {
            ++j;
            ++frac;
        }
        // The point is taken only with a digit on either side: "5." and ".5" count whole, while a
        // lone "." leaves the result at 0.
        if (digits + frac > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0)
        return 0;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        qsizetype expDigits = 0;
        while (j < s.size() && s[j].unicode() >= '0' && s[j].unicode() <= '9') {
            ++j;
            ++expDigits;
        }
        // An exponent mark without digits is not part of the number: "1e+" has a prefix of length
        // 1.
        if (expDigits > 0)
            i = j;
    }
    return i - start;
}

double toDouble(const QString &s)
{
    const QByteArray b = s.toLatin1();
    double out = 0;
    auto res = std::from_chars(b.constData(), b.constData() + b.size(), out);
    // from_chars leaves out untouched in this case, so the result is made by hand: "1e999" gives
    // Infinity and "1e-999" gives 0.
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow/underflow; JavaScript gives ±Infinity or 0.
        const bool neg = b.startsWith('-');
        const auto e = b.toLower().indexOf('e');
        const bool big = e >= 0 ? !b.mid(e + 1).startsWith('-') : true;
        return big ? (neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity())
                   : (neg ? -0.0 : 0.0);
    }
    return out;
}

} // namespace

double jsTextToNumber(const QString &text)
{
    const QString s = jsTrim(text);
    if (s.isEmpty())
        return 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A prefix counts only at the very start, so a signed "-0x10" falls through to the decimal
    // path and ends as NaN, as does a bare "0x". "0x1F" gives 1 * 16 + 15 = 31; "0b12" is NaN
    // because 2 is no binary digit.
    if (s.size() > 2 && s[0] == QLatin1Char('0')) {
        const QChar p = s[1].toLower();
        int base = p == QLatin1Char('x') ? 16 : p == QLatin1Char('o') ? 8 : p == QLatin1Char('b') ? 2 : 0;
        if (base) {
            double out = 0;
            for (qsizetype i = 2; i < s.size(); ++i) {
                bool ok = false;
                const int d = QStringView(s).mid(i, 1).toInt(&ok, 16);
                if (!ok || d >= base)
                    return nan;
                // Summed as a double, so long digit runs lose precision instead of overflowing an
                // integer.
                out = out * base + d;
            }
            return out;
        }
    }
    qsizetype i = 0;
    bool neg = false;
    if (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) {
        neg = s[0] == QLatin1Char('-');
        i = 1;
    }
    if (QStringView(s).mid(i) == QLatin1String("Infinity"))
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const qsizetype len = decimalPrefix(s, i);
    // The whole text has to be a number: "12px" is NaN here, though jsParseFloat reads 12 from it.
    if (len == 0 || i + len != s.size())
        return nan;
    const double v = toDouble(s.mid(i, len));
    // Negating afterwards keeps the sign of zero: "-0" gives -0.
    return neg ? -v : v;
}

double jsParseFloat(const QString &text)
{
    qsizetype a = 0;
    while (a < text.size() && isJsSpace(text[a]))
        ++a;
    const QString s = text.mid(a);
    qsizetype i = 0;
    bool neg = false;
    if (!s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-'))) {
        neg = s[0] == QLatin1Char('-');
        i = 1;
    }
    // A prefix is enough here, unlike the full match in jsTextToNumber, and what follows the
    // number is ignored. Base prefixes are not known either: "0x10" reads as 0.
    if (QStringView(s).mid(i).startsWith(QLatin1String("Infinity")))
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const qsizetype len = decimalPrefix(s, i);
    if (len == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double v = toDouble(s.mid(i, len));
    return neg ? -v : v;
}

} // namespace json
