#pragma once

#include <QDateTime>
#include <QString>

namespace vo {

// One session's token set as the sign-in service hands it out.
struct AuthTokens {
    QString idToken;     // the bearer token of every backend call
    QString accessToken; // empty where the source gave none
    QString refreshToken;
    QDateTime expiry;
    bool operator==(const AuthTokens &) const = default;
};

} // namespace vo
