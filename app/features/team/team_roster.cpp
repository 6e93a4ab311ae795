/*
 * Merges the raw member records into one slot per person, turns each slot into a display entry
 * with a parallel sort key, sorts the entries and deals copies of them into titled groups. The
 * order matters: the only-client-admin scan reads the merged slots before their members are moved
 * out, and grouping runs on sorted entries, so each group inherits the sort. deriveTeamStats then
 * works from the finished roster, groups included, while the on-call headline is derived from the
 * board alone. The role rank underlies merging, sorting, managing rights and assignable roles
 * alike. No state outlives a call except constants.
 */
#include "app/features/team/team_roster.h"

#include "app/features/team/escalation_timeline.h"

#include "app/design_system/formats/last_active.h"

#include <QHash>

#include <algorithm>

namespace vo {

namespace {

// Used in the stats breakdown only. The staff group's title and caption in deriveRoster spell the
// name out themselves, so a rename has to touch all of them.
const QString kStaffLabel = QStringLiteral("Ostrel Controls");

// For comparing and sorting only; text shown to the user keeps its original case.
QString normalised(const QString &s) { return s.trimmed().toLower(); }

// One person after merging the backend's records of them.
struct RosterSlot {
    // The record with the highest role seen so far, taken whole: nothing is combined field by
    // field.
    TeamMember member;
    // True once a second record for the same person was found, even if that record was dropped.
    bool duplicate = false;
};

// By username, else by normalised e-mail; a record with neither is never merged.
QList<RosterSlot> dedupe(const QList<TeamMember> &members)
{
    // Slots keep the order in which people first appear, and the hashes map a key to a position in
    // this list. Positions stay valid because slots are only appended or overwritten in place.
    QList<RosterSlot> merged;
    merged.reserve(members.size());
    QHash<QString, qsizetype> byUsername, byEmail;
    byUsername.reserve(members.size());
    for (const TeamMember &m : members) {
        // Stays null for a record with neither username nor e-mail, which then gets a slot of its
        // own.
        QHash<QString, qsizetype> *index = nullptr;
        QString key;
        // The username wins over the e-mail, so a record with a username is never matched to one
        // that has only the same e-mail.
        if (!m.username.isEmpty()) {
            index = &byUsername;
            key = m.username;
        } else if (QString email = normalised(m.email); !email.isEmpty()) {
            index = &byEmail;
            key = std::move(email);
        }
        // Without an index the iterator is a mere placeholder; the null test on the next line
        // comes first, so it is never compared or dereferenced.
        const auto found = index ? index->constFind(key) : byUsername.cend();
        if (!index || found == index->cend()) {
            // The size before the append is the position the new slot is about to take.
            if (index)
                index->insert(key, merged.size());
            merged.append({m, false});
            continue;
        }
        RosterSlot &slot = merged[*found];
        slot.duplicate = true;
        // Strictly greater, so the earlier record stays on a tie. Records of one username as
        // manager, client admin and operator end as one client admin slot, at the manager's
        // position.
        if (roleRank(m.role) > roleRank(slot.member.role))
            slot.member = m;
    }
    return merged;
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
    // Reached only by a value outside the enumerators, which then sorts with the site's own
    // members.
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

// Higher roles first, then enabled before disabled, then site, partner, staff, then the texts.
// Each step decides only on a difference, which keeps this the strict ordering that
// std::stable_sort requires.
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
    // A missing or blank label falls back to one shared word, so all unlabelled partner members
    // land in the same group.
    const QString label = m.originLabel.value_or(QString()).trimmed();
    return label.isEmpty() ? QStringLiteral("Partner") : label;
}

std::optional<QString> joinedOrNone(const QStringList &parts)
{
    // None rather than an empty string, so a caller can tell that there is no line to show.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(SolvaneFormats::separator());
}

// The spoken label with the last-active phrase already worked out (none for
// an unknown state), built in one string: a roster makes hundreds.
QString semanticLabelOf(bool isSelf, const TeamMember &m, const std::optional<QString> &spoken,
                        const MemberOnCall &onCall)
{
    const QLatin1String comma(", ");
    const QString &who = m.email.isEmpty() ? m.username : m.email;
    // The effective state gives the spoken state word, whereas callers test the raw state to
    // decide whether there is a last-active phrase.
    const AccountState effective = m.effectiveState();
    QString text;
    text.reserve(160);
    text += memberRoleLabel(m);
    text += comma;
    if (m.name) {
        text += *m.name;
        text += comma;
    }
    text += who;
    text += comma;
    // An unknown state is read out as active; the missing last-active phrase is the only other
    // trace of it.
    text += effective == AccountState::unknown ? QStringLiteral("active") : accountStateLabel(effective).toLower();
    if (isSelf)
        text += QLatin1String(", you");
    if (m.origin != MemberOrigin::site && m.originLabel && !m.originLabel->isEmpty()) {
        text += QLatin1String(", via ");
        text += *m.originLabel;
    }
    if (spoken) {
        text += comma;
        text += *spoken;
    }
    if (onCall.state == MemberOnCallState::onCall)
        text += QLatin1String(", on call");
    else if (onCall.state == MemberOnCallState::onCallUnreachable)
        text += QLatin1String(", on call, cannot be alerted");
    return text;
}

} // namespace

QString memberRoleLabel(const TeamMember &member)
{
    // Staff get this label whatever role their record carries.
    return member.origin == MemberOrigin::staff ? QStringLiteral("Super admin") : roleLabel(member.role);
}

QString roleCaption(VoRole role)
{
    switch (role) {
    case VoRole::clientAdmin:
        return QStringLiteral("Everything a manager can do, plus manage managers.");
    case VoRole::manager:
        return QStringLiteral(
            "Everything an operator can do, plus shelve alarms for the whole plant and manage the team.");
    // Leaves the switch for the final return, which also serves any value outside the enumerators.
    case VoRole::operatorRole:
        break;
    }
    return QStringLiteral("View dashboards and alarms, and acknowledge alerts.");
}

// The rank is the enumerator's own value, so reordering VoRole would change sorting, merging and
// who may manage whom.
int roleRank(VoRole role) { return int(role); }

QString RosterEntry::identifier() const
{
    // An empty name counts as no name. The sort key built in deriveRoster follows the same
    // precedence and must change along with this one.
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
    // Disabled members count too, and so do staff unless they are listed as operators.
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [](const RosterEntry &e) { return e.member.role != VoRole::operatorRole; }));
}

