/*
 * Turns a line of JSON into a line of JSON by running the case through the display rules.
 * evaluateLine parses the text, revive restores the non-finite numbers, answer picks the rule by
 * "fn", and stringify writes the outcome with this header's own serializer. number reverses revive
 * on the way out, so NaN and the infinities survive both directions. Failures inside answer are
 * thrown as exceptions and become an "error" member in evaluateLine. No case leaves state behind
 * for the next.
 */
#pragma once

// Evaluates one display-rule case in the oracle's case forms ("format", "reduce",
// "threshold", "display", "color", "scale") with the client's own rules. Shared by
// vorantis-grafana-eval and the tests that hold the client against the oracle's answers.

#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/grafana_compat/named_colors.h"
#include "app/grafana_compat/scale_calculator.h"
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_formats.h"
#include "lib/json/js_number.h"
#include "lib/json/reader.h"

#include <boost/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace grafana_eval {

namespace bj = boost::json;

// Numbers JSON cannot carry travel as the strings "NaN", "Infinity" and "-Infinity".
inline bj::value revive(const bj::value &v)
{
    // Only these exact spellings convert, at any depth and under any key; "nan" or "inf" stays
    // text. Object keys are left as they are.
    if (v.is_string()) {
        const auto &s = v.get_string();
        if (s == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (s == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        return v;
    }
    if (v.is_array()) {
        bj::array a;
        for (const auto &x : v.get_array())
            a.push_back(revive(x));
        return a;
    }
    if (v.is_object()) {
        bj::object o;
        for (const auto &kv : v.get_object())
            o[kv.key()] = revive(kv.value());
        return o;
    }
    return v;
}

// Non-finite values leave as strings because write prints a non-finite double as null, which would
// make NaN and both infinities look alike.
inline bj::value number(double d)
{
    if (std::isfinite(d))
        return d;
    return bj::string(json::jsNumberToString(d).toStdString());
}

inline bj::value text(const QString &s) { return bj::string(s.toStdString()); }

// JSON.stringify's text: numbers by JavaScript's rule, non-ASCII kept, lone surrogates escaped.
inline void write(const bj::value &v, std::string &out)
{
    // Appends to out without any whitespace, calling itself for array elements and object members.
    switch (v.kind()) {
    case bj::kind::null: out += "null"; break;
    case bj::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case bj::kind::int64: out += std::to_string(v.get_int64()); break;
    case bj::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case bj::kind::double_: {
        const double d = v.get_double();
        // By JavaScript's rule a double 3.0 prints as 3, with no fraction or exponent.
        out += std::isfinite(d) ? json::jsNumberToString(d).toStdString() : "null";
        break;
    }
    case bj::kind::string: {
        // The loop walks UTF-16 units, because JavaScript's string escapes and the surrogate test
        // are defined on those and not on UTF-8 bytes.
        const QString s = json::toQString(v.get_string());
        out += '"';
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            // A high surrogate needs a low one right after it, and a low one needs a high one
            // right before it; otherwise the unit has no UTF-8 form and must be escaped.
            const bool lone = (QChar::isHighSurrogate(c) && !(i + 1 < s.size() && s[i + 1].isLowSurrogate())) ||
                              (QChar::isLowSurrogate(c) && !(i > 0 && s[i - 1].isHighSurrogate()));
            if (c == '"')
                out += "\\\"";
            else if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\b')
                out += "\\b";
            else if (c == '\f')
                out += "\\f";
            else if (c < 0x20 || lone) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                out += buf;
            } else if (QChar::isHighSurrogate(c)) {
                // Both halves of a pair must be converted together to give one four-byte UTF-8
                // character; the extra increment then steps over the low half.
                out += QString(s.mid(i, 2)).toStdString();
                ++i;
            } else {
                out += QString(QChar(c)).toStdString();
            }
        }
        out += '"';
        break;
    }
    case bj::kind::array: {
        out += '[';
        bool first = true;
        for (const auto &x : v.get_array()) {
            if (!first)
                out += ',';
            first = false;
            write(x, out);
        }
        out += ']';
        break;
    }
    case bj::kind::object: {
        out += '{';
        bool first = true;
        for (const auto &kv : v.get_object()) {
            if (!first)
                out += ',';
            first = false;
            // Keys go through the string case too, so they get the same escaping. Members come out
            // in insertion order, so the order of assignments in answer shows in the output.
            write(bj::string(kv.key()), out);
            out += ':';
            write(kv.value(), out);
        }
        out += '}';
        break;
    }
    }
}

inline std::string stringify(const bj::value &v)
{
    std::string s;
    write(v, s);
    return s;
}

// Missing parts fall back: the name to "value", the type to "number", and values or config of the
// wrong kind to a default-constructed member.
inline vo::Field field(const json::Reader &c)
{
    vo::Field f;
    f.name = c["name"].textOrNone().value_or(QStringLiteral("value"));
    f.type = vo::fieldTypeFromName(c["type"].textOrNone().value_or(QStringLiteral("number")).toStdString());
    if (c["values"].isArray())
        f.values = vo::Column::fromJson(c["values"].array());
    f.config = c["config"].isObject() ? vo::FieldConfigDefaults::fromJson(c["config"]) : vo::FieldConfigDefaults{};
    return f;
}

// Only the exact text "light" selects light mode; a missing mode or any other spelling counts as
// dark.
inline bool darkMode(const json::Reader &c) { return c["mode"].textOrNone().value_or(QStringLiteral("dark")) != "light"; }

