/*
 * Turns the current alerts and breaches into an ordered list of rows in stages. A target structure
 * says what the list would hold now; HeldList keeps the structure on show and adopts the target
 * only when the list may move, otherwise just dropping what has gone. BreachRowsBook compares
 * successive structures to find breach rows that are folding or clearing, and zonePlanFor flattens
 * the shown structure, with those rows, into keyed children. ListInteraction tracks pointers and
 * scrolling and asks for a rebuild once they come to rest.
 */
#include "app/features/alert_screens/alert_list_structure.h"

#include "app/features/alerts/alert_provider.h"

#include <algorithm>

namespace vo::alert_screens {

using alerts::Alert;
using alerts::AlertSeverity;

// A breach without a panel yields the empty string.
QString breachIdOf(const BreachRecord &breach)
{
    return breach.panel ? QString::number(breach.panel->id) : QString();
}

QStringList breachIdsOf(const std::vector<BreachRecord> &breaches)
{
    QStringList ids;
    ids.reserve(qsizetype(breaches.size()));
    for (const BreachRecord &b : breaches)
        ids << breachIdOf(b);
    return ids;
}

// The filter narrows the alerts only; breaches pass whatever it holds. hasBreaches is set even
// while the rows are folded, so true with no ids means folded and false means no breaches, a
// difference BreachRowsBook::step relies on.
ListStructure targetStructure(const std::vector<Alert> &alerts, const QStringList &breachIds,
                              bool breachRowsOpen, const QSet<AlertSeverity> &filter)
{
    ListStructure s;
    for (const Alert &a : alerts) {
        if (!filter.isEmpty() && !filter.contains(a.severity))
            continue;
        (a.acknowledged ? s.acknowledged : s.active) << a.fingerprint;
    }
    s.hasBreaches = !breachIds.isEmpty();
    if (breachRowsOpen)
        s.breachIds = breachIds;
    return s;
}

// A missing offset counts as not scrolled away, so nothing is held back for it.
bool scrolledAway(std::optional<double> offset)
{
    return offset && *offset > kScrolledAwayOffset;
}

// Accepts the target, less the new critical alarms that fired while the user was scrolled away.
// Those wait in `held`; the other new or returning ones go into `erupting` for their entrance. For
// example, an unseen critical "x" arriving while scrolled away is left out of `active` and stays
// out on later calls until release() or until it stops being a firing critical.
ListStructure HeldList::adopt(const ListStructure &target, const std::vector<Alert> &alerts, bool firstTime,
                              bool isScrolledAway)
{
    QStringList firingCritical;
    for (const Alert &a : alerts)
        if (!a.acknowledged && a.severity == AlertSeverity::critical)
            firingCritical << a.fingerprint;
    const QSet<QString> firing(firingCritical.cbegin(), firingCritical.cend());
    // The first adoption only records what is there, so alarms already firing when the list opens
    // neither wait nor erupt.
    if (!firstTime) {
        for (const QString &fp : std::as_const(firingCritical)) {
            const bool isNew = !seen.contains(fp);
            // Fired again, raised to critical, or no longer acknowledged.
            const bool refiring = !isNew && !lastFiringCritical.contains(fp);
            // Only a fingerprint never seen before is held back; a refiring one erupts even when
            // the user is scrolled away.
            if (isNew && isScrolledAway)
                held.insert(fp);
            else if (isNew || refiring)
                erupting.insert(fp);
        }
    }
    // An alarm that was acknowledged, lowered in severity or gone loses its mark, so if it still
    // exists it takes its ordinary place in the list without an eruption.
    held.intersect(firing);
    erupting.intersect(firing);
    lastFiringCritical = firing;
    // Alerts of every severity are recorded, and none is removed here, so a warning later raised
    // to critical counts as refiring rather than new.
    for (const Alert &a : alerts)
        seen.insert(a.fingerprint);
    if (held.isEmpty())
        return target;
    ListStructure out = target;
    // Only `active` needs filtering, since the intersection above leaves no acknowledged alert in
    // `held`.
    out.active.removeIf([this](const QString &fp) { return held.contains(fp); });
    return out;
}

// Removes without adding or moving, so rows under the user's finger can disappear but nothing new
// pushes in between them.
ListStructure HeldList::pruned(const ListStructure &shown, const ListStructure &target,
                               const QStringList &currentBreachIds)
{
    // Both groups are merged, so an alert acknowledged in the meantime stays in its old group
    // until the next adoption instead of vanishing.
    QSet<QString> existing(target.active.cbegin(), target.active.cend());
    for (const QString &fp : target.acknowledged)
        existing.insert(fp);
    const QSet<QString> breaches(currentBreachIds.cbegin(), currentBreachIds.cend());
    ListStructure out = shown;
    out.active.removeIf([&](const QString &fp) { return !existing.contains(fp); });
    out.acknowledged.removeIf([&](const QString &fp) { return !existing.contains(fp); });
    // A breach zone not yet shown stays hidden here even when breaches now exist.
    out.hasBreaches = shown.hasBreaches && !currentBreachIds.isEmpty();
    out.breachIds.removeIf([&](const QString &id) { return !breaches.contains(id); });
    return out;
}

HeldList::Step HeldList::decide(const ListStructure &target, const std::vector<Alert> &alerts,
                                const QStringList &currentBreachIds, bool inputsChanged, bool idle,
                                bool isScrolledAway)
{
    if (!shown) {
        shown = adopt(target, alerts, true, isScrolledAway);
        return Step::firstAdoption;
    }
    // An identical target is adopted too, because adopt() also updates the records of seen and
    // firing alarms. Changed inputs override an interaction in progress.
    if (shown->sameAs(target) || inputsChanged || idle) {
        shown = adopt(target, alerts, false, isScrolledAway);
        return Step::adopted;
    }
    // Pruning leaves `seen` and `lastFiringCritical` alone, so a critical that arrives during the
    // interaction still counts as new at the next adoption and gets its eruption or hold then.
    shown = pruned(*shown, target, currentBreachIds);
    return Step::held;
}

// Does not touch `shown`: the released alarms enter the list at the next adoption, already marked
// to erupt.
void HeldList::release()
{
    erupting.unite(held);
    held.clear();
}

// ---- interaction

ListInteraction::ListInteraction(async::TimerSource *timers, std::function<void()> rebuild,
                                 std::function<void()> afterScrollEnd)
    : m_timers(timers), m_rebuild(std::move(rebuild)), m_afterScrollEnd(std::move(afterScrollEnd))
{}

// The settle callback uses this object, so a pending timer is cancelled before the members go.
ListInteraction::~ListInteraction()
{
    *m_alive = false;
    if (m_settle)
        m_settle->cancel();
}

void ListInteraction::pointerDown()
{
    ++m_pointers;
}

void ListInteraction::pointerUp()
{
    // The clamp keeps an unmatched release from driving the count below zero, which would make a
    // later press look like no pointer at all.
    m_pointers = std::clamp(m_pointers - 1, 0, 100);
    // With several pointers only the last release counts. During a scroll or its settling time no
    // rebuild is asked for here; the settle timer does that.
    if (m_pointers < 1 && !m_scrolling && m_settled && m_rebuild)
        m_rebuild();
}

// Cancelling the earlier timer keeps a scroll resumed within the settling time from being declared
// settled midway.
void ListInteraction::scrollStart()
{
    m_scrolling = true;
    m_settled = false;
    if (m_settle)
        m_settle->cancel();
    m_settle.reset();
}

void ListInteraction::scrollEnd()
{
    m_scrolling = false;
    if (m_settle)
        m_settle->cancel();
    async::TimerSource &timers = m_timers ? *m_timers : async::systemTimers();
    // m_settled turns true only after kSettle without a new scroll. The weak pointer lets a late
    // callback return before it touches a destroyed object.
    m_settle = timers.singleShot(kSettle, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        m_settled = true;
        if (m_rebuild)
            m_rebuild();
    });
    // Runs at once, while the settle timer is still pending.
    if (m_afterScrollEnd)
        m_afterScrollEnd();
}