RoleRule managesBelow(std::optional<VoRole> viewerRole, bool superAdmin)
{
    if (superAdmin)
        return [](VoRole) { return true; };
    if (!viewerRole)
        return [](VoRole) { return false; };
    // Captured by value, so the returned rule stays valid after this call. A client admin manages
    // managers and operators but not fellow client admins; an operator manages nobody.
    const int own = roleRank(*viewerRole);
    return [own](VoRole role) { return roleRank(role) < own; };
}

QString rosterSemanticLabel(bool isSelf, const TeamMember &m, const QDateTime &now, const MemberOnCall &onCall,
                            const QTimeZone &zone)
{
    std::optional<QString> spoken;
    // Same condition as in deriveRoster, so a label made for a single member matches the one on
    // their roster entry.
    if (m.state != AccountState::unknown)
        spoken = lastActiveSpoken(m.lastSeen, now, accountStateNeverSignedIn(m.state), zone);
    return semanticLabelOf(isSelf, m, spoken, onCall);
}

QString partnerCaption(const QString &label)
{
    return label + QStringLiteral(" manages this site. Its people are managed on the ") + label +
           QStringLiteral(" team page, not here.");
}

TeamRoster deriveRoster(const RoleRule &mayManage, const QList<TeamMember> &members, const QDateTime &now,
                        const QString &viewerEmail, const QString &viewerUsername, const RosterOptions &options)
{
    // Static so that the reference below has something lasting to bind to when the caller passes
    // no index.
    static const OnCallIndex kNobody;
    const OnCallIndex &onCall = options.onCall ? *options.onCall : kNobody;
    QList<RosterSlot> merged = dedupe(members);

    // A position in the merged list, not in the sorted one; it is compared while entries are still
    // built in merged order.
    qsizetype onlyAdmin = -1;
    int enabledAdmins = 0;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const TeamMember &m = merged[i].member;
        // Disabled client admins and staff do not count, so one enabled admin beside a disabled
        // one is still the only one. A partner's client admin does count.
        if (m.role == VoRole::clientAdmin && m.enabled && m.origin != MemberOrigin::staff) {
            ++enabledAdmins;
            onlyAdmin = i;
        }
    }
    // With two or more the scan has left the position of the last one, which must not be flagged.
    if (enabledAdmins != 1)
        onlyAdmin = -1;

    TeamRoster roster;
    const QString viewerEmailKey = normalised(viewerEmail);
    QList<RosterEntry> unsorted;
    unsorted.reserve(merged.size());
    // Each entry's sort key, worked out once rather than per comparison.
    std::vector<RosterSortKey> keys;
    // Runs parallel to the unsorted entries: both get exactly one element per pass, so one index
    // addresses both.
    keys.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        RosterSlot &s = merged[i];
        RosterEntry e;
        // Empties the slot's member; from here on only the entry's copy may be read.
        e.member = std::move(s.member);
        const TeamMember &m = e.member;
        QString emailKey = normalised(m.email);
        // Usernames match exactly, e-mails after normalising. The emptiness tests keep a viewer
        // without an e-mail from matching every member who has none.
        e.isSelf = (!viewerUsername.isEmpty() && viewerUsername == m.username) ||
                   (!viewerEmailKey.isEmpty() && viewerEmailKey == emailKey);
        e.onCall = onCall.forEmail(m.email);
        const bool originManageable =
            options.manageableOrigin ? options.manageableOrigin(m.origin) : m.origin == MemberOrigin::site;
        // Testing the rule first matters because calling an empty std::function throws. Viewers
        // can never manage themselves, whatever the rule says.
        e.canManage = mayManage && mayManage(m.role) && !e.isSelf && originManageable;
        e.duplicate = s.duplicate;
        e.onlyClientAdmin = i == onlyAdmin;
        std::optional<QString> spoken;
        if (m.state != AccountState::unknown) {
            // Yields the row text and the spoken phrase in one call; for an unknown state both
            // stay none.
            LastActiveWords words = lastActiveWords(m.lastSeen, now, accountStateNeverSignedIn(m.state), options.zone);
            e.lastActiveText = std::move(words.rowText);
            spoken = std::move(words.spoken);
        }
        e.semanticLabel = semanticLabelOf(e.isSelf, m, spoken, e.onCall);
        e.displayName = m.name;
        const bool titledByName = e.displayName && !e.displayName->isEmpty();
        // Copies the e-mail key where it is needed, before that key is moved into the sort key
        // below.
        QString identifierKey = titledByName           ? normalised(*e.displayName)
                                : !m.email.isEmpty() ? emailKey
                                                     : normalised(m.username);
        keys.push_back({roleRank(m.role), m.enabled, originRank(m.origin), std::move(identifierKey),
                        std::move(emailKey), m.username});
        // Must follow the key, which still reads the member through a reference into this entry.
        unsorted.append(std::move(e));
    }
    {
        // Positions are sorted instead of the bulky entries, and the keys stay where they are.
        // Equal keys keep the merged order.
        std::vector<qsizetype> order(unsorted.size());
        for (qsizetype i = 0; i < qsizetype(order.size()); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&keys](qsizetype a, qsizetype b) { return rosterBefore(keys[a], keys[b]); });
        roster.entries.reserve(unsorted.size());
        // Each position occurs once in the order, so no entry is moved from twice.
        for (const qsizetype index : order)
            roster.entries.append(std::move(unsorted[index]));
    }

    // Which group each entry joins, decided in one pass; the groups are then
    // filled at their final size, in the order of the sorted entries.
    const qsizetype count = roster.entries.size();
    // For each sorted entry the index of its group, or -1 while it has none.
    std::vector<int> groupOf(count, -1);
    if (options.groupByOrigin) {
        const bool anyStaff = std::any_of(roster.entries.cbegin(), roster.entries.cend(), [](const RosterEntry &e) {
            return e.member.origin == MemberOrigin::staff;
        });
        // Has to be appended before any partner group, since staff are assigned index 0 below.
        if (anyStaff)
            roster.groups.append({RosterSection::staff, QStringLiteral("OSTREL CONTROLS"),
                                  QStringLiteral("Vorantis staff. Super admins with full access to every site; they "
                                                 "are managed by Ostrel Controls, not here."),
                                  {}});
        // Labels in order of first appearance among the sorted entries, so the partner with the
        // highest-sorted member comes first.
        QStringList partnerLabels;
        for (qsizetype i = 0; i < count; ++i) {
            const TeamMember &m = roster.entries[i].member;
            if (m.origin == MemberOrigin::staff) {
                groupOf[i] = 0;
            } else if (m.origin == MemberOrigin::partner) {
                const QString label = partnerLabelOf(m);
                qsizetype at = partnerLabels.indexOf(label);
                if (at < 0) {
                    at = partnerLabels.size();
                    partnerLabels << label;
                    roster.groups.append({RosterSection::partner, label.toUpper(), partnerCaption(label), {}});
                }
                // Partner groups follow the staff group if there is one: with staff present, the
                // second partner label has position 1 and so group 2.
                groupOf[i] = int(at) + (anyStaff ? 1 : 0);
            }
        }
    }
    const std::pair<VoRole, const char *> roleGroups[] = {
        {VoRole::clientAdmin, "CLIENT ADMINS"}, {VoRole::manager, "MANAGERS"}, {VoRole::operatorRole, "OPERATORS"}};
    for (const auto &[role, title] : roleGroups) {
        // The index the group will get if it is appended. An empty role adds no group, and the
        // next role then takes the same index.
        const int group = int(roster.groups.size());
        bool any = false;
        for (qsizetype i = 0; i < count; ++i) {
            const TeamMember &m = roster.entries[i].member;
            // Without grouping by origin everyone is filed by role, so partner members and staff
            // appear under the role titles as well.
            if (m.role == role && (!options.groupByOrigin || m.origin == MemberOrigin::site)) {
                groupOf[i] = group;
                any = true;
            }
        }
        if (any)
            roster.groups.append({RosterSection::site, QString::fromLatin1(title), roleCaption(role), {}});
    }
    std::vector<qsizetype> sizes(roster.groups.size(), 0);
    for (const int g : groupOf)
        if (g >= 0)
            ++sizes[g];
    for (qsizetype g = 0; g < roster.groups.size(); ++g)
        roster.groups[g].entries.reserve(sizes[g]);
    // Entries are copied, so the flat list and the groups hold separate values; a later change to
    // one does not show in the other.
    for (qsizetype i = 0; i < count; ++i)
        if (groupOf[i] >= 0)
            roster.groups[groupOf[i]].entries.append(roster.entries[i]);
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
    // Partner figures come from the groups, so they appear only for a roster derived with grouping
    // by origin.
    for (const RosterGroup &g : roster.groups)
        if (g.section == RosterSection::partner && !g.entries.isEmpty()) {
            // Taken from a member because the group's title is already upper-cased.
            QString label = g.entries.first().member.originLabel.value_or(QString()).trimmed();
            if (label.isEmpty())
                label = QStringLiteral("Partner");
            parts << QString::number(g.entries.size()) + QLatin1Char(' ') + label;
        }
    if (const int staff = countOf(MemberOrigin::staff))
        parts << QString::number(staff) + QLatin1Char(' ') + kStaffLabel;
    if (!roster.entries.isEmpty())
        stats.membersBreakdown = joinedOrNone(parts);

    // Staff count apart: they are no client admins of this site, as the
    // warning about removing its only client admin says.
    int admins = 0, managers = 0, superAdmins = 0;
    for (const RosterEntry &e : roster.entries) {
        const bool staff = e.member.origin == MemberOrigin::staff;
        // Each condition adds 0 or 1. The three counts exclude one another and together make up
        // canManage: two client admins, one manager and one staff admin give 4.
        superAdmins += staff && e.member.role != VoRole::operatorRole;
        admins += !staff && e.member.role == VoRole::clientAdmin;
        managers += !staff && e.member.role == VoRole::manager;
    }
    QStringList manage;
    if (admins)
        manage << QString::number(admins) + (admins == 1 ? QStringLiteral(" client admin") : QStringLiteral(" client admins"));
    if (managers)
        manage << QString::number(managers) + (managers == 1 ? QStringLiteral(" manager") : QStringLiteral(" managers"));
    if (superAdmins)
        manage << QString::number(superAdmins) +
                      (superAdmins == 1 ? QStringLiteral(" super admin") : QStringLiteral(" super admins"));
    if (stats.canManage)
        stats.canManageBreakdown = joinedOrNone(manage);
    return stats;
}

