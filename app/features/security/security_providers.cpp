#include "app/features/security/security_providers.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/auth/passkey_login_preference.h"

namespace vo {

QCoro::Task<SecurityOverview> SecurityOverviewNotifier::build()
{
    std::shared_ptr<OrbendSecurityClient> client = ref().watch(orbendSecurityClientProvider);
    co_return co_await client->get();
}

void SecurityOverviewNotifier::gate()
{
    requireActionsAllowed(ref().read(actingAsProvider));
}

std::shared_ptr<OrbendSecurityClient> SecurityOverviewNotifier::client()
{
    return ref().read(orbendSecurityClientProvider);
}

QCoro::Task<void> SecurityOverviewNotifier::reload()
{
    auto hold = this->hold();
    if (!mounted())
        co_return;
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    setLoading();
    try {
        SecurityOverview overview = co_await client->get();
        if (mounted())
            setData(std::move(overview));
    } catch (...) {
        if (mounted())
            setError(std::current_exception());
    }
}

QCoro::Task<void> SecurityOverviewNotifier::setPasskeyLogin(bool enabled)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    std::shared_ptr<PasskeyLoginPreference> preference = ref().read(passkeyLoginPreferenceProvider);
    co_await client->setPasskeyLogin(enabled);
    co_await preference->write(enabled);
    co_await reload();
}

QCoro::Task<PasskeySummary> SecurityOverviewNotifier::addPasskey(QString name, std::optional<QString> stepUp)
{
    auto hold = this->hold();
    gate();
    const SecurityOverview *held = state().valueOrNull();
    const bool first = !held || held->passkeys.empty();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    std::shared_ptr<PasskeyBridge> bridge = ref().read(passkeyBridgeProvider);
    std::shared_ptr<PasskeyLoginPreference> preference = ref().read(passkeyLoginPreferenceProvider);

    PasskeyRegistrationOptions options = co_await client->passkeyOptions(std::move(stepUp));
    boost::json::object credential = co_await bridge->registerPasskey(std::move(options.options));
    PasskeySummary added = co_await client->addPasskey(options.challengeId, std::move(credential), name);
    // The first passkey is the one the user will want to sign in with.
    if (first)
        co_await preference->write(true);
    co_await reload();
    co_return added;
}

QCoro::Task<void> SecurityOverviewNotifier::renamePasskey(QString passkeyId, QString name)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_await client->renamePasskey(std::move(passkeyId), std::move(name));
    co_await reload();
}

QCoro::Task<void> SecurityOverviewNotifier::deletePasskey(QString passkeyId, QString stepUp)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_await client->deletePasskey(std::move(passkeyId), std::move(stepUp));
    co_await reload();
}

QCoro::Task<StepUpCodeSent> SecurityOverviewNotifier::phoneVerifySend()
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_return co_await client->phoneVerifySend();
}

QCoro::Task<void> SecurityOverviewNotifier::phoneVerify(QString code)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_await client->phoneVerify(std::move(code));
    co_await reload();
}

QCoro::Task<StepUpChallenge> SecurityOverviewNotifier::securityChallenge()
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_return co_await client->challenge();
}

QCoro::Task<void> SecurityOverviewNotifier::allowApprover(QString deviceId)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_await client->allowApprover(std::move(deviceId));
    co_await reload();
}

QCoro::Task<void> SecurityOverviewNotifier::removeApprover(QString deviceId)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_await client->removeApprover(std::move(deviceId));
    co_await reload();
}

const reactive::AsyncNotifierProvider<SecurityOverviewNotifier>
    securityOverviewProvider(QStringLiteral("securityOverviewProvider"));

const reactive::Provider<bool> securitySectionVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("securitySectionVisibleProvider"),
                             [](reactive::Ref &ref) { return !ref.watch(isActingProvider); });

const reactive::Provider<SecurityClock> securityClockProvider = reactive::Provider<SecurityClock>(
    QStringLiteral("securityClockProvider"),
    [](reactive::Ref &ref) -> SecurityClock { return ref.watch(freshnessClockProvider); });

} // namespace vo
