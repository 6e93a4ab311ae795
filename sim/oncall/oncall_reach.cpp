/*
 * Works out whom alarms reach, from one site's GoAlert data at one moment. Building a Reach caches
 * who is on call; the queries then combine two views of an escalation step: the people it pages
 * now, and the people its setup could ever page. Either view is filtered by whether a person has a
 * working channel. The verdicts come from both views, while darkCheck builds one Reach for the
 * site before an edit and one for after, and compares only the setup view, so its answer does not
 * hang on whose shift it is.
 */
#include "sim/oncall/oncall_reach.h"

#include <algorithm>

namespace sim::oncall {

namespace {

// A pending method counts as no method at all, because its confirmation code was never entered.
bool usable(const GoContactMethod &m)
{
    return !m.disabled && !m.pending;
}

// Only the weekdays need checking: a rule whose start equals its end means the whole day, so no
// pair of times makes it empty. A member without rules gives false, as any_of over an empty list
// does.
bool everFires(const GoScheduleTarget &member)
{
    return std::any_of(member.rules.begin(), member.rules.end(), [](const GoScheduleRule &r) {
        return std::any_of(r.weekdayFilter.begin(), r.weekdayFilter.end(), [](bool day) { return day; });
    });
}

// Kinds are the lower-cased GoAlert type, so "SMS" becomes "sms" and "SLACK_DM" becomes
// "slack_dm"; the backend's own webhook is the one renamed.
QString channelKind(const GoContactMethod &m)
{
    if (m.type == QLatin1String("WEBHOOK"))
        return QStringLiteral("push");
    return m.type.toLower();
}

} // namespace

Reach::Reach(const GoAlertSite &site, const QDateTime &now) : m_site(site), m_now(now)
{
    // The schedules must be resolved before the policies below, since stepNow reads m_scheduleNow
    // through targetNow; in the other order people on call through a schedule would be missing
    // from m_onCallNow.
    for (const GoSchedule &s : site.schedules) {
        QSet<QString> on;
        // A one-second window is enough to ask for the present moment. The test on each shift
        // keeps the start inclusive and the end exclusive: at exactly 08:00 a shift ending at
        // 08:00 is out and the one starting then is in.
        for (const GoShift &shift : scheduleShifts(site, s, now, now, now.addSecs(1)))
            if (shift.start <= now && now < shift.end)
                on.insert(shift.userID);
        m_scheduleNow.insert(s.id, on);
    }
    // Policies no service uses are left out, so being named in an unused chain does not make a
    // person on call. Fixture policies do count here, unlike in policyReachable and verdicts.
    for (const GoEscalationPolicy &p : site.policies)
        if (live(p))
            for (const GoEscalationStep &step : p.steps)
                m_onCallNow.unite(stepNow(step));
}

// A demo account is never reachable, whatever methods it has.
bool Reach::reachable(const GoUser &user) const
{
    return !user.demoAccount && !channels(user).isEmpty();
}

// Lists each kind once, in the order of the user's methods: two confirmed SMS numbers and a voice
// number give "sms", "voice". An empty list means nothing can get through to the user.
QStringList Reach::channels(const GoUser &user) const
{
    QStringList out;
    for (const GoContactMethod &m : user.contactMethods) {
        if (!usable(m))
            continue;
        // App push reaches only a device that receives it.
        if (m.type == QLatin1String("WEBHOOK") && user.pushState != QLatin1String("receiving"))
            continue;
        const QString kind = channelKind(m);
        if (!out.contains(kind))
            out << kind;
    }
    return out;
}

// Falls back to the id when the site no longer holds the target, so a dangling reference still
// shows something. Other types, such as a Slack channel, carry their own name.
QString Reach::targetLabel(const GoTarget &t) const
{
    if (t.type == QLatin1String("user")) {
        const GoUser *u = m_site.user(t.id);
        return u ? u->name : t.id;
    }
    if (t.type == QLatin1String("schedule")) {
        const GoSchedule *s = m_site.schedule(t.id);
        return s ? s->name : t.id;
    }
    if (t.type == QLatin1String("rotation")) {
        const GoRotation *r = m_site.rotation(t.id);
        return r ? r->name : t.id;
    }
    return t.name.isEmpty() ? t.id : t.name;
}

bool Reach::resolvesToPeople(const GoTarget &t) const
{
    return t.type == QLatin1String("user") || t.type == QLatin1String("schedule") ||
           t.type == QLatin1String("rotation");
}

bool Reach::live(const GoEscalationPolicy &policy) const
{
    return std::any_of(m_site.services.begin(), m_site.services.end(),
                       [&](const GoService &s) { return s.escalationPolicyID == policy.id; });
}

// An unknown id gives an empty set, not an error. A rotation targeted directly yields its active
// position's user at any hour; the weekday and time rules apply only when it is a member of a
// schedule.
QSet<QString> Reach::targetNow(const GoTarget &t) const
{
    if (t.type == QLatin1String("user"))
        return m_site.user(t.id) ? QSet<QString>{t.id} : QSet<QString>();
    if (t.type == QLatin1String("schedule"))
        return m_scheduleNow.value(t.id);
    if (t.type == QLatin1String("rotation"))
        if (const GoRotation *r = m_site.rotation(t.id))
            if (const std::optional<QString> holder = rotationHolder(*r))
                return {*holder};
    return {};
}

// Everyone the setup could page at some time, whatever the hour. Temporary schedules and overrides
// do not count, so a person on call only through an override is in targetNow but not here. Ids
// from schedules and rotations are not checked against the site's users; callers that need a real
// user look them up.
QSet<QString> Reach::targetStructural(const GoTarget &t) const
{
    QSet<QString> out;
    if (t.type == QLatin1String("user") && m_site.user(t.id)) {
        out.insert(t.id);
    } else if (t.type == QLatin1String("schedule")) {
        if (const GoSchedule *s = m_site.schedule(t.id))
            for (const GoScheduleTarget &member : s->targets) {
                // A member whose rules select no day is never on the schedule.
                if (!everFires(member))
                    continue;
                if (member.target.type == QLatin1String("user"))
                    out.insert(member.target.id);
                else if (const GoRotation *r = m_site.rotation(member.target.id))
                    for (const QString &id : r->userIDs)
                        out.insert(id);
            }
    } else if (t.type == QLatin1String("rotation")) {
        if (const GoRotation *r = m_site.rotation(t.id))
            for (const QString &id : r->userIDs)
                out.insert(id);
    }
    return out;
}

QSet<QString> Reach::stepNow(const GoEscalationStep &step) const
{
    QSet<QString> out;
    for (const GoTarget &t : step.targets)
        out.unite(targetNow(t));
    return out;
}

QSet<QString> Reach::stepStructural(const GoEscalationStep &step) const
{
    QSet<QString> out;
    for (const GoTarget &t : step.targets)
        out.unite(targetStructural(t));
    return out;
}

// Asks only for a real user on call now, not for a working channel, so it can be true where
// reachable would be false.
bool Reach::stepPagesSomebody(const GoEscalationStep &step) const
{
    for (const QString &id : stepNow(step))
        if (const GoUser *u = m_site.user(id); u && !u->demoAccount)
            return true;
    return false;
}

// Built on the structural view, so a policy whose people are all off shift at this hour still
// counts as reaching them. Fixtures and policies without a service give an empty set.
QSet<QString> Reach::policyReachable(const GoEscalationPolicy &policy) const
{
    QSet<QString> out;
    if (policy.fixture || !live(policy))
        return out;
    for (const GoEscalationStep &step : policy.steps)
        for (const QString &id : stepStructural(step))
            if (const GoUser *u = m_site.user(id); u && reachable(*u))
                out.insert(id);
    return out;
}

bool Reach::siteReachable() const
{
    for (const QString &id : m_onCallNow)
        if (const GoUser *u = m_site.user(id); u && reachable(*u))
            return true;
    return false;
}

// Finds what still refers to an item, so an empty list means nothing does. Services are matched by
// their policy, schedules by a rotation among their members, policies by a target of any type.
QList<Blocker> Reach::blockersOf(const QString &itemId) const
{
    QList<Blocker> out;
    for (const GoService &s : m_site.services)
        if (s.escalationPolicyID == itemId)
            out.append({QStringLiteral("service"), s.id, s.name, {}});
    for (const GoSchedule &s : m_site.schedules)
        for (const GoScheduleTarget &t : s.targets)
            if (t.target.type == QLatin1String("rotation") && t.target.id == itemId) {
                out.append({QStringLiteral("schedule"), s.id, s.name, {}});
                // One entry per schedule is enough, even if the rotation is a member twice.
                break;
            }
    for (const GoEscalationPolicy &p : m_site.policies)
        for (int i = 0; i < p.steps.size(); ++i)
            if (std::any_of(p.steps[i].targets.begin(), p.steps[i].targets.end(),
                            [&](const GoTarget &t) { return t.id == itemId; })) {
                // Steps are numbered from one, and only the first match is named: an item in the
                // second and fourth steps is reported once, as "step 2".
                out.append({QStringLiteral("policy"), p.id, p.name, QStringLiteral("step %1").arg(i + 1)});
                break;
            }
    return out;
}

QList<Verdict> Reach::verdicts() const
{
    QList<Verdict> out;
    // Gathered across policies and reported after them, so an empty schedule used by three chains
    // gives one warning, and one that no live, non-fixture policy targets gives none.
    QSet<QString> emptySchedules;
    for (const GoEscalationPolicy &p : m_site.policies) {
        if (!live(p) || p.fixture)
            continue;
        const QPair<QString, QString> policy{QStringLiteral("policy"), p.name};
        if (p.steps.isEmpty()) {
            out.append({QStringLiteral("chain_empty"),
                        QStringLiteral("error"),
                        {policy},
                        QStringLiteral("escalation.addStep"),
                        p.id});
            continue;
        }
        bool anyoneNow = false, anyoneAtAll = false;
        for (int i = 0; i < p.steps.size(); ++i) {
            const GoEscalationStep &step = p.steps[i];
            const QSet<QString> structural = stepStructural(step);
            anyoneAtAll = anyoneAtAll || !structural.isEmpty();
            anyoneNow = anyoneNow || !stepNow(step).isEmpty();
            // The structural sets hold people only, so a step whose sole target is a Slack channel
            // gets this verdict too.
            if (structural.isEmpty())
                out.append({QStringLiteral("step_reaches_nobody"),
                            QStringLiteral("error"),
                            {{QStringLiteral("step"), QStringLiteral("Step %1").arg(i + 1)}, policy},
                            QStringLiteral("escalation.addTarget"),
                            step.id});
            for (const GoTarget &t : step.targets)
                if (t.type == QLatin1String("schedule"))
                    if (const GoSchedule *s = m_site.schedule(t.id); s && s->targets.isEmpty())
                        emptySchedules.insert(s->id);
        }
        // When nobody is there even structurally, the step verdicts above have already said so.
        // This one is for a chain that has people, none of them on duty now, such as a
        // weekday-only schedule on a Sunday.
        if (anyoneAtAll && !anyoneNow)
            out.append({QStringLiteral("no_one_on_call"), QStringLiteral("error"), {policy}, {}, {}});
    }
    for (const GoSchedule &s : m_site.schedules)
        if (emptySchedules.contains(s.id))
            out.append({QStringLiteral("schedule_empty"),
                        QStringLiteral("warning"),
                        {{QStringLiteral("schedule"), s.name}},
                        QStringLiteral("schedule.addPerson"),
                        s.id});
    for (const GoUser &u : m_site.users) {
        if (m_onCallNow.contains(u.id) && !u.demoAccount && !reachable(u))
            out.append({QStringLiteral("person_on_call_unreachable"),
                        QStringLiteral("error"),
                        {{QStringLiteral("person"), u.name}},
                        {},
                        {}});
        // Applies to every user, on call or not. A disabled method is passed over, even if it was
        // never confirmed.
        if (std::any_of(u.contactMethods.begin(), u.contactMethods.end(),
                        [](const GoContactMethod &m) { return m.pending && !m.disabled; }))
            out.append({QStringLiteral("method_pending_never_verified"),
                        QStringLiteral("warning"),
                        {{QStringLiteral("person"), u.name}},
                        {},
                        {}});
    }
    return out;
}

// Weighs an edit by comparing the site as it is with the site as it would become. Both sides use
// the same now.
DarkCheck darkCheck(const GoAlertSite &before, const GoAlertSite &after, const QDateTime &now)
{
    const Reach was(before, now), will(after, now);
    DarkCheck check;
    QSet<QString> nowIds, afterIds;
    bool anyAfter = false, anyBefore = false;
    for (const GoEscalationPolicy &p : before.policies) {
        const QSet<QString> reachBefore = was.policyReachable(p);
        nowIds.unite(reachBefore);
        anyBefore = anyBefore || !reachBefore.isEmpty();
        const GoEscalationPolicy *changed = after.policy(p.id);
        // A policy the edit removes reaches nobody afterwards, so it is listed as dark if it
        // reached someone before.
        const QSet<QString> reachAfter = changed ? will.policyReachable(*changed) : QSet<QString>();
        afterIds.unite(reachAfter);
        anyAfter = anyAfter || !reachAfter.isEmpty();
        // Only a loss counts: a policy that already reached nobody is not held against the edit.
        if (!reachBefore.isEmpty() && reachAfter.isEmpty())
            check.darkPolicies << p.name;
    }
    // Walking the users rather than the id set gives the names a stable order, as QSet has none.
    const auto labels = [](const GoAlertSite &site, const QSet<QString> &ids) {
        QStringList out;
        for (const GoUser &u : site.users)
            if (ids.contains(u.id))
                out << u.name;
        return out;
    };
    check.reachesNow = labels(before, nowIds);
    check.reachesAfter = labels(after, afterIds);
    // With two policies that both reach people, losing one lists it in darkPolicies but leaves
    // siteDark false; losing both sets it. A site that reached nobody beforehand never sets it.
    check.siteDark = anyBefore && !anyAfter;
    return check;
}

} // namespace sim::oncall
