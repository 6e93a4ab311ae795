/*
 * Counts the alarm and warning readings of a system group, then turns the two counts into a level,
 * a short chip text and a sort rank. groupHealthOf does the counting, and promoteGroups calls it
 * once per group to order the list. Nothing is kept between calls, so a result holds only for the
 * snapshot it was made from.
 */
#include "app/features/overview/group_health.h"

#include <algorithm>

namespace vo::overview {

HealthLevel GroupHealth::level() const
{
    if (alarms >= 1)
        return HealthLevel::alarm;
    if (warnings >= 1)
        return HealthLevel::warning;
    return HealthLevel::healthy;
}

QString GroupHealth::chipText() const
{
    QStringList parts;
    if (alarms > 0)
        parts << QStringLiteral("%1 FAULT%2").arg(alarms).arg(alarms == 1 ? QString() : QStringLiteral("S"));
    if (warnings > 0)
        parts << QStringLiteral("%1 WARNING%2")
                     .arg(warnings)
                     .arg(warnings == 1 ? QString() : QStringLiteral("S"));
    return parts.join(QStringLiteral(" · "));
}

GroupHealth groupHealthOf(const CcGroup &group, const OverviewSnapshot *snapshot)
{
    GroupHealth h;
    if (!snapshot)
        return h;
    for (const CcSlotPtr &slot : group.slotList) {
        for (const Panel *p : panelsOf(*slot)) {
            const PanelReading *r = snapshot->readingFor(p->id);
            if (!r)
                continue;
            // A comparison adds 0 or 1, so healthy and unknown readings leave both counts alone.
            h.alarms += r->health == HealthLevel::alarm;
            h.warnings += r->health == HealthLevel::warning;
        }
    }
    return h;
}

CcGroups promoteGroups(const CcGroups &groups, const OverviewSnapshot *snapshot)
{
    if (!snapshot)
        return groups;
    std::vector<std::pair<int, CcGroupPtr>> ranked;
    ranked.reserve(groups.size());
    for (const CcGroupPtr &g : groups) {
        const GroupHealth h = groupHealthOf(*g, snapshot);
        // The rank asks only whether a count is above zero: groups with 1 and 5 alarms both get 0
        // and keep their composed order through the stable sort.
        ranked.emplace_back(h.alarms > 0 ? 0 : h.warnings > 0 ? 1 : 2, g);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    CcGroups out;
    out.reserve(ranked.size());
    for (auto &[rank, g] : ranked)
        out.push_back(std::move(g));
    return out;
}

} // namespace vo::overview
