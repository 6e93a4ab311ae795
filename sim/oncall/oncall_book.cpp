/*
 * Works out who is on call and when, and renders a site's on-call state as JSON. scheduleShifts
 * does the main work: it turns weekly rules into time windows, fills them with users or rotation
 * turns, lays temporary schedules and then user overrides on top, and merges the result.
 * OnCallBook keeps one GoAlertSite for each site of the plant. Its board and snapshot read the
 * clock once, build a Reach for that moment and combine its answers with the site's lists, without
 * changing either. Spans of time are half-open throughout: the end belongs to whatever comes next.
 */
#include "sim/oncall/oncall_book.h"

#include "lib/time/calendar.h"
#include "lib/time/wire_instant.h"
#include "sim/oncall/oncall_reach.h"
#include "sim/server/json_io.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

namespace sim::oncall {

namespace {

// Day keys from Sunday, as GoAlert's weekday filter holds them and as the
// client's hours editor lists a window's days.
const char *const kDayKeys[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// An unknown zone name falls back to UTC, so the date arithmetic below has a valid zone to work
// in.
QTimeZone zoneOf(const QString &name)
{
    const QTimeZone zone(name.toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

// Text that is not HH:mm counts as midnight. A rule with both ends unreadable therefore becomes
// 00:00 to 00:00, a whole day.
QTime clockOf(const QString &hhmm)
{
    const QTime t = QTime::fromString(hhmm, QStringLiteral("HH:mm"));
    return t.isValid() ? t : QTime(0, 0);
}

// Half-open: a span that ends at 06:00 and one that starts at 06:00 do not overlap.
struct Span {
    QDateTime start;
    QDateTime end;
};

// The windows a member's rules give within [from, to), merged.
QList<Span> ruleWindows(const QList<GoScheduleRule> &rules, const QTimeZone &zone, const QDateTime &from,
                        const QDateTime &to)
{
    QList<Span> out;
    // Begins a day early, because an overnight window may still be running: at 02:00 on Tuesday,
    // Monday's 22:00 to 06:00 window is the one that counts.
    const QDate first = caltime::localDate(from, zone).addDays(-1);
    const QDate last = caltime::localDate(to, zone);
    for (const GoScheduleRule &rule : rules) {
        const QTime s = clockOf(rule.start), e = clockOf(rule.end);
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            // Qt numbers the days from Monday 1 to Sunday 7, so the remainder moves Sunday to slot
            // 0 and leaves the rest in place.
            if (!rule.weekdayFilter[size_t(d.dayOfWeek() % 7)])
                continue;
            const QDateTime start = caltime::atWallClock(d, s, zone);
            // An end at or before the start falls on the next day: 22:00 to 06:00 runs overnight
            // and 00:00 to 00:00 fills a day. Both ends are wall-clock times, so a window across a
            // clock change may be an hour longer or shorter.
            const QDateTime end = caltime::atWallClock(e <= s ? d.addDays(1) : d, e, zone);
            // Windows that merely touch the range are left out. Those that meet it are kept whole,
            // so the result may begin before `from` or end after `to`.
            if (end > from && start < to)
                out.append({start, end});
        }
    }
    // The rules were walked one after another, so the windows are not yet in time order, which the
    // merge below relies on.
    std::sort(out.begin(), out.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    QList<Span> merged;
    for (const Span &w : out) {
        // Touching windows join too, which makes one span of successive whole days. The later end
        // is kept because a window may lie inside the one before: 08:00 to 18:00 within a full day
        // must not shorten it.
        if (!merged.isEmpty() && w.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, w.end);
        else
            merged.append(w);
    }
    return merged;
}

// Steps from one hand-off to the next. The callers apply it repeatedly from the rotation's start.
QDateTime nextTurn(const GoRotation &r, const QDateTime &at)
{
    const QTimeZone zone = zoneOf(r.timeZone);
    // A length below 1 counts as 1; otherwise a hand-off could repeat or move backwards and the
    // callers' loops would run to their guard.
    const int n = std::max(1, r.shiftLength);
    // Hours are counted as elapsed time. The longer cadences step by calendar date, so a hand-off
    // at 08:00 stays at 08:00 when the clocks change.
    if (r.type == QLatin1String("hourly"))
        return at.addSecs(qint64(n) * 3600);
    if (r.type == QLatin1String("daily"))
        return caltime::addCalendarDays(at, n, zone);
    if (r.type == QLatin1String("monthly")) {
        // addMonths falls back to the last day of a shorter month. As each step starts from the
        // previous hand-off, monthly turns from 31 January go to 28 February in a common year and
        // then to 28 March.
        const QDateTime local = at.toTimeZone(zone);
        return caltime::atWallClock(local.date().addMonths(n), local.time(), zone);
    }
    // Weekly, and also any type not named above.
    return caltime::addCalendarDays(at, qint64(7) * n, zone);
}

// One user's stretch between two hand-offs, not yet cut to a schedule's window.
struct Turn {
    QDateTime start;
    QDateTime end;
    QString userId;
};

// The rotation's turns that meet [from, to), from its start on. The turn that
// holds `now` is the active position's; the turns before and after it count
// back and on through the order.
QList<Turn> rotationTurns(const GoRotation &r, const QDateTime &now, const QDateTime &from,
                          const QDateTime &to)
{
    QList<Turn> out;
    const qsizetype n = r.userIDs.size();
    if (n == 0)
        return out;
    // A single person has no hand-offs, so one turn covers the range from the rotation's start on.
    // If the start lies after `to`, this turn ends before it begins, and scheduleShifts drops it.
    if (n == 1) {
        out.append({std::max(from, r.start), to, r.userIDs.first()});
        return out;
    }
    // Hand-offs from the start to past both `now` and `to`.
    QList<QDateTime> handoffs{r.start};
    // The list must pass `now` to find the current turn and pass `to` so that the last turn wanted
    // has an end.
    const QDateTime until = std::max(now, to);
    // The guard bounds the walk for a start far in the past; 200000 hourly turns are nearly 23
    // years.
    for (int guard = 0; handoffs.last() <= until && guard < 200000; ++guard)
        handoffs.append(nextTurn(r, handoffs.last()));
    qsizetype current = 0;
    // Ends on the last hand-off not after `now`. If the rotation has not started yet, `current`
    // stays 0 and the active user gets the first turn.
    while (current + 1 < handoffs.size() && handoffs[current + 1] <= now)
        ++current;
    // An index outside the list is pulled to its nearest end, as rotationHolder and the board do,
    // so they agree on the holder.
    const int active = std::clamp(r.activeUserIndex, 0, int(n) - 1);
    // A turn needs the hand-off after it as its end, so the last entry only closes the turn before
    // it.
    for (qsizetype j = 0; j + 1 < handoffs.size(); ++j) {
        if (handoffs[j + 1] <= from || handoffs[j] >= to)
            continue;
        // The remainder of a negative number is negative in C++, hence the added n. With four
        // users, active 1 and a turn two places back, -1 % 4 is -1, and adding 4 gives index 3.
        const qsizetype k = ((active + (j - current)) % n + n) % n;
        out.append({handoffs[j], handoffs[j + 1], r.userIDs[k]});
    }
    return out;
}

// Gives none, one or two pieces. Cutting 00:00 to 02:00 out of 22:00 to 06:00 leaves 22:00 to
// 00:00 and 02:00 to 06:00; a cut that covers the whole span leaves nothing.
QList<Span> subtract(const Span &from, const Span &cut)
{
    if (cut.end <= from.start || cut.start >= from.end)
        return {from};
    QList<Span> out;
    if (cut.start > from.start)
        out.append({from.start, cut.start});
    if (cut.end < from.end)
        out.append({cut.end, from.end});
    return out;
}

// Cuts a span out of the shifts, splitting them where needed. An empty userId cuts everybody's;
// otherwise other users' shifts pass through unchanged.
void removeWithin(QList<GoShift> &shifts, const Span &cut, const QString &userId = {})
{
    QList<GoShift> kept;
    for (const GoShift &s : shifts) {
        if (!userId.isEmpty() && s.userID != userId) {
            kept.append(s);
            continue;
        }
        for (const Span &part : subtract({s.start, s.end}, cut))
            kept.append({s.userID, part.start, part.end});
    }
    shifts = kept;
}

} // namespace

// The pointer leads into the site's own list, so it must not be kept across a change to that list.
// Null means no such user.
const GoUser *GoAlertSite::user(const QString &id) const
{
    for (const GoUser &u : users)
        if (u.id == id)
            return &u;
    return nullptr;
}

// For callers that mean to change the schedule in place. The pointer is good only until the list
// itself changes.
GoSchedule *GoAlertSite::schedule(const QString &id)
{
    // Iterated as itself: a copy of the site shares its lists until one is written.
    for (GoSchedule &x : schedules)
        if (x.id == id)
            return &x;
    return nullptr;
}

// Reading through this overload leaves lists shared with a copy of the site shared.
const GoSchedule *GoAlertSite::schedule(const QString &id) const
{
    for (const GoSchedule &s : schedules)
        if (s.id == id)
            return &s;
    return nullptr;
}

GoRotation *GoAlertSite::rotation(const QString &id)
{
    // Iterated as itself: a copy of the site shares its lists until one is written.
    for (GoRotation &x : rotations)
        if (x.id == id)
            return &x;
    return nullptr;
}

const GoRotation *GoAlertSite::rotation(const QString &id) const
{
    for (const GoRotation &r : rotations)
        if (r.id == id)
            return &r;
    return nullptr;
}

GoEscalationPolicy *GoAlertSite::policy(const QString &id)
{
    // Iterated as itself: a copy of the site shares its lists until one is written.
    for (GoEscalationPolicy &x : policies)
        if (x.id == id)
            return &x;
    return nullptr;
}

const GoEscalationPolicy *GoAlertSite::policy(const QString &id) const
{
    for (const GoEscalationPolicy &p : policies)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The order of the layers decides the result: rules first, then temporary schedules, then
// overrides, then merging. `now` serves only to tie a rotation's active user to a turn. The shifts
// returned meet [from, to) but may reach beyond it, so callers clip them where it matters.
QList<GoShift> scheduleShifts(const GoAlertSite &site, const GoSchedule &schedule, const QDateTime &now,
                              const QDateTime &from, const QDateTime &to)
{
    const QTimeZone zone = zoneOf(schedule.timeZone);
    QList<GoShift> shifts;
    for (const GoScheduleTarget &t : schedule.targets) {
        const QList<Span> windows = ruleWindows(t.rules, zone, from, to);
        if (t.target.type == QLatin1String("user")) {
            for (const Span &w : windows)
                shifts.append({t.target.id, w.start, w.end});
        } else if (const GoRotation *r = site.rotation(t.target.id)) {
            // Turns come back whole and are cut to the window here. A target whose rotation is not
            // found adds nothing.
            for (const Span &w : windows)
                for (const Turn &turn : rotationTurns(*r, now, w.start, w.end)) {
                    const QDateTime s = std::max(turn.start, w.start), e = std::min(turn.end, w.end);
                    // Drops empty or reversed pieces, such as the turn of a one-person rotation
                    // that has not started yet.
                    if (s < e)
                        shifts.append({turn.userId, s, e});
                }
        }
    }
    // A temporary schedule replaces the rules for its whole block, whoever they name.
    for (const GoTemporarySchedule &temp : schedule.temporarySchedules) {
        if (temp.end <= from || temp.start >= to)
            continue;
        // Must come before the block's own shifts are added, or it would cut them as well. A block
        // without shifts leaves its hours with nobody on call.
        removeWithin(shifts, {temp.start, temp.end});
        for (const GoShift &s : temp.shifts) {
            // A shift that reaches outside its block counts only within it.
            const QDateTime start = std::max(s.start, temp.start), end = std::min(s.end, temp.end);
            if (start < end)
                shifts.append({s.userID, start, end});
        }
    }
    // Applied last, so an override also acts on shifts from a temporary schedule. They run in list
    // order, and each one sees the result of those before it.
    for (const GoUserOverride &o : site.overrides) {
        if (o.scheduleID != schedule.id || o.end <= from || o.start >= to)
            continue;
        // With both users set the override is a replacement; with only the removed user it just
        // takes that user's hours away.
        if (!o.removeUserID.isEmpty()) {
            // Collected before the removal, which would wipe out the hours to be copied. If the
            // removed user works 22:00 to 06:00 and the override runs 00:00 to 04:00, the added
            // user gets 00:00 to 04:00 and the removed one keeps the two ends. Someone who
            // replaces a user with no hours in the span gets none.
            QList<GoShift> covered;
            if (!o.addUserID.isEmpty())
                for (const GoShift &s : shifts)
                    if (s.userID == o.removeUserID) {
                        const QDateTime start = std::max(s.start, o.start), end = std::min(s.end, o.end);
                        if (start < end)
                            covered.append({o.addUserID, start, end});
                    }
            removeWithin(shifts, {o.start, o.end}, o.removeUserID);
            shifts.append(covered);
        } else if (!o.addUserID.isEmpty()) {
            // An added user is on call for the whole override, even outside the hours of the
            // schedule's rules.
            shifts.append({o.addUserID, o.start, o.end});
        }
    }
    // Grouped by user first, so that shifts which can be joined stand next to each other.
    std::sort(shifts.begin(), shifts.end(), [](const GoShift &a, const GoShift &b) {
        return a.userID != b.userID ? a.userID < b.userID : a.start < b.start;
    });
    QList<GoShift> merged;
    for (const GoShift &s : shifts) {
        // Joins one user's overlapping or touching shifts, whichever rule, block or override they
        // came from.
        if (!merged.isEmpty() && merged.last().userID == s.userID && s.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, s.end);
        else
            merged.append(s);
    }
    // Back to time order for the caller. The user id breaks ties, so equal starts come out the
    // same way each time.
    std::sort(merged.begin(), merged.end(), [](const GoShift &a, const GoShift &b) {
        return a.start != b.start ? a.start < b.start : a.userID < b.userID;
    });
    return merged;
}

// Trusts the stored index rather than the hand-off times; no value means the rotation has no
// users.
std::optional<QString> rotationHolder(const GoRotation &rotation)
{
    if (rotation.userIDs.isEmpty())
        return std::nullopt;
    return rotation.userIDs[std::clamp(rotation.activeUserIndex, 0, int(rotation.userIDs.size()) - 1)];
}

// A rotation of fewer than two users never hands over, so its list is empty whatever the count.
QList<QDateTime> nextHandoffs(const GoRotation &rotation, const QDateTime &after, int count)
{
    QList<QDateTime> out;
    if (rotation.userIDs.size() < 2)
        return out;
    QDateTime h = rotation.start;
    int guard = 0;
    // Stops at the first hand-off strictly after `after`; one at that very moment is passed over.
    // For a rotation that has not started, the first time given is its start.
    while (h <= after && ++guard < 200000)
        h = nextTurn(rotation, h);
    for (int i = 0; i < count; ++i, h = nextTurn(rotation, h))
        out.append(h);
    return out;
}

// The same kind, id and version give the same text, and raising the version changes it. Ten bytes
// of the digest make 16 characters, the last two of them "=".
QString fingerprintOf(const QString &kind, const QString &id, int version)
{
    const QByteArray digest = QCryptographicHash::hash(
        (kind + u':' + id + u':' + QString::number(version)).toUtf8(), QCryptographicHash::Sha256);
    // Base64, so fingerprints carry "+", "/" and "=" as real ones do.
    return QString::fromLatin1(digest.left(10).toBase64());
}

} // namespace sim::oncall

namespace sim {

using namespace oncall;

// The set of sites is fixed here, each starting out empty. Seeding comes afterwards, through
// site().
OnCallBook::OnCallBook(Accounts &accounts, const Plant &plant, Clock clock)
    : m_accounts(accounts), m_plant(plant), m_clock(std::move(clock))
{
    for (const Site &s : plant.sites())
        m_sites.insert(s.slug, GoAlertSite());
}

// Null for a slug the plant does not have, and no entry is made for it. Callers must check before
// use.
GoAlertSite *OnCallBook::site(const QString &slug)
{
    const auto it = m_sites.find(slug);
    return it == m_sites.end() ? nullptr : &*it;
}

const GoAlertSite *OnCallBook::site(const QString &slug) const
{
    const auto it = m_sites.constFind(slug);
    return it == m_sites.constEnd() ? nullptr : &*it;
}

// An unknown site, or an item with no recorded version, counts as version 0, so an item that was
// never changed still has a fingerprint.
QString OnCallBook::fingerprint(const QString &slug, const QString &itemId) const
{
    const GoAlertSite *s = site(slug);
    return fingerprintOf(QStringLiteral("item"), itemId, s ? s->versions.value(itemId) : 0);
}

namespace {

boost::json::array textList(const QStringList &list)
{
    boost::json::array out;
    for (const QString &s : list)
        out.push_back(toJson(s));
    return out;
}

// The answer is ok exactly when nothing blocks the deletion, so the flag and the list cannot
// disagree.
boost::json::value deletableJson(const QList<Blocker> &blockers)
{
    boost::json::array list;
    for (const Blocker &b : blockers)
        list.push_back(boost::json::object{{"kind", toJson(b.kind)},
                                           {"id", toJson(b.id)},
                                           {"name", toJson(b.name)},
                                           {"detail", toJson(b.detail)}});
    return boost::json::object{{"ok", blockers.isEmpty()}, {"blockedBy", std::move(list)}};
}

// Subjects carry a kind and a label, with the id left blank. The "fix" key is absent, not null,
// when the verdict has no fix intent.
boost::json::object verdictJson(const Verdict &v)
{
    boost::json::array subjects;
    for (const auto &[kind, label] : v.subjects)
        subjects.push_back(boost::json::object{{"kind", toJson(kind)}, {"id", ""}, {"label", toJson(label)}});
    boost::json::object o{
        {"code", toJson(v.code)}, {"severity", toJson(v.severity)}, {"subjects", std::move(subjects)}};
    if (!v.fixIntent.isEmpty())
        o["fix"] = boost::json::object{{"intent", toJson(v.fixIntent)}, {"target", toJson(v.fixTarget)}};
    return o;
}

} // namespace

// The full view of a site for the next `days` days. An unknown slug gets a short object with
// "unknown" set to true and no lists, so readers must look at that flag first.
boost::json::object OnCallBook::board(const QString &slug, int days) const
{
    const GoAlertSite *s = site(slug);
    if (!s)
        return boost::json::object{{"clientId", toJson(slug)}, {"unknown", true}};
    // Read once, so that shifts, hand-offs, covers and reachability are all judged for the same
    // moment.
    const QDateTime now = m_clock().toUTC();
    const QDateTime windowEnd = now.addDays(days);
    const Reach reach(*s, now);

    boost::json::array people;
    // Gathered while walking the people and handed out at the end, under coverage.
    QStringList notPaged;
    for (const GoUser &u : s->users) {
        people.push_back(boost::json::object{{"goalertUserId", toJson(u.id)},
                                             {"label", toJson(u.name)},
                                             {"email", toJson(u.email)},
                                             {"reachable", reach.reachable(u)},
                                             {"onCall", reach.onCallNow().contains(u.id)},
                                             {"channels", textList(reach.channels(u))},
                                             {"pushState", toJson(u.pushState)},
                                             {"demoAccount", u.demoAccount}});
        if (u.demoAccount)
            notPaged << u.id;
    }

    boost::json::array schedules;
    for (const GoSchedule &sc : s->schedules) {
        boost::json::array targets;
        for (const GoScheduleTarget &t : sc.targets) {
            boost::json::array rules;
            for (const GoScheduleRule &r : t.rules) {
                // Hides the `days` parameter inside this loop; the parameter itself is used again
                // in the final object.
                QStringList days;
                for (int i = 0; i < 7; ++i)
                    if (r.weekdayFilter[size_t(i)])
                        days << QString::fromLatin1(kDayKeys[i]);
                // Equal start and end mean a full day here, in step with ruleWindows, which moves
                // such an end to the next day. A rule without weekdays is flagged because it gives
                // no window at all.
                rules.push_back(boost::json::object{{"start", toJson(r.start)},
                                                    {"end", toJson(r.end)},
                                                    {"allDay", r.start == r.end},
                                                    {"weekdays", textList(days)},
                                                    {"neverFires", days.isEmpty()}});
            }
            targets.push_back(boost::json::object{{"kind", toJson(t.target.type)},
                                                  {"id", toJson(t.target.id)},
                                                  {"label", toJson(reach.targetLabel(t.target))},
                                                  {"rules", std::move(rules)}});
        }
        boost::json::array shifts;
        // Shifts come back uncut. The start is sent as it is, with a flag if it lies before now,
        // while the end is cut to the window and marked as truncated. With days at 7, a shift
        // without end in sight shows an end seven days from now.
        for (const GoShift &sh : scheduleShifts(*s, sc, now, now, windowEnd)) {
            // A shift may name a user the site does not list; the label is then empty.
            const GoUser *u = s->user(sh.userID);
            shifts.push_back(
                boost::json::object{{"goalertUserId", toJson(sh.userID)},
                                    {"label", toJson(u ? u->name : QString())},
                                    {"start", toJson(wiretime::isoSecondsUtc(sh.start))},
                                    {"end", toJson(wiretime::isoSecondsUtc(std::min(sh.end, windowEnd)))},
                                    {"truncated", sh.end > windowEnd},
                                    {"startsBeforeWindow", sh.start < now}});
        }
        // Counts blocks that are running or still to come, including those that start after the
        // window ends.
        const auto temporary = std::count_if(sc.temporarySchedules.begin(), sc.temporarySchedules.end(),
                                             [&](const GoTemporarySchedule &t) { return t.end > now; });
        // The covers not over yet, as booked: the user overrides of this schedule.
        boost::json::array covers;
        for (const GoUserOverride &o : s->overrides) {
            if (o.scheduleID != sc.id || o.end <= now)
                continue;
            // The intent follows from which users are set: only a removed user is "off", only an
            // added one is "add", and both are "replace".
            boost::json::object cover{{"id", toJson(o.id)},
                                      {"intent", o.addUserID.isEmpty()      ? "off"
                                                 : o.removeUserID.isEmpty() ? "add"
                                                                            : "replace"},
                                      {"start", toJson(wiretime::isoSecondsUtc(o.start))},
                                      {"end", toJson(wiretime::isoSecondsUtc(o.end))}};
            // The user keys appear only when set, so a reader can tell an absent user from an
            // empty id.
            if (!o.addUserID.isEmpty())
                cover["addUserId"] = toJson(o.addUserID);
            if (!o.removeUserID.isEmpty())
                cover["removeUserId"] = toJson(o.removeUserID);
            covers.push_back(std::move(cover));
        }
        schedules.push_back(boost::json::object{{"id", toJson(sc.id)},
                                                {"name", toJson(sc.name)},
                                                {"timeZone", toJson(sc.timeZone)},
                                                {"fingerprint", toJson(fingerprint(slug, sc.id))},
                                                {"targets", std::move(targets)},
                                                {"temporaryBlockCount", qint64(temporary)},
                                                {"shifts", std::move(shifts)},
                                                {"covers", std::move(covers)},
                                                {"deletable", deletableJson(reach.blockersOf(sc.id))}});
    }

    boost::json::array rotations;
    for (const GoRotation &r : s->rotations) {
        boost::json::array participants;
        // The position tells apart two turns of one person: in a rota of jonas, lena, sam, jonas
        // he stands at 0 and 3.
        for (int i = 0; i < r.userIDs.size(); ++i) {
            const GoUser *u = s->user(r.userIDs[i]);
            participants.push_back(boost::json::object{{"goalertUserId", toJson(r.userIDs[i])},
                                                       {"label", toJson(u ? u->name : QString())},
                                                       {"position", i}});
        }
        // Stays null for a rotation without users.
        boost::json::value active = nullptr;
        if (r.userIDs.size() > 0) {
            // Clamped as in rotationTurns, so the active participant shown matches the holder of
            // the current shift.
            const int index = std::clamp(r.activeUserIndex, 0, int(r.userIDs.size()) - 1);
            const GoUser *u = s->user(r.userIDs[index]);
            active = boost::json::object{{"goalertUserId", toJson(r.userIDs[index])},
                                         {"label", toJson(u ? u->name : QString())},
                                         {"position", index}};
        }
        boost::json::array handoffs;
        for (const QDateTime &h : nextHandoffs(r, now, 3))
            handoffs.push_back(toJson(wiretime::isoSecondsUtc(h)));
        rotations.push_back(boost::json::object{{"id", toJson(r.id)},
                                                {"name", toJson(r.name)},
                                                {"timeZone", toJson(r.timeZone)},
                                                {"cadence", toJson(r.type)},
                                                {"shiftLength", r.shiftLength},
                                                {"fingerprint", toJson(fingerprint(slug, r.id))},
                                                {"participants", std::move(participants)},
                                                {"activeParticipant", std::move(active)},
                                                {"nextHandoffTimes", std::move(handoffs)},
                                                {"deletable", deletableJson(reach.blockersOf(r.id))}});
    }

    boost::json::array policies;
    for (const GoEscalationPolicy &p : s->policies) {
        boost::json::array steps;
        for (int i = 0; i < p.steps.size(); ++i) {
            const GoEscalationStep &st = p.steps[i];
            boost::json::array targets;
            for (const GoTarget &t : st.targets) {
                boost::json::object target{{"kind", toJson(t.type)},
                                           {"id", toJson(t.id)},
                                           {"label", toJson(reach.targetLabel(t))},
                                           {"opaque", !reach.resolvesToPeople(t)}};
                // Set only on targets that name a user directly and only if the site lists that
                // user; schedule and rotation targets go without the key.
                if (t.type == QLatin1String("user"))
                    if (const GoUser *u = s->user(t.id))
                        target["notPaged"] = u->demoAccount;
                targets.push_back(std::move(target));
            }
            // Names of the people the step reaches at this moment. Ids the site does not list are
            // dropped.
            QStringList reaches;
            for (const QString &id : reach.stepNow(st))
                if (const GoUser *u = s->user(id))
                    reaches << u->name;
            // reaches, reachesNobody and pagesNobody come from three separate questions to Reach,
            // so none of them should be worked out from another. Step numbers count from 1.
            steps.push_back(boost::json::object{{"id", toJson(st.id)},
                                                {"stepNumber", i + 1},
                                                {"delayMinutes", st.delayMinutes},
                                                {"targets", std::move(targets)},
                                                {"reaches", textList(reaches)},
                                                {"reachesNobody", reach.stepStructural(st).isEmpty()},
                                                {"pagesNobody", !reach.stepPagesSomebody(st)}});
        }
        policies.push_back(boost::json::object{{"id", toJson(p.id)},
                                               {"name", toJson(p.name)},
                                               {"repeat", p.repeat},
                                               {"live", reach.live(p)},
                                               {"fingerprint", toJson(fingerprint(slug, p.id))},
                                               {"steps", std::move(steps)},
                                               {"deletable", deletableJson(reach.blockersOf(p.id))},
                                               {"fixture", p.fixture}});
    }

    boost::json::array verdicts;
    for (const Verdict &v : reach.verdicts())
        verdicts.push_back(verdictJson(v));

    return boost::json::object{
        {"clientId", toJson(slug)},
        {"unknown", false},
        {"coverage",
         boost::json::object{{"notPaged", textList(notPaged)}, {"verdicts", std::move(verdicts)}}},
        {"asOf", wiretime::epochSeconds(now)},
        {"days", days},
        {"windowStart", toJson(wiretime::isoSecondsUtc(now))},
        {"windowEnd", toJson(wiretime::isoSecondsUtc(windowEnd))},
        {"siteReachable", reach.siteReachable()},
        {"schedules", std::move(schedules)},
        {"rotations", std::move(rotations)},
        {"chain", boost::json::object{{"policies", std::move(policies)}}},
        {"people", std::move(people)},
    };
}

// A smaller view that leaves out schedules and policies and identifies people by e-mail address
// rather than GoAlert id.
boost::json::object OnCallBook::snapshot(const QString &slug) const
{
    const GoAlertSite *s = site(slug);
    if (!s)
        return boost::json::object{{"clientId", toJson(slug)}, {"unknown", true}};
    const QDateTime now = m_clock().toUTC();
    const Reach reach(*s, now);
    boost::json::array people;
    qint64 onCall = 0, reachableOnCall = 0, unjoinable = 0;
    for (const GoUser &u : s->users) {
        // Skipped before the counts below, so somebody on call without an address shows up in
        // unjoinableCount alone, not in onCallCount.
        if (u.email.trimmed().isEmpty()) {
            ++unjoinable; // no address to join onto a team member
            continue;
        }
        const bool on = reach.onCallNow().contains(u.id);
        onCall += on ? 1 : 0;
        // Counts only people who are both on call and reachable, so it never exceeds onCall.
        reachableOnCall += on && reach.reachable(u) ? 1 : 0;
        people.push_back(boost::json::object{{"email", toJson(u.email)},
                                             {"onCall", on},
                                             {"reachable", reach.reachable(u)},
                                             {"channels", textList(reach.channels(u))},
                                             {"pushState", toJson(u.pushState)},
                                             {"demoAccount", u.demoAccount}});
    }
    return boost::json::object{{"clientId", toJson(slug)},
                               {"unknown", false},
                               {"asOf", wiretime::epochSeconds(now)},
                               {"onCallCount", onCall},
                               {"reachableOnCallCount", reachableOnCall},
                               {"unjoinableCount", unjoinable},
                               {"siteReachable", reach.siteReachable()},
                               {"people", std::move(people)}};
}

} // namespace sim
