/*
 * Parses JSON text into Boost.JSON values, walks them with path-carrying cursors and writes them
 * back as text. Navigation with operator[] and at() does not fail on a wrong step: it hands on a
 * null value and the longer path, so a bad step surfaces only where a strict reader ends the chain
 * and calls fail(). Lenient readers give an empty or absent result there. A Reader holds just a
 * pointer into the document, so the document must outlive it and stay unmodified while it is in
 * use.
 */
#include "lib/json/reader.h"

#include "lib/json/exact_parse.h"
#include "lib/json/js_number.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace json {

namespace {

// Supplies the "got ..." half of fail()'s message. A null pointer means the member is absent and
// reads "nothing", which keeps it apart from a JSON null.
const char *typeName(const boost::json::value *v)
{
    if (!v)
        return "nothing";
    switch (v->kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    }
    return "a value";
}

// Decides whether operator[] writes a key as .key or as ["key"]. A dash and leading digits count
// as plain, so "x-axis" stays dotted, while "my key" and the empty key go into brackets.
bool isIdentifier(std::string_view key)
{
    if (key.empty())
        return false;
    // The cast matters because std::isalnum is undefined for negative values, which bytes of
    // non-ASCII UTF-8 text can be where char is signed.
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '-'))
            return false;
    return true;
}

} // namespace

// The base class is initialised before the members, so path is still intact when the message is
// built and is moved from only afterwards. An empty path shows as "$" in what(), but path() still
// returns it empty.
JsonError::JsonError(std::string path, const std::string &message)
    : std::runtime_error((path.empty() ? std::string("$") : path) + ": " + message)
    , m_path(std::move(path))
    , m_reason(message)
{
}

// The division rounds down for the message, so a limit of 2.5 MiB is reported as 2 MB; limit()
// keeps the exact byte count.
ParseTooLarge::ParseTooLarge(std::size_t limit)
    : JsonError({}, "too large to read (more than " + std::to_string(limit / (1024 * 1024)) + " MB once read)")
    , m_limit(limit)
{
}

boost::json::value parse(std::string_view text, std::size_t maxBytes)
{
    // Reals are read exactly: Boost.JSON 1.81 alone is sometimes one unit in
    // the last place off.
    return parseExact(text, maxBytes);
}

std::optional<boost::json::value> tryParse(std::string_view text, std::string *error, std::size_t maxBytes)
{
    // ParseTooLarge derives from JsonError, so it is caught here too; other exceptions, such as a
    // failed allocation, pass through. On success *error is left as it was.
    try {
        return parseExact(text, maxBytes);
    } catch (const JsonError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

QString toQString(boost::json::string_view s)
{
    // The length is passed explicitly, so a string with an embedded NUL is not cut short.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString stringAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? toQString(v->get_string()) : QString();
}

// The result points into o, so it is valid only as long as o lives and is not changed.
const boost::json::object *objectAt(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = o.if_contains(key);
    return v ? v->if_object() : nullptr;
}

boost::json::string fromQString(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return boost::json::string(std::string_view(u.constData(), static_cast<std::size_t>(u.size())));
}

namespace {

// Lets serialize() choose its route. The search stops at the first infinity or NaN and recurses
// once per nesting level.
bool hasNonFinite(const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::double_:
        return !std::isfinite(v.get_double());
    case boost::json::kind::array:
        return std::any_of(v.get_array().begin(), v.get_array().end(), hasNonFinite);
    case boost::json::kind::object:
        return std::any_of(v.get_object().begin(), v.get_object().end(),
                           [](const auto &kv) { return hasNonFinite(kv.value()); });
    default:
        return false;
    }
}

// Boost.JSON writes ±Inf and NaN as Infinity and NaN, which no JSON reader
// takes back. An infinity is written as a number too large for a double,
// which reads back as that infinity; NaN, which JSON cannot carry, as null.
void writeReadable(std::string &out, const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::double_:
        if (const double d = v.get_double(); !std::isfinite(d)) {
            out += std::isnan(d) ? "null" : d > 0 ? "1e99999" : "-1e99999";
            return;
        }
        // A finite real leaves the switch and is written by Boost.JSON at the end, like strings,
        // integers, booleans and null.
        break;
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto &e : v.get_array()) {
            // std::exchange yields true for the first element only, so commas land between
            // elements and an empty array stays "[]".
            if (!std::exchange(first, false))
                out += ',';
            writeReadable(out, e);
        }
        out += ']';
        return;
    }
    case boost::json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto &kv : v.get_object()) {
            if (!std::exchange(first, false))
                out += ',';
            // Serialising the key adds its quotes and escapes, which a key holding a quote or
            // backslash needs.
            out += boost::json::serialize(kv.key());
            out += ':';
            writeReadable(out, kv.value());
        }
        out += '}';
        return;
    }
    default:
        break;
    }
    out += boost::json::serialize(v);
}

} // namespace

