#pragma once

// Team membership in the provider container: the client, the member list of
// each site team and partner team with the writes that change them, the
// partner organisations the user can see, and the user's rights on a
// partner's team. Every write runs the read-only gate first, then the call,
// then reads the list again, whatever its outcome: a refused write reaches
// the caller once the list shows what refused it. A write whose answer was lost (a dropped connection, a
// time-out, a gateway's 502 or 504) may have been made all the same: the list
// read again decides, so the caller hears of a success when it shows the
// change, of the failure when it does not, and TeamWriteUnconfirmed when it
// cannot tell.

#include "app/core/error/app_exception.h"
#include "app/features/team/team_client.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vo {

extern const reactive::Provider<std::shared_ptr<OrbendTeamClient>> orbendTeamClientProvider;

// A write whose answer was lost, and whose effect the list read again could
// not show: that read failed as well, or the list looks the same either way.
// Its message says so; the write must not simply be tried again.
class TeamWriteUnconfirmed : public AppExceptionBase<TeamWriteUnconfirmed> {
public:
    using AppExceptionBase::AppExceptionBase;
};

// A site's team, keyed by the site slug.
class TeamList : public reactive::FamilyAsyncNotifier<QList<TeamMember>, QString> {
public:
    QCoro::Task<QList<TeamMember>> build(const QString &site) override;

    QCoro::Task<AddMemberOutcome> addMember(QString email, VoRole role);
    QCoro::Task<void> setPhone(QString username, std::optional<QString> numberE164);
    QCoro::Task<void> resetPassword(QString username);
    QCoro::Task<void> resendInvite(QString username);
    // A member the backend no longer has (404) counts as removed.
    QCoro::Task<void> removeMember(QString username, VoRole role);
    QCoro::Task<void> setRole(QString username, VoRole current, VoRole next);

    // Reads the list again. A failure becomes the list's state, never the
    // caller's; of overlapping reloads the one started last is published.
    QCoro::Task<void> reload();
};

// A partner organisation's team, keyed by the partner slug.
class PartnerTeamList : public reactive::FamilyAsyncNotifier<QList<TeamMember>, QString> {
public:
    QCoro::Task<QList<TeamMember>> build(const QString &partner) override;

    QCoro::Task<AddMemberOutcome> addMember(QString email, VoRole role);
    // A member the backend no longer has (404) counts as removed.
    QCoro::Task<void> removeMember(QString username, VoRole role);
    QCoro::Task<void> setRole(QString username, VoRole current, VoRole next);

    QCoro::Task<void> reload();
};

extern const reactive::AsyncNotifierFamily<TeamList, QString> teamListProvider;
extern const reactive::AsyncNotifierFamily<PartnerTeamList, QString> partnerTeamListProvider;

// Never an error: screens simply show no partner links when it cannot be read.
extern const reactive::FutureProvider<QList<PartnerSummary>> partnersProvider;

struct PartnerTeamRights {
    bool canManage = false;
    bool canRead = false;
    bool operator==(const PartnerTeamRights &) const = default;
};
// Reading a partner's team and managing it take the same right.
extern const reactive::Family<PartnerTeamRights, QString> partnerTeamRightsProvider;

} // namespace vo