// Optional parts that are unset are left out instead of written as null, so an absent suffix
// differs from an empty one.
inline bj::value displayAnswer(const vo::DisplayValue &v)
{
    bj::object o;
    o["text"] = text(v.text);
    o["numeric"] = number(v.numeric);
    if (v.prefix)
        o["prefix"] = text(*v.prefix);
    if (v.suffix)
        o["suffix"] = text(*v.suffix);
    if (v.color)
        o["color"] = text(*v.color);
    if (v.percent)
        o["percent"] = number(*v.percent);
    o["string"] = text(vo::formattedValueToString(v));
    return o;
}

// The answer to one case (already revived), or throws with a message.
inline bj::value answer(const bj::value &caseValue)
{
    const json::Reader c(caseValue);
    // A missing "fn" becomes an empty string, matches no branch and ends at the final throw.
    const QString fn = c["fn"].textOrNone().value_or(QString());
    if (fn == QLatin1String("format")) {
        vo::FormatOptions o;
        // Absent decimals leave the option at its default, which is not the same as asking for 0.
        // A fraction is cut toward zero, so 2.9 gives 2.
        if (auto d = c["decimals"].numberOrNone())
            o.decimals = int(*d);
        o.timeZone = c["timeZone"].textOrNone();
        o.showMs = c["showMs"].exactlyTrue();
        // getValueFormat returns a callable for the unit, which is called at once; a missing or
        // non-numeric value goes in as NaN.
        const auto parts = vo::getValueFormat(c["unit"].textOrNone())(c["value"].numberOrNone().value_or(NAN), o);
        bj::object out;
        out["text"] = text(parts.text);
        if (parts.prefix)
            out["prefix"] = text(*parts.prefix);
        if (parts.suffix)
            out["suffix"] = text(*parts.suffix);
        out["string"] = text(vo::formattedValueToString(parts));
        return out;
    }
    if (fn == QLatin1String("reduce")) {
        // One unknown reducer name fails the whole case, so no partial result is returned.
        std::vector<vo::ReducerID> ids;
        for (const auto &name : c["reducers"].stringList())
            if (auto id = vo::reducerFromKey(name))
                ids.push_back(*id);
            else
                throw std::runtime_error("unknown reducer " + name.toStdString());
        const auto r = vo::reduceField(ids, field(c));
        bj::object out;
        for (const auto &[id, v] : r.entries())
            out[vo::reducerKey(id).toStdString()] = number(v);
        return out;
    }
    if (fn == QLatin1String("threshold")) {
        std::vector<vo::ThresholdStep> steps;
        if (c["steps"].isArray())
            steps = c["steps"].list([](const json::Reader &s) { return vo::ThresholdStep::fromJson(s); });
        // A null pointer means no step applies. The answer is then JSON null, which is still a
        // result and not an error.
        const auto *step = vo::getActiveThreshold(steps, c["value"].numberOrNone().value_or(NAN));
        if (!step)
            return nullptr;
        bj::object out;
        // A step without a value of its own is reported as minus infinity, which number turns into
        // a string.
        out["value"] = number(step->value.value_or(-std::numeric_limits<double>::infinity()));
        out["color"] = text(step->color);
        return out;
    }
    if (fn == QLatin1String("display")) {
        const vo::PaletteColorResolver theme(darkMode(c));
        const auto f = field(c);
        const vo::DisplayProcessor dp(f, theme);
        static const bj::value null;
        // A missing value is treated like an explicit null. Both operands are lvalues, so the
        // conditional itself copies nothing, and the static gives the null one an object to refer
        // to.
        return displayAnswer(dp(c.raw() && c.has("value") ? *c["value"].raw() : null));
    }
    if (fn == QLatin1String("color")) {
        return text(vo::grafanaColorByName(c["name"].textOrNone(), darkMode(c)));
    }
    if (fn == QLatin1String("scale")) {
        const vo::PaletteColorResolver theme(darkMode(c));
        // The temporary field lives until the end of this statement, which includes the call to
        // the calculator. Keep the field in a named variable if the calculator is ever stored for
        // later use.
        const auto r = vo::getScaleCalculator(field(c), theme)(c["value"].numberOrNone().value_or(NAN));
        bj::object out;
        out["percent"] = number(r.percent);
        out["color"] = text(r.color);
        return out;
    }
    throw std::runtime_error("unknown fn " + fn.toStdString());
}

// One input line to one output line, in the oracle's form.
inline std::string evaluateLine(const std::string &line)
{
    bj::object out;
    std::string parseError;
    // Unparsable input still yields an output line, but without an "id", since none could be read.
    const auto parsed = json::tryParse(line, &parseError);
    if (!parsed) {
        out["error"] = "bad JSON: " + parseError;
        return stringify(out);
    }
    // Set before evaluation so that a failed case can still be matched to its input. It is copied
    // from the unrevived value: an id of "NaN" comes back as that text, where a revived one would
    // be written as null.
    if (parsed->is_object() && parsed->get_object().contains("id"))
        out["id"] = parsed->get_object().at("id");
    try {
        // The right side is evaluated first, so when answer throws no "result" member is created
        // and the line carries only "error" beside any id.
        out["result"] = answer(revive(*parsed));
    } catch (const std::exception &e) {
        out["error"] = e.what();
    }
    return stringify(out);
}

} // namespace grafana_eval
