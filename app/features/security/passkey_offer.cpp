#include "app/features/security/passkey_offer.h"

#include "app/core/config/config_providers.h"
#include "app/core/error/report_error.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/demo_session.h"
#include "app/features/security/enrollment_flow.h"
#include "app/features/security/security_texts.h"
#include "app/features/stepup/orbend_security_client.h"

namespace vo {

namespace {

// The preferences store, or none where start-up has not provided one (the
// mark then lives in memory only).
std::shared_ptr<Preferences> preferencesOf(reactive::Ref &ref)
{
    try {
        return ref.read(sharedPreferencesProvider);
    } catch (const reactive::ProviderNotOverridden &) {
        return nullptr;
    }
}

} // namespace

bool PasskeyOfferShownNotifier::build()
{
    std::shared_ptr<Preferences> prefs = preferencesOf(ref());
    return prefs && prefs->get(kPasskeyOfferShown);
}

void PasskeyOfferShownNotifier::markShown()
{
    setState(true);
    if (std::shared_ptr<Preferences> prefs = preferencesOf(ref()))
        prefs->set(kPasskeyOfferShown, true);
}

SolvaneConfirmSpec passkeyOfferSpec(bool isWeb)
{
    const QString x = passkeyConfirmWording(isWeb);
    return SolvaneConfirmSpec{
        QStringLiteral("Use ") + x + QStringLiteral(" next time?"),
        QStringLiteral("Sign in with ") + x +
            QStringLiteral(" instead of typing your password, and use it to verify plant commands. You can "
                           "change this in Settings."),
        QStringLiteral("Set up"),
    };
}

QCoro::Task<bool> maybeOfferPasskeySignIn(reactive::Container &container, QPointer<QWidget> root)
{
    // Without the sign-in notifier no sign-in happened here to offer after.
    const SignInMethod method = container.exists(authProvider)
                                    ? container.notifier(authProvider).signInMethod()
                                    : SignInMethod::restored;
    co_return co_await offerPasskeySignIn(container, method, std::move(root));
}

QCoro::Task<bool> offerPasskeySignIn(reactive::Container &container, SignInMethod method,
                                     QPointer<QWidget> root)
{
    // Each check in this order; all but the overview read end silently.
    if (method != SignInMethod::password)
        co_return false;
    if (container.read(passkeyOfferShownProvider))
        co_return false;
    if (container.read(demoSessionProvider))
        co_return false;
    if (container.read(isActingProvider))
        co_return false;
    const bool isWeb = container.read(isWebProvider);
    std::shared_ptr<PasskeyBridge> bridge = container.read(passkeyBridgeProvider);
    bool authenticator = false;
    try {
        if (bridge)
            authenticator = co_await bridge->isPlatformAuthenticatorAvailable();
    } catch (...) {
        authenticator = false; // the bridge promises not to fail; a fault reads as no
    }
    if (!authenticator)
        co_return false; // unmarked: a later sign-in with an authenticator is offered

    std::shared_ptr<OrbendSecurityClient> client = container.read(orbendSecurityClientProvider);
    std::optional<SecurityOverview> overview;
    try {
        overview = co_await client->get();
    } catch (...) {
        // Unmarked, so that the next password sign-in tries again.
        reportError(std::current_exception(), QStringLiteral("passkey offer"));
        co_return false;
    }
    if (!overview->passkeys.empty()) {
        container.notifier(passkeyOfferShownProvider).markShown();
        co_return false;
    }
    if (!root)
        co_return false;
    // Marked before asking: however the question ends, it is not asked again.
    container.notifier(passkeyOfferShownProvider).markShown();
    SolvaneConfirmSpec question = passkeyOfferSpec(isWeb);
    QString key = QStringLiteral("passkey-offer");
    const bool accepted = co_await showSolvaneConfirm(root, std::move(question), std::move(key));
    if (accepted && root)
        co_await showEnrollmentFlow(root, container, true);
    co_return true;
}

const reactive::NotifierProvider<PasskeyOfferShownNotifier> passkeyOfferShownProvider =
    reactive::NotifierProvider<PasskeyOfferShownNotifier>(QStringLiteral("passkeyOfferShownProvider"))
        .keepAlive();

} // namespace vo
