/*
 * Turns fault rules from text or JSON into checked values, writes them back in both forms, and
 * decides whether a rule applies to a request. Both readers only split their input into a method,
 * a path and a list of key and value fields; one builder then checks ranges, allows a single
 * action and rejects combinations that make no sense for the kind of rule. Because the checks live
 * there, the two forms accept the same keys and limits. Failures come back as a message without a
 * rule. Matching compares the kind of rule first, then the method, then the path pattern.
 */
#include "sim/faults/fault_rule.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sim {

namespace {

using namespace std::chrono_literals;

// A key and its value as written; no value for a flag.
struct Field {
    // A missing value differs from an empty one: "drop" is a flag, while "drop=" has an empty
    // value and is refused, as is "status" without a value.
    QString key;
    std::optional<QString> value;
};

const QStringList &httpMethods()
{
    static const QStringList methods{
        QStringLiteral("GET"),    QStringLiteral("POST"), QStringLiteral("PUT"),     QStringLiteral("PATCH"),
        QStringLiteral("DELETE"), QStringLiteral("HEAD"), QStringLiteral("OPTIONS"), QStringLiteral("*")};
    return methods;
}

// Whether a path matches a pattern in which "*" stands for any run within
// one path segment, "**" (or more stars) for any run across segments, and
// everything else for itself. It follows every way the pattern could match
// at once, so a pattern of many stars costs no more than its length per
// character of the path (a regular expression would try them one by one).
bool globMatches(QStringView pattern, QStringView path)
{
    enum class Kind { literal, inSegment, across };
    struct Token {
        Kind kind;
        QChar c;
    };
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('*')) {
            tokens.push_back({Kind::literal, pattern[i]});
            continue;
        }
        qsizetype run = 1;
        while (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('*'))
            ++i, ++run;
        tokens.push_back({run > 1 ? Kind::across : Kind::inSegment, {}});
    }
    // at[t]: the first t tokens can match the path read so far.
    std::vector<char> at(tokens.size() + 1, 0), next(tokens.size() + 1, 0);
    // Walks upwards so that a mark set at t + 1 is seen in the same pass. Neighbouring star tokens
    // can therefore all be skipped at once.
    const auto close = [&](std::vector<char> &states) { // a star may match nothing
        for (std::size_t t = 0; t < tokens.size(); ++t)
            if (states[t] && tokens[t].kind != Kind::literal)
                states[t + 1] = 1;
    };
    // Before any character is read only the empty prefix matches, plus any stars that open the
    // pattern.
    at[0] = 1;
    close(at);
    for (const QChar c : path) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            if (!at[t])
                continue;
            const Token &k = tokens[t];
            if (k.kind == Kind::literal ? k.c == c : k.kind == Kind::across || c != QLatin1Char('/'))
                next[k.kind == Kind::literal ? t + 1 : t] = 1;
        }
        close(next);
        std::swap(at, next);
    }
    // The whole path has been read, so only the state behind the last token counts; a pattern that
    // matches just the start of the path fails.
    return at[tokens.size()] != 0;
}

FaultRuleParse failed(const QString &error)
{
    return {std::nullopt, error};
}

// None for text that is not entirely a whole number in the range of qint64, such as "", "1.5" or
// "10ms". Callers then need only their own range check.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double n = text.toDouble(&ok);
    return ok && std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

QString numberText(double n)
{
    // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show the binary rounding as
    // 0.10000000000000001.
    return QString::number(n, 'g', 15);
}

constexpr qint64 kLongestDelayMs = 24LL * 3600 * 1000;
// The most an endless answer may announce: 2^53 bytes, which JSON numbers still hold exactly.
constexpr qint64 kLongestAnnouncedLength = 1LL << 53;
// The most a padded answer may hold: it is built in the stand-in's memory.
constexpr qint64 kLongestPadding = 1LL << 30;

