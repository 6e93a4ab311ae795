#include "app/features/team/team_providers.h"

#include "app/core/network/network_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/admin/read_only_gate.h"

namespace vo {

namespace {

using Members = QList<TeamMember>;

// Loading (the list shown meanwhile), then the list read again. The element's
// generation drops a read that a newer one overtook, so the reload started
// last is the one that ends up shown, whichever finishes first.
template <typename Family, typename Self>
QCoro::Task<void> reloadList(Self &self, const Family &family)
{
    auto hold = self.hold();
    if (!self.mounted())
        co_return;
    reactive::Container &container = self.ref().container();
    const auto me = family(self.arg());
    container.invalidate(me);
    async::SharedTask<Members> next = container.read(me.future());
    try {
        co_await next;
    } catch (...) {
        // The failure is the list's state now; the screens show it from there.
    }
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
    std::shared_ptr<OrbendTeamClient> client = ref().watch(orbendTeamClientProvider);
    co_return co_await client->listTeam(slug);
}

QCoro::Task<void> TeamList::reload() { return reloadList(*this, teamListProvider); }

QCoro::Task<AddMemberOutcome> TeamList::addMember(QString email, VoRole role)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString site = arg();
    const AddMemberResult result = co_await client->addMember(site, email, role);
    co_await reload();
    co_return result.outcome;
}

QCoro::Task<void> TeamList::setPhone(QString username, std::optional<QString> numberE164)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString site = arg();
    co_await client->setPhone(site, username, numberE164);
    co_await reload();
}

QCoro::Task<void> TeamList::resetPassword(QString username)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString site = arg();
    co_await client->resetPassword(site, username);
    co_await reload();
}

QCoro::Task<void> TeamList::resendInvite(QString username)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString site = arg();
    co_await client->resendInvite(site, username);
    co_await reload();
}

QCoro::Task<void> TeamList::removeMember(QString username, VoRole role)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString site = arg();
    co_await client->removeMember(site, username, role);
    co_await reload();
}

QCoro::Task<void> TeamList::setRole(QString username, VoRole current, VoRole next)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString site = arg();
    co_await client->setRole(site, username, current, next);
    co_await reload();
}

QCoro::Task<Members> PartnerTeamList::build(const QString &partner)
{
    const QString slug = partner;
    followViewedIdentity(ref());
    std::shared_ptr<OrbendTeamClient> client = ref().watch(orbendTeamClientProvider);
    co_return co_await client->listPartnerTeam(slug);
}

QCoro::Task<void> PartnerTeamList::reload() { return reloadList(*this, partnerTeamListProvider); }

QCoro::Task<AddMemberOutcome> PartnerTeamList::addMember(QString email, VoRole role)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString partner = arg();
    const AddMemberResult result = co_await client->addPartnerMember(partner, email, role);
    co_await reload();
    co_return result.outcome;
}

QCoro::Task<void> PartnerTeamList::removeMember(QString username, VoRole role)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString partner = arg();
    co_await client->removePartnerMember(partner, username, role);
    co_await reload();
}

QCoro::Task<void> PartnerTeamList::setRole(QString username, VoRole current, VoRole next)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendTeamClient> client = ref().read(orbendTeamClientProvider);
    const QString partner = arg();
    co_await client->setPartnerRole(partner, username, current, next);
    co_await reload();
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
