#include "app/features/team/team_roster.h"

#include "app/design_system/formats/last_active.h"

#include <QHash>

#include <algorithm>

namespace vo {

namespace {

const QString kStaffLabel = QStringLiteral("Ostrel Controls");

QString normalised(const QString &s) { return s.trimmed().toLower(); }

// One person after merging the backend's records of them.
struct RosterSlot {
    QString key;
    TeamMember member;
    bool duplicate = false;
};

QList<RosterSlot> dedupe(const QList<TeamMember> &members)
{
    QList<RosterSlot> merged;
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const TeamMember &m = members[i];
        QString key;
        if (!m.username.isEmpty())
            key = QStringLiteral("u:") + m.username;
        else if (const QString email = normalised(m.email); !email.isEmpty())
            key = QStringLiteral("e:") + email;
        else
            key = QStringLiteral("i:") + QString::number(i); // never merged
        const auto found = byKey.constFind(key);
        if (found == byKey.cend()) {
            byKey.insert(key, merged.size());
            merged.append({key, m, false});
            continue;
        }
        RosterSlot &slot = merged[*found];
        slot.duplicate = true;
        if (roleRank(m.role) > roleRank(slot.member.role))
            slot.member = m;
    }
    return merged;
}

bool isViewer(const TeamMember &m, const QString &viewerEmail, const QString &viewerUsername)
{
    if (!viewerUsername.isEmpty() && viewerUsername == m.username)
        return true;
    const QString email = normalised(viewerEmail);
    return !email.isEmpty() && email == normalised(m.email);
}

int originRank(MemberOrigin origin)
{
    switch (origin) {
    case MemberOrigin::site:
        return 0;
    case MemberOrigin::partner:
        return 1;
    case MemberOrigin::staff:
        return 2;
    }
    return 0;
}

// The sort key of an entry, worked out once per entry rather than per comparison.
struct RosterSortKey {
    int role;
    bool enabled;
    int origin;
    QString identifier;
    QString email;
    QString username;
};

RosterSortKey sortKeyOf(const RosterEntry &e)
{
    return {roleRank(e.member.role), e.member.enabled, originRank(e.member.origin), normalised(e.identifier()),
            normalised(e.member.email), e.member.username};
}

bool rosterBefore(const RosterSortKey &a, const RosterSortKey &b)
{
    if (a.role != b.role)
        return a.role > b.role;
    if (a.enabled != b.enabled)
        return a.enabled;
    if (a.origin != b.origin)
        return a.origin < b.origin;
    // By character code, as the backend's own lists sort.
    if (const int c = a.identifier.compare(b.identifier); c != 0)
        return c < 0;
    if (const int c = a.email.compare(b.email); c != 0)
        return c < 0;
    return a.username < b.username;
}

QString partnerLabelOf(const TeamMember &m)
{
    const QString label = m.originLabel.value_or(QString()).trimmed();
    return label.isEmpty() ? QStringLiteral("Partner") : label;
}

std::optional<QString> joinedOrNone(const QStringList &parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(SolvaneFormats::separator());
}

} // namespace

QString roleCaption(VoRole role)
{
    switch (role) {
    case VoRole::clientAdmin:
        return QStringLiteral("Everything a manager can do, plus manage managers.");
    case VoRole::manager:
        return QStringLiteral(
            "Everything an operator can do, plus shelve alarms for the whole plant and manage the team.");
    case VoRole::operatorRole:
        break;
    }
    return QStringLiteral("View dashboards and alarms, and acknowledge alerts.");
}

int roleRank(VoRole role) { return int(role); }

QString RosterEntry::identifier() const
{
    if (displayName && !displayName->isEmpty())
        return *displayName;
    if (!member.email.isEmpty())
        return member.email;
    return member.username;
}

std::optional<QString> RosterEntry::address() const
{
    if (displayName && !displayName->isEmpty() && !member.email.isEmpty())
        return member.email;
    return std::nullopt;
}

std::optional<QString> RosterEntry::secondaryLine() const
{
    QStringList parts;
    if (const auto a = address())
        parts << *a;
    if (lastActiveText)
        parts << *lastActiveText;
    return joinedOrNone(parts);
}

int TeamRoster::canManageCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [](const RosterEntry &e) { return e.member.role != VoRole::operatorRole; }));
}

RoleRule managesBelow(std::optional<VoRole> viewerRole, bool superAdmin)
{
    if (superAdmin)
        return [](VoRole) { return true; };
    if (!viewerRole)
        return [](VoRole) { return false; };
    const int own = roleRank(*viewerRole);
    return [own](VoRole role) { return roleRank(role) < own; };
}

