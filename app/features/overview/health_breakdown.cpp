/*
 * Tallies readings by grade for the whole dashboard and for each system group, and words the
 * results for the group list. The provider runs the same tally over the renderable panels and over
 * each composed group, and publishes both in one shared object that readers cannot change. The
 * header note and the reason a group is flagged are worked out apart from that, straight from the
 * snapshot and the alarm conditions.
 */
#include "app/features/overview/health_breakdown.h"

#include <cmath>
#include <unordered_set>

namespace vo::overview {

namespace {

// The tally behind the plant-wide and the per-group counts.
template <typename Panels>
GroupContribution tally(const Panels &panels, const OverviewSnapshot &snapshot, const StalenessTest &isStale)
{
    GroupContribution t;
    for (const Panel *p : panels) {
        // Without this skip, a row or text panel that has no reading would add to noValue.
        if (p->type == QLatin1String("row") || p->type == QLatin1String("text"))
            continue;
        const PanelReading *r = snapshot.readingFor(p->id);
        if (!r) {
            ++t.noValue;
            continue;
        }
        switch (r->health) {
        case HealthLevel::healthy:
            ++t.healthy;
            break;
        case HealthLevel::warning:
            ++t.warning;
            break;
        case HealthLevel::alarm:
            ++t.alarm;
            break;
        case HealthLevel::unknown:
            ++t.noThresholds;
            // Goes on to the next panel, past the staleness test below. So stale is a share of
            // healthy + warning + alarm and not a class of its own: a stale alarm adds to both
            // alarm and stale.
            continue;
        }
        // An empty test is allowed and leaves stale at 0.
        if (isStale && isStale(p->id))
            ++t.stale;
    }
    return t;
}

std::vector<const Panel *> groupPanels(const CcGroup &group)
{
    // Borrowed pointers, in slot order. A panel that sits in two slots is listed twice and so
    // tallied twice.
    std::vector<const Panel *> out;
    for (const CcSlotPtr &slot : group.slotList)
        for (const Panel *p : panelsOf(*slot))
            out.push_back(p);
    return out;
}

bool isFlagged(const CcGroup &group, const OverviewSnapshot *snapshot)
{
    const GroupHealth h = groupHealthOf(group, snapshot);
    return h.alarms > 0 || h.warnings > 0;
}

QString counted(int n, const char *what, const char *one, const char *many)
{
    // For example, 2 with "unwatched", "breach" and "breaches" gives "2 unwatched breaches".
    return QStringLiteral("%1 %2 %3").arg(n).arg(QLatin1String(what), QLatin1String(n == 1 ? one : many));
}

} // namespace

const GroupContribution *HealthBreakdown::find(const CcGroup *group) const
{
    // Compares addresses, so an equal group from another composition is not found. The result
    // points into groups and must not outlive this breakdown.
    for (const auto &[g, c] : groups)
        if (g.get() == group)
            return &c;
    return nullptr;
}

GroupContribution groupContributionOf(const CcGroup &group, const OverviewSnapshot &snapshot,
                                      const StalenessTest &isStale)
{
    return tally(groupPanels(group), snapshot, isStale);
}

bool groupHasHealthyReading(const CcGroup &group, const OverviewSnapshot &snapshot)
{
    for (const Panel *p : groupPanels(group)) {
        const PanelReading *r = snapshot.readingFor(p->id);
        if (r && r->health == HealthLevel::healthy)
            return true;
    }
    return false;
}

std::optional<QString> groupsHeaderNote(const CcGroups &groups, const OverviewSnapshot *snapshot)
{
    if (!snapshot)
        return std::nullopt;
    int flagged = 0;
    int noData = 0;
    for (const CcGroupPtr &g : groups) {
        // A group whose readings all lack thresholds also ends up in noData, since it has neither
        // a flag nor a healthy reading.
        if (isFlagged(*g, snapshot))
            ++flagged;
        else if (!groupHasHealthyReading(*g, *snapshot))
            ++noData;
    }
    const int n = int(groups.size());
    // Flagged groups hide the no-data count: of 4 groups, 1 flagged and 2 without data, the note
    // speaks only of the 1.
    if (flagged == 1)
        return QStringLiteral("1 needs attention · promoted first");
    if (flagged > 1)
        return QStringLiteral("%1 need attention · promoted first").arg(flagged);
    if (noData == 0)
        return QStringLiteral("all %1 normal").arg(n);
    if (noData == n)
        return QStringLiteral("no data");
    return QStringLiteral("%1 normal · %2 no data").arg(n - noData).arg(noData);
}

std::optional<QString> groupWhyFlagged(const CcGroup &group, const OverviewSnapshot *snapshot,
                                       const AlarmConditions &conditions)
{
    if (!snapshot || !isFlagged(group, snapshot))
        return std::nullopt;
    std::unordered_set<qint64> ids;
    for (const Panel *p : groupPanels(group))
        ids.insert(p->id);
    std::vector<const AlarmConditionRow *> rows;
    for (const AlarmConditionRow &r : conditions.rows)
        if (r.panel && ids.count(r.panel->id))
            rows.push_back(&r);

    // A single breach can be told in full with its limit; several, or none, fall through to the
    // counts below.
    if (rows.size() == 1) {
        const AlarmConditionRow &row = *rows.front();
        const QString title = row.panel->title;
        const std::optional<BreachInfo> boundary = row.reading ? boundaryInfoFor(*row.reading) : std::nullopt;
        if (!boundary)
            return title + QStringLiteral(" outside limits");
        const double value = row.reading->value;
        // The side comes from the boundary, not from comparing. With an upper limit of 90, a value
        // of 92 reads "above", exactly 90 reads "at", and NaN counts as different and so reads
        // "above" too.
        const bool differs = std::isnan(value) || value != boundary->limit;
        const QString word = !differs            ? QStringLiteral("at")
                             : boundary->isUpper ? QStringLiteral("above")
                                                 : QStringLiteral("below");
        const QString limit = row.reading->formatValue ? row.reading->formatValue(boundary->limit)
                                                       : QString::number(boundary->limit);
        return title + QLatin1Char(' ') + word + QLatin1Char(' ') + limit;
    }

    int unacked = 0;
    int acked = 0;
    int unwatched = 0;
    for (const AlarmConditionRow *r : rows) {
        if (!r->joined)
            ++unwatched;
        else if (r->joined->acknowledged)
            ++acked;
        else
            ++unacked;
    }
    QStringList parts;
    if (unacked > 0)
        parts << counted(unacked, "unacknowledged", "alarm", "alarms");
    if (acked > 0)
        parts << counted(acked, "acknowledged", "alarm", "alarms");
    if (unwatched > 0)
        parts << counted(unwatched, "unwatched", "breach", "breaches");
    // Reached when the group is flagged but no condition row belongs to its panels; the caller
    // then gets no reason instead of an empty one.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

const reactive::Provider<HealthBreakdownPtr> overviewHealthBreakdownProvider(
    "overviewHealthBreakdownProvider", [](reactive::Ref &ref) -> HealthBreakdownPtr {
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        const std::optional<OverviewTarget> target = ref.watch(overviewTargetProvider);
        if (!snapshot || !target)
            return nullptr;
        // Watching each graded panel's data recomputes the breakdown when it changes.
        const StalenessTest isStale = [&ref, &target](qint64 panelId) {
            // The test refers to ref and target of this run, so it must be used up before the
            // provider returns and never stored.
            return ref.watch(panelDataStaleProvider(PanelKey{target->slug, target->uid, panelId}));
        };
        auto b = std::make_shared<HealthBreakdown>();
        std::vector<const Panel *> all;
        all.reserve(snapshot->renderable->size());
        for (const Panel &p : *snapshot->renderable)
            all.push_back(&p);
        const GroupContribution plant = tally(all, *snapshot, isStale);
        b->stale = plant.stale;
        b->noValue = plant.noValue;
        b->noThresholds = plant.noThresholds;
        // find matches by address, so these groups have to come from the cached composition that
        // readers look up as well.
        for (const CcGroupPtr &g : *composeOverviewCached(ref, snapshot->dashboard))
            b->groups.emplace_back(g, groupContributionOf(*g, *snapshot, isStale));
        return b;
    });

} // namespace vo::overview
