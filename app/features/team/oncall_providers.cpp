#include "app/features/team/oncall_providers.h"

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/team/oncall_board_providers.h"

namespace vo {

QCoro::Task<OnCallSnapshot> SiteOnCall::build(const QString &clientId)
{
    const QString site = clientId;
    // The snapshot was read as the identity that viewed it: another one reads it again.
    const std::weak_ptr<reactive::Ref> weak = ref().weak_from_this();
    ref().listen(actingAsProvider, [weak](const auto &) {
        if (auto r = weak.lock(); r && r->mounted())
            r->invalidateSelf();
    });
    // Only those who may read the site's on-call are asked for it (see onCallRights).
    if (!ref().watch(onCallRightsProvider(site)).canRead)
        throw AuthException(QStringLiteral("Forbidden"), AuthFailureReason::unauthorized);
    std::shared_ptr<OrbendOnCallClient> client = ref().watch(orbendOnCallClientProvider);
    co_return co_await client->read(site);
}

const reactive::AsyncNotifierFamily<SiteOnCall, QString>
    siteOnCallProvider(QStringLiteral("siteOnCallProvider"));

const reactive::Family<OnCallIndex, QString> siteOnCallIndexProvider(
    QStringLiteral("siteOnCallIndexProvider"), [](reactive::Ref &ref, QString clientId) {
        const reactive::AsyncValue<OnCallSnapshot> &value = ref.watch(siteOnCallProvider(clientId));
        if (value.hasError())
            return OnCallIndex();
        const OnCallSnapshot *snapshot = value.valueOrNull();
        return OnCallIndex::of(snapshot ? std::optional<OnCallSnapshot>(*snapshot) : std::nullopt);
    });

} // namespace vo
