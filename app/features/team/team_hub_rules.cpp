/*
 * Turns loaded team, partner and on-call data into the hub's texts, tab badges and column layout,
 * without keeping state or touching a widget. The site line and the layout look a partner up
 * through the same first-match search, but the site line asks it only when the roster lists nobody
 * of partner origin. Input that is absent makes a result say less: no suffix, no row, no badge.
 */
#include "app/features/team/team_hub_rules.h"

#include "app/features/team/escalation_timeline.h"

namespace vo {

std::optional<PartnerSummary> managingPartnerOf(const QList<PartnerSummary> &partners, const QString &site)
{
    for (const PartnerSummary &p : partners)
        if (p.managesSite(site))
            return p;
    return std::nullopt;
}

QString teamSiteLine(const QString &siteName, const std::optional<TeamRoster> &roster,
                     const QList<PartnerSummary> &partners, const QString &site)
{
    // Until the roster is there no partner is named, even if the list already holds one, because a
    // listed partner member's label goes before it.
    if (!roster)
        return siteName;
    const QString managedWith = QStringLiteral(" · managed with ");
    // The first partner member decides alone. If its label is missing or empty the plain site name
    // is returned, without trying later members or the partner list.
    for (const RosterEntry &e : roster->entries)
        if (e.member.origin == MemberOrigin::partner) {
            if (!e.member.originLabel || e.member.originLabel->isEmpty())
                return siteName;
            return siteName + managedWith + *e.member.originLabel;
        }
    if (const auto partner = managingPartnerOf(partners, site))
        return siteName + managedWith + partner->name;
    return siteName;
}

std::optional<SiteOnCallRowCopy> siteOnCallRowFor(const reactive::AsyncValue<OnCallBoard> &boardValue,
                                                  const OnCallIndex &index, const QString &siteName)
{
    bool unreachable = false;
    std::optional<qint64> count;
    const OnCallBoard *board = boardValue.valueOrNull();
    // Reachability and count are taken from the same source, never one from each. A board that
    // does not tell whether the site is reachable is passed over for the snapshot as a whole.
    if (board && !board->unknown && board->siteReachable) {
        unreachable = !*board->siteReachable;
        count = qint64(pagedOnCallNow(*board).size());
    } else if (index.snapshot) {
        unreachable = index.snapshot->siteReachable == false;
        count = index.snapshot->onCallCount;
    }
    // This tests whether a count is known, not whether it is zero: a known 0 goes on to the first
    // text below.
    if (!unreachable || !count)
        return std::nullopt;
    if (*count == 0)
        return SiteOnCallRowCopy{QStringLiteral("No one is on call"),
                                 QStringLiteral("An alarm from ") + siteName +
                                     QStringLiteral(" would not reach anybody right now. Nobody is scheduled on call.")};
    if (*count == 1)
        return SiteOnCallRowCopy{QStringLiteral("No one on call can be reached"),
                                 QStringLiteral("1 person is on call at ") + siteName +
                                     QStringLiteral(", but they have no working way to be alerted.")};
    return SiteOnCallRowCopy{QStringLiteral("No one on call can be reached"),
                             QString::number(*count) + QStringLiteral(" people are on call at ") + siteName +
                                 QStringLiteral(", but none of them has a working way to be alerted.")};
}

TeamTabBar::Badges teamTabBadges(const std::optional<TeamRoster> &roster, const OnCallHeadline &headline)
{
    TeamTabBar::Badges badges;
    if (roster)
        badges.insert(TeamTab::people, QString::number(roster->entries.size()));
    // An unresolved headline leaves both tabs bare. Once resolved, an empty name list still gives
    // "0 now". A single policy's steps win over the policy count, so 1 gives "1 step"; without
    // steps, 2 policies give "2 policies" and one policy gives no badge.
    if (headline.state == OnCallHeadlineState::resolved) {
        badges.insert(TeamTab::onCall, QString::number(headline.onCallNames.size()) + QStringLiteral(" now"));
        if (headline.singlePolicySteps)
            badges.insert(TeamTab::escalation, QString::number(*headline.singlePolicySteps) +
                                                   (*headline.singlePolicySteps == 1 ? QStringLiteral(" step")
                                                                                     : QStringLiteral(" steps")));
        else if (headline.policyCount >= 2)
            badges.insert(TeamTab::escalation, QString::number(headline.policyCount) + QStringLiteral(" policies"));
    }
    return badges;
}

TeamPeopleLayout teamPeopleLayout(const TeamRoster &roster, const QList<PartnerSummary> &partners, const QString &site,
                                  const VoClaims &claims, double layoutWidth, double contentWidth)
{
    TeamPeopleLayout l;
    l.managingPartner = managingPartnerOf(partners, site);
    l.canManagePartner = l.managingPartner && !l.managingPartner->slug.isEmpty() &&
                         claims.canManagePartnerTeam(l.managingPartner->slug);
    bool otherGroups = false;
    for (const RosterGroup &g : roster.groups) {
        if (g.section != RosterSection::site)
            otherGroups = true;
        if (g.section == RosterSection::partner)
            ++l.partnerGroups;
    }
    // A managing partner with nobody listed still opens the side column, so the column does not
    // depend on groups alone.
    l.emptyPartner = l.managingPartner && l.partnerGroups == 0;
    l.hasSideColumn = otherGroups || l.emptyPartner;
    // The threshold is tested on the layout width, but the cut is made from the content width: at
    // 1200 with 1140 of content the main column gets 756, at 1199 it keeps 1140.
    l.twoColumns = layoutWidth >= 1200 && l.hasSideColumn;
    l.mainWidth = l.twoColumns ? contentWidth - 384 : contentWidth;
    return l;
}

} // namespace vo
