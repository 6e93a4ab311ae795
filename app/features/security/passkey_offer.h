#pragma once

// After a password sign-in, a one-time offer to set up a passkey on this
// device, so that the next sign-in and every command check need no password.

#include "app/core/config/preferences.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/auth/session_strategy.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace vo {

inline const PrefKey<bool> kPasskeyOfferShown{"passkey_offer_shown", false};

// Whether the offer has been made on this device. Once marked it stays so,
// across sign-outs, users and restarts.
class PasskeyOfferShownNotifier final : public reactive::Notifier<bool> {
public:
    bool build() override;
    bool isShown() const { return state(); }
    void markShown();
};

extern const reactive::NotifierProvider<PasskeyOfferShownNotifier> passkeyOfferShownProvider;

// The question's wording.
SolvaneConfirmSpec passkeyOfferSpec(bool isWeb);

// Makes the offer over `root` (the router's root view) when the session
// began with a password and nothing rules it out; true when it asked.
QCoro::Task<bool> maybeOfferPasskeySignIn(reactive::Container &container, QPointer<QWidget> root);

// The same for a session that began by `method`.
QCoro::Task<bool> offerPasskeySignIn(reactive::Container &container, SignInMethod method,
                                     QPointer<QWidget> root);

} // namespace vo
