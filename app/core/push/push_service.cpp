/*
 * Gives the wording and names for push states, and the service that stands in when no platform
 * push exists. The no-op service reports an undetermined permission, no token and no settings
 * page, so callers run their usual paths without a null check. Permission and registration names
 * end up in the registrar's log messages, and the registration name also forms the text of
 * PushTokenUnavailable.
 */
#include "app/core/push/push_service.h"

namespace vo {

QString pushUnsupportedLeadSentence(PushUnsupportedReason reason)
{
    switch (reason) {
    case PushUnsupportedReason::notConfigured:
        // Shares the general sentence after the switch, which also covers a value outside the
        // enumeration. There is no default label, so a compiler can warn when a new reason is left
        // out.
        break;
    case PushUnsupportedReason::windowsNoIdentity:
        return QStringLiteral("This installation has no package identity, so Windows cannot deliver push.");
    case PushUnsupportedReason::windowsElevated:
        return QStringLiteral("Push is unavailable while the app runs as administrator.");
    case PushUnsupportedReason::windowsRuntimeMissing:
        return QStringLiteral("The Windows App Runtime is missing.");
    }
    return QStringLiteral("Push alerts aren't available in this build.");
}

QString pushPermissionName(PushPermission p)
{
    switch (p) {
    case PushPermission::authorized:
        return QStringLiteral("authorized");
    case PushPermission::denied:
        return QStringLiteral("denied");
    case PushPermission::notDetermined:
        // Leaves the switch for the final return, so an unexpected value also reads as
        // notDetermined.
        break;
    }
    return QStringLiteral("notDetermined");
}

QString pushRegistrationName(PushRegistration r)
{
    switch (r) {
    case PushRegistration::registered:
        return QStringLiteral("registered");
    case PushRegistration::noToken:
        return QStringLiteral("noToken");
    case PushRegistration::elevated:
        return QStringLiteral("elevated");
    case PushRegistration::failed:
        return QStringLiteral("failed");
    case PushRegistration::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// m_what is built from toString, which reads m_reason, so m_reason must stay declared first in the
// class. The text is stored because what() returns a pointer into it.
PushTokenUnavailable::PushTokenUnavailable(PushRegistration reason)
    : m_reason(reason), m_what(toString().toStdString())
{}

QString PushTokenUnavailable::toString() const
{
    return QStringLiteral("PushTokenUnavailable(") + pushRegistrationName(m_reason) + QLatin1Char(')');
}

QCoro::Task<PushPermission> NoopPushService::permissionStatus()
{
    co_return PushPermission::notDetermined;
}
QCoro::Task<PushPermission> NoopPushService::requestPermission()
{
    // Asks nobody and gives the same answer as permissionStatus, so a request never appears to
    // change the permission.
    co_return PushPermission::notDetermined;
}
QCoro::Task<std::optional<QString>> NoopPushService::token()
{
    // registerWith does not get this far with the no-op service, because it returns as soon as
    // isSupported is false.
    co_return std::nullopt;
}
QCoro::Task<bool> NoopPushService::openSystemSettings()
{
    co_return false;
}

const reactive::Provider<std::shared_ptr<PushService>> pushServiceProvider =
    reactive::Provider<std::shared_ptr<PushService>>(
        QStringLiteral("pushServiceProvider"),
        [](reactive::Ref &) -> std::shared_ptr<PushService> { return std::make_shared<NoopPushService>(); })
        .keepAlive();

} // namespace vo

#include "moc_push_service.cpp"
