// JSON text from any peer: the exact parser against Boost.JSON's own, then
// every strict and lenient reader on every value of the document.

#include "fuzz/fuzz_input.h"
#include "lib/json/js_number.h"
#include "lib/json/reader.h"
#include "lib/json/value_text.h"

#include <cmath>
#include <limits>

namespace {

using vo::fuzz::require;

// Boost.JSON alone may be a few units in the last place off, reads a zero
// with a large exponent ("0e400") as NaN and the largest double written a
// little long as infinity; nothing more. JSON text never yields NaN from the
// exact reader.
bool sameDocument(const boost::json::value &exact, const boost::json::value &plain)
{
    if (exact.is_double() && plain.is_double()) {
        const double a = exact.get_double(), b = plain.get_double();
        if (std::isnan(a))
            return false;
        if (std::isnan(b))
            return a == 0;
        // It also reads a number just under the rounding edge above the
        // largest double ("1.7976931348623158e308") as infinity.
        if (std::isinf(b) && !std::isinf(a))
            return std::fabs(a) == std::numeric_limits<double>::max() && std::signbit(a) == std::signbit(b);
        return a == b || std::fabs(a - b) <= std::fabs(a) * 1e-14;
    }
    if (exact.kind() != plain.kind())
        return false;
    if (exact.is_array()) {
        const auto &x = exact.get_array(), &y = plain.get_array();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameDocument(x[i], y[i]))
                return false;
        return true;
    }
    if (exact.is_object()) {
        const auto &x = exact.get_object(), &y = plain.get_object();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->key() != j->key() || !sameDocument(i->value(), j->value()))
                return false;
        return true;
    }
    return exact == plain;
}

void readNumber(double d, std::size_t salt)
{
    const QString text = json::jsNumberToString(d);
    if (std::isfinite(d)) {
        // Number#toString gives the shortest text that reads back as the same number.
        require(json::jsTextToNumber(text) == d, "toString reads back", text);
        require(json::jsParseFloat(text) == d, "parseFloat reads toString back", text);
    }
    const int digits = static_cast<int>(salt % 101);
    json::jsToFixed(d, digits);
    json::jsToPrecision(d, std::max(1, digits));
    json::jsToExponential(d, salt % 2 ? std::optional<int>(digits) : std::nullopt);
}

template <typename F> void expectOnlyJsonError(F &&read)
{
    try {
        read();
    } catch (const json::JsonError &) {
    }
}

constexpr std::size_t kCostlyNodes = 256;

void readStrict(const json::Reader &r)
{

    expectOnlyJsonError([&] { r.number(); });
    expectOnlyJsonError([&] { r.integer(); });
    expectOnlyJsonError([&] { r.boolean(); });
    expectOnlyJsonError([&] { r.optString(); });
    expectOnlyJsonError([&] { r.optNumber(); });
    expectOnlyJsonError([&] { r.optInteger(); });
    expectOnlyJsonError([&] { r.optBoolean(); });
    expectOnlyJsonError([&] { r.keys(); });
    expectOnlyJsonError([&] { r.list([](const json::Reader &e) { return e.isNull(); }); });
}

void readAll(const json::Reader &r, std::size_t &salt)
{
    ++salt;
    // Strict readers: a value of another type fails with the path, nothing else.
    // Refusals (exceptions) and exact number formatting are costly under the
    // sanitizers: the first nodes of a document cover every reader, so a large
    // document still finishes well inside the time limit.
    const bool costly = salt <= kCostlyNodes;
    if (costly)
        readStrict(r);

    // Lenient readers never throw.
    r.text();
    r.textOrNone();
    r.nonEmptyText();
    r.exactlyTrue();
    r.wholeNumber();
    r.numberOrNone();
    r.stringList();
    r.displayPath();
    r["member"].isMissing();
    r.at(salt).isMissing();
    if (!r.raw())
        return;
    json::valueText(*r.raw());

    if (r.isString()) {
        const QString s = r.string();
        json::jsTextToNumber(s);
        json::jsParseFloat(s);
        require(json::fromQString(s) == r.raw()->get_string() || s.contains(QChar::ReplacementCharacter),
                "text round trip", s);
    } else if (r.isNumber()) {
        if (costly)
            readNumber(r.number(), salt);
        if (const auto whole = r.wholeNumber())
            require(!r.raw()->is_double() || std::trunc(r.number()) == static_cast<double>(*whole) ||
                        std::fabs(r.number()) >= 9.2e18,
                    "whole number truncates", json::valueText(*r.raw()));
    } else if (r.isArray()) {
        for (std::size_t i = 0; i < r.array().size(); ++i)
            readAll(r.at(i), salt);
    } else if (r.isObject()) {
        for (const auto &kv : r.object())
            readAll(r[kv.key()], salt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const std::string_view text = vo::fuzz::bytes(data, size);

    std::string error;
    const std::optional<boost::json::value> exact = json::tryParse(text, &error);
    boost::system::error_code ec;
    const boost::json::value plain = boost::json::parse(text, ec);
    require(exact.has_value() == !ec, "both parsers accept the same texts", QString::fromStdString(error));
    if (!exact)
        return 0;
    require(sameDocument(*exact, plain), "both parsers read the same document");

    // Written back and read again, the document is the same, reals included.
    const QByteArray written = json::serialize(*exact);
    require(json::parse(written) == *exact, "serialize round trip", QString::fromUtf8(written));

    std::size_t salt = 0;
    readAll(json::Reader(*exact), salt);
    json::jsText(&*exact);
    return 0;
}
