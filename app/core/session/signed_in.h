#pragma once

// Whether a user is signed in, as the live feeds and the alert socket ask it.

#include "lib/reactive/reactive.h"

namespace vo {

// True exactly when the session's value is the signed-in state; while the
// session reloads or after it failed, the value it held before counts. False
// when signed out, in a pending challenge, or without a value. Disposed when
// unwatched.
extern const reactive::Provider<bool> authIsSignedInProvider;

} // namespace vo
