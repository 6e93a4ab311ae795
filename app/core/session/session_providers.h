#pragma once

// The session as every layer reads it. The sign-in feature holds the session;
// the composition binds it here, so that the site scope, the cache and the
// HTTP chain follow the session without knowing how users sign in.

#include "app/domain/entities/auth_state.h"
#include "app/domain/entities/person_name.h"
#include "app/domain/entities/vo_claims.h"
#include "lib/reactive/reactive.h"

#include <optional>

namespace vo {

// The session value: loading until the first answer, then the session state.
// No default: the composition (and tests) bind it to the sign-in feature's session.
extern const reactive::Provider<reactive::AsyncValue<AuthState>> sessionStateProvider;

// The signed-in session, none in every other state.
const Authenticated *signedInSessionOf(const reactive::AsyncValue<AuthState> &session);

// Who is signed in, as requests and kept work are tied to them: the
// subject, else the e-mail; empty while nobody is signed in.
QString sessionSubjectOf(const reactive::AsyncValue<AuthState> &session);

// The signed-in user's own claims, whatever view-as session is active; none
// in every other session state.
extern const reactive::Provider<std::optional<VoClaims>> realClaimsProvider;

// The signed-in user's own super-admin flag, whoever they are viewing as;
// false without real claims.
extern const reactive::Provider<bool> realSuperAdminProvider;

// Who the app is shown for: the viewed user during a view-as session, else
// the signed-in user (whose subject is the user name; the name is the one the
// sign-in gave, when it gave one).
struct EffectiveIdentity {
    QString email;
    std::optional<QString> name;
    QString username;
    bool operator==(const EffectiveIdentity &) const = default;
};

// None while nobody is signed in and no view-as session runs.
extern const reactive::Provider<std::optional<EffectiveIdentity>> effectiveIdentityProvider;

// The active site's people by address, as far as the client knows them (the
// composition binds the site's team where the effective user may read it);
// empty by default.
extern const reactive::Provider<QHash<QString, QString>> sitePeopleNamesProvider;

// The people screens name where the backend gives an address: the site's
// people and the effective user, who is named by their own name too.
extern const reactive::Provider<KnownPeople> knownPeopleProvider;

// The viewed user's claims while an administrator views the app as someone
// else, none otherwise.
extern const reactive::Provider<std::optional<VoClaims>> viewAsClaimsProvider;

// The effective claims every right is checked against: the viewed user's
// during a view-as session, else the signed-in user's, else none.
extern const reactive::Provider<std::optional<VoClaims>> voClaimsProvider;

} // namespace vo