QByteArray serialize(const boost::json::value &v)
{
    std::string s;
    // Boost.JSON writes the whole value unless a non-finite number is found; only then is the tree
    // written piece by piece. An array of 1 and infinity becomes [1,1e99999].
    if (hasNonFinite(v))
        writeReadable(s, v);
    else
        s = boost::json::serialize(v);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString jsText(const boost::json::value *v)
{
    if (!v)
        return {};
    switch (v->kind()) {
    case boost::json::kind::null: return {};
    case boost::json::kind::bool_: return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::int64: return QString::number(v->get_int64());
    case boost::json::kind::uint64: return QString::number(v->get_uint64());
    case boost::json::kind::double_: return jsNumberToString(v->get_double());
    case boost::json::kind::string: return toQString(v->get_string());
    // Elements go through the same conversion, so nesting flattens and a null leaves an empty
    // slot: [1,[2,null]] gives "1,2,".
    case boost::json::kind::array: {
        QStringList parts;
        for (const auto &e : v->get_array())
            parts << jsText(&e);
        return parts.join(QLatin1Char(','));
    }
    case boost::json::kind::object: return QStringLiteral("[object Object]");
    }
    return {};
}

// The path grows before the lookup, so even a missing member knows where it should have been.
// Starting at the root, "panels", at(3), "gridPos" and "my key" give panels[3].gridPos["my key"].
Reader Reader::operator[](std::string_view key) const
{
    std::string p = m_path;
    if (isIdentifier(key)) {
        if (!p.empty())
            p += '.';
        p.append(key);
    } else {
        p += "[\"";
        p.append(key);
        p += "\"]";
    }
    // Stepping into a missing or non-object value gives another missing Reader, so a chain of
    // steps needs no checks in between.
    if (!m_value || !m_value->is_object())
        return Reader(nullptr, std::move(p));
    const auto &obj = m_value->get_object();
    auto it = obj.find(key);
    return Reader(it == obj.end() ? nullptr : &it->value(), std::move(p));
}

Reader Reader::at(std::size_t index) const
{
    std::string p = m_path + "[" + std::to_string(index) + "]";
    // An index past the end gives a missing value, just as an absent member does; the size test
    // must precede the element access below.
    if (!m_value || !m_value->is_array() || index >= m_value->get_array().size())
        return Reader(nullptr, std::move(p));
    return Reader(&m_value->get_array()[index], std::move(p));
}

// True for a member that is present but null, which isNull() alone cannot tell from an absent one.
bool Reader::has(std::string_view key) const
{
    return m_value && m_value->is_object() && m_value->get_object().contains(key);
}

// Must not return: the strict readers dereference m_value right after their check and rely on this
// throw to stop them when it is null or of another type.
void Reader::fail(const std::string &expected) const
{
    throw JsonError(m_path, "expected " + expected + ", got " + typeName(m_value));
}

QString Reader::string() const
{
    if (!isString())
        fail("a string");
    return toQString(m_value->get_string());
}

double Reader::number() const
{
    if (!isNumber())
        fail("a number");
    // Accepts all three numeric kinds; an integer beyond 2^53 may be rounded to the nearest
    // double.
    return m_value->to_number<double>();
}

qint64 Reader::integer() const
{
    if (!isNumber())
        fail("a whole number");
    if (m_value->is_int64())
        return m_value->get_int64();
    if (m_value->is_uint64()) {
        // Without this test, a value above the signed maximum would turn negative in the cast
        // below.
        if (m_value->get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail("a whole number in range");
        return static_cast<qint64>(m_value->get_uint64());
    }
    const double d = m_value->get_double();
    // The magnitude bound lies just under 2^63, about 9.223e18, so the cast below stays within
    // range. 1000.0 reads as 1000, while 1000.5, NaN and 1e19 fail.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.2e18)
        fail("a whole number");
    return static_cast<qint64>(d);
}

bool Reader::boolean() const
{
    if (!isBool())
        fail("a boolean");
    return m_value->get_bool();
}

const boost::json::object &Reader::object() const
{
    if (!isObject())
        fail("an object");
    return m_value->get_object();
}

const boost::json::array &Reader::array() const
{
    if (!isArray())
        fail("an array");
    return m_value->get_array();
}

// Only null or missing gives none here and in the three readers below; a value of the wrong type
// still throws, so a mistyped optional member is not silently dropped.
std::optional<QString> Reader::optString() const
{
    if (isNull())
        return std::nullopt;
    return string();
}

std::optional<double> Reader::optNumber() const
{
    if (isNull())
        return std::nullopt;
    return number();
}

std::optional<qint64> Reader::optInteger() const
{
    if (isNull())
        return std::nullopt;
    return integer();
}

std::optional<bool> Reader::optBoolean() const
{
    if (isNull())
        return std::nullopt;
    return boolean();
}

// The names are copied, so the list stays usable after the document is gone. Goes through
// object(), so anything but an object throws.
std::vector<std::string> Reader::keys() const
{
    std::vector<std::string> out;
    for (const auto &kv : object())
        out.emplace_back(kv.key());
    return out;
}

std::optional<QString> Reader::textOrNone() const
{
    if (!isString())
        return std::nullopt;
    return toQString(m_value->get_string());
}

std::optional<QString> Reader::nonEmptyText() const
{
    if (!isString())
        return std::nullopt;
    // Trimming comes before the emptiness test, so a string of spaces counts as none and "  a "
    // gives "a".
    QString s = toQString(m_value->get_string()).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

// Where integer() throws, this truncates or clamps: -2.7 gives -2 and 1e300 gives the largest
// qint64.
std::optional<qint64> Reader::wholeNumber() const
{
    if (!isNumber())
        return std::nullopt;
    if (m_value->is_int64())
        return m_value->get_int64();
    if (m_value->is_uint64())
        return static_cast<qint64>(std::min<std::uint64_t>(m_value->get_uint64(),
                                                           std::numeric_limits<qint64>::max()));
    const double d = m_value->get_double();
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // Casting a double outside the qint64 range is undefined, so both ends are clamped before the
    // cast.
    if (t >= 9.223372036854775e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.223372036854775e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(t);
}

std::optional<double> Reader::numberOrNone() const
{
    if (!isNumber())
        return std::nullopt;
    return m_value->to_number<double>();
}

QStringList Reader::stringList() const
{
    QStringList out;
    if (!isArray())
        return out;
    // Skipped elements leave no gap, so positions in the result may differ from the array's:
    // ["a",1,"b"] gives two entries.
    for (const auto &e : m_value->get_array())
        if (e.is_string())
            out << toQString(e.get_string());
    return out;
}

} // namespace json