// ---- breach rows

bool BreachRowsBook::step(const std::optional<ListStructure> &previous, const ListStructure &shown,
                          const QStringList &currentIds, bool animations)
{
    const QSet<QString> shownSet(shown.breachIds.cbegin(), shown.breachIds.cend());
    const QSet<QString> current(currentIds.cbegin(), currentIds.cend());
    bool animateNew = false;
    if (previous && animations) {
        // New rows animate only when the user unfolds a zone that already stood there folded, not
        // when the zone first appears with its rows open.
        animateNew = previous->hasBreaches && previous->breachIds.isEmpty() && !shown.breachIds.isEmpty();
        for (qsizetype i = 0; i < previous->breachIds.size(); ++i) {
            const QString &id = previous->breachIds[i];
            if (shownSet.contains(id))
                continue;
            // A row that left the list while its breach persists was folded and closes; one whose
            // breach is gone is clearing, and its old index is kept so it can fade where it stood.
            if (current.contains(id)) {
                if (!closing.contains(id))
                    closing << id;
            } else if (built.contains(id) && !leaving.count(id)) {
                leaving[id] = int(i);
            }
        }
    } else if (!animations) {
        closing.clear();
        leaving.clear();
    }
    // A row shown again stops closing, and so does one whose breach has ended. Leaving rows are
    // dropped below only when shown again, as their breach is already gone.
    closing.removeIf([&](const QString &id) { return shownSet.contains(id) || !current.contains(id); });
    for (auto it = leaving.begin(); it != leaving.end();)
        it = shownSet.contains(it->first) ? leaving.erase(it) : std::next(it);
    built = shownSet;
    for (const auto &[id, index] : leaving)
        built.insert(id);
    return animateNew;
}

