#include "app/features/team/team_providers.h"

#include "app/core/network/network_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/team/team_write_check.h"

#include <type_traits>

namespace vo {

namespace team_writes {
// What a write that answers nothing gives back (QCoro keeps no std::monostate).
// Outside the anonymous namespace: coroutine frames that hold it are not local.
struct TeamWriteMade {};
} // namespace team_writes

namespace {

using Members = QList<TeamMember>;
using team_writes::TeamWriteMade;
template <typename R> using TeamCall = std::function<QCoro::Task<R>(std::shared_ptr<OrbendTeamClient>, QString)>;
using TeamRead = std::function<QCoro::Task<Members>(std::shared_ptr<OrbendTeamClient>, QString)>;

const QString kNotReread = QStringLiteral(
    "This change may have been saved, but the roster could not be refreshed — pull to refresh before trying again.");
const QString kNotTold =
    QStringLiteral("This change may have been saved, but the roster can't tell. Check before trying again.");

// Loading (the list shown meanwhile), then the list read again; none when
// that read failed. The element's generation drops a read that a newer one
// overtook, so the reload started last is the one that ends up shown,
// whichever finishes first.
template <typename Family, typename Self>
QCoro::Task<std::optional<Members>> reloadList(Self &self, const Family &family)
{
    auto hold = self.hold();
    std::optional<Members> read;
    if (!self.mounted())
        co_return read;
    reactive::Container &container = self.ref().container();
    const auto me = family(self.arg());
    container.invalidate(me);
    async::SharedTask<Members> next = container.read(me.future());
    try {
        read = co_await next;
    } catch (...) {
        // The failure is the list's state now; the screens show it from there.
    }
    co_return read;
}

// A removal answered 404: the backend has no such member, which is what was asked.
bool removalFoundNobody(const TeamWriteIntent &intent, const std::exception_ptr &failure)
{
    if (intent.kind != TeamWriteKind::remove)
        return false;
    const AppExceptionPtr app = appExceptionOf(failure);
    const auto *api = dynamic_cast<const ApiException *>(app.get());
    return api && api->status == 404;
}

template <typename R> R resultOfCheck(const TeamWriteCheck &check)
{
    if constexpr (std::is_same_v<R, AddMemberResult>)
        return AddMemberResult{check.outcome.value_or(AddMemberOutcome::alreadyMember)};
    else
        return R{};
}

// One write of a team list: the read-only gate, the call, then the list read
// again, unless the backend refused the write (the list then stays as it
// was). When the answer was lost the list read again decides what the caller
// hears; with the page gone it is read for that alone.
template <typename R, typename Family, typename Self>
QCoro::Task<R> writeThenRead(Self &self, const Family &family, TeamWriteIntent intent, TeamCall<R> call,
                             TeamRead read)
{
    auto hold = self.hold();
    requireActionsAllowed(self.ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = self.ref().read(orbendTeamClientProvider);
    const QString key = self.arg();
    const Members *shown = self.state().valueOrNull();
    const Members before = shown ? *shown : Members();
    std::optional<R> result;
    std::exception_ptr failure;
    try {
        result = co_await call(client, key);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool unknown = failure && writeOutcomeUnknown(failure);
    const bool gone = failure && removalFoundNobody(intent, failure);
    if (failure && !unknown && !gone) {
        // A refused write changed nothing, but what refused it (a role changed
        // meanwhile, someone else's edit) is on the backend: the list is read
        // again so that it shows what the refusal speaks of.
        if (self.mounted())
            co_await reloadList(self, family);
        std::rethrow_exception(failure);
    }

    std::optional<Members> after;
    if (self.mounted()) {
        after = co_await reloadList(self, family);
    } else if (unknown) {
        try {
            after = co_await read(client, key);
        } catch (...) {
            // Told below: the change may have been saved.
        }
    }
    if (!failure)
        co_return std::move(*result);
    if (gone) {
        R done{};
        co_return done;
    }
    if (!after)
        throw TeamWriteUnconfirmed(kNotReread);
    const TeamWriteCheck check = checkTeamWrite(intent, before, *after);
    if (check.verdict == TeamWriteVerdict::notDone)
        std::rethrow_exception(failure);
    if (check.verdict == TeamWriteVerdict::unclear)
        throw TeamWriteUnconfirmed(kNotTold);
    R done = resultOfCheck<R>(check);
    co_return done;
}

using TeamVoidCall = std::function<QCoro::Task<void>(std::shared_ptr<OrbendTeamClient>, QString)>;

// The same for a write that answers nothing.
template <typename Family, typename Self>
QCoro::Task<void> writeThenReadVoid(Self &self, const Family &family, TeamWriteIntent intent, TeamVoidCall call,
                                    TeamRead read)
{
    TeamCall<TeamWriteMade> made = [call](std::shared_ptr<OrbendTeamClient> client,
                                          QString key) -> QCoro::Task<TeamWriteMade> {
        co_await call(std::move(client), std::move(key));
        co_return TeamWriteMade();
    };
    co_await writeThenRead(self, family, std::move(intent), std::move(made), std::move(read));
}

TeamWriteIntent siteIntent(TeamWriteKind kind, QString username)
{
    TeamWriteIntent intent;
    intent.kind = kind;
    intent.username = std::move(username);
    intent.own = MemberOrigin::site;
    return intent;
}

TeamWriteIntent partnerIntent(TeamWriteKind kind, QString username)
{
    TeamWriteIntent intent = siteIntent(kind, std::move(username));
    intent.own = MemberOrigin::partner;
    return intent;
}

QCoro::Task<Members> readSiteTeam(std::shared_ptr<OrbendTeamClient> client, QString site)
{
    return client->listTeam(std::move(site));
}

QCoro::Task<Members> readPartnerTeam(std::shared_ptr<OrbendTeamClient> client, QString partner)
{
    return client->listPartnerTeam(std::move(partner));
}

// The list is read again when another identity is viewed.
void followViewedIdentity(reactive::Ref &ref)
{
    const std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    ref.listen(actingAsProvider, [weak](const auto &) {
        if (auto r = weak.lock(); r && r->mounted())
            r->invalidateSelf();
    });
}

// Reading a team takes the right to manage it. Without it (the app viewed as
// an operator, a role taken away) nothing is asked that the backend would
// refuse: the list fails at once, as the refusal would. Watched, so the list
// is read once the right is there again.
void requireTeamRight(reactive::Ref &ref, bool partner, const QString &slug)
{
    const bool allowed =
        ref.watch(voClaimsProvider.select([partner, slug](const std::optional<VoClaims> &claims) {
            return claims && (partner ? claims->canManagePartnerTeam(slug) : claims->canManageTeam(slug));
        }));
    if (!allowed)
        throw AuthException(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized);
}

} // namespace

const reactive::Provider<std::shared_ptr<OrbendTeamClient>> orbendTeamClientProvider =
    reactive::Provider<std::shared_ptr<OrbendTeamClient>>(QStringLiteral("orbendTeamClientProvider"),
                                                          [](reactive::Ref &ref) {
                                                              return std::make_shared<OrbendTeamClient>(
                                                                  ref.watch(orbendHttpProvider));
                                                          });

QCoro::Task<Members> TeamList::build(const QString &site)
{
    const QString slug = site;
    followViewedIdentity(ref());
    requireTeamRight(ref(), false, slug);
    std::shared_ptr<OrbendTeamClient> client = ref().watch(orbendTeamClientProvider);
    co_return co_await client->listTeam(slug);
}

QCoro::Task<void> TeamList::reload() { co_await reloadList(*this, teamListProvider); }

QCoro::Task<AddMemberOutcome> TeamList::addMember(QString email, VoRole role)
{
    TeamWriteIntent intent = siteIntent(TeamWriteKind::add, QString());
    intent.email = email;
    intent.role = role;
    TeamCall<AddMemberResult> call = [email, role](std::shared_ptr<OrbendTeamClient> client, QString site) {
        return client->addMember(std::move(site), email, role);
    };
    const AddMemberResult result = co_await writeThenRead(*this, teamListProvider, intent, call, readSiteTeam);
    co_return result.outcome;
}

QCoro::Task<void> TeamList::setPhone(QString username, std::optional<QString> numberE164)
{
    TeamWriteIntent intent = siteIntent(TeamWriteKind::setPhone, username);
    intent.numberE164 = numberE164;
    return writeThenReadVoid(
        *this, teamListProvider, std::move(intent),
        [username, numberE164](std::shared_ptr<OrbendTeamClient> client, QString site) {
            return client->setPhone(std::move(site), username, numberE164);
        },
        readSiteTeam);
}

QCoro::Task<void> TeamList::resetPassword(QString username)
{
    return writeThenReadVoid(
        *this, teamListProvider, siteIntent(TeamWriteKind::resetPassword, username),
        [username](std::shared_ptr<OrbendTeamClient> client, QString site) {
            return client->resetPassword(std::move(site), username);
        },
        readSiteTeam);
}

QCoro::Task<void> TeamList::resendInvite(QString username)
{
    return writeThenReadVoid(
        *this, teamListProvider, siteIntent(TeamWriteKind::resendInvite, username),
        [username](std::shared_ptr<OrbendTeamClient> client, QString site) {
            return client->resendInvite(std::move(site), username);
        },
        readSiteTeam);
}

QCoro::Task<void> TeamList::removeMember(QString username, VoRole role)
{
    return writeThenReadVoid(
        *this, teamListProvider, siteIntent(TeamWriteKind::remove, username),
        [username, role](std::shared_ptr<OrbendTeamClient> client, QString site) {
            return client->removeMember(std::move(site), username, role);
        },
        readSiteTeam);
}

QCoro::Task<void> TeamList::setRole(QString username, VoRole current, VoRole next)
{
    TeamWriteIntent intent = siteIntent(TeamWriteKind::setRole, username);
    intent.role = next;
    return writeThenReadVoid(
        *this, teamListProvider, std::move(intent),
        [username, current, next](std::shared_ptr<OrbendTeamClient> client, QString site) {
            return client->setRole(std::move(site), username, current, next);
        },
        readSiteTeam);
}

QCoro::Task<Members> PartnerTeamList::build(const QString &partner)
{
    const QString slug = partner;
    followViewedIdentity(ref());
    requireTeamRight(ref(), true, slug);
    std::shared_ptr<OrbendTeamClient> client = ref().watch(orbendTeamClientProvider);
    co_return co_await client->listPartnerTeam(slug);
}

QCoro::Task<void> PartnerTeamList::reload() { co_await reloadList(*this, partnerTeamListProvider); }

QCoro::Task<AddMemberOutcome> PartnerTeamList::addMember(QString email, VoRole role)
{
    TeamWriteIntent intent = partnerIntent(TeamWriteKind::add, QString());
    intent.email = email;
    intent.role = role;
    TeamCall<AddMemberResult> call = [email, role](std::shared_ptr<OrbendTeamClient> client, QString partner) {
        return client->addPartnerMember(std::move(partner), email, role);
    };
    const AddMemberResult result =
        co_await writeThenRead(*this, partnerTeamListProvider, intent, call, readPartnerTeam);
    co_return result.outcome;
}

QCoro::Task<void> PartnerTeamList::removeMember(QString username, VoRole role)
{
    return writeThenReadVoid(
        *this, partnerTeamListProvider, partnerIntent(TeamWriteKind::remove, username),
        [username, role](std::shared_ptr<OrbendTeamClient> client, QString partner) {
            return client->removePartnerMember(std::move(partner), username, role);
        },
        readPartnerTeam);
}

QCoro::Task<void> PartnerTeamList::setRole(QString username, VoRole current, VoRole next)
{
    TeamWriteIntent intent = partnerIntent(TeamWriteKind::setRole, username);
    intent.role = next;
    return writeThenReadVoid(
        *this, partnerTeamListProvider, std::move(intent),
        [username, current, next](std::shared_ptr<OrbendTeamClient> client, QString partner) {
            return client->setPartnerRole(std::move(partner), username, current, next);
        },
        readPartnerTeam);
}

const reactive::AsyncNotifierFamily<TeamList, QString> teamListProvider(QStringLiteral("teamListProvider"));
const reactive::AsyncNotifierFamily<PartnerTeamList, QString>
    partnerTeamListProvider(QStringLiteral("partnerTeamListProvider"));

const reactive::FutureProvider<QList<PartnerSummary>> partnersProvider(
    QStringLiteral("partnersProvider"), [](reactive::Ref &ref) -> QCoro::Task<QList<PartnerSummary>> {
        followViewedIdentity(ref);
        std::shared_ptr<OrbendTeamClient> client = ref.watch(orbendTeamClientProvider);
        try {
            co_return co_await client->listPartners();
        } catch (...) {
            // No partner links is what a failed read shows.
        }
        co_return QList<PartnerSummary>();
    });

const reactive::Family<PartnerTeamRights, QString> partnerTeamRightsProvider(
    QStringLiteral("partnerTeamRightsProvider"), [](reactive::Ref &ref, QString partner) {
        const std::optional<VoClaims> &claims = ref.watch(voClaimsProvider);
        const bool allowed = claims && claims->canManagePartnerTeam(partner);
        return PartnerTeamRights{allowed, allowed};
    });

} // namespace vo
