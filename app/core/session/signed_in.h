#pragma once

// Whether a user is signed in, and who, as the live feeds, the alert socket
// and the other connections opened for the signed-in user ask it.

#include "lib/reactive/reactive.h"

#include <QString>

#include <functional>
#include <optional>

namespace vo {

// True exactly when the session's value is the signed-in state; while the
// session reloads or after it failed, the value it held before counts. False
// when signed out, in a pending challenge, or without a value. Disposed when
// unwatched.
extern const reactive::Provider<bool> authIsSignedInProvider;

// A count that moves on whenever who the signed-in user is, or what they may
// see, has been read anew and found changed while they stayed signed in (an
// account removed from a site, roles taken away): what was opened for them
// before is opened again. Kept alive.
class IdentityGeneration final : public reactive::Notifier<quint64> {
public:
    quint64 build() override { return 0; }
    void bump() { setState(state() + 1); }
};
extern const reactive::NotifierProvider<IdentityGeneration> identityGenerationProvider;

// Who the live connections and the per-user subscriptions are opened for:
// the signed-in subject (else the e-mail) and the identity generation. None
// while nobody is signed in. A sign-out, another account signed in over the
// session, and a bump each make it another value.
struct LiveIdentity {
    QString subject;
    quint64 generation = 0;
    bool operator==(const LiveIdentity &) const = default;
};
extern const reactive::Provider<std::optional<LiveIdentity>> liveIdentityProvider;

// For a provider whose value is opened for the signed-in user (a socket, a
// subscription): watches the live identity, fails with `signedOutMessage`
// while nobody is signed in, and runs `stop` at once when the identity it was
// built for gives way, whether or not anyone reads the provider then; its
// next read builds it for the new identity. Without this, a connection that
// nobody reads at the moment (the sign-in screen shows no shell) would go on
// carrying what the previous user may see. `stop` runs at most once.
LiveIdentity openForLiveIdentity(reactive::Ref &ref, const char *signedOutMessage,
                                 std::function<void()> stop);

} // namespace vo
