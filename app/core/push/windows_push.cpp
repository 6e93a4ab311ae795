#include "app/core/push/windows_push.h"

namespace vo {

std::optional<WindowsPushUnavailable> windowsPushUnavailable(const WindowsPushCapabilities &caps)
{
    if (caps.runtimeError)
        return WindowsPushUnavailable::runtimeMissing;
    if (caps.noPackageIdentity)
        return WindowsPushUnavailable::noIdentity;
    if (!caps.runsUnelevated || caps.lastChannelError == kWrongServerIdentity)
        return WindowsPushUnavailable::elevated;
    if (caps.unsupported)
        return WindowsPushUnavailable::unsupported;
    return std::nullopt;
}

std::optional<PushUnsupportedReason> windowsUnsupportedReason(const WindowsPushCapabilities &caps)
{
    const auto why = windowsPushUnavailable(caps);
    if (!why)
        return std::nullopt;
    switch (*why) {
    case WindowsPushUnavailable::noIdentity: return PushUnsupportedReason::windowsNoIdentity;
    case WindowsPushUnavailable::elevated: return PushUnsupportedReason::windowsElevated;
    case WindowsPushUnavailable::runtimeMissing:
    case WindowsPushUnavailable::unsupported: break;
    }
    return PushUnsupportedReason::windowsRuntimeMissing;
}

PushPermission windowsPermissionFromSetting(const std::optional<QString> &setting)
{
    const QString s = setting.value_or(QStringLiteral("unsupported"));
    if (s == QLatin1String("enabled"))
        return PushPermission::authorized;
    if (s == QLatin1String("disabledForApplication") || s == QLatin1String("disabledForUser")
        || s == QLatin1String("disabledByGroupPolicy") || s == QLatin1String("disabledByManifest"))
        return PushPermission::denied;
    return PushPermission::notDetermined;
}

std::optional<QString> windowsRefreshedChannel(const std::optional<QString> &lastHandedOut, const QString &fresh)
{
    if (fresh.isEmpty() || lastHandedOut == fresh)
        return std::nullopt;
    return fresh;
}

} // namespace vo
