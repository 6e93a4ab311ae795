#pragma once

// What the team hub decides before it draws: the managing partner, the site
// line, the row telling that an alarm would reach nobody, the tab badges and
// how the People view splits into columns. Plain functions of what the
// providers hold.

#include "app/features/team/oncall_status.h"
#include "app/features/team/team_roster.h"
#include "app/features/team/team_tab_bar.h"
#include "lib/reactive/async_value.h"

#include <optional>

namespace vo {

// The first partner of the list that manages the site.
std::optional<PartnerSummary> managingPartnerOf(const QList<PartnerSummary> &partners, const QString &site);

// "North Works", "North Works · managed with Acme Service".
QString teamSiteLine(const QString &siteName, const std::optional<TeamRoster> &roster,
                     const QList<PartnerSummary> &partners, const QString &site);

struct SiteOnCallRowCopy {
    QString title;
    QString text;
    bool operator==(const SiteOnCallRowCopy &) const = default;
};
// Shown only when the site is known to be unreachable and the on-call count is
// known: from the board when it tells, else from the snapshot.
std::optional<SiteOnCallRowCopy> siteOnCallRowFor(const reactive::AsyncValue<OnCallBoard> &board,
                                                  const OnCallIndex &index, const QString &siteName);

TeamTabBar::Badges teamTabBadges(const std::optional<TeamRoster> &roster, const OnCallHeadline &headline);

struct TeamPeopleLayout {
    std::optional<PartnerSummary> managingPartner;
    bool canManagePartner = false; // the viewer may open the managing partner's team page
    int partnerGroups = 0;
    bool emptyPartner = false; // the partner manages the site but none of its people is listed
    bool hasSideColumn = false;
    bool twoColumns = false;
    double mainWidth = 0;
    bool operator==(const TeamPeopleLayout &) const = default;
};
TeamPeopleLayout teamPeopleLayout(const TeamRoster &roster, const QList<PartnerSummary> &partners, const QString &site,
                                  const VoClaims &claims, double layoutWidth, double contentWidth);

} // namespace vo
