#pragma once

// What a team write meant to change, and what the member list read after a
// write whose answer was lost (a dropped connection, a time-out, a gateway's
// 502 or 504) says about it: done, not done, or not to be told from the list.

#include "app/features/team/team_client.h"

#include <QList>
#include <QString>

#include <optional>

namespace vo {

enum class TeamWriteKind { add, setRole, remove, setPhone, resetPassword, resendInvite };

struct TeamWriteIntent {
    TeamWriteKind kind = TeamWriteKind::add;
    QString username;                   // every kind but add
    QString email;                      // add
    VoRole role = VoRole::operatorRole; // add: the role given; setRole: the new one
    std::optional<QString> numberE164;  // setPhone: none clears the number
    // The origin of the list's own members: `site` on a site's team, `partner`
    // on a partner's. Others listed there (partner people, staff) are not
    // what the list's writes touch.
    MemberOrigin own = MemberOrigin::site;
};

enum class TeamWriteVerdict { done, notDone, unclear };

struct TeamWriteCheck {
    TeamWriteVerdict verdict = TeamWriteVerdict::unclear;
    // For a done invitation: what it did, as far as the lists show it.
    std::optional<AddMemberOutcome> outcome;
    bool operator==(const TeamWriteCheck &) const = default;
};

// `before` is the list shown when the write started (empty when none was),
// `after` the list read once the answer was lost.
TeamWriteCheck checkTeamWrite(const TeamWriteIntent &intent, const QList<TeamMember> &before,
                              const QList<TeamMember> &after);

// Whether a number as the backend masks it ("+44 •••• ••0123") can be that
// number: the digits it shows at either end are the number's.
bool maskedPhoneFits(const QString &masked, const QString &numberE164);

} // namespace vo