QString rosterSemanticLabel(bool isSelf, const TeamMember &m, const QDateTime &now, const MemberOnCall &onCall,
                            const QTimeZone &zone)
{
    QStringList parts;
    parts << roleLabel(m.role);
    const QString who = m.email.isEmpty() ? m.username : m.email;
    parts << (m.name ? *m.name + QStringLiteral(", ") + who : who);
    const AccountState effective = m.effectiveState();
    parts << (effective == AccountState::unknown ? QStringLiteral("active") : accountStateLabel(effective).toLower());
    if (isSelf)
        parts << QStringLiteral("you");
    if (m.origin != MemberOrigin::site && m.originLabel && !m.originLabel->isEmpty())
        parts << QStringLiteral("via ") + *m.originLabel;
    if (m.state != AccountState::unknown)
        parts << lastActiveSpoken(m.lastSeen, now, accountStateNeverSignedIn(m.state), zone);
    if (onCall.state == MemberOnCallState::onCall)
        parts << QStringLiteral("on call");
    else if (onCall.state == MemberOnCallState::onCallUnreachable)
        parts << QStringLiteral("on call") << QStringLiteral("cannot be alerted");
    return parts.join(QStringLiteral(", "));
}

QString partnerCaption(const QString &label)
{
    return label + QStringLiteral(" manages this site. Its people are managed on the ") + label +
           QStringLiteral(" team page, not here.");
}

TeamRoster deriveRoster(const RoleRule &mayManage, const QList<TeamMember> &members, const QDateTime &now,
                        const QString &viewerEmail, const QString &viewerUsername, const RosterOptions &options)
{
    static const OnCallIndex kNobody;
    const OnCallIndex &onCall = options.onCall ? *options.onCall : kNobody;
    const QList<RosterSlot> merged = dedupe(members);

    QString onlyAdminKey;
    int enabledAdmins = 0;
    for (const RosterSlot &s : merged)
        if (s.member.role == VoRole::clientAdmin && s.member.enabled && s.member.origin != MemberOrigin::staff) {
            ++enabledAdmins;
            onlyAdminKey = s.key;
        }
    if (enabledAdmins != 1)
        onlyAdminKey.clear();

    TeamRoster roster;
    roster.entries.reserve(merged.size());
    for (const RosterSlot &s : merged) {
        const TeamMember &m = s.member;
        RosterEntry e;
        e.member = m;
        e.isSelf = isViewer(m, viewerEmail, viewerUsername);
        e.onCall = onCall.forEmail(m.email);
        const bool originManageable =
            options.manageableOrigin ? options.manageableOrigin(m.origin) : m.origin == MemberOrigin::site;
        e.canManage = mayManage && mayManage(m.role) && !e.isSelf && originManageable;
        e.duplicate = s.duplicate;
        e.onlyClientAdmin = !onlyAdminKey.isEmpty() && s.key == onlyAdminKey;
        e.semanticLabel = rosterSemanticLabel(e.isSelf, m, now, e.onCall, options.zone);
        e.displayName = m.name;
        if (m.state != AccountState::unknown)
            e.lastActiveText = lastActiveRowText(m.lastSeen, now, accountStateNeverSignedIn(m.state), options.zone);
        roster.entries.append(std::move(e));
    }
    {
        std::vector<std::pair<RosterSortKey, qsizetype>> order;
        order.reserve(roster.entries.size());
        for (qsizetype i = 0; i < roster.entries.size(); ++i)
            order.emplace_back(sortKeyOf(roster.entries[i]), i);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return rosterBefore(a.first, b.first); });
        QList<RosterEntry> sorted;
        sorted.reserve(roster.entries.size());
        for (const auto &[key, index] : order)
            sorted.append(std::move(roster.entries[index]));
        roster.entries = std::move(sorted);
    }

    if (options.groupByOrigin) {
        RosterGroup staff{RosterSection::staff, QStringLiteral("OSTREL CONTROLS"),
                          QStringLiteral("Vorantis staff. Super admins with full access to every site; they are "
                                         "managed by Ostrel Controls, not here."),
                          {}};
        QStringList partnerLabels;
        for (const RosterEntry &e : roster.entries) {
            if (e.member.origin == MemberOrigin::staff)
                staff.entries.append(e);
            else if (e.member.origin == MemberOrigin::partner && !partnerLabels.contains(partnerLabelOf(e.member)))
                partnerLabels << partnerLabelOf(e.member);
        }
        if (!staff.entries.isEmpty())
            roster.groups.append(std::move(staff));
        for (const QString &label : partnerLabels) {
            RosterGroup group{RosterSection::partner, label.toUpper(), partnerCaption(label), {}};
            for (const RosterEntry &e : roster.entries)
                if (e.member.origin == MemberOrigin::partner && partnerLabelOf(e.member) == label)
                    group.entries.append(e);
            roster.groups.append(std::move(group));
        }
    }
    const std::pair<VoRole, const char *> roleGroups[] = {
        {VoRole::clientAdmin, "CLIENT ADMINS"}, {VoRole::manager, "MANAGERS"}, {VoRole::operatorRole, "OPERATORS"}};
    for (const auto &[role, title] : roleGroups) {
        RosterGroup group{RosterSection::site, QString::fromLatin1(title), roleCaption(role), {}};
        for (const RosterEntry &e : roster.entries)
            if (e.member.role == role && (!options.groupByOrigin || e.member.origin == MemberOrigin::site))
                group.entries.append(e);
        if (!group.entries.isEmpty())
            roster.groups.append(std::move(group));
    }
    return roster;
}