// The one place where a rule is checked, whichever form it came from. It runs in three steps: the
// method and path, then each field by itself, then the combination of fields. The last step has to
// wait for the loop because fields may come in any order, such as a status before its refuse. The
// first failure ends the build and no partly filled rule is returned.
FaultRuleParse build(const QString &methodText, const QString &path, const QList<Field> &fields)
{
    FaultRule rule;
    // Upper case comes first because the kind checks below read rule.method. "ws" thus becomes a
    // WS rule, and matches() can compare without regard to how the rule was typed.
    rule.method = methodText.toUpper();
    const bool socket = rule.isSocketRule();
    const bool chunk = rule.isChunkRule();
    const bool graphql = rule.isGraphQLRule();
    if (!socket && !chunk && !graphql && !httpMethods().contains(rule.method))
        return failed(QStringLiteral("unknown method \"%1\" (an HTTP method, *, WS, CHUNK or GRAPHQL)")
                          .arg(methodText));
    if (!path.startsWith(QLatin1Char('/')))
        return failed(QStringLiteral("the path pattern must start with /, got \"%1\"").arg(path));
    // One word of printable characters, as the text form writes it.
    if (std::any_of(path.begin(), path.end(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
        return failed(QStringLiteral("the path pattern holds a space or a control character"));
    rule.path = path;

    std::optional<FaultAction> action;
    // Refuses a second action even when it repeats the first, so "drop drop" fails just like "drop
    // delay_ms=5". Modifiers such as count or status do not pass through here, and for them the
    // last value given wins.
    const auto setAction = [&](FaultAction a) -> bool {
        if (action)
            return false;
        action = a;
        return true;
    };
    // Kept apart from rule.status so the later checks can tell a status that was given from a
    // default.
    std::optional<int> status;
    for (const Field &f : fields) {
        const QString &k = f.key;
        const bool flag = !f.value.has_value();
        const QString v = f.value.value_or(QString());
        const auto needsValue = [&] { return failed(QStringLiteral("%1 needs a value (%1=…)").arg(k)); };
        if (k == QLatin1String("status")) {
            // A flag gives none here, so a key without a value and an unreadable number share one
            // message. The numeric keys below do the same.
            const auto n = flag ? std::nullopt : wholeNumber(v);
            if (!n || *n < 200 || *n > 599)
                return failed(QStringLiteral("status takes a status from 200 to 599"));
            status = int(*n);
        } else if (k == QLatin1String("body")) {
            if (flag)
                return needsValue();
            rule.body = v.toUtf8();
        } else if (k == QLatin1String("drop") || k == QLatin1String("commit_then_drop") ||
                   k == QLatin1String("refuse") || k == QLatin1String("duplicate") ||
                   k == QLatin1String("no_pong") || k == QLatin1String("endless") ||
                   k == QLatin1String("endless_head")) {
            if (!flag)
                return failed(QStringLiteral("%1 takes no value").arg(k));
            const FaultAction a = k == QLatin1String("drop")               ? FaultAction::drop
                                  : k == QLatin1String("commit_then_drop") ? FaultAction::commitThenDrop
                                  : k == QLatin1String("refuse")           ? FaultAction::refuse
                                  : k == QLatin1String("no_pong")          ? FaultAction::noPong
                                  : k == QLatin1String("endless")          ? FaultAction::endless
                                  : k == QLatin1String("endless_head")     ? FaultAction::endlessHead
                                                                           : FaultAction::duplicate;
            if (!setAction(a))
                return failed(QStringLiteral("a rule has one action"));
        } else if (k == QLatin1String("delay_ms")) {
            const auto n = flag ? std::nullopt : wholeNumber(v);
            if (!n || *n < 0 || *n > kLongestDelayMs)
                return failed(QStringLiteral("delay_ms takes whole milliseconds, at most a day"));
            rule.delay = std::chrono::milliseconds(*n);
            if (!setAction(FaultAction::delay))
                return failed(QStringLiteral("a rule has one action"));
        } else if (k == QLatin1String("drop_after_s")) {
            const auto n = flag ? std::nullopt : number(v);
            // The limit is compared as a double before the conversion, so a huge number of seconds
            // is refused and never reaches llround, where it could overflow. A value of 1.5
            // becomes 1500 ms.
            if (!n || *n <= 0 || *n * 1000 > double(kLongestDelayMs))
                return failed(QStringLiteral("drop_after_s takes seconds above 0, at most a day"));
            rule.dropAfter = std::chrono::milliseconds(qint64(std::llround(*n * 1000)));
            if (!setAction(FaultAction::dropAfter))
                return failed(QStringLiteral("a rule has one action"));
        } else if (k == QLatin1String("pad")) {
            const auto n = flag ? std::nullopt : wholeNumber(v);
            if (!n || *n < 1 || *n > kLongestPadding)
                return failed(QStringLiteral("pad takes a number of bytes from 1 to 2^30"));
            rule.padBytes = *n;
            if (!setAction(FaultAction::pad))
                return failed(QStringLiteral("a rule has one action"));
        } else if (k == QLatin1String("length")) {
            const auto n = flag ? std::nullopt : wholeNumber(v);
            if (!n || *n < 1 || *n > kLongestAnnouncedLength)
                return failed(QStringLiteral("length takes a number of bytes from 1 to 2^53"));
            rule.contentLength = *n;
        } else if (k == QLatin1String("count")) {
            const auto n = flag ? std::nullopt : wholeNumber(v);
            // The upper bound is that of int, since the value was read as 64 bits and is narrowed
            // below.
            if (!n || *n < 1 || *n > std::numeric_limits<int>::max())
                return failed(QStringLiteral("count takes a whole number from 1"));
            rule.count = int(*n);
        } else if (k == QLatin1String("fraction")) {
            const auto n = flag ? std::nullopt : number(v);
            if (!n || *n <= 0 || *n > 1)
                return failed(QStringLiteral("fraction takes a number above 0, at most 1"));
            rule.fraction = *n;
        } else {
            return failed(QStringLiteral("unknown key \"%1\"").arg(k));
        }
    }

    // A status alone is the status action; with refuse it is the refusal's status.
    if (!action && status && !socket)
        action = FaultAction::status;
    // A WS rule holding only a status ends up here as well, because a status on a socket needs
    // refuse beside it.
    if (!action)
        return failed(
            socket
                ? QStringLiteral("a WS rule needs refuse, drop_after_s, delay_ms, duplicate or no_pong")
                : QStringLiteral("an HTTP rule needs status, drop, delay_ms, commit_then_drop, endless, "
                                 "endless_head or pad"));
    rule.action = *action;
    // Delay is in neither of these two lists, which is what lets both WS and HTTP rules use it. A
    // new action must be added to one of them if it belongs to one side only.
    const bool socketAction = rule.action == FaultAction::refuse || rule.action == FaultAction::dropAfter ||
                              rule.action == FaultAction::duplicate || rule.action == FaultAction::noPong;
    const bool httpAction = rule.action == FaultAction::status || rule.action == FaultAction::drop ||
                            rule.action == FaultAction::commitThenDrop || rule.action == FaultAction::endless ||
                            rule.action == FaultAction::endlessHead || rule.action == FaultAction::pad;
    if (socket ? httpAction : socketAction)
        return failed(socket ? QStringLiteral("that action is for HTTP rules, not WS")
                             : QStringLiteral("that action is for WS rules"));
    // A chunk query is one item of a request: it can only be answered with an error.
    if (chunk && (rule.action != FaultAction::status || !status || *status < 400))
        return failed(QStringLiteral("a CHUNK rule answers a status from 400 to 599"));
    // Catches a status beside an action that would ignore it, as in "drop status=500". The body
    // and length checks below likewise refuse a setting that would have no effect.
    if (status && rule.action != FaultAction::status && rule.action != FaultAction::refuse)
        return failed(QStringLiteral("status goes with a status answer or a refusal only"));
    if (rule.body && rule.action != FaultAction::status)
        return failed(QStringLiteral("body goes with status only"));
    if (rule.contentLength && rule.action != FaultAction::endless)
        return failed(QStringLiteral("length goes with endless only"));
    const bool wholeAnswer = rule.action == FaultAction::endless || rule.action == FaultAction::endlessHead ||
                             rule.action == FaultAction::pad;
    // GRAPHQL rules are stopped here for endless, endless_head and pad, but may still use status,
    // drop, delay_ms and commit_then_drop.
    if (wholeAnswer && (rule.isGraphQLRule() || chunk))
        return failed(QStringLiteral("%1 answers a whole request, not one operation or query")
                          .arg(rule.action == FaultAction::pad           ? QStringLiteral("pad")
                               : rule.action == FaultAction::endlessHead ? QStringLiteral("endless_head")
                                                                         : QStringLiteral("endless")));
    if (rule.action == FaultAction::refuse) {
        if (status && *status < 400)
            return failed(QStringLiteral("a refusal answers a status from 400 to 599"));
        // A refusal without a status gets 503. text() and toJson() then write that 503 out, and
        // reading it back gives the same rule.
        rule.status = status.value_or(503);
    } else if (status) {
        rule.status = *status;
    }
    return {std::move(rule), {}};
}

} // namespace

bool FaultRule::matches(const QString &requestMethod, const QString &requestPath) const
{
    // The three special kinds match only requests reported under their own method name. This must
    // come before the star test below, or a rule for "*" would also hit WS, CHUNK and GRAPHQL.
    if (isSocketRule() != (requestMethod == QLatin1String("WS")) ||
        isChunkRule() != (requestMethod == QLatin1String("CHUNK")) ||
        isGraphQLRule() != (requestMethod == QLatin1String("GRAPHQL")))
        return false;
    // The rule's method is in upper case, so the caller must pass the request's method in upper
    // case too.
    if (method != QLatin1String("*") && method != requestMethod)
        return false;
    return globMatches(path, requestPath);
}

// Writes the rule in the form parseFaultRule() reads, with the keys build() knows. A new action
// needs its word here, in toJson() and in build(), or a listed rule could not be entered again.
QString FaultRule::text() const
{
    QStringList parts{method, path};
    switch (action) {
    case FaultAction::status:
        parts << QStringLiteral("status=%1").arg(status);
        break;
    case FaultAction::drop:
        parts << QStringLiteral("drop");
        break;
    case FaultAction::delay:
        parts << QStringLiteral("delay_ms=%1").arg(delay.count());
        break;
    case FaultAction::commitThenDrop:
        parts << QStringLiteral("commit_then_drop");
        break;
    case FaultAction::endless:
        parts << QStringLiteral("endless");
        if (contentLength)
            parts << QStringLiteral("length=%1").arg(*contentLength);
        break;
    case FaultAction::endlessHead:
        parts << QStringLiteral("endless_head");
        break;
    case FaultAction::pad:
        parts << QStringLiteral("pad=%1").arg(padBytes);
        break;
    case FaultAction::refuse:
        parts << QStringLiteral("refuse") << QStringLiteral("status=%1").arg(status);
        break;
    case FaultAction::dropAfter:
        // Milliseconds go back to seconds, so 1500 is written as drop_after_s=1.5 and 20000 as
        // drop_after_s=20.
        parts << QStringLiteral("drop_after_s=") + numberText(double(dropAfter.count()) / 1000);
        break;
    case FaultAction::duplicate:
        parts << QStringLiteral("duplicate");
        break;
    case FaultAction::noPong:
        parts << QStringLiteral("no_pong");
        break;
    }
    if (count)
        parts << QStringLiteral("count=%1").arg(*count);
    if (fraction)
        parts << QStringLiteral("fraction=") + numberText(*fraction);
    // The body has to stay last: the parser takes everything after "body=" to the end of the line,
    // so a count written behind it would be read as part of the body.
    if (body)
        parts << QStringLiteral("body=") + QString::fromUtf8(*body);
    return parts.join(QLatin1Char(' '));
}

// Uses the same keys as the text form, with true for a flag. Optional settings are left out when
// unset, because faultRuleFromJson() refuses null.
boost::json::object FaultRule::toJson() const
{
    const auto str = [](const QString &s) { return boost::json::string(s.toStdString()); };
    boost::json::object o{{"method", str(method)}, {"path", str(path)}};
    switch (action) {
    case FaultAction::status:
        o["status"] = status;
        break;
    case FaultAction::drop:
        o["drop"] = true;
        break;
    case FaultAction::delay:
        o["delay_ms"] = delay.count();
        break;
    case FaultAction::commitThenDrop:
        o["commit_then_drop"] = true;
        break;
    case FaultAction::endless:
        o["endless"] = true;
        if (contentLength)
            o["length"] = *contentLength;
        break;
    case FaultAction::endlessHead:
        o["endless_head"] = true;
        break;
    case FaultAction::pad:
        o["pad"] = padBytes;
        break;
    case FaultAction::refuse:
        o["refuse"] = true;
        o["status"] = status;
        break;
    case FaultAction::dropAfter:
        o["drop_after_s"] = double(dropAfter.count()) / 1000;
        break;
    case FaultAction::duplicate:
        o["duplicate"] = true;
        break;
    case FaultAction::noPong:
        o["no_pong"] = true;
        break;
    }
    // The body is written as a JSON string even if it was given as an object or array, since only
    // its serialized bytes are kept. Reading that string back gives the same bytes.
    if (body)
        o["body"] = boost::json::string(body->toStdString());
    if (count)
        o["count"] = *count;
    if (fraction)
        o["fraction"] = *fraction;
    return o;
}

FaultRuleParse parseFaultRule(const QString &text)
{
    const QString line = text.trimmed();
    static const QLatin1String kChunkShorthand("chunk-5xx=");
    if (line.startsWith(kChunkShorthand)) {
        const QString fraction = line.mid(kChunkShorthand.size());
        // A shorthand stands alone on its line. The space test gives "chunk-5xx=0.25 count=1" this
        // message instead of a complaint about the fraction.
        if (fraction.isEmpty() || fraction.contains(QLatin1Char(' ')))
            return failed(QStringLiteral("chunk-5xx takes a fraction, e.g. chunk-5xx=0.25"));
        return build(
            QStringLiteral("CHUNK"), QStringLiteral("/**"),
            {{QStringLiteral("status"), QStringLiteral("503")}, {QStringLiteral("fraction"), fraction}});
    }
    // The socket faults that trying the live feeds by hand needs most, on every WebSocket.
    static const QLatin1String kDropShorthand("ws-drop="), kDelayShorthand("ws-delay=");
    if (line.startsWith(kDropShorthand)) {
        const QString seconds = line.mid(kDropShorthand.size());
        if (seconds.isEmpty() || seconds.contains(QLatin1Char(' ')))
            return failed(QStringLiteral("ws-drop takes seconds, e.g. ws-drop=20"));
        return build(QStringLiteral("WS"), QStringLiteral("/**"),
                     {{QStringLiteral("drop_after_s"), seconds}});
    }
    if (line.startsWith(kDelayShorthand)) {
        const QString ms = line.mid(kDelayShorthand.size());
        if (ms.isEmpty() || ms.contains(QLatin1Char(' ')))
            return failed(QStringLiteral("ws-delay takes milliseconds, e.g. ws-delay=1500"));
        return build(QStringLiteral("WS"), QStringLiteral("/**"), {{QStringLiteral("delay_ms"), ms}});
    }
    if (line == QLatin1String("ws-no-pong"))
        return build(QStringLiteral("WS"), QStringLiteral("/**"),
                     {{QStringLiteral("no_pong"), std::nullopt}});
    if (line == QLatin1String("ws-refuse"))
        return build(QStringLiteral("WS"), QStringLiteral("/**"), {{QStringLiteral("refuse"), std::nullopt}});
    QList<Field> fields;
    QString method, path;
    qsizetype at = 0;
    int position = 0;
    // Reads words by position: the first is the method, the second the path, the rest fields. "GET
    // /me status=503 count=1" gives GET, /me and two fields with the values "503" and "1".
    while (at < line.size()) {
        while (at < line.size() && line[at].isSpace())
            ++at;
        if (at >= line.size())
            break;
        // The body may hold spaces, so it takes the rest of the line and ends the loop. The
        // position test keeps a method or path that begins with "body=" from being taken for one.
        if (position >= 2 && QStringView(line).mid(at).startsWith(QLatin1String("body="))) {
            fields.append({QStringLiteral("body"), line.mid(at + 5)});
            break;
        }
        qsizetype end = at;
        while (end < line.size() && !line[end].isSpace())
            ++end;
        const QString token = line.mid(at, end - at);
        at = end;
        if (position == 0) {
            method = token;
        } else if (position == 1) {
            path = token;
        } else {
            // Only the first equals sign splits, so a value may contain more of them. A word
            // without one becomes a flag.
            const qsizetype eq = token.indexOf(QLatin1Char('='));
            if (eq < 0)
                fields.append({token, std::nullopt});
            else
                fields.append({token.left(eq), token.mid(eq + 1)});
        }
        ++position;
    }
    // Only the method and path are required at this point; a rule without an action passes and is
    // refused by build() with a message that fits its kind.
    if (position < 2)
        return failed(QStringLiteral("a rule is METHOD PATH ACTION, e.g. \"GET /me status=503 count=1\""));
    return build(method, path, fields);
}

// Turns each member into the same text fields the line parser makes, then leaves the checking to
// build(). A number may also be given as a string, so "status": "503" and "status": 503 are equal.
FaultRuleParse faultRuleFromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return failed(QStringLiteral("a rule is a JSON object"));
    const auto &o = value.get_object();
    const auto text = [&](std::string_view key) -> std::optional<QString> {
        const auto *v = o.if_contains(key);
        if (!v || !v->is_string())
            return std::nullopt;
        return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    };
    const auto method = text("method");
    const auto path = text("path");
    if (!method || !path)
        return failed(QStringLiteral("a rule needs \"method\" and \"path\" texts"));
    QList<Field> fields;
    for (const auto &member : o) {
        const QString key = QString::fromUtf8(member.key().data(), qsizetype(member.key().size()));
        if (key == QLatin1String("method") || key == QLatin1String("path"))
            continue;
        const boost::json::value &v = member.value();
        if (v.is_bool()) {
            // False is refused because a flag has no value to carry it: passing the key on would
            // switch the fault on.
            if (!v.get_bool())
                return failed(QStringLiteral("%1 is either true or left out").arg(key));
            fields.append({key, std::nullopt});
        } else if (v.is_string()) {
            fields.append({key, QString::fromUtf8(v.get_string().data(), qsizetype(v.get_string().size()))});
        } else if (v.is_number()) {
            // Doubles go through numberText() so that 503.0 becomes "503" and still reads as a
            // whole number. Integers are serialized as they are, which keeps every digit of a
            // large length.
            fields.append({key, v.is_double() ? numberText(v.get_double())
                                              : QString::fromStdString(boost::json::serialize(v))});
        } else if (key == QLatin1String("body") && (v.is_object() || v.is_array())) {
            // Lets a JSON body be written directly instead of as an escaped string. For other keys
            // an object or array is an error, as null is for every key.
            fields.append({key, QString::fromStdString(boost::json::serialize(v))});
        } else {
            return failed(QStringLiteral("%1 has a value of the wrong kind").arg(key));
        }
    }
    return build(*method, *path, fields);
}

} // namespace sim
