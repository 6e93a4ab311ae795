#pragma once

// What the team screens show of a member list: one entry per person (the
// backend may list someone twice) with what its row needs already worked out,
// sorted and cut into titled groups; the figures of the stats strip and the
// tab badges; and the roles a viewer may hand out. Pure functions, computed
// on every build.

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_status.h"
#include "app/features/team/team_client.h"
#include "lib/reactive/async_value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace vo {

// "Client admin", "Manager", "Operator" and what each may do.
QString roleCaption(VoRole role);
// Operator below manager below client admin.
int roleRank(VoRole role);
// The role a member is shown with: the service firm's staff are listed with
// a client admin's rights but are super admins, not the site's client admins.
QString memberRoleLabel(const TeamMember &member);

struct RosterEntry {
    TeamMember member;
    bool canManage = false;
    bool isSelf = false;
    bool duplicate = false;
    bool onlyClientAdmin = false;
    QString semanticLabel;
    MemberOnCall onCall;
    std::optional<QString> lastActiveText;
    std::optional<QString> displayName;

    // The name, else the e-mail, else the username.
    QString identifier() const;
    // The e-mail under a name; none when the e-mail is already the title.
    std::optional<QString> address() const;
    std::optional<QString> secondaryLine() const;
    bool operator==(const RosterEntry &) const = default;
};

enum class RosterSection { staff, partner, site };

struct RosterGroup {
    RosterSection section = RosterSection::site;
    QString title;
    QString caption;
    QList<RosterEntry> entries;
    bool operator==(const RosterGroup &) const = default;
};

struct TeamRoster {
    QList<RosterEntry> entries;
    QList<RosterGroup> groups;
    bool isEmpty() const { return entries.isEmpty(); }
    // Managers and client admins, whatever their origin.
    int canManageCount() const;
    bool operator==(const TeamRoster &) const = default;
};

struct TeamStats {
    int members = 0;
    std::optional<QString> membersBreakdown;
    int canManage = 0;
    std::optional<QString> canManageBreakdown;
    bool operator==(const TeamStats &) const = default;
};

enum class OnCallHeadlineState { loading, unknown, resolved };

struct OnCallHeadline {
    OnCallHeadlineState state = OnCallHeadlineState::loading;
    QStringList onCallNames;
    QStringList unreachableNames;
    int policyCount = 0;
    std::optional<int> singlePolicySteps;
    bool operator==(const OnCallHeadline &) const = default;
};

using RoleRule = std::function<bool(VoRole)>;
using OriginRule = std::function<bool(MemberOrigin)>;

struct RosterOptions {
    bool groupByOrigin = false;
    // Only members granted at the site when none.
    OriginRule manageableOrigin;
    // The empty index (everyone unknown) when none.
    const OnCallIndex *onCall = nullptr;
    // The zone that last-active dates are read in.
    QTimeZone zone = SolvaneFormats::localZone();
};

TeamRoster deriveRoster(const RoleRule &mayManage, const QList<TeamMember> &members, const QDateTime &now,
                        const QString &viewerEmail, const QString &viewerUsername,
                        const RosterOptions &options = {});

// Super admins manage every role; anyone else the roles strictly below their
// own; no role manages nobody.
RoleRule managesBelow(std::optional<VoRole> viewerRole, bool superAdmin);

QString rosterSemanticLabel(bool isSelf, const TeamMember &member, const QDateTime &now, const MemberOnCall &onCall,
                            const QTimeZone &zone = SolvaneFormats::localZone());
QString partnerCaption(const QString &label);

TeamStats deriveTeamStats(const TeamRoster &roster);
OnCallHeadline deriveOnCallHeadline(const reactive::AsyncValue<OnCallBoard> &board);

// "A", "A · B", "A · B · +2 more"; none for no names.
std::optional<QString> formatNameList(const QStringList &names);

// Lowest first: super admins all three, anyone else the roles below their own.
QList<VoRole> assignableRolesFor(std::optional<VoRole> role, bool superAdmin);

} // namespace vo
