/*
 * Answers the HTTP requests under a site's /oncall path: reads of the board, and edits of
 * escalation policies, rotations, schedules and covers. install passes a request to
 * OnCallBook::handle, which settles who asks and with what rank, then tries method and path
 * segments against one endpoint after another. Body or editQuery parses an edit, its values are
 * checked against the site, and its fingerprint is compared where the endpoint takes one. Several
 * edits that take people away are first made on a copy of the site, which darkRefusal compares
 * with the live one before the copy replaces it.
 */
#include "sim/alerts/alert_http.h"
#include "sim/oncall/oncall_book.h"
#include "sim/oncall/oncall_reach.h"
#include "sim/server/json_io.h"
#include "lib/time/wire_instant.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace sim {

using namespace oncall;

namespace {

// The board's span when the query has no "days"; a value that is sent must lie from 1 to kMostDays
// or the read is refused, not clamped.
constexpr int kDefaultDays = 14;
constexpr int kMostDays = 31;
// The upper bound for a policy's "repeat"; 0 is accepted too, so six values pass.
constexpr int kMostRepeat = 5;

// The backend's refusal of an on-call edit: {"detail": {"code", "message", …}}.
Reply refusal(int status, const QString &code, const QString &message, boost::json::object more = {})
{
    // Code and message go in first and the extras are merged after them, so an extra named "code"
    // or "message" would replace the standard one. hasDependents, for example, adds "dependents"
    // beside the two.
    boost::json::object detail{{"code", toJson(code)}, {"message", toJson(message)}};
    for (auto &kv : more)
        detail[kv.key()] = kv.value();
    return jsonReply(status, boost::json::object{{"detail", std::move(detail)}});
}

// The 400 for a request that is malformed or names something it may not. Body and editQuery store
// this reply as their fault instead of sending it, and handle returns it once parsing is over.
Reply invalid(const QString &message)
{
    return refusal(400, QStringLiteral("invalid_request"), message);
}

// Serves both for an item missing from the site and, with "endpoint" as the word, for a path or
// method that no branch of handle takes.
Reply notFound(const QString &what)
{
    return refusal(404, QStringLiteral("not_found"),
                   QStringLiteral("There is no such %1 at this site.").arg(what));
}

// Answered when the fingerprint the caller sent differs from the item's present one. Nothing has
// been written by then, so the caller can read the board again and repeat the edit.
Reply stale(const QString &what)
{
    return refusal(
        409, QStringLiteral("plan_stale"),
        QStringLiteral("This %1 changed since the board was read. The board now shows it as it stands: "
                       "look it over and make your change again.")
            .arg(what));
}

// Ids travel back as path segments such as chain/<id>/steps/<id>, so the braces QUuid would add by
// default are left off.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

boost::json::array textArray(const QStringList &list)
{
    boost::json::array out;
    for (const QString &s : list)
        out.push_back(toJson(s));
    return out;
}

// A body checked key by key, as the backend's request models check it: the
// first fault found is the answer.
class Body {
public:
    // A body that is no JSON object leaves m_object empty and sets the fault at once. The readers
    // below still work after that: at() yields null for every key, and fail() keeps this first
    // fault, so handlers can read all their fields before they test ok().
    explicit Body(const Call &call)
    {
        m_object = jsonObjectBody(call);
        if (!m_object)
            m_fault = invalid(QStringLiteral("The request body must be a JSON object."));
    }
    // Refuses keys outside the list, so a misspelt optional field is reported and not silently
    // ignored. Handlers call it before reading fields, which makes an unknown key win over a bad
    // value. They drop its result, since the fault it records shows up in ok().
    bool allow(std::initializer_list<const char *> keys)
    {
        if (!m_object)
            return false;
        for (const auto &kv : *m_object) {
            const std::string_view key = kv.key();
            if (std::none_of(keys.begin(), keys.end(), [&](const char *k) { return key == k; }))
                return fail(
                    QStringLiteral("\"%1\" is not a field of this request.").arg(QString::fromUtf8(key)));
        }
        return true;
    }
    // Null means the key is absent. A key sent as JSON null gives a pointer to a null value, which
    // the typed readers refuse like any other wrong type, even for an optional field.
    const boost::json::value *at(const char *key) const
    {
        return m_object ? m_object->if_contains(key) : nullptr;
    }
    // Returns the trimmed text. Absence is allowed when required is false and yields nullopt
    // without a fault; a present value that is blank or no string is a fault either way. So after
    // ok(), a required field can be dereferenced, while an optional one must still be tested.
    std::optional<QString> text(const char *key, bool required = true)
    {
        const boost::json::value *v = at(key);
        if (!v && !required)
            return std::nullopt;
        if (!v || !v->is_string() || json::toQString(v->get_string()).trimmed().isEmpty()) {
            fail(QStringLiteral("\"%1\" must be a text that is not empty.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return json::toQString(v->get_string()).trimmed();
    }
    // Both bounds are inclusive. Boost.JSON parses 5.0 or 5e0 as a double, so these are refused
    // although their value is whole. The range test comes before the cast, so the narrowing to int
    // loses nothing.
    std::optional<int> integer(const char *key, int low, int high)
    {
        const boost::json::value *v = at(key);
        if (!v || !v->is_int64() || v->get_int64() < low || v->get_int64() > high) {
            fail(QStringLiteral("\"%1\" must be a whole number from %2 to %3.")
                     .arg(QLatin1String(key))
                     .arg(low)
                     .arg(high));
            return std::nullopt;
        }
        return int(v->get_int64());
    }
    // Absent is false; present must be the boolean true.
    bool trueFlag(const char *key)
    {
        // A false is a fault, not another way of saying absent: {"confirm": false} is answered
        // with 400. The value returned in that case is false, and handlers stop at ok() before
        // they use it.
        const boost::json::value *v = at(key);
        if (!v)
            return false;
        if (!v->is_bool() || !v->get_bool())
            fail(QStringLiteral("\"%1\" is sent only as true.").arg(QLatin1String(key)));
        return v->is_bool() && v->get_bool();
    }
    // An absent key is fine when required is false. A value of another type is handed to
    // parseInstant as an empty text, so one failure path covers both wrong types and unreadable
    // times. The result is in UTC whatever offset was sent.
    std::optional<QDateTime> instant(const char *key, bool required = true)
    {
        const boost::json::value *v = at(key);
        if (!v && !required)
            return std::nullopt;
        const QString t = v && v->is_string() ? json::toQString(v->get_string()) : QString();
        const std::optional<qint64> ms = alerts::parseInstant(t);
        if (!ms) {
            fail(QStringLiteral("\"%1\" must be an RFC 3339 instant.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    }
    // Accepts an empty list and keeps order, duplicates and surrounding spaces as sent. One
    // element that is no string refuses the whole list. Whether the texts are ids known to the
    // site is for the handler to check.
    std::optional<QStringList> texts(const char *key)
    {
        const boost::json::value *v = at(key);
        QStringList out;
        if (!v || !v->is_array()) {
            fail(QStringLiteral("\"%1\" must be a list of texts.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        for (const boost::json::value &e : v->get_array()) {
            if (!e.is_string()) {
                fail(QStringLiteral("\"%1\" must be a list of texts.").arg(QLatin1String(key)));
                return std::nullopt;
            }
            out << json::toQString(e.get_string());
        }
        return out;
    }
    // Keeps the first fault and ignores later ones, so the order in which a handler reads its
    // fields decides which error the caller sees. It returns false so that allow can return its
    // result directly.
    bool fail(const QString &message)
    {
        if (!m_fault)
            m_fault = invalid(message);
        return false;
    }
    // Holds a reply once ok() is false, and handlers dereference it just then.
    const std::optional<Reply> &fault() const { return m_fault; }
    bool ok() const { return !m_fault; }

private:
    std::optional<boost::json::object> m_object;
    std::optional<Reply> m_fault;
};

// The query as the backend reads it: confirm is "true" or absent.
struct EditQuery {
    bool confirm = false;
    std::optional<QString> expectedFingerprint;
    std::optional<Reply> fault;
};

// Used by the DELETE edits, which carry their parameters in the query and not in a body. Callers
// must look at fault first: expectedFingerprint may be empty otherwise, and confirm is set even
// when its value was refused.
EditQuery editQuery(const Call &call)
{
    EditQuery q;
    const auto fields = alerts::queryFields(call);
    if (const std::optional<QString> c = alerts::queryValue(fields, QStringLiteral("confirm"))) {
        if (*c != QLatin1String("true"))
            q.fault = invalid(QStringLiteral("\"confirm\" is sent only as true."));
        q.confirm = true;
    }
    q.expectedFingerprint = alerts::queryValue(fields, QStringLiteral("expectedFingerprint"));
    if (!q.expectedFingerprint || q.expectedFingerprint->isEmpty())
        q.fault = invalid(QStringLiteral("\"expectedFingerprint\" is required."));
    return q;
}

// Narrows a request's kind to the three that may stand on an escalation step and returns it
// unchanged. Handlers run it before targetExists, which takes any type other than user or schedule
// for a rotation.
std::optional<QString> targetType(const QString &kind)
{
    if (kind == QLatin1String("user") || kind == QLatin1String("schedule") ||
        kind == QLatin1String("rotation"))
        return kind;
    return std::nullopt;
}

// The lookups return pointers, and a null one turns into false. The type must have passed
// targetType, because the last line doesn't check it.
bool targetExists(const GoAlertSite &site, const QString &type, const QString &id)
{
    if (type == QLatin1String("user"))
        return site.user(id);
    if (type == QLatin1String("schedule"))
        return site.schedule(id);
    return site.rotation(id);
}

// GoAlert's rule for the name of a schedule or rotation: 2 to 64 ASCII
// characters from a letter, of letters, digits, spaces and - _ '; and not
// one another item of the kind already has (compared without case).
std::optional<Reply> nameRefusal(const QString &name, const QStringList &taken, const QString &what)
{
    // One letter plus 1 to 63 further characters gives the length of 2 to 64: "A" fails, "A1"
    // passes, "1A" fails for its first character.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z][A-Za-z0-9 _'-]{1,63}$"));
    if (!shape.match(name).hasMatch())
        return refusal(400, QStringLiteral("invalid_name"),
                       QStringLiteral("A %1 name is 2 to 64 letters, digits, spaces, hyphens, underscores or "
                                      "apostrophes, starting with a letter.")
                           .arg(what));
    // The caller builds the list of taken names and leaves out the item being renamed; otherwise a
    // change of case alone, "Night" to "night", would collide with itself.
    for (const QString &t : taken)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return refusal(409, QStringLiteral("name_taken"),
                           QStringLiteral("Another %1 is already called %2.").arg(what, name));
    return std::nullopt;
}

Reply unknownZone(const QString &zone)
{
    return refusal(400, QStringLiteral("unknown_zone"), QStringLiteral("%1 is not a time zone.").arg(zone));
}

// GoAlert keeps user overrides to the minute.
QDateTime toMinute(const QDateTime &t)
{
    // The integer division drops the seconds: 125 s becomes 125 / 60 * 60 = 120 s. Two times
    // within one minute come out equal, which the cover endpoint then refuses as an empty window.
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch() / 60 * 60, QTimeZone::utc());
}

bool validZone(const QString &name)
{
    // QTimeZone is invalid for an id it can't resolve, so what passes depends on the zone data the
    // running system offers to Qt.
    return QTimeZone(name.toUtf8()).isValid();
}

// Takes two-digit hours from 00 to 23 and minutes from 00 to 59. "7:30" and "24:00" are both
// refused, so a window that ends at midnight must say "00:00".
bool validClock(const QString &text)
{
    static const QRegularExpression hhmm(QStringLiteral(R"(^([01]\d|2[0-3]):[0-5]\d$)"));
    return hhmm.match(text).hasMatch();
}

// Turns weekday keys into flags with Sunday at index 0: {"mon", "wed"} sets [1] and [3]. Order and
// repeats make no difference, and an empty list gives seven false flags. One unknown key,
// including a different case such as "Mon", voids the whole list.
std::optional<std::array<bool, 7>> weekdayFilter(const QStringList &keys)
{
    static const char *const sundayFirst[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    std::array<bool, 7> filter{};
    for (const QString &k : keys) {
        const auto at = std::find_if(std::begin(sundayFirst), std::end(sundayFirst),
                                     [&](const char *d) { return k == QLatin1String(d); });
        if (at == std::end(sundayFirst))
            return std::nullopt;
        filter[size_t(at - std::begin(sundayFirst))] = true;
    }
    return filter;
}

// The refusal of an edit that would leave alarms reaching nobody, unless confirmed.
std::optional<Reply> darkRefusal(const GoAlertSite &before, const GoAlertSite &after, const QDateTime &now,
                                 bool confirmed, const QStringList &subjects, const QString &siteName)
{
    // Both sites are passed as they stand before and after, so the edit must already have been
    // made on `after` and not yet on `before`. nullopt means go ahead: either no policy goes dark,
    // or the caller has confirmed.
    const DarkCheck check = darkCheck(before, after, now);
    if (!check.goesDark() || confirmed)
        return std::nullopt;
    boost::json::array dark;
    for (const QString &name : check.darkPolicies)
        dark.push_back(boost::json::object{{"name", toJson(name)}});
    // The wider message wins: when nobody at the whole site is reachable any more, the site is
    // named and not the single policies, which the reply still lists.
    const QString message =
        check.siteDark ? QStringLiteral("After this change an alarm at %1 would reach nobody.").arg(siteName)
                       : QStringLiteral("After this change alarms escalating through %1 would reach nobody.")
                             .arg(check.darkPolicies.join(QStringLiteral(", ")));
    // "confirmWith" names the flag to send with the same request next time. DELETE endpoints read
    // it from the query, the participants PUT from its body.
    return refusal(409, QStringLiteral("would_reach_nobody"), message,
                   boost::json::object{{"confirmWith", "confirm"},
                                       {"reachesNowStructural", textArray(check.reachesNow)},
                                       {"reachesAfterStructural", textArray(check.reachesAfter)},
                                       {"blastRadius", check.siteDark ? "site-dark" : ""},
                                       {"darkPolicies", std::move(dark)},
                                       {"subjects", textArray(subjects)}});
}

// Reach keeps a reference to the site, so it is built and used within this one expression; the
// blockers come back by value and outlive it.
QList<Blocker> dependentsOf(const GoAlertSite &site, const QString &id, const QDateTime &now)
{
    return Reach(site, now).blockersOf(id);
}

// Sent instead of deleting when dependentsOf finds something. The list tells the caller what has
// to be detached first; no confirm flag gets past this refusal.
Reply hasDependents(const QList<Blocker> &blockers, const QString &what)
{
    boost::json::array list;
    for (const Blocker &b : blockers)
        list.push_back(boost::json::object{{"kind", toJson(b.kind)},
                                           {"id", toJson(b.id)},
                                           {"name", toJson(b.name)},
                                           {"detail", toJson(b.detail)}});
    return refusal(409, QStringLiteral("has_dependents"),
                   QStringLiteral("Something still points at this %1.").arg(what),
                   boost::json::object{{"dependents", std::move(list)}});
}

Reply noContent()
{
    Reply r;
    r.status = 204;
    return r;
}

// The 200 for an edit that has nothing to report; without an argument the body is an empty JSON
// object.
Reply done(const boost::json::object &answer = {})
{
    return jsonReply(200, answer);
}

// 0 operator, 1 manager, 2 client admin (and super admin); none without a role.
std::optional<int> rankAt(const User &user, const QString &site)
{
    // Tested before the roles, so a super admin gets rank 2 even at a site where no role is
    // listed.
    if (user.superAdmin)
        return 2;
    // The first role found for the site decides, and later entries for the same site are not read.
    // A role name other than the two below counts as 0, which handle refuses.
    for (const auto &role : user.roles)
        if (role.first == site) {
            if (role.second == QLatin1String("client_admin"))
                return 2;
            if (role.second == QLatin1String("manager"))
                return 1;
            return 0;
        }
    return std::nullopt;
}

} // namespace

// Runs from general to specific: caller, site, rank, then the endpoint. Within most edits the
// order is body or query shape, values, fingerprint, reach, write, so a refusal at any of these
// leaves the site unchanged. Branches return as soon as they are settled, and a path that none
// claims ends in the 404 at the bottom.
Reply OnCallBook::handle(const Call &call, const QString &slug, const QByteArray &method,
                         const QStringList &path)
{
    // Holds either a ready reply, which is passed on as it is, or the user on whose behalf the
    // rest runs.
    const auto who = alerts::effectiveUser(m_accounts, call);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const User &user = *std::get<User *>(who);
    // Two sources must both know the slug: the plant, which supplies the name shown in messages,
    // and this book, which holds the on-call data edited below.
    const Site *plantSite = m_plant.site(slug);
    GoAlertSite *s = site(slug);
    if (!plantSite || !s)
        return errorReply(404, QStringLiteral("site_not_found"), QStringLiteral("Unknown site %1").arg(slug));
    // No role at the site becomes -1 and falls under the same test as an operator's 0. The whole
    // tree, reads included, therefore needs at least a manager.
    const int rank = rankAt(user, slug).value_or(-1);
    if (rank < 1)
        return errorReply(
            403, QStringLiteral("forbidden"),
            QStringLiteral("Only managers and client admins can see this site's on-call setup"));
    // Rank 1 passes the test above and may edit rotations, schedules and covers, but changes
    // beneath "chain" need rank 2.
    const bool chain = !path.isEmpty() && path.first() == QLatin1String("chain");
    if (chain && method != "GET" && rank < 2)
        return errorReply(403, QStringLiteral("forbidden"),
                          QStringLiteral("Only client admins can change the chain"));

    // Taken once, so the blockers, the reach check and the test for an ended cover in one request
    // all judge by the same moment.
    const QDateTime now = m_clock().toUTC();
    const QString siteName = plantSite->name;
    // An id without an entry counts as 0, so its first edit stores 1. Where an edit is made on a
    // copy, this must run after the copy has been moved into *s; before it, the older versions in
    // the copy would overwrite the increase.
    const auto bump = [s](const QString &id) { s->versions[id] = s->versions.value(id) + 1; };
    // Compares the caller's fingerprint with one computed now. It is called before the write,
    // because it must describe the item as it was when the caller decided on the edit.
    const auto fresh = [&](const QString &id, const QString &expected) {
        return fingerprint(slug, id) == expected;
    };
    // Matches the path segment by segment, with "*" standing for any one segment. The lengths must
    // be equal, so {"chain", "*"} matches chain/p1 but not chain/p1/steps. The length test also
    // keeps path[i] within range.
    const auto is = [&](std::initializer_list<const char *> shape) {
        if (path.size() != qsizetype(shape.size()))
            return false;
        int i = 0;
        for (const char *p : shape) {
            if (*p != '*' && path[i] != QLatin1String(p))
                return false;
            ++i;
        }
        return true;
    };

    // ---- reads --------------------------------------------------------
    if (method == "GET" && path.isEmpty())
        return jsonReply(200, snapshot(slug));
    if (method == "GET" && is({"board"})) {
        // An absent "days" gives 14. Text that is no number, 0 and 32 are all refused, so a board
        // is not built for a span the caller didn't ask for.
        int days = kDefaultDays;
        if (const auto d = alerts::queryValue(alerts::queryFields(call), QStringLiteral("days"))) {
            bool ok = false;
            days = d->toInt(&ok);
            if (!ok || days < 1 || days > kMostDays)
                return invalid(
                    QStringLiteral("\"days\" must be a whole number from 1 to %1.").arg(kMostDays));
        }
        return jsonReply(200, board(slug, days));
    }

    // ---- escalation policies ------------------------------------------
    if (is({"chain", "*"}) || (path.size() >= 3 && chain)) {
        // Points into s->policies. It goes stale when that list is changed or when a copy is moved
        // over *s, so later code works with policyId.
        GoEscalationPolicy *p = s->policy(path[1]);
        if (!p)
            return notFound(QStringLiteral("escalation policy"));
        // A copy, not a reference: the removal below shifts and destroys elements of the list
        // while its predicate still compares against this id.
        const QString policyId = p->id;
        if (method == "DELETE" && is({"chain", "*"})) {
            // Deleting a policy asks for no fingerprint; what holds it back is anything that still
            // points at it.
            const QList<Blocker> blockers = dependentsOf(*s, policyId, now);
            if (!blockers.isEmpty())
                return hasDependents(blockers, QStringLiteral("escalation policy"));
            s->policies.removeIf([&](const GoEscalationPolicy &x) { return x.id == policyId; });
            return noContent();
        }
        if (method == "PATCH" && is({"chain", "*"})) {
            Body body(call);
            body.allow({"repeat", "expectedFingerprint"});
            const auto repeat = body.integer("repeat", 0, kMostRepeat);
            const auto expected = body.text("expectedFingerprint");
            // Past this test the required fields hold values, since a reader that returns nullopt
            // for one has also recorded a fault. Dereferencing them earlier would not be allowed.
            if (!body.ok())
                return *body.fault();
            if (!fresh(policyId, *expected))
                return stale(QStringLiteral("escalation policy"));
            p->repeat = *repeat;
            bump(policyId);
            return done();
        }
        if (method == "POST" && is({"chain", "*", "steps"})) {
            Body body(call);
            body.allow({"delayMinutes", "kind", "targetId", "expectedFingerprint"});
            const auto delay = body.integer("delayMinutes", 1, 9999);
            const auto kind = body.text("kind");
            const auto target = body.text("targetId");
            const auto expected = body.text("expectedFingerprint");
            if (!body.ok())
                return *body.fault();
            // The kind is narrowed before the target is looked up, so an unknown kind gets its own
            // message and doesn't get searched for among the rotations.
            const std::optional<QString> type = targetType(*kind);
            if (!type)
                return invalid(QStringLiteral("\"kind\" must be user, schedule or rotation."));
            if (!targetExists(*s, *type, *target))
                return invalid(QStringLiteral("The step's target is not at this site."));
            if (!fresh(policyId, *expected))
                return stale(QStringLiteral("escalation policy"));
            const QString stepId = newId();
            // A new step goes to the end of the chain with exactly one target. Other places and
            // further targets are reached through the "move" and "targets" endpoints below.
            p->steps.append({stepId, *delay, {{*type, *target, {}}}});
            bump(policyId);
            return jsonReply(201, boost::json::object{{"id", toJson(stepId)}});
        }
        const auto stepIndex = [&]() -> int {
            for (int i = 0; i < p->steps.size(); ++i)
                if (p->steps[i].id == path[3])
                    return i;
            return -1;
        };
        // Must come before stepIndex, which reads path[3]. It also catches what is left of the
        // shorter paths, such as a GET on chain/p1.
        if (path.size() < 4 || path[2] != QLatin1String("steps"))
            return notFound(QStringLiteral("endpoint"));
        const int index = stepIndex();
        if (index < 0)
            return notFound(QStringLiteral("escalation step"));
        if (method == "PATCH" && is({"chain", "*", "steps", "*"})) {
            Body body(call);
            body.allow({"delayMinutes", "expectedFingerprint"});
            const auto delay = body.integer("delayMinutes", 1, 9999);
            const auto expected = body.text("expectedFingerprint");
            if (!body.ok())
                return *body.fault();
            if (!fresh(policyId, *expected))
                return stale(QStringLiteral("escalation policy"));
            p->steps[index].delayMinutes = *delay;
            bump(policyId);
            return done();
        }
        if (method == "DELETE" && is({"chain", "*", "steps", "*"})) {
            const EditQuery q = editQuery(call);
            if (q.fault)
                return *q.fault;
            if (!fresh(policyId, *q.expectedFingerprint))
                return stale(QStringLiteral("escalation policy"));
            // The step is removed from a copy, found there again by policyId because p belongs to
            // the live site. The index stays valid, as the copy has the same steps in the same
            // order. If the removal is refused, the copy is dropped and *s has not changed.
            GoAlertSite after = *s;
            after.policy(policyId)->steps.removeAt(index);
            // The subject counts from 1 as a reader would: index 1 is reported as "Step 2".
            if (auto refused = darkRefusal(*s, after, now, q.confirm,
                                           {QStringLiteral("Step %1").arg(index + 1)}, siteName))
                return *refused;
            *s = std::move(after);
            bump(policyId);
            return noContent();
        }
        if (method == "POST" && is({"chain", "*", "steps", "*", "move"})) {
            Body body(call);
            body.allow({"toPosition", "expectedFingerprint"});
            // The range follows the present number of steps. A step was found above, so there is
            // at least one and the upper bound is not below 0.
            const auto to = body.integer("toPosition", 0, int(p->steps.size()) - 1);
            const auto expected = body.text("expectedFingerprint");
            if (!body.ok())
                return *body.fault();
            if (!fresh(policyId, *expected))
                return stale(QStringLiteral("escalation policy"));
            // "toPosition" is the step's index after the move, counted from 0: in A, B, C, moving
            // index 0 to 2 gives B, C, A. The other steps keep their order among themselves.
            p->steps.move(index, *to);
            bump(policyId);
            return done();
        }
        if (method == "POST" && is({"chain", "*", "steps", "*", "targets"})) {
            Body body(call);
            body.allow({"kind", "targetId", "expectedFingerprint"});
            const auto kind = body.text("kind");
            const auto target = body.text("targetId");
            const auto expected = body.text("expectedFingerprint");
            if (!body.ok())
                return *body.fault();
            const std::optional<QString> type = targetType(*kind);
            if (!type)
                return invalid(QStringLiteral("\"kind\" must be user, schedule or rotation."));
            if (!targetExists(*s, *type, *target))
                return invalid(QStringLiteral("The step's target is not at this site."));
            if (!fresh(policyId, *expected))
                return stale(QStringLiteral("escalation policy"));
            const GoTarget t{*type, *target, {}};
            // Keeps the targets of a step distinct, which lets the DELETE below name one by type
            // and id without a position.
            if (p->steps[index].targets.contains(t))
                return refusal(409, QStringLiteral("already_on_step"),
                               QStringLiteral("That is on this step already."));
            p->steps[index].targets.append(t);
            bump(policyId);
            return done();
        }
        if (method == "DELETE" && is({"chain", "*", "steps", "*", "targets", "*", "*"})) {
            const EditQuery q = editQuery(call);
            if (q.fault)
                return *q.fault;
            // The target is looked up before the fingerprint is compared, so one that has already
            // gone is answered with 404 and not with "plan_stale".
            QList<GoTarget> &targets = p->steps[index].targets;
            const auto at = std::find_if(targets.begin(), targets.end(), [&](const GoTarget &t) {
                return t.type == path[5] && t.id == path[6];
            });
            if (at == targets.end())
                return notFound(QStringLiteral("target on this step"));
            if (!fresh(policyId, *q.expectedFingerprint))
                return stale(QStringLiteral("escalation policy"));
            // The label is read while `at` still points into the live list; it names the target in
            // the refusal if the removal would leave a policy dark.
            const QString label = Reach(*s, now).targetLabel(*at);
            // Taken before the copy: once `after` shares the lists, touching
            // `targets` again makes it a list of its own and `at` points elsewhere.
            const qsizetype position = at - targets.begin();
            GoAlertSite after = *s;
            // Just the target goes. A step whose last target is removed stays in the chain with
            // its delay.
            after.policy(policyId)->steps[index].targets.removeAt(position);
            if (auto refused = darkRefusal(*s, after, now, q.confirm, {label}, siteName))
                return *refused;
            *s = std::move(after);
            bump(policyId);
            return noContent();
        }
        return notFound(QStringLiteral("endpoint"));
    }

    // ---- rotations ----------------------------------------------------
    if (!path.isEmpty() && path.first() == QLatin1String("rotations")) {
        if (method == "POST" && is({"rotations"})) {
            Body body(call);
            body.allow({"name", "timeZone", "cadence", "shiftLength", "firstHandoffAt", "participants"});
            const auto name = body.text("name");
            const auto zone = body.text("timeZone");
            const auto cadence = body.text("cadence");
            const auto length = body.integer("shiftLength", 1, 52);
            const auto first = body.instant("firstHandoffAt");
            const auto people = body.texts("participants");
            // A rotation may start without participants, because an empty list passes.
            // "firstHandoffAt" is required here, though it is optional when the rotation is
            // edited.
            if (!body.ok())
                return *body.fault();
            // Rotation names are compared with those of rotations alone, so a schedule may bear
            // the same name.
            QStringList rotationNames;
            for (const GoRotation &x : s->rotations)
                rotationNames << x.name;
            if (auto refused = nameRefusal(*name, rotationNames, QStringLiteral("rotation")))
                return *refused;
            if (!validZone(*zone))
                return unknownZone(*zone);
            if (!QStringList{"hourly", "daily", "weekly", "monthly"}.contains(*cadence))
                return invalid(QStringLiteral("\"cadence\" must be hourly, daily, weekly or monthly."));
            for (const QString &id : *people)
                if (!s->user(id))
                    return invalid(QStringLiteral("A participant is not a person at this site."));
            GoRotation r;
            r.id = newId();
            r.name = *name;
            r.timeZone = *zone;
            r.type = *cadence;
            r.shiftLength = *length;
            r.start = *first;
            r.userIDs = *people;
            s->rotations.append(r);
            return jsonReply(201, boost::json::object{{"id", toJson(r.id)}});
        }
        if (path.size() < 2)
            return notFound(QStringLiteral("endpoint"));
        GoRotation *r = s->rotation(path[1]);
        if (!r)
            return notFound(QStringLiteral("rotation"));
        const QString rotationId = r->id;
        if (method == "DELETE" && is({"rotations", "*"})) {
            const QList<Blocker> blockers = dependentsOf(*s, rotationId, now);
            if (!blockers.isEmpty())
                return hasDependents(blockers, QStringLiteral("rotation"));
            s->rotations.removeIf([&](const GoRotation &x) { return x.id == rotationId; });
            return noContent();
        }
        if (method == "PATCH" && is({"rotations", "*"})) {
            Body body(call);
            body.allow(
                {"name", "timeZone", "cadence", "shiftLength", "firstHandoffAt", "expectedFingerprint"});
            const auto name = body.text("name");
            const auto zone = body.text("timeZone");
            const auto cadence = body.text("cadence");
            const auto length = body.integer("shiftLength", 1, 52);
            const auto first = body.instant("firstHandoffAt", false);
            const auto expected = body.text("expectedFingerprint");
            if (!body.ok())
                return *body.fault();
            // Leaves this rotation out by id, so a new spelling of its own name is not taken for a
            // duplicate.
            QStringList otherNames;
            for (const GoRotation &x : s->rotations)
                if (x.id != rotationId)
                    otherNames << x.name;
            // The rule is applied to a name that changes. A rotation whose present name doesn't
            // fit the pattern can still have its zone or cadence edited, as long as the name is
            // sent back as it is.
            if (*name != r->name)
                if (auto refused = nameRefusal(*name, otherNames, QStringLiteral("rotation")))
                    return *refused;
            if (!validZone(*zone))
                return unknownZone(*zone);
            if (!QStringList{"hourly", "daily", "weekly", "monthly"}.contains(*cadence))
                return invalid(QStringLiteral("\"cadence\" must be hourly, daily, weekly or monthly."));
            if (!fresh(rotationId, *expected))
                return stale(QStringLiteral("rotation"));
            r->name = *name;
            r->timeZone = *zone;
            r->type = *cadence;
            r->shiftLength = *length;
            // Without "firstHandoffAt" the start stays as it was. The other fields are required,
            // so the caller sends their present values along even to change one.
            if (first)
                r->start = *first;
            bump(rotationId);
            return done();
        }
        if (method == "PUT" && is({"rotations", "*", "participants"})) {
            Body body(call);
            body.allow({"orderedUserIds", "keepOnCall", "expectedFingerprint", "confirm", "confirmHandoff"});
            const auto order = body.texts("orderedUserIds");
            const auto keep = body.text("keepOnCall", false);
            const auto expected = body.text("expectedFingerprint");
            const bool confirm = body.trueFlag("confirm");
            const bool confirmHandoff = body.trueFlag("confirmHandoff");
            if (!body.ok())
                return *body.fault();
            for (const QString &id : *order)
                if (!s->user(id))
                    return invalid(QStringLiteral("A participant is not a person at this site."));
            // The kept person must appear in the new order; otherwise indexOf below would give -1
            // as the holder's position.
            if (keep && !order->contains(*keep))
                return invalid(QStringLiteral("\"keepOnCall\" must be in the new order."));
            if (!fresh(rotationId, *expected))
                return stale(QStringLiteral("rotation"));
            GoAlertSite after = *s;
            // Refers into the copy, so the live rotation r still shows the old order when the two
            // holders are compared below. Both r and this reference are finished with before the
            // copy is moved into *s.
            GoRotation &changed = *after.rotation(rotationId);
            changed.userIDs = *order;
            // GoAlert keeps the holder as a position: the kept person's first
            // one, else the first of the new order.
            changed.activeUserIndex = keep ? int(order->indexOf(*keep)) : 0;
            // Comes before the question about the handoff and has a flag of its own. An order that
            // does both may be refused twice, and the last request must then carry "confirm" and
            // "confirmHandoff" together.
            if (auto refused = darkRefusal(*s, after, now, confirm, {}, siteName))
                return *refused;
            const std::optional<QString> holder = rotationHolder(*r);
            const std::optional<QString> next = rotationHolder(changed);
            // Asked when there is a holder now and the new order gives another or none. With B
            // holding in A, B, C, the order C, A is refused until confirmed, and so is C, A, B
            // without "keepOnCall". A rotation that nobody holds passes without the question.
            if (holder && holder != next && !confirmHandoff) {
                const GoUser *u = s->user(*holder);
                const bool gone = !order->contains(*holder);
                // The person is listed as a subject when the new order drops them. If the pager
                // merely moves on, the message names them and the list is empty.
                return refusal(409, QStringLiteral("handoff_required"),
                               gone ? QStringLiteral("%1 holds the pager and is not in the new order.")
                                          .arg(u ? u->name : *holder)
                                    : QStringLiteral("Saving this order moves the pager away from %1.")
                                          .arg(u ? u->name : *holder),
                               boost::json::object{
                                   {"confirmWith", "confirmHandoff"},
                                   {"subjects", gone && u ? textArray({u->name}) : boost::json::array()}});
            }
            *s = std::move(after);
            bump(rotationId);
            return done();
        }
        if (method == "PUT" && is({"rotations", "*", "active"})) {
            Body body(call);
            body.allow({"goalertUserId", "expectedFingerprint"});
            const auto userId = body.text("goalertUserId");
            const auto expected = body.text("expectedFingerprint");
            if (!body.ok())
                return *body.fault();
            // Moves the pager without touching the order. Someone who isn't a participant has no
            // position, so they must be added through "participants" first.
            const qsizetype position = r->userIDs.indexOf(*userId);
            if (position < 0)
                return invalid(QStringLiteral("That person is not in this rotation."));
            if (!fresh(rotationId, *expected))
                return stale(QStringLiteral("rotation"));
            r->activeUserIndex = int(position); // the person's first position
            bump(rotationId);
            return done();
        }
        return notFound(QStringLiteral("endpoint"));
    }

    // ---- schedules ----------------------------------------------------
    if (!path.isEmpty() && path.first() == QLatin1String("schedules")) {
        if (method == "POST" && is({"schedules"})) {
            Body body(call);
            body.allow({"name", "timeZone"});
            const auto name = body.text("name");
            const auto zone = body.text("timeZone");
            if (!body.ok())
                return *body.fault();
            // The same name rule as for rotations, checked against the other schedules. The new
            // schedule has no targets yet; people are added one at a time through "people".
            QStringList scheduleNames;
            for (const GoSchedule &x : s->schedules)
                scheduleNames << x.name;
            if (auto refused = nameRefusal(*name, scheduleNames, QStringLiteral("schedule")))
                return *refused;
            if (!validZone(*zone))
                return unknownZone(*zone);
            GoSchedule sc;
            sc.id = newId();
            sc.name = *name;
            sc.timeZone = *zone;
            s->schedules.append(sc);
            return jsonReply(201, boost::json::object{{"id", toJson(sc.id)}});
        }
        if (path.size() < 2)
            return notFound(QStringLiteral("endpoint"));
        GoSchedule *sc = s->schedule(path[1]);
        if (!sc)
            return notFound(QStringLiteral("schedule"));
        const QString scheduleId = sc->id;
        if (method == "DELETE" && is({"schedules", "*"})) {
            const QList<Blocker> blockers = dependentsOf(*s, scheduleId, now);
            if (!blockers.isEmpty())
                return hasDependents(blockers, QStringLiteral("schedule"));
            s->schedules.removeIf([&](const GoSchedule &x) { return x.id == scheduleId; });
            // Covers are kept in a list of the site, not inside their schedule. Without this line
            // they would remain with a scheduleID that no longer leads anywhere.
            s->overrides.removeIf([&](const GoUserOverride &o) { return o.scheduleID == scheduleId; });
            return noContent();
        }
        if (path.size() == 4 && path[2] == QLatin1String("people")) {
            const QString userId = path[3];
            // The person must be known to the site, whether or not they are on the schedule yet:
            // PUT adds them when they are missing, and DELETE answers 404.
            const GoUser *person = s->user(userId);
            if (!person)
                return notFound(QStringLiteral("person"));
            // Finds the person's entry among the schedule's targets, skipping rotations. It takes
            // the schedule as a parameter because an iterator is valid just for the list it came
            // from: DELETE searches the copy again before it erases there.
            const auto member = [&](GoSchedule &x) {
                return std::find_if(x.targets.begin(), x.targets.end(), [&](const GoScheduleTarget &t) {
                    return t.target.type == QLatin1String("user") && t.target.id == userId;
                });
            };
            if (method == "PUT") {
                Body body(call);
                body.allow({"windows", "expectedFingerprint"});
                const auto expected = body.text("expectedFingerprint");
                const boost::json::value *windows = body.at("windows");
                // Collected in full before the schedule is touched. A bad window anywhere in the
                // list refuses the whole request, so no half of it is stored.
                QList<GoScheduleRule> rules;
                if (!windows || !windows->is_array())
                    body.fail(QStringLiteral("\"windows\" must be a list of windows."));
                else
                    for (const boost::json::value &w : windows->get_array()) {
                        // if_object gives null for an element that is no object, and the two
                        // lookups pass that null on, so one test covers every shape of bad window.
                        const boost::json::object *o = w.if_object();
                        const boost::json::value *allDay = o ? o->if_contains("allDay") : nullptr;
                        const boost::json::value *days = o ? o->if_contains("weekdays") : nullptr;
                        if (!o || !allDay || !allDay->is_bool() || !days || !days->is_array()) {
                            body.fail(QStringLiteral("Each window needs \"allDay\" and \"weekdays\"."));
                            break;
                        }
                        QStringList keys;
                        // A weekday that is no text becomes "?", which weekdayFilter doesn't know,
                        // so it fails there with the rest of the window.
                        for (const boost::json::value &d : days->get_array())
                            keys << (d.is_string() ? json::toQString(d.get_string()) : QStringLiteral("?"));
                        const auto filter = weekdayFilter(keys);
                        // Starts as the all-day form, 00:00 to 00:00, and the times are replaced
                        // further down when the window has its own. The id is new at each save, so
                        // rule ids don't survive an edit.
                        GoScheduleRule rule{newId(), QStringLiteral("00:00"), QStringLiteral("00:00"), {}};
                        const bool whole = allDay->get_bool();
                        const QString start = stringAt(*o, "startTime"), end = stringAt(*o, "endTime");
                        // An all-day window may have no key beyond its two, so "startTime" beside
                        // "allDay": true is refused. With false the two time keys are allowed and,
                        // by the clock test below, also needed. The two times are not compared
                        // with each other: 22:00 to 06:00 is accepted.
                        const bool extra = std::any_of(o->begin(), o->end(), [&](const auto &kv) {
                            const std::string_view k = kv.key();
                            return k != "allDay" && k != "weekdays" &&
                                   (whole || (k != "startTime" && k != "endTime"));
                        });
                        if (!filter || extra || (!whole && (!validClock(start) || !validClock(end)))) {
                            body.fail(QStringLiteral("A window is not one this backend can keep."));
                            break;
                        }
                        rule.weekdayFilter = *filter;
                        if (!whole) {
                            rule.start = start;
                            rule.end = end;
                        }
                        rules.append(rule);
                    }
                if (!body.ok())
                    return *body.fault();
                if (!fresh(scheduleId, *expected))
                    return stale(QStringLiteral("schedule"));
                // The new windows replace all the old ones of this person and are not merged with
                // them; other targets of the schedule are left alone. A person not yet on the
                // schedule is appended as a new target.
                const auto at = member(*sc);
                if (at == sc->targets.end())
                    sc->targets.append({{QStringLiteral("user"), userId, {}}, rules});
                else
                    at->rules = rules;
                bump(scheduleId);
                return done();
            }
            if (method == "DELETE") {
                const EditQuery q = editQuery(call);
                if (q.fault)
                    return *q.fault;
                // Settled on the live schedule before the copy is made, so the erase below works
                // on an entry that is known to exist.
                if (member(*sc) == sc->targets.end())
                    return notFound(QStringLiteral("person on this schedule"));
                if (!fresh(scheduleId, *q.expectedFingerprint))
                    return stale(QStringLiteral("schedule"));
                GoAlertSite after = *s;
                GoSchedule &changed = *after.schedule(scheduleId);
                changed.targets.erase(member(changed));
                // person points into the live site, so the name is read here, before the copy is
                // moved over it.
                if (auto refused = darkRefusal(*s, after, now, q.confirm, {person->name}, siteName))
                    return *refused;
                *s = std::move(after);
                bump(scheduleId);
                return noContent();
            }
        }
        return notFound(QStringLiteral("endpoint"));
    }

    // ---- cover --------------------------------------------------------
    if (method == "POST" && is({"cover"})) {
        Body body(call);
        body.allow({"scheduleId", "intent", "start", "end", "addUserId", "removeUserId"});
        const auto scheduleId = body.text("scheduleId");
        const auto intent = body.text("intent");
        const auto startAt = body.instant("start");
        const auto endAt = body.instant("end");
        const auto add = body.text("addUserId", false);
        const auto remove = body.text("removeUserId", false);
        if (!body.ok())
            return *body.fault();
        if (!s->schedule(*scheduleId))
            return notFound(QStringLiteral("schedule"));
        // The intent has to agree with the people named: "add" with a person to add alone, "off"
        // with one to remove alone, "replace" with two different ones. Any other intent or mix
        // leaves this false.
        const bool shaped = (*intent == QLatin1String("add") && add && !remove) ||
                            (*intent == QLatin1String("off") && remove && !add) ||
                            (*intent == QLatin1String("replace") && add && remove && *add != *remove);
        if (!shaped)
            return invalid(
                QStringLiteral("\"add\" names the person added, \"off\" the one taken off, \"replace\" "
                               "both."));
        if ((add && !s->user(*add)) || (remove && !s->user(*remove)))
            return invalid(QStringLiteral("The cover names a person who is not at this site."));
        // Rounded down before the comparisons, so the checks see the times that are stored:
        // 10:00:10 to 10:00:50 becomes 10:00 to 10:00 and is refused as empty. A start in the past
        // is accepted while the end is still ahead.
        const std::optional<QDateTime> start = toMinute(*startAt), end = toMinute(*endAt);
        if (*end <= *start)
            return invalid(QStringLiteral("The cover must end after it starts."));
        if (*end <= now)
            return refusal(400, QStringLiteral("cover_ended"),
                           QStringLiteral("That window has already ended, so there is nothing to cover."));
        const QStringList people = [&] {
            QStringList ids;
            if (add)
                ids << *add;
            if (remove)
                ids << *remove;
            return ids;
        }();
        for (const GoUserOverride &o : s->overrides) {
            // Windows are half-open, so covers that merely touch don't overlap. Beside one booked
            // from 10:00 to 12:00, a new one from 12:00 to 14:00 passes this test, while 11:00 to
            // 13:00 goes on to the comparison of people.
            if (o.scheduleID != *scheduleId || o.end <= *start || o.start >= *end)
                continue;
            QStringList clash;
            // A person clashes whichever side of the booked cover they are on, added or removed.
            // Covers of other people may overlap freely. The ids in question are not blank, so
            // they don't match the side a booked cover leaves empty.
            for (const QString &id : people)
                if (id == o.addUserID || id == o.removeUserID)
                    if (const GoUser *u = s->user(id))
                        clash << u->name;
            // Stops at the first booked cover that clashes, so the reply shows one window even if
            // several are in the way.
            if (!clash.isEmpty())
                return refusal(409, QStringLiteral("cover_conflict"),
                               QStringLiteral("That cover overlaps one already booked for the same people."),
                               boost::json::object{
                                   {"conflictingWindow",
                                    boost::json::object{{"start", toJson(wiretime::isoSecondsUtc(o.start))},
                                                        {"end", toJson(wiretime::isoSecondsUtc(o.end))}}},
                                   {"subjects", textArray(clash)}});
        }
        // The side that the intent doesn't use is stored as an empty id.
        GoUserOverride o{newId(), *scheduleId, add.value_or(QString()), remove.value_or(QString()),
                         *start,  *end};
        s->overrides.append(o);
        // The version raised is the schedule's, as a cover has none of its own.
        bump(*scheduleId);
        return jsonReply(201,
                         boost::json::object{{"id", toJson(o.id)}, {"scheduleId", toJson(o.scheduleID)}});
    }
    if (method == "DELETE" && is({"cover", "*"})) {
        // "scheduleId" is optional here and narrows the search: with it, a cover of that id on
        // another schedule is treated as not booked.
        const std::optional<QString> scheduleId =
            alerts::queryValue(alerts::queryFields(call), QStringLiteral("scheduleId"));
        const auto at = std::find_if(s->overrides.begin(), s->overrides.end(), [&](const GoUserOverride &o) {
            return o.id == path[1] && (!scheduleId || o.scheduleID == *scheduleId);
        });
        if (at == s->overrides.end())
            return refusal(404, QStringLiteral("not_found"),
                           QStringLiteral("That cover is no longer booked: it has ended or was cancelled already."));
        // Copied out first, because erasing the cover invalidates `at` and the schedule's version
        // still has to be raised.
        const QString from = at->scheduleID;
        s->overrides.erase(at);
        bump(from);
        return noContent();
    }
    return notFound(QStringLiteral("endpoint"));
}

void OnCallBook::install(HttpServer &server)
{
    // One route per method over the whole on-call tree: the segments after
    // "/oncall" name the endpoint, each decoded as one.
    for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        server.route(method, QStringLiteral("/clients/([^/]+)/oncall((?:/[^/]+)*)"),
                     [this, method](const Call &call) {
                         // The second capture starts with a slash, and skipping empty parts drops
                         // the blank that would come before it: "/chain/p1/steps" gives chain, p1,
                         // steps. With nothing after "oncall" the list is empty, which a GET
                         // answers with the snapshot.
                         QStringList path = call.captures.value(1).split(u'/', Qt::SkipEmptyParts);
                         return handle(call, call.captures.value(0), method, path);
                     });
}

} // namespace sim
