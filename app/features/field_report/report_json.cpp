/*
 * Converts between Boost.JSON values and the Qt types reports use, forgiving on the way in and
 * strict on the way out. Readers take the possibly null pointer that member returns, so a lookup
 * and a conversion chain without a check between them, and a wrong kind ends in none or a default.
 * Writers turn an absent optional or a non-finite number into JSON null. Nothing here keeps state
 * apart from one shared empty object.
 */
#include "app/features/field_report/report_json.h"

#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <cmath>
#include <limits>

namespace vo::reportjson {

namespace {

// Static because objectOr returns a reference, which must still be valid after the call.
const boost::json::object &emptyObject()
{
    static const boost::json::object empty;
    return empty;
}

// 2^63 as a double: the first real that no qint64 holds.
constexpr double kIntegerLimit = 9223372036854775808.0;

// The range is tested after rounding and before the cast, because casting a double outside the
// qint64 range is undefined. -2^63 passes and 2^63 does not; 2.5 becomes 3 and -2.5 becomes -3.
std::optional<qint64> roundedInteger(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double r = std::round(d); // halves away from zero
    if (r >= kIntegerLimit || r < -kIntegerLimit)
        return std::nullopt;
    return static_cast<qint64>(r);
}

} // namespace

const boost::json::value *member(const boost::json::object &o, std::string_view key)
{
    return o.if_contains(key);
}

// The reference points into the given value when that is an object, so it must not outlive the
// document.
const boost::json::object &objectOr(const boost::json::value *v)
{
    return v && v->is_object() ? v->get_object() : emptyObject();
}

std::optional<qint64> integerish(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    switch (v->kind()) {
    case boost::json::kind::int64:
        return v->get_int64();
    case boost::json::kind::uint64:
        // Larger values would turn negative in the cast, so they count as unreadable.
        if (v->get_uint64() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v->get_uint64());
    case boost::json::kind::double_:
        return roundedInteger(v->get_double());
    case boost::json::kind::string: {
        bool ok = false;
        // The whole trimmed text must be an integer: " 42 " gives 42 and "4.2" gives none,
        // although the JSON number 4.2 gives 4.
        const qint64 n = json::toQString(v->get_string()).trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> numberish(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    double d = 0;
    switch (v->kind()) {
    case boost::json::kind::int64:
        d = double(v->get_int64());
        break;
    case boost::json::kind::uint64:
        // Above 2^53 a double cannot hold every integer, so the lowest digits may change here.
        d = double(v->get_uint64());
        break;
    case boost::json::kind::double_:
        d = v->get_double();
        break;
    case boost::json::kind::string: {
        bool ok = false;
        d = json::toQString(v->get_string()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    // Needed for texts as well, since Qt parses "inf" and "nan" as numbers.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QString> textOrNone(const boost::json::value *v)
{
    if (!v || !v->is_string() || v->get_string().empty())
        return std::nullopt;
    return json::toQString(v->get_string());
}

QString text(const boost::json::value *v)
{
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

// No coercion: the number 1 and the text "true" both give false.
bool exactlyTrue(const boost::json::value *v)
{
    return v && v->is_bool() && v->get_bool();
}

QDateTime instant(const boost::json::value *v)
{
    // The year is checked after conversion to UTC, because an offset can move it: half an hour
    // before the end of 9999 at -01:00 already lies in year 10000.
    if (v && v->is_string())
        if (const auto at = wiretime::parseIsoInstant(json::toQString(v->get_string())))
            // An instant whose UTC year takes more than four digits cannot be written back.
            if (const int year = at->toUTC().date().year(); year >= 1 && year <= 9999)
                return *at;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

std::optional<QByteArray> base64Bytes(const boost::json::value *v)
{
    if (!v || !v->is_string() || v->get_string().empty())
        return std::nullopt;
    const boost::json::string &s = v->get_string();
    // Without the abort flag Qt skips invalid characters and returns whatever is left, so damaged
    // text would pass for data.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(s.data(), qsizetype(s.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

boost::json::value textValue(const QString &s)
{
    return boost::json::value(json::fromQString(s));
}

boost::json::value optionalText(const std::optional<QString> &s)
{
    return s ? textValue(*s) : boost::json::value(nullptr);
}

boost::json::value optionalInteger(const std::optional<qint64> &n)
{
    return n ? boost::json::value(*n) : boost::json::value(nullptr);
}

boost::json::value numberValue(double n)
{
    if (!std::isfinite(n))
        return nullptr;
    constexpr double kExact = 9007199254740992.0; // 2^53: integers beyond it are not exact
    // The bound also keeps the cast within qint64. 1280.0 is written as 1280, while 0.5 and whole
    // numbers beyond 2^53 stay doubles.
    if (n == std::trunc(n) && std::fabs(n) <= kExact)
        return boost::json::value(static_cast<qint64>(n));
    return boost::json::value(n);
}

boost::json::value optionalNumber(const std::optional<double> &n)
{
    return n ? numberValue(*n) : boost::json::value(nullptr);
}

boost::json::value instantValue(const QDateTime &at)
{
    return textValue(wiretime::isoMillisUtc(at));
}

} // namespace vo::reportjson
