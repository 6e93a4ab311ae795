#pragma once

#include <QCoroTask>
#include <QString>

namespace vo {

// The session's face towards the HTTP clients.
class AuthTokenController {
public:
    virtual ~AuthTokenController() = default;
    // A valid ID token, refreshed first when it is about to expire. Fails with
    // AuthException when there is no session.
    virtual QCoro::Task<QString> getIdToken() = 0;
    // Refreshes now and gives the new ID token. A refusal fails with an
    // AuthException; an unreachable sign-in service with reason unreachable
    // (or a NetworkException).
    virtual QCoro::Task<QString> forceRefresh() = 0;
    // Drops the stored session without asking anybody.
    virtual QCoro::Task<> forceLogout() = 0;
};

} // namespace vo
