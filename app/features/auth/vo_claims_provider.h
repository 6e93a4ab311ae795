#pragma once

#include "app/domain/entities/vo_claims.h"
#include "app/features/admin/acting_as_providers.h"
#include "app/features/auth/auth_notifier.h"

#include <optional>

namespace vo {

// The signed-in user's own claims, whatever view-as session is active; none
// in every other session state.
inline const auto realClaimsProvider =
    reactive::Provider<std::optional<VoClaims>>(QStringLiteral("realClaimsProvider"), [](reactive::Ref &ref) {
        const auto session = ref.watch(authProvider);
        if (session.isLoading() || session.hasError())
            return std::optional<VoClaims>();
        const AuthState *state = session.valueOrNull();
        const auto *signedIn = state ? std::get_if<Authenticated>(state) : nullptr;
        return signedIn ? std::optional<VoClaims>(signedIn->claims) : std::nullopt;
    });

// The viewed user's claims while an administrator views the app as someone
// else, none otherwise.
inline const auto viewAsClaimsProvider =
    reactive::Provider<std::optional<VoClaims>>(QStringLiteral("viewAsClaimsProvider"), [](reactive::Ref &ref) {
        const std::optional<ActingAs> acting = ref.watch(actingAsProvider);
        return acting ? std::optional<VoClaims>(acting->claims) : std::nullopt;
    });

// The effective claims every right is checked against: the viewed user's
// during a view-as session, else the signed-in user's, else none.
inline const auto voClaimsProvider =
    reactive::Provider<std::optional<VoClaims>>(QStringLiteral("voClaimsProvider"), [](reactive::Ref &ref) {
        if (auto viewed = ref.watch(viewAsClaimsProvider))
            return viewed;
        return ref.watch(realClaimsProvider);
    });

} // namespace vo
