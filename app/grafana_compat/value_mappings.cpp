/*
 * Finds the display result for one JSON value by trying a list of mappings in order and stopping
 * at the first that matches. getValueMappingResult branches on the mapping's type: key text,
 * numeric range, regular expression or special value. For a regular expression, stringToJsRegex
 * compiles the pattern and regexResult runs it, building the new text with expandReplacement. A
 * step that does not apply returns none or moves on, so a bad pattern or an unsuitable value only
 * passes the turn to the next mapping.
 */
#include "app/grafana_compat/value_mappings.h"

#include "app/grafana_compat/js_coercion.h"
#include "lib/json/js_number.h"
#include "lib/json/reader.h"
#include "lib/jsregex/js_regex.h"

#include <cmath>

namespace vo {

namespace {

// The text a value-to-text key is compared with.
QString keyText(const boost::json::value &v)
{
    // Numbers take JavaScript's spelling, so a double 5.0 is looked up as "5".
    if (auto n = jsonNumber(v))
        return json::jsNumberToString(*n);
    return json::jsText(&v);
}

double parseFloatOf(const boost::json::value &v)
{
    if (auto n = jsonNumber(v))
        return *n;
    // Text counts by its leading number, as in JavaScript: "12 ms" gives 12, and text without one
    // gives NaN, which the range branch skips.
    return json::jsParseFloat(json::jsText(&v));
}

// The kind is tested first because get_double requires a value that holds a double.
bool isNaNNumber(const boost::json::value &v) { return v.is_double() && std::isnan(v.get_double()); }

bool specialMatches(SpecialValueMatch kind, const boost::json::value &v)
{
    switch (kind) {
    case SpecialValueMatch::nullValue: return v.is_null();
    case SpecialValueMatch::nan: return isNaNNumber(v);
    case SpecialValueMatch::nullAndNan: return v.is_null() || isNaNNumber(v);
    // The boolean and the exact lower-case text both count; "True" and the number 1 do not.
    case SpecialValueMatch::trueValue: return (v.is_bool() && v.get_bool()) || (v.is_string() && v.get_string() == "true");
    case SpecialValueMatch::falseValue:
        return (v.is_bool() && !v.get_bool()) || (v.is_string() && v.get_string() == "false");
    // Only a string of length zero counts; null is left to nullValue and nullAndNan.
    case SpecialValueMatch::empty: return v.is_string() && v.get_string().empty();
    }
    return false;
}

std::optional<MappingResult> regexResult(const RegexOptions &o, const boost::json::value &value)
{
    // Numbers and booleans are not turned into text here, so a regex mapping never applies to
    // them.
    if (!value.is_string())
        return std::nullopt;
    const auto pattern = stringToJsRegex(o.pattern);
    if (!pattern)
        return std::nullopt;
    // Cheap first: a UTF-8 text takes at most three bytes per UTF-16 unit.
    if (value.get_string().size() > 3 * std::size_t(kMaxMappedTextLength))
        return std::nullopt;
    const jsregex::Subject prepared(json::toQString(value.get_string()));
    const QString &subject = prepared.text();
    // The exact limit, in UTF-16 units: 2,000,000 ASCII bytes pass the byte test above (3,145,728)
    // but stop here (1,048,576).
    if (subject.size() > kMaxMappedTextLength)
        return std::nullopt;
    auto m = pattern->regex->exec(prepared);
    if (!m)
        return std::nullopt;
    // With no text to put in, the match alone decides and the result goes back unchanged.
    if (!o.result.text)
        return o.result;

    // For "a1b22", the pattern /\d+/g and the text "<$&>", the loop appends "a", "<1>", "b" and
    // "<22>", giving "a<1>b<22>".
    QString out;
    qsizetype pos = 0;
    std::vector<std::pair<qsizetype, qsizetype>> groups;
    while (m) {
        groups.clear();
        for (const auto &g : m->groups)
            groups.emplace_back(g.start, g.end);
        out += QStringView(subject).mid(pos, m->start() - pos);
        out += expandReplacement(*o.result.text, subject, groups);
        // A replacement that multiplies the text is not worth showing.
        if (out.size() > kMaxMappedTextLength)
            return std::nullopt;
        pos = m->end();
        if (!pattern->global)
            break;
        // An empty match moves on by one unit, as String.prototype.replace does.
        const qsizetype next = m->end() == m->start() ? m->end() + 1 : m->end();
        // A search may still begin at the very end, where an empty match is possible. The unit
        // stepped over is not lost: pos stays before it, so a later append copies it.
        if (next > subject.size())
            break;
        m = pattern->regex->exec(prepared, next);
    }
    out += QStringView(subject).mid(pos);
    // The tail is added after the loop's last check and can take the text over the limit by
    // itself.
    if (out.size() > kMaxMappedTextLength)
        return std::nullopt;
    MappingResult r = o.result;
    r.text = out;
    return r;
}

} // namespace

std::optional<MappingPattern> stringToJsRegex(const QString &pattern, QString *error)
{
    QString body = pattern;
    QString flags;
    bool global = false;
    if (pattern.startsWith(QLatin1Char('/'))) {
        const auto slash = jsregex::parseSlashPattern(pattern);
        if (!slash) {
            if (error)
                *error = QLatin1Char('\'') + pattern + QStringLiteral("' is not a valid regular expression.");
            return std::nullopt;
        }
        body = slash->body;
        // "g" drives the replacement loop and "y" has no effect here; neither reaches the compiler.
        for (QChar c : slash->flags) {
            if (c == QLatin1Char('g'))
                global = true;
            else if (c != QLatin1Char('y'))
                flags += c;
        }
    } else {
        // The anchors make "5" match "5" but not "15". A plain pattern has no flags, so it
        // replaces one match at most.
        body = QLatin1Char('^') + pattern + QLatin1Char('$');
    }
    auto re = jsregex::RegExp::compile(body, flags, error);
    if (!re)
        return std::nullopt;
    return MappingPattern{std::move(re), global};
}

// groups[0] has to be the whole match, with the captures after it; a negative start marks a group
// that took no part and expands to nothing.
QString expandReplacement(const QString &replacement, const QString &subject,
                          const std::vector<std::pair<qsizetype, qsizetype>> &groups)
{
    const int groupCount = int(groups.size()) - 1;
    auto text = [&](int g) {
        const auto &[s, e] = groups[g];
        return s < 0 ? QString() : subject.mid(s, e - s);
    };
    QString out;
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement[i];
        // A "$" at the very end has nothing to introduce and stands for itself.
        if (c != QLatin1Char('$') || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = replacement[i + 1];
        if (next == QLatin1Char('$')) {
            out += QLatin1Char('$');
            ++i;
        } else if (next == QLatin1Char('&')) {
            out += text(0);
            ++i;
        } else if (next.isDigit() && next.unicode() < 128) {
            int number = next.digitValue();
            int used = 1;
            // Two digits win only when that group exists: "$12" is group 12 when there are twelve
            // groups, but group 1 followed by "2" when there are three.
            if (i + 2 < n && replacement[i + 2].isDigit() && replacement[i + 2].unicode() < 128) {
                const int two = number * 10 + replacement[i + 2].digitValue();
                if (two >= 1 && two <= groupCount) {
                    number = two;
                    used = 2;
                }
            }
            if (number >= 1 && number <= groupCount) {
                out += text(number);
                i += used;
            } else {
                // Only the "$" is copied; the digits follow in the next rounds, so "$0" or the
                // number of an absent group stays as written.
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<MappingResult> getValueMappingResult(const std::vector<ValueMapping> &mappings,
                                                   const boost::json::value &value)
{
    for (const auto &mapping : mappings) {
        if (const auto *m = mapping.as<ValueToTextMapping>()) {
            // Null can match only a special mapping: this branch and the range branch skip it, and
            // the regex branch takes strings only.
            if (value.is_null())
                continue;
            if (const MappingResult *r = m->options.find(keyText(value)))
                return *r;
        } else if (const auto *m = mapping.as<RangeToTextMapping>()) {
            if (value.is_null())
                continue;
            const double n = parseFloatOf(value);
            if (std::isnan(n))
                continue;
            // A missing bound is open and both ends are inclusive: with only to = 10, the values
            // 10 and -500 match and 10.5 does not.
            const double from = m->options.from.value_or(-HUGE_VAL);
            const double to = m->options.to.value_or(HUGE_VAL);
            if (from <= n && n <= to)
                return m->options.result;
        } else if (const auto *m = mapping.as<RegexToTextMapping>()) {
            if (auto r = regexResult(m->options, value))
                return r;
        } else if (const auto *m = mapping.as<SpecialValueMapping>()) {
            if (specialMatches(m->options.match, value))
                return m->options.result;
        }
    }
    return std::nullopt;
}

} // namespace vo