OnCallHeadline deriveOnCallHeadline(const reactive::AsyncValue<OnCallBoard> &value)
{
    OnCallHeadline headline;
    const OnCallBoard *board = value.valueOrNull();
    if (!board) {
        // The error is consulted only when there is no board, so a board still held alongside an
        // error is shown as usual.
        headline.state = value.hasError() ? OnCallHeadlineState::unknown : OnCallHeadlineState::loading;
        return headline;
    }
    if (board->unknown) {
        headline.state = OnCallHeadlineState::unknown;
        return headline;
    }
    headline.state = OnCallHeadlineState::resolved;
    // Counted are those a page reaches: a demo account on the rota is on call
    // without being paged.
    for (const BoardPerson &p : pagedOnCallNow(*board)) {
        headline.onCallNames << p.label;
        // Unreachable people are in both lists; the second is a subset of the first.
        if (!p.reachable)
            headline.unreachableNames << p.label;
    }
    headline.policyCount = int(board->policies.size());
    // With no policy or several, the step count stays none, as no single number would describe
    // them.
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
    // Only the first two names are spelled out: five names give two and "+3 more".
    return names[0] + SolvaneFormats::separator() + names[1] + QStringLiteral(" · +") +
           QString::number(names.size() - 2) + QStringLiteral(" more");
}

QList<VoRole> assignableRolesFor(std::optional<VoRole> role, bool superAdmin)
{
    // The limit is exclusive. A manager may hand out operator only, and no role gives -1, which no
    // rank is below. The 3 for super admins must stay above every rank, so a further role would
    // need it raised and the list below extended.
    const int limit = superAdmin ? 3 : role ? roleRank(*role) : -1;
    QList<VoRole> out;
    for (VoRole r : {VoRole::operatorRole, VoRole::manager, VoRole::clientAdmin})
        if (roleRank(r) < limit)
            out << r;
    return out;
}

} // namespace vo
