/*
 * Answers HTTP requests about the firing alerts and the silences of one site, out of an AlertBook.
 * A handler takes the slug from the path and lets siteUser settle who is asking; a Reply from
 * there ends the request. The helpers above the installer then turn query or body into matchers,
 * switches or a Silence, and a bad value becomes a 400 before the book is changed. The book's own
 * clock, not the system's, decides whether a silence is pending, active or expired.
 */
#include "sim/alerts/alertmanager_routes.h"

#include "sim/alerts/alert_http.h"
#include "sim/server/json_io.h"

#include <boost/json.hpp>

#include <algorithm>

namespace sim::alerts {

namespace json = boost::json;

namespace {

// The slug is capture 0 in the handlers below. A route that adds a group of its own, such as
// /silence/([^/]+), reads that one as capture 1.
const QString kBase = QStringLiteral("/grafana/([^/]+)/api/alertmanager/grafana/api/v2");

// Grafana's alert manager answers its own errors as {"message": …}.
Reply amError(int status, const QString &message)
{
    return jsonReply(status, json::object{{"message", toJson(message)}});
}

json::object labelObject(const QMap<QString, QString> &map)
{
    json::object o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o[it.key().toStdString()] = toJson(it.value());
    return o;
}

// The state is worked out for the given now and is not a stored field, so the same silence can
// read differently in two answers. A list passes one now for its entries, which are thus judged at
// the same moment.
json::object silenceJson(const Silence &s, qint64 now)
{
    json::array matchers;
    for (const SilenceMatcher &m : s.matchers)
        matchers.push_back(json::object{{"isEqual", m.isEqual},
                                        {"isRegex", m.isRegex},
                                        {"name", toJson(m.name)},
                                        {"value", toJson(m.value)}});
    return json::object{{"id", toJson(s.id)},
                        {"status", json::object{{"state", toJson(silenceStateName(s.stateAt(now)))}}},
                        {"updatedAt", toJson(isoMs(s.updatedAtMs))},
                        {"comment", toJson(s.comment)},
                        {"createdBy", toJson(s.createdBy)},
                        {"endsAt", toJson(isoMs(s.endsAtMs))},
                        {"matchers", std::move(matchers)},
                        {"startsAt", toJson(isoMs(s.startsAtMs))}};
}

// A matcher of the alerts filter: name, one of = != =~ !~, and a value (quoted or not).
std::optional<SilenceMatcher> filterMatcher(const QString &text)
{
    // The operator =~ has to stand before = in the alternation; otherwise severity=~crit would be
    // read as = with the value ~crit. Group 3 is a quoted value, which may hold blanks, and group
    // 4 an unquoted one, which may not.
    static const QRegularExpression re(QStringLiteral(R"re(^\s*([a-zA-Z_][a-zA-Z0-9_]*)\s*(=~|!~|!=|=)\s*(?:"((?:[^"\\]|\\.)*)"|([^\s"]*))\s*$)re"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    SilenceMatcher out;
    out.name = m.captured(1);
    const QString op = m.captured(2);
    out.value = m.hasCaptured(3) ? m.captured(3).replace(QStringLiteral("\\\""), QStringLiteral("\"")) : m.captured(4);
    // !~ ends in ~ and starts with !, so it gives isRegex true and isEqual false; != gives false
    // and false, = gives false and true.
    out.isRegex = op.endsWith(QLatin1Char('~'));
    out.isEqual = !op.startsWith(QLatin1Char('!'));
    if (out.isRegex) {
        // Anchoring makes the expression cover the whole label value: P1 does not match P10.
        out.regex = QRegularExpression(QRegularExpression::anchoredPattern(out.value));
        if (!out.regex.isValid())
            return std::nullopt;
    }
    return out;
}

// A missing switch counts as true. An empty optional means the value was neither "true" nor
// "false" and that error was written, so the caller must test the optional itself before it looks
// at the bool inside.
std::optional<bool> flag(const QList<QPair<QString, QString>> &query, const QString &key, QString *error)
{
    const auto v = queryValue(query, key);
    if (!v)
        return true;
    if (*v == QLatin1String("true"))
        return true;
    if (*v == QLatin1String("false"))
        return false;
    *error = QStringLiteral("%1 in query must be of type boolean: \"%2\"").arg(key, *v);
    return std::nullopt;
}

// A postable silence, checked as the alert manager checks it.
std::variant<Silence, QString> readSilence(const json::object &o, qint64 now)
{
    Silence s;
    const auto *matchers = o.if_contains("matchers");
    if (!matchers || !matchers->is_array() || matchers->get_array().empty())
        return QStringLiteral("silence invalid: at least one matcher required");
    static const QRegularExpression labelName(QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*$"));
    bool matchesSomething = false;
    for (const auto &m : matchers->get_array()) {
        if (!m.is_object())
            return QStringLiteral("silence invalid: a matcher is an object");
        const auto &mo = m.get_object();
        const auto *name = mo.if_contains("name");
        const auto *value = mo.if_contains("value");
        const auto *isRegex = mo.if_contains("isRegex");
        const auto *isEqual = mo.if_contains("isEqual");
        if (!name || !name->is_string() || !value || !value->is_string() || !isRegex || !isRegex->is_bool() ||
            (isEqual && !isEqual->is_bool() && !isEqual->is_null()))
            return QStringLiteral("silence invalid: a matcher needs name, value and isRegex");
        // isEqual may be absent or null and then counts as true; isRegex has no default and was
        // required above. The tests run from left to right, so get_bool is reached with a real
        // bool.
        SilenceMatcher sm{stringAt(mo, "name"), stringAt(mo, "value"), isRegex->get_bool(),
                          !isEqual || isEqual->is_null() || isEqual->get_bool(), {}};
        if (!labelName.match(sm.name).hasMatch())
            return QStringLiteral("silence invalid: invalid label name \"%1\"").arg(sm.name);
        if (sm.isRegex) {
            sm.regex = QRegularExpression(QRegularExpression::anchoredPattern(sm.value));
            if (!sm.regex.isValid())
                return QStringLiteral("silence invalid: invalid regular expression \"%1\"").arg(sm.value);
        }
        // The matcher is tried on an empty label set. One that rejects it is enough for the whole
        // silence, so a matcher that accepts missing labels is allowed beside a stricter one but
        // not alone.
        if (!sm.matches({}))
            matchesSomething = true;
        s.matchers << sm;
    }
    if (!matchesSomething)
        return QStringLiteral("silence invalid: at least one matcher must not match the empty string");
    const auto starts = parseInstant(stringAt(o, "startsAt"));
    const auto ends = parseInstant(stringAt(o, "endsAt"));
    if (!starts || !ends)
        return QStringLiteral("silence invalid: startsAt and endsAt must be RFC 3339 instants");
    if (*ends < *starts)
        return QStringLiteral("silence invalid: end time must not be before start time");
    if (*ends <= now)
        return QStringLiteral("silence invalid: end time can't be in the past");
    // A start in the past moves up to now: with now 1000, a request for 400 to 5000 becomes 1000
    // to 5000. The end is known to lie after now, so the move can't put the start behind it.
    s.startsAtMs = std::max(*starts, now);
    s.endsAtMs = *ends;
    s.createdBy = stringAt(o, "createdBy").trimmed();
    s.comment = stringAt(o, "comment").trimmed();
    if (s.createdBy.isEmpty())
        return QStringLiteral("silence invalid: creator information missing");
    if (s.comment.isEmpty())
        return QStringLiteral("silence invalid: comment missing");
    // An id makes the request an update. Whether it exists is left to the POST handler, since this
    // function does not see the book; an id that is not a string is passed over.
    if (const auto *id = o.if_contains("id"); id && id->is_string())
        s.id = stringAt(o, "id");
    return s;
}

// The order the alert manager lists silences in: active by end, pending by start, expired newest first.
void sortSilences(std::vector<const Silence *> &list, qint64 now)
{
    // now is fixed for the whole sort: a silence that changed state between two comparisons would
    // break the consistent order stable_sort needs. Expired ones ending at 300 and 500 come out as
    // 500, 300, and equal times keep the book's order.
    std::stable_sort(list.begin(), list.end(), [now](const Silence *a, const Silence *b) {
        const auto sa = a->stateAt(now), sb = b->stateAt(now);
        if (sa != sb)
            return int(sa == Silence::State::active ? 0 : sa == Silence::State::pending ? 1 : 2) <
                   int(sb == Silence::State::active ? 0 : sb == Silence::State::pending ? 1 : 2);
        if (sa == Silence::State::active)
            return a->endsAtMs < b->endsAtMs;
        if (sa == Silence::State::pending)
            return a->startsAtMs < b->startsAtMs;
        return a->endsAtMs > b->endsAtMs;
    });
}

} // namespace

// The handlers keep references to accounts, plant and book and run after this function has
// returned, so those three must live as long as the routes can be called.
void installAlertmanagerRoutes(HttpServer &server, Accounts &accounts, const Plant &plant, AlertBook &book)
{
    server.route("GET", kBase + QStringLiteral("/alerts"), [&](const Call &call) {
        const QString slug = call.captures.value(0);
        auto who = siteUser(accounts, plant, call, slug);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        const auto query = queryFields(call);
        QString error;
        const auto active = flag(query, QStringLiteral("active"), &error);
        const auto silenced = flag(query, QStringLiteral("silenced"), &error);
        const auto inhibited = flag(query, QStringLiteral("inhibited"), &error);
        // The three switches are read before this test, so with several bad ones the error names
        // the last. inhibited is checked for its form but does not change the result.
        if (!active || !silenced || !inhibited)
            return amError(400, error);
        QList<SilenceMatcher> filter;
        // filter may occur several times, and an alert has to match them all. With none given,
        // all_of over the empty list lets the alert through.
        for (const auto &[k, v] : query)
            if (k == QLatin1String("filter")) {
                const auto m = filterMatcher(v);
                if (!m)
                    return amError(400, QStringLiteral("bad matcher format: %1").arg(v));
                filter << *m;
            }
        Q_UNUSED(inhibited);
        const AlertBook::SiteBook &site = *book.site(slug);
        const qint64 now = book.nowMs();
        QList<AlertBook::FiringAlert> alerts = book.firing(slug);
        std::sort(alerts.begin(), alerts.end(),
                  [](const auto &a, const auto &b) { return a.fingerprint < b.fingerprint; });
        json::array out;
        for (const auto &a : alerts) {
            if (!std::all_of(filter.begin(), filter.end(), [&](const SilenceMatcher &m) { return m.matches(a.labels); }))
                continue;
            const QStringList by = book.silencedBy(site, a.labels);
            // An alert without silences needs the active switch, a silenced one the silenced
            // switch. With both false nothing passes.
            if ((by.isEmpty() && !*active) || (!by.isEmpty() && !*silenced))
                continue;
            json::array silencedBy;
            for (const QString &id : by)
                silencedBy.push_back(toJson(id));
            const bool paged = a.rule->severity == AlertSeverity::critical;
            // endsAt lies four evaluation intervals past now, so it moves on with each request
            // while the alert fires; an interval of 10 000 ms would put it 40 s ahead. The
            // receiver follows from the severity alone: critical goes to GoAlert, the others to
            // the mail receiver.
            out.push_back(json::object{
                {"annotations", labelObject(a.annotations)},
                {"endsAt", toJson(isoMs(now + 4 * AlertBook::kEvaluateEveryMs))},
                {"fingerprint", toJson(a.fingerprint)},
                {"receivers", json::array{json::object{{"name", paged ? "GoAlert" : "grafana-default-email"}}}},
                {"startsAt", toJson(isoMs(a.state->startsAtMs))},
                {"status", json::object{{"inhibitedBy", json::array{}},
                                        {"silencedBy", std::move(silencedBy)},
                                        {"state", by.isEmpty() ? "active" : "suppressed"}}},
                {"updatedAt", toJson(isoMs(now))},
                {"generatorURL", toJson(QStringLiteral("/grafana/%1/alerting/grafana/%2/view").arg(slug, a.rule->uid))},
                {"labels", labelObject(a.labels)}});
        }
        return jsonReply(200, out);
    });

    server.route("GET", kBase + QStringLiteral("/silences"), [&](const Call &call) {
        const QString slug = call.captures.value(0);
        auto who = siteUser(accounts, plant, call, slug);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        const qint64 now = book.nowMs();
        std::vector<const Silence *> list;
        // The pointers lead into the book's own list, which must stay unchanged until the answer
        // is built. Sorting them leaves the book's order as it is.
        for (const Silence &s : book.site(slug)->silences)
            list.push_back(&s);
        sortSilences(list, now);
        json::array out;
        for (const Silence *s : list)
            out.push_back(silenceJson(*s, now));
        return jsonReply(200, out);
    });

    server.route("POST", kBase + QStringLiteral("/silences"), [&](const Call &call) {
        const QString slug = call.captures.value(0);
        auto who = siteUser(accounts, plant, call, slug);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        const auto body = jsonObjectBody(call);
        if (!body)
            return amError(400, QStringLiteral("bad request: the body is not a JSON object"));
        auto read = readSilence(*body, book.nowMs());
        if (auto *error = std::get_if<QString>(&read))
            return amError(400, *error);
        Silence silence = std::get<Silence>(std::move(read));
        // An empty id skips the lookup. A given one must exist at this site, so the id of another
        // site's silence is answered with 404.
        if (!silence.id.isEmpty()) {
            const auto &list = book.site(slug)->silences;
            const auto known = std::find_if(list.begin(), list.end(), [&](const Silence &s) { return s.id == silence.id; });
            if (known == list.end())
                return amError(404, QStringLiteral("silence not found"));
            // An expired silence is not changed: the update makes a new one.
            if (known->stateAt(book.nowMs()) == Silence::State::expired)
                silence.id.clear();
        }
        // The answer carries the id putSilence returns, because the request may have had none or
        // had it cleared above.
        const QString id = book.putSilence(slug, std::move(silence));
        return jsonReply(200, json::object{{"silenceID", toJson(id)}});
    });

    server.route("GET", kBase + QStringLiteral("/silence/([^/]+)"), [&](const Call &call) {
        const QString slug = call.captures.value(0);
        auto who = siteUser(accounts, plant, call, slug);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        for (const Silence &s : book.site(slug)->silences)
            if (s.id == call.captures.value(1))
                return jsonReply(200, silenceJson(s, book.nowMs()));
        return amError(404, QStringLiteral("silence not found"));
    });

    server.route("DELETE", kBase + QStringLiteral("/silence/([^/]+)"), [&](const Call &call) {
        const QString slug = call.captures.value(0);
        auto who = siteUser(accounts, plant, call, slug);
        if (auto *r = std::get_if<Reply>(&who))
            return *r;
        const User &user = *std::get<User *>(who);
        // An empty user name is replaced by the email. The outcomes expired and alreadyExpired
        // both lead to 200, so a repeated DELETE is answered like the first.
        switch (book.expireSilence(slug, call.captures.value(1), user.name.isEmpty() ? user.email : user.name)) {
        case AlertBook::Expiry::unknown:
            return amError(404, QStringLiteral("silence not found"));
        case AlertBook::Expiry::expired:
        case AlertBook::Expiry::alreadyExpired:
            break;
        }
        return jsonReply(200, json::object{{"message", "silence deleted"}});
    });
}

} // namespace sim::alerts
