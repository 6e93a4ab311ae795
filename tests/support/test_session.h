#pragma once

// A session that a test sets by hand, bound where the sign-in feature's
// session would be: the router, the site scope and the cache follow it.

#include "app/domain/entities/auth_state.h"
#include "app/routing/app_redirect.h"
#include "lib/reactive/reactive.h"

namespace vo::test {

class TestSession final : public reactive::Notifier<reactive::AsyncValue<AuthState>> {
public:
    reactive::AsyncValue<AuthState> build() override;
    // Loading, signed out (by the user's own sign-out or not), or signed in as
    // "operator@plant.example" with `claims`.
    void set(SessionStatus status, VoClaims claims = {}, bool signedOutBySelf = false);
    // Signed in as that session.
    void signIn(Authenticated session);
};

extern const reactive::NotifierProvider<TestSession> testSessionProvider;

// Binds the session every layer reads to testSessionProvider (signed out at first).
reactive::Override testSessionBinding();

} // namespace vo::test
