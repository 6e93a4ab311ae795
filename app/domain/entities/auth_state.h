#pragma once

#include "app/domain/entities/vo_claims.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include <variant>

namespace vo {

// A sign-in or restore is in progress.
struct AuthLoading {
    bool operator==(const AuthLoading &) const = default;
};

// No session; loggedOut only right after the user's own sign-out, ended when
// the backend ended a session that was held (its tokens were refused and
// could not be renewed), so that the sign-in screen can say why.
struct Unauthenticated {
    bool loggedOut = false;
    bool ended = false;
    // With ended: the account whose session it was, so that the sign-in
    // screen can offer it again; empty when unknown or for the demo account.
    QString email = {};
    bool operator==(const Unauthenticated &) const = default;
};

struct Authenticated {
    QString idToken;
    QString refreshToken;
    QDateTime expiresAt;
    QString subject;
    QString email;
    VoClaims claims;
    std::optional<QString> name; // the person's name, when the sign-in gave one

    QStringList entitledSites() const { return claims.entitledSites(); }
    bool operator==(const Authenticated &) const = default;
};

// The password sign-in must set a new password first.
struct NewPasswordRequired {
    // The user's monitoring and alerting logins were merged into this one,
    // whose password is now to be set; false for a first sign-in.
    bool mergedLogins = false;
    bool operator==(const NewPasswordRequired &) const = default;
};

// A passkey sign-in must be completed with a one-time code.
struct PasskeyTotpRequired {
    bool operator==(const PasskeyTotpRequired &) const = default;
};

using AuthState = std::variant<AuthLoading, Unauthenticated, Authenticated, NewPasswordRequired, PasskeyTotpRequired>;

} // namespace vo
