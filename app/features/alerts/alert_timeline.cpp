/*
 * Merges the recorded history of a site with its current alerts into one list, newest first.
 * History events go in first and are completed from the alert they concern; each alert then adds
 * its own fire, acknowledgement and shelve, unless a like event is already listed. Only once the
 * list is complete are clearing times worked out and the events sorted. The small date functions
 * at the end name the days for the dividers.
 */
#include "app/features/alerts/alert_timeline.h"

#include "app/design_system/formats/solvane_formats.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace vo::alerts {

namespace {

// Applies in both directions and includes the limit itself.
constexpr qint64 kLikeEventWindowMs = 120'000;

// Order of events that share one instant; the lower rank is listed first. As the list runs newest
// first, a resolve stands above the fire it ended.
int kindRank(AlertTimelineKind kind)
{
    switch (kind) {
    case AlertTimelineKind::lastResolved:
        return 0;
    case AlertTimelineKind::resolved:
        return 1;
    case AlertTimelineKind::unshelved:
        return 2;
    case AlertTimelineKind::shelved:
        return 3;
    case AlertTimelineKind::acknowledged:
        return 4;
    case AlertTimelineKind::fired:
        return 5;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind lacks a rank.
    return 6;
}

// The events listed so far by kind and alert (for shelves by name, since the
// history records a shelve under the rule), so that an alert's own event is
// left out when a like one stands within 120 s. A list of hundreds of alerts
// asks once per alert and kind: a scan of the whole list each time would make
// the timeline quadratic in the alerts.
class LikeEvents {
public:
    void add(const AlertTimelineEvent &e)
    {
        // An event without the key it is filed under is not recorded, so it never suppresses
        // another.
        const std::optional<QString> &key = e.kind == AlertTimelineKind::shelved ? e.name : e.alertId;
        if (key)
            m_times[{int(e.kind), *key}].push_back(e.at);
    }

    bool contains(AlertTimelineKind kind, const QString &fingerprint, const QString &name,
                  const QDateTime &at) const
    {
        // The key must be chosen just as add() chooses it, or shelves would never be found.
        const auto it =
            m_times.constFind({int(kind), kind == AlertTimelineKind::shelved ? name : fingerprint});
        if (it == m_times.cend())
            return false;
        // With a fire listed at 10:00:00, one at 10:01:30 is 90,000 ms away and counts as the
        // same; one at 10:02:01 is 121,000 ms away and is listed separately.
        return std::any_of(it->cbegin(), it->cend(),
                           [&](const QDateTime &t) { return std::abs(t.msecsTo(at)) <= kLikeEventWindowMs; });
    }

private:
    QHash<std::pair<int, QString>, QList<QDateTime>> m_times;
};

std::optional<QString> nonEmpty(const std::optional<QString> &s)
{
    if (!s || s->isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

// Covers the fields that equality compares, with times taken as milliseconds since the epoch. An
// absent value hashes as -1 or as an empty text; it may collide with a real one, which equality
// still tells apart.
size_t qHash(const AlertTimelineEvent &e, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(e.kind));
    seed = combine(seed, e.at.toMSecsSinceEpoch());
    seed = combine(seed, e.alertId.value_or(QString()));
    seed = combine(seed, e.name.value_or(QString()));
    seed = combine(seed, e.severity ? int(*e.severity) : -1);
    seed = combine(seed, e.matched ? int(*e.matched) : -1);
    seed = combine(seed, e.acknowledged ? int(*e.acknowledged) : -1);
    seed = combine(seed, e.actor.value_or(QString()));
    seed = combine(seed, e.until ? e.until->toMSecsSinceEpoch() : -1);
    seed = combine(seed, e.reason ? int(*e.reason) : -1);
    seed = combine(seed, e.clearedAfter ? qint64(e.clearedAfter->count()) : -1);
    seed = combine(seed, e.fromHistory);
    return seed;
}

AlertTimeline buildAlertTimeline(const std::vector<Alert> &alerts, const AlertTimeline &history,
                                 const std::optional<QDateTime> &lastResolvedAt,
                                 const std::optional<QString> &viewer, const QDateTime &now,
                                 std::chrono::seconds range, const KnownPeople &people)
{
    // The range includes its start and has no upper end, so an event stamped slightly after now,
    // as by a clock running ahead, is kept.
    const QDateTime since = now.toUTC().addSecs(-range.count());
    const auto inRange = [&](const QDateTime &t) { return t >= since; };

    // The pointers refer into the caller's vector, which is not changed while they are in use. If
    // two alerts share a fingerprint, the later one is found.
    QHash<QString, const Alert *> byFingerprint;
    for (const Alert &a : alerts)
        byFingerprint.insert(a.fingerprint, &a);

    AlertTimeline out;
    bool resolveSeen = false;
    for (const AlertTimelineEvent &event : history) {
        if (!inRange(event.at))
            continue;
        // Set only after the range check, so an older resolve does not hide the site's last
        // resolve further down.
        if (event.kind == AlertTimelineKind::resolved)
            resolveSeen = true;
        AlertTimelineEvent e = event;
        if (e.actor)
            e.actor = personOnAlert(*e.actor, viewer, people);
        if (e.alertId) {
            if (const Alert *a = byFingerprint.value(*e.alertId)) {
                // What the history recorded for name, severity and end of shelving wins, and the
                // alert only fills gaps. The acknowledged flag is different: it takes the alert's
                // present state.
                if (!e.name)
                    e.name = a->alertname;
                if (!e.severity)
                    e.severity = a->severity;
                e.matched = true;
                e.acknowledged = a->acknowledged;
                if (!e.until)
                    e.until = a->shelvedUntil;
            }
        }
        out.push_back(std::move(e));
    }
    LikeEvents listed;
    for (const AlertTimelineEvent &e : out)
        listed.add(e);
    // Recording each added event also guards the alerts against one another: two alerts named
    // HighTemp shelved within the window yield one shelve event, since shelves are filed by name.
    // The add comes before the move, which empties the event.
    const auto list = [&](AlertTimelineEvent e) {
        listed.add(e);
        out.push_back(std::move(e));
    };

    for (const Alert &a : alerts) {
        AlertTimelineEvent base;
        base.alertId = a.fingerprint;
        base.name = a.alertname;
        base.severity = a.severity;
        base.matched = true;
        base.fromHistory = false;
        // An alert whose start is unknown gets no fire event, rather than one dated 1970.
        if (isKnownTime(a.startsAt) && inRange(a.startsAt) &&
            !listed.contains(AlertTimelineKind::fired, a.fingerprint, a.alertname, a.startsAt)) {
            AlertTimelineEvent e = base;
            e.kind = AlertTimelineKind::fired;
            e.at = a.startsAt;
            e.acknowledged = a.acknowledged;
            e.until = a.shelvedUntil;
            list(std::move(e));
        }
        if (a.acknowledged && a.ackAt && inRange(*a.ackAt) &&
            !listed.contains(AlertTimelineKind::acknowledged, a.fingerprint, a.alertname, *a.ackAt)) {
            AlertTimelineEvent e = base;
            e.kind = AlertTimelineKind::acknowledged;
            e.at = *a.ackAt;
            e.acknowledged = true;
            if (auto by = nonEmpty(a.ackBy))
                e.actor = personOnAlert(*by, viewer, people);
            list(std::move(e));
        }
        if (a.shelvedAt && inRange(*a.shelvedAt) &&
            !listed.contains(AlertTimelineKind::shelved, a.fingerprint, a.alertname, *a.shelvedAt)) {
            AlertTimelineEvent e = base;
            e.kind = AlertTimelineKind::shelved;
            e.at = *a.shelvedAt;
            e.acknowledged = a.acknowledged;
            e.until = a.shelvedUntil;
            if (auto by = nonEmpty(a.shelvedBy))
                e.actor = personOnAlert(*by, viewer, people);
            list(std::move(e));
        }
    }

    // This event carries no alert, so the clearing times below pass it over.
    if (!resolveSeen && lastResolvedAt && inRange(*lastResolvedAt)) {
        AlertTimelineEvent e;
        e.kind = AlertTimelineKind::lastResolved;
        e.at = *lastResolvedAt;
        e.fromHistory = false;
        out.push_back(std::move(e));
    }

    // Earliest listed fire of each alert. It needs history and current alerts together, so it runs
    // after both loops, and before the sort because it does not rely on order.
    std::map<QString, QDateTime> firstFire;
    for (const auto &e : out) {
        if (e.kind != AlertTimelineKind::fired || !e.alertId)
            continue;
        auto it = firstFire.find(*e.alertId);
        if (it == firstFire.end() || e.at < it->second)
            firstFire[*e.alertId] = e.at;
    }
    for (auto &e : out) {
        if (e.kind != AlertTimelineKind::resolved || !e.alertId)
            continue;
        auto it = firstFire.find(*e.alertId);
        if (it == firstFire.end())
            continue;
        // Fires at 10:00 and 10:20 with a resolve at 10:45 give 2,700,000 ms, counted from the
        // first. A resolve before the first listed fire gives a negative span and stays without a
        // clearing time.
        const qint64 ms = it->second.msecsTo(e.at);
        if (ms >= 0)
            e.clearedAfter = std::chrono::milliseconds(ms);
    }

    // Time decides first, then the kind's rank, then the alert's id. Events equal in all three
    // keep their order, history before the alerts' own.
    std::stable_sort(out.begin(), out.end(), [](const AlertTimelineEvent &a, const AlertTimelineEvent &b) {
        if (a.at != b.at)
            return a.at > b.at;
        if (kindRank(a.kind) != kindRank(b.kind))
            return kindRank(a.kind) < kindRank(b.kind);
        return a.alertId.value_or(QString()) < b.alertId.value_or(QString());
    });
    return out;
}

bool isKnownTime(const QDateTime &instant)
{
    return instant.isValid() && instant.toMSecsSinceEpoch() > 0;
}

bool isSameLocalDay(const QDateTime &a, const QDateTime &b)
{
    // Each date is read in its instant's own time zone, so both need to be in the same zone.
    return a.date() == b.date();
}

QString alertDayName(const QDateTime &instant)
{
    const QDate d = instant.date();
    if (!d.isValid())
        return QString();
    return SolvaneFormats::weekdayAbbreviation(d.dayOfWeek()) + QLatin1Char(' ') + SolvaneFormats::monthDay(d);
}

std::optional<QString> alertDayDivider(const QDateTime &instant, const QDateTime &now)
{
    if (isSameLocalDay(instant, now))
        return std::nullopt;
    // Goes by calendar day, not by 24 hours: 11:50 PM is yesterday when seen at 12:10 AM.
    if (instant.date() == now.date().addDays(-1))
        return QStringLiteral("Yesterday · ") + alertDayName(instant);
    return alertDayName(instant);
}

} // namespace vo::alerts
