#include "app/core/error/team_error_text.h"

namespace vo {

QString teamErrorText(const AppException &error)
{
    // Read-only, conflict and unsettled-write messages are already sentences
    // for the user (the gate's own, the backend's detail, or what a read after
    // a lost answer showed); the rest get a fixed one.
    if (dynamic_cast<const ActingReadOnlyException *>(&error))
        return error.message();
    if (const auto *auth = dynamic_cast<const AuthException *>(&error)) {
        if (auth->reason == AuthFailureReason::actingReadOnly)
            return error.message();
        if (auth->reason == AuthFailureReason::unauthorized)
            return QStringLiteral("You do not have permission to do that.");
    }
    if (dynamic_cast<const ConflictException *>(&error) ||
        dynamic_cast<const WriteUnsettledException *>(&error))
        return error.message();
    if (dynamic_cast<const AuthException *>(&error))
        return QStringLiteral("Your session expired. Sign in again.");
    if (dynamic_cast<const NetworkException *>(&error))
        return QStringLiteral("Check your connection and try again.");
    return QStringLiteral("Something went wrong. Please try again.");
}

QString teamErrorText(const std::exception_ptr &error)
{
    if (const AppExceptionPtr app = appExceptionOf(error))
        return teamErrorText(*app);
    return QStringLiteral("Something went wrong. Please try again.");
}

} // namespace vo
