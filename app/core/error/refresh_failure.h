#pragma once

#include <exception>

namespace vo {

// The user pool's code for a refresh token it will not take: revoked, expired
// or never issued.
inline constexpr auto kRefreshTokenRefusedCode = "NotAuthorizedException";

// What a failed token refresh means for the session. Only a refusal of the
// refresh token itself ends it; everything else keeps it.
enum class RefreshFailure {
    refused,     // the refresh token was refused: sign out
    unreachable, // offline, timed out, or the sign-in service is down
    other,       // throttled, a TLS or unknown transport failure, a broken answer, anything unexpected
};

// The one reading of a refresh failure, shared by the restore at start and the
// refresh after a 401.
RefreshFailure classifyRefreshFailure(const std::exception_ptr &failure);

} // namespace vo
