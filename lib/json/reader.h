#pragma once

// Readers over Boost.JSON values. Strict readers fail with the JSON path of the
// offending value ("panels[3].gridPos.w: expected a number"); lenient readers
// apply the wire rules used across the client ("read as text", "exactly true",
// whole numbers truncated towards zero) and never fail.

#include "lib/json/exact_parse.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// A parse or shape error, carrying where in the document it happened.
class JsonError : public std::runtime_error {
public:
    JsonError(std::string path, const std::string &message);
    const std::string &path() const { return m_path; }
    const std::string &reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

// A text that would make more of its values than reading it may: a short
// text can stand for a great many values ("[0,0,0,…]" is sixteen times its
// size once read), so what a reading makes is bounded, not only the text.
class ParseTooLarge : public JsonError {
public:
    explicit ParseTooLarge(std::size_t limit);
    std::size_t limit() const { return m_limit; }

private:
    std::size_t m_limit;
};

// Parses text into a value; throws JsonError with the byte offset on bad
// input, and ParseTooLarge when its values would take more than maxBytes.
boost::json::value parse(std::string_view text, std::size_t maxBytes = kDefaultMaxParsedBytes);
inline boost::json::value parse(const QByteArray &text) { return parse(std::string_view(text.constData(), text.size())); }
// Parses, or returns std::nullopt (and the reason) on bad input or one too large to read.
std::optional<boost::json::value> tryParse(std::string_view text, std::string *error = nullptr,
                                           std::size_t maxBytes = kDefaultMaxParsedBytes);

QString toQString(boost::json::string_view s);
// A member's text, empty when it is absent or not a string.
QString stringAt(const boost::json::object &o, std::string_view key);
// A member that is an object, else null (absent or of another kind).
const boost::json::object *objectAt(const boost::json::object &o, std::string_view key);
boost::json::string fromQString(const QString &s);
// Serialises keeping member order (Boost.JSON objects keep insertion order).
// Non-finite numbers are written so that they read back: ±Inf as ±1e99999,
// NaN (which JSON cannot carry) as null.
QByteArray serialize(const boost::json::value &v);

// The JavaScript text form of any value ("read as text"): strings as they are,
// numbers as Number#toString, booleans as "true"/"false", null or missing as
// the empty text, arrays joined with ",", objects as "[object Object]".
QString jsText(const boost::json::value *v);

// A view on one value of a document together with its path. A member that is
// absent gives a Reader whose value is null (isMissing()).
class Reader {
public:
    explicit Reader(const boost::json::value &root) : m_value(&root) {}
    Reader(const boost::json::value *value, std::string path) : m_value(value), m_path(std::move(path)) {}

    const boost::json::value *raw() const { return m_value; }
    const std::string &path() const { return m_path; }
    std::string displayPath() const { return m_path.empty() ? std::string("$") : m_path; }

    bool isMissing() const { return m_value == nullptr; }
    bool isNull() const { return m_value == nullptr || m_value->is_null(); }
    bool isString() const { return m_value && m_value->is_string(); }
    bool isNumber() const { return m_value && m_value->is_number(); }
    bool isBool() const { return m_value && m_value->is_bool(); }
    bool isObject() const { return m_value && m_value->is_object(); }
    bool isArray() const { return m_value && m_value->is_array(); }

    // Member access; on a non-object gives a missing value (strict readers then fail with the path).
    Reader operator[](std::string_view key) const;
    Reader at(std::size_t index) const;
    bool has(std::string_view key) const;

    // Strict readers: the value must be present and of the right type.
    QString string() const;
    double number() const;
    // A JSON number with an integral value (1 and 1.0 both read as 1).
    qint64 integer() const;
    bool boolean() const;
    const boost::json::object &object() const;
    const boost::json::array &array() const;
    // Strict, but null or missing gives std::nullopt.
    std::optional<QString> optString() const;
    std::optional<double> optNumber() const;
    std::optional<qint64> optInteger() const;
    std::optional<bool> optBoolean() const;

    // Maps every element of an array through fn(Reader) with its path.
    template <typename F>
    auto list(F &&fn) const -> std::vector<decltype(fn(std::declval<Reader>()))>
    {
        const auto &arr = array();
        std::vector<decltype(fn(std::declval<Reader>()))> out;
        out.reserve(arr.size());
        for (std::size_t i = 0; i < arr.size(); ++i)
            out.push_back(fn(at(i)));
        return out;
    }
    // The object's member names in document order.
    std::vector<std::string> keys() const;

    // Lenient readers; never throw.
    QString text() const { return jsText(m_value); }
    // Only a JSON string; anything else is none.
    std::optional<QString> textOrNone() const;
    // Trimmed string that is non-empty, else none.
    std::optional<QString> nonEmptyText() const;
    bool exactlyTrue() const { return m_value && m_value->is_bool() && m_value->get_bool(); }
    // A JSON number truncated towards zero; anything else (or non-finite) none.
    std::optional<qint64> wholeNumber() const;
    // A JSON number; anything else none.
    std::optional<double> numberOrNone() const;
    // A string array's strings (other elements skipped); anything but an array is empty.
    QStringList stringList() const;

    [[noreturn]] void fail(const std::string &expected) const;

private:
    const boost::json::value *m_value = nullptr;
    std::string m_path;
};

// Writing helpers that keep the order members are added in.
class ObjectBuilder {
public:
    ObjectBuilder &add(std::string_view key, boost::json::value v)
    {
        m_obj.emplace(key, std::move(v));
        return *this;
    }
    ObjectBuilder &add(std::string_view key, const QString &s) { return add(key, boost::json::value(fromQString(s))); }
    template <typename T>
    ObjectBuilder &add(std::string_view key, const std::optional<T> &v)
    {
        if (v)
            return add(key, *v);
        return add(key, boost::json::value(nullptr));
    }
    boost::json::object build() { return std::move(m_obj); }
    boost::json::value value() { return boost::json::value(std::move(m_obj)); }

private:
    boost::json::object m_obj;
};

} // namespace json