TeamStats deriveTeamStats(const TeamRoster &roster)
{
    TeamStats stats;
    stats.members = int(roster.entries.size());
    stats.canManage = roster.canManageCount();
    const auto countOf = [&](MemberOrigin origin) {
        return int(std::count_if(roster.entries.cbegin(), roster.entries.cend(),
                                 [origin](const RosterEntry &e) { return e.member.origin == origin; }));
    };
    QStringList parts;
    if (const int site = countOf(MemberOrigin::site))
        parts << QString::number(site) + QStringLiteral(" at this site");
    for (const RosterGroup &g : roster.groups)
        if (g.section == RosterSection::partner && !g.entries.isEmpty()) {
            QString label = g.entries.first().member.originLabel.value_or(QString()).trimmed();
            if (label.isEmpty())
                label = QStringLiteral("Partner");
            parts << QString::number(g.entries.size()) + QLatin1Char(' ') + label;
        }
    if (const int staff = countOf(MemberOrigin::staff))
        parts << QString::number(staff) + QLatin1Char(' ') + kStaffLabel;
    if (!roster.entries.isEmpty())
        stats.membersBreakdown = joinedOrNone(parts);

    int admins = 0, managers = 0;
    for (const RosterEntry &e : roster.entries) {
        admins += e.member.role == VoRole::clientAdmin;
        managers += e.member.role == VoRole::manager;
    }
    QStringList manage;
    if (admins)
        manage << QString::number(admins) + (admins == 1 ? QStringLiteral(" client admin") : QStringLiteral(" client admins"));
    if (managers)
        manage << QString::number(managers) + (managers == 1 ? QStringLiteral(" manager") : QStringLiteral(" managers"));
    if (stats.canManage)
        stats.canManageBreakdown = joinedOrNone(manage);
    return stats;
}

OnCallHeadline deriveOnCallHeadline(const reactive::AsyncValue<OnCallBoard> &value)
{
    OnCallHeadline headline;
    const OnCallBoard *board = value.valueOrNull();
    if (!board) {
        headline.state = value.hasError() ? OnCallHeadlineState::unknown : OnCallHeadlineState::loading;
        return headline;
    }
    if (board->unknown) {
        headline.state = OnCallHeadlineState::unknown;
        return headline;
    }
    headline.state = OnCallHeadlineState::resolved;
    for (const BoardPerson &p : board->onCallNow()) {
        headline.onCallNames << p.label;
        if (!p.reachable && !p.demoAccount && !p.notPaged)
            headline.unreachableNames << p.label;
    }
    headline.policyCount = int(board->policies.size());
    if (board->policies.size() == 1)
        headline.singlePolicySteps = int(board->policies.front().steps.size());
    return headline;
}

std::optional<QString> formatNameList(const QStringList &names)
{
    if (names.isEmpty())
        return std::nullopt;
    if (names.size() <= 2)
        return names.join(SolvaneFormats::separator());
    return names[0] + SolvaneFormats::separator() + names[1] + QStringLiteral(" · +") +
           QString::number(names.size() - 2) + QStringLiteral(" more");
}

QList<VoRole> assignableRolesFor(std::optional<VoRole> role, bool superAdmin)
{
    const int limit = superAdmin ? 3 : role ? roleRank(*role) : -1;
    QList<VoRole> out;
    for (VoRole r : {VoRole::operatorRole, VoRole::manager, VoRole::clientAdmin})
        if (roleRank(r) < limit)
            out << r;
    return out;
}

} // namespace vo