QStringList BreachRowsBook::displayOrder(const QStringList &shownIds) const
{
    QStringList keys;
    for (const QString &id : shownIds)
        keys << QStringLiteral("breach-") + id;
    std::vector<std::pair<int, QString>> byIndex;
    for (const auto &[id, index] : leaving)
        byIndex.emplace_back(index, id);
    // Inserting in ascending order makes each old index valid again. With 7, 9, 12 shown before
    // and 7 and 9 cleared, the list starts as 12; 7 goes in at 0 and 9 at 1, giving 7, 9, 12. The
    // clamp covers a list that has since become shorter.
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[index, id] : byIndex)
        keys.insert(std::clamp<qsizetype>(index, 0, keys.size()), QStringLiteral("leaving-breach-") + id);
    return keys;
}

// ---- zones

namespace {

// The plan's alerts by fingerprint, with what the plan asks of them.
struct ZoneAlerts {
    // Points into the caller's alert vector, which must outlive this lookup. An unknown
    // fingerprint gives null.
    QHash<QString, const Alert *> byFingerprint;

    bool firingCritical(const QString &fp) const
    {
        const Alert *a = byFingerprint.value(fp);
        return a && !a->acknowledged && a->severity == AlertSeverity::critical;
    }
    // The worst of the shown alerts that pass `keep`, by the rule the
    // overview names its worst alarm by.
    template <typename Keep> std::optional<QString> worstShown(const ZoneInputs &in, const Keep &keep) const
    {
        // Walks the shown lists rather than all alerts, so an alarm held back is not chosen.
        const Alert *worst = nullptr;
        for (const QStringList *list : {&in.shown->active, &in.shown->acknowledged})
            for (const QString &fp : *list) {
                const Alert *a = byFingerprint.value(fp);
                if (a && keep(*a) && (!worst || alerts::worseAlarm(*a, *worst, in.muteKeys)))
                    worst = a;
            }
        return worst ? std::optional(worst->fingerprint) : std::nullopt;
    }
};

// The critical that blooms, the alert on the focus card, and whether a filter left nothing.
void chooseZoneFocus(ZonePlan &plan, const ZoneInputs &in, const ZoneAlerts &alerts)
{
    const ListStructure &shown = *in.shown;
    // An arrival alert that is a firing critical blooms ahead of a worse one.
    if (in.arrivalId && alerts.firingCritical(*in.arrivalId))
        plan.focusCritical = in.arrivalId;
    else
        plan.focusCritical =
            alerts.worstShown(in, [&](const Alert &a) { return alerts.firingCritical(a.fingerprint); });
    plan.filteredEmpty = shown.active.isEmpty() && shown.acknowledged.isEmpty() && !in.filterEmpty;
    plan.focusAlert = alerts.worstShown(in, [](const Alert &) { return true; });
    if (!plan.focusAlert && !shown.active.isEmpty())
        plan.focusAlert = shown.active.first();
    else if (!plan.focusAlert && !shown.acknowledged.isEmpty())
        plan.focusAlert = shown.acknowledged.first();
}

std::optional<ZoneChild> zoneAlertRow(const ZonePlan &plan, const ZoneInputs &in, const ZoneAlerts &alerts,
                                      const QString &fp, bool focus)
{
    if (!alerts.byFingerprint.contains(fp))
        return std::nullopt;
    ZoneChild c;
    c.key = QStringLiteral("alert-") + fp;
    c.kind = focus ? ZoneChildKind::focusCard : ZoneChildKind::alertRow;
    c.id = fp;
    c.focus = focus;
    // With no focus critical the comparison is false for every row, so nothing blooms.
    c.blooms = plan.focusCritical == fp;
    c.arrival = in.arrivalId == fp;
    // Arrival wins over eruption when both apply to the alert.
    c.entrance = c.arrival                  ? AlertEntrance::arrival
                 : in.erupting.contains(fp) ? AlertEntrance::erupt
                                            : AlertEntrance::none;
    return c;
}

// The breach rows, with those clearing where they stood.
std::vector<ZoneChild> zoneBreachRows(const ZoneInputs &in, bool &anyCritical)
{
    const ListStructure &shown = *in.shown;
    std::vector<ZoneChild> breachRows;
    QHash<QString, const BreachRecord *> breachById;
    anyCritical = false;
    for (const BreachRecord &b : *in.breaches) {
        breachById.insert(breachIdOf(b), &b);
        // Counts breaches whose rows are folded too, so the header can show a critical one.
        anyCritical = anyCritical || b.critical;
    }
    const BreachRowsBook empty;
    const BreachRowsBook &book = in.breachBook ? *in.breachBook : empty;
    for (const QString &key : book.displayOrder(shown.breachIds)) {
        ZoneChild c;
        c.key = key;
        if (key.startsWith(QLatin1String("leaving-"))) {
            c.kind = ZoneChildKind::leavingBreach;
            // Skips the 15 characters of "leaving-breach-", so "leaving-breach-42" gives "42"; the
            // plain prefix below has 7. A leaving row needs no record, since its breach has
            // already cleared.
            c.id = key.mid(15);
        } else {
            c.id = key.mid(7);
            if (!breachById.contains(c.id))
                continue;
            c.kind = ZoneChildKind::breachRow;
            c.animate = in.animateNewRows;
        }
        breachRows.push_back(std::move(c));
    }
    // Closing rows appear only while the zone is folded, so they never mix with open ones.
    if (shown.breachIds.isEmpty())
        for (const QString &id : book.closing)
            if (breachById.contains(id)) {
                ZoneChild c;
                c.key = QStringLiteral("closing-breach-") + id;
                c.kind = ZoneChildKind::closingBreach;
                c.id = id;
                breachRows.push_back(std::move(c));
            }
    return breachRows;
}

// ACTIVE and ACKNOWLEDGED under their headers, without the focus card's alert;
// a note when the focus card is all there is.
void addZoneGroups(ZonePlan &plan, const ZoneInputs &in, const ZoneAlerts &alerts)
{
    std::vector<ZoneChild> &out = plan.children;
    const auto group = [&](const QStringList &list, const QString &key, const QString &label,
                           const QString &caption) {
        QStringList members = list;
        if (plan.focusAlert)
            members.removeAll(*plan.focusAlert);
        if (members.isEmpty())
            return false;
        ZoneChild h;
        h.key = key;
        h.kind = ZoneChildKind::groupHeader;
        h.label = label;
        // The focus alert is already taken out: three active alerts with one on the focus card
        // give a count of 2.
        h.count = int(members.size());
        h.caption = caption;
        out.push_back(std::move(h));
        for (const QString &fp : std::as_const(members))
            if (auto r = zoneAlertRow(plan, in, alerts, fp, false))
                out.push_back(std::move(*r));
        return true;
    };
    const bool active = group(in.shown->active, QStringLiteral("hdr-active"), QStringLiteral("ACTIVE"),
                              QStringLiteral("unacknowledged, firing"));
    const bool acked = group(in.shown->acknowledged, QStringLiteral("hdr-acked"),
                             QStringLiteral("ACKNOWLEDGED"), QStringLiteral("still firing, someone owns it"));
    // Reads plan.breachZone, so zonePlanFor must set that before calling this.
    if (plan.focusAlert && !active && !acked && !plan.breachZone) {
        ZoneChild c;
        c.key = QStringLiteral("now-nothing-else");
        c.kind = ZoneChildKind::nothingElse;
        out.push_back(std::move(c));
    }
}

// The THRESHOLD BREACHES header, its explainer while rows show, and the rows.
void addBreachZone(ZonePlan &plan, const ZoneInputs &in, std::vector<ZoneChild> breachRows, bool anyCritical)
{
    std::vector<ZoneChild> &out = plan.children;
    ZoneChild h;
    h.key = QStringLiteral("hdr-breaches");
    h.kind = ZoneChildKind::breachHeader;
    h.label = QStringLiteral("THRESHOLD BREACHES");
    // The total of breaches, not of visible rows, so it stays right while folded.
    h.count = int(in.breaches->size());
    h.critical = anyCritical;
    h.expanded = in.breachRowsOpen;
    out.push_back(std::move(h));
    if (!in.shown->breachIds.isEmpty()) {
        ZoneChild e;
        e.key = QStringLiteral("breach-explainer");
        e.kind = ZoneChildKind::breachExplainer;
        out.push_back(std::move(e));
    }
    for (ZoneChild &c : breachRows)
        out.push_back(std::move(c));
}

} // namespace

ZonePlan zonePlanFor(const ZoneInputs &in)
{
    ZonePlan plan;
    ZoneAlerts alerts;
    alerts.byFingerprint.reserve(qsizetype(in.alerts->size()));
    for (const Alert &a : *in.alerts)
        alerts.byFingerprint.insert(a.fingerprint, &a);
    chooseZoneFocus(plan, in, alerts);

    bool anyCritical = false;
    std::vector<ZoneChild> breachRows = zoneBreachRows(in, anyCritical);
    const BreachRowsBook empty;
    const BreachRowsBook &book = in.breachBook ? *in.breachBook : empty;
    // Leaving or closing rows keep the zone and its header up after the last breach clears or the
    // rows fold, so the animation has a place to run.
    plan.breachZone = in.shown->hasBreaches || !book.leaving.empty() ||
                      std::any_of(breachRows.begin(), breachRows.end(),
                                  [](const ZoneChild &c) { return c.kind == ZoneChildKind::closingBreach; });
    const bool nowHeader =
        (!in.alerts->empty() || !in.breaches->empty() || plan.breachZone) && !plan.filteredEmpty;

    std::vector<ZoneChild> &out = plan.children;
    // The focus card comes before the zone header. When a filter left nothing there is no focus
    // alert, so only the empty note and any breach zone follow.
    if (plan.focusAlert)
        if (auto focus = zoneAlertRow(plan, in, alerts, *plan.focusAlert, true))
            out.push_back(std::move(*focus));
    if (nowHeader) {
        ZoneChild c;
        c.key = QStringLiteral("hdr-now");
        c.kind = ZoneChildKind::zoneHeader;
        c.hasFocus = plan.focusAlert.has_value();
        out.push_back(std::move(c));
    }
    if (plan.filteredEmpty) {
        ZoneChild c;
        c.key = QStringLiteral("filtered-empty");
        c.kind = ZoneChildKind::filteredEmpty;
        out.push_back(std::move(c));
    } else {
        addZoneGroups(plan, in, alerts);
    }
    if (plan.breachZone)
        addBreachZone(plan, in, std::move(breachRows), anyCritical);
    return plan;
}

} // namespace vo::alert_screens
