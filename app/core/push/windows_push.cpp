/*
 * Turns the host's Windows push answers into the app's push service. Probed capabilities become a
 * reason why push is unavailable, and the notification setting becomes a permission. The service
 * calls the host over one channel for the launch toast, the setting and the channel URI, and
 * receives toast clicks over a second one. token() and the periodic refresh share the last URI
 * handed out, so a refresh announces a URI when it differs from that. Coroutines that touch the
 * service after an await first check that it still exists.
 */
#include "app/core/push/windows_push.h"

namespace vo {

std::optional<WindowsPushUnavailable> windowsPushUnavailable(const WindowsPushCapabilities &caps)
{
    if (caps.runtimeError)
        return WindowsPushUnavailable::runtimeMissing;
    if (caps.noPackageIdentity)
        return WindowsPushUnavailable::noIdentity;
    // Elevation is recognised in two ways: the probe says so, or the last channel request failed
    // with the matching code. The comparison is made in 64 bits, so the code must arrive as the
    // positive value 2147500053; a sign-extended 32-bit HRESULT would be negative and not match.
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
    // Four causes fold into three reasons: a missing runtime and an unsupported system both leave
    // the switch and are shown as windowsRuntimeMissing.
    switch (*why) {
    case WindowsPushUnavailable::noIdentity:
        return PushUnsupportedReason::windowsNoIdentity;
    case WindowsPushUnavailable::elevated:
        return PushUnsupportedReason::windowsElevated;
    case WindowsPushUnavailable::runtimeMissing:
    case WindowsPushUnavailable::unsupported:
        break;
    }
    return PushUnsupportedReason::windowsRuntimeMissing;
}

// Any text not listed here, including the "unsupported" that stands in for a missing answer, gives
// notDetermined. pushPermissionAskable answers true for that, so an unknown setting keeps the
// offer open rather than counting as a denial.
PushPermission windowsPermissionFromSetting(const std::optional<QString> &setting)
{
    const QString s = setting.value_or(QStringLiteral("unsupported"));
    if (s == QLatin1String("enabled"))
        return PushPermission::authorized;
    if (s == QLatin1String("disabledForApplication") || s == QLatin1String("disabledForUser") ||
        s == QLatin1String("disabledByGroupPolicy") || s == QLatin1String("disabledByManifest"))
        return PushPermission::denied;
    return PushPermission::notDetermined;
}

const reactive::Provider<std::optional<WindowsPushCapabilities>> windowsPushDiagnosticsProvider(
    QStringLiteral("windowsPushDiagnosticsProvider"),
    [](reactive::Ref &ref) -> std::optional<WindowsPushCapabilities> {
        // The cast gives null both for another kind of push service and for an empty pointer, and
        // either way there are no diagnostics.
        const auto *windows = dynamic_cast<const WindowsPushService *>(ref.watch(pushServiceProvider).get());
        return windows ? std::optional(windows->capabilities()) : std::nullopt;
    });

std::optional<QString> windowsRefreshedChannel(const std::optional<QString> &lastHandedOut,
                                               const QString &fresh)
{
    // An empty optional is unequal to any string, so the first URI passes even when token() has
    // handed out none. With "a" handed out, a fresh "a" gives none and a fresh "b" gives "b".
    if (fresh.isEmpty() || lastHandedOut == fresh)
        return std::nullopt;
    return fresh;
}

} // namespace vo

#include "lib/async/spawn.h"
#include "lib/platform/channel_call.h"

namespace vo {

namespace {

const QString kChannelName = QString::fromLatin1(kWnsChannel);
const QString kEventChannelName = QString::fromLatin1(kWnsEventChannel);

} // namespace

WindowsPushService::WindowsPushService(const platform::ChannelRegistry *registry,
                                       WindowsPushCapabilities capabilities, async::TimerSource &timers)
    : m_registry(registry), m_capabilities(std::move(capabilities)), m_timers(timers)
{}

// The registry can outlive the service, so the sink is replaced with an empty one to stop events
// being delivered here. The registry pointer may be null, but if set it must still be valid at
// this point.
WindowsPushService::~WindowsPushService()
{
    if (m_refresh)
        m_refresh->cancel();
    if (auto events = m_registry ? m_registry->channel(kEventChannelName) : nullptr)
        events->setEventSink({});
}

QCoro::Task<> WindowsPushService::start()
{
    // The service may be destroyed while the host is answering. The QPointer then reads null and
    // the coroutine ends before it touches a member.
    QPointer<WindowsPushService> self(this);
    const auto reply = co_await platform::call(m_registry, kChannelName, QStringLiteral("initialActivation"));
    if (!self)
        co_return;
    // A failed call or an answer that is not a string means there is no launch target; start-up
    // goes on to the event sink and the refresh timer.
    if (reply.ok() && reply.value.typeId() == QMetaType::QString) {
        if (const auto target = launchTarget(reply.value.toString()))
            emit deepLinkRoutes(*target);
    }
    if (auto events = m_registry ? m_registry->channel(kEventChannelName) : nullptr) {
        events->setEventSink([self](const QString &event, const QVariant &payload) {
            if (self)
                self->onEvent(event, payload);
        });
    }
    // The handle is kept so that the destructor can cancel the timer. The callback has its own
    // guard because it spawns a coroutine on the service.
    m_refresh = m_timers.periodic(kWnsRefreshInterval, [self] {
        if (self)
            async::spawn(self->refreshChannel(), QStringLiteral("wns-refresh"));
    });
}

void WindowsPushService::onEvent(const QString &, const QVariant &payload)
{
    // A payload that is not a map converts to an empty one, has no "kind" and is dropped by the
    // next test.
    const QVariantMap m = payload.toMap();
    if (m.value(QStringLiteral("kind")).toString() != QLatin1String("activation"))
        return;
    const QVariant argument = m.value(QStringLiteral("argument"));
    if (argument.typeId() != QMetaType::QString)
        return;
    const QString text = argument.toString();
    // Clicks on our own local toasts go the local-notification tap path.
    if (isLocalToastLaunch(text))
        return;
    if (const auto target = launchTarget(text))
        emit deepLinkRoutes(*target);
}

QCoro::Task<PushPermission> WindowsPushService::permissionStatus()
{
    const auto reply =
        co_await platform::call(m_registry, kChannelName, QStringLiteral("notificationSetting"));
    // A failed call is not a denial: it reads as notDetermined, the same as a null answer further
    // down.
    if (!reply.ok())
        co_return PushPermission::notDetermined;
    const std::optional<QString> setting =
        reply.value.isNull() ? std::nullopt : std::optional<QString>(reply.value.toString());
    co_return windowsPermissionFromSetting(setting);
}

QCoro::Task<PushPermission> WindowsPushService::requestPermission()
{
    co_return co_await permissionStatus();
}

// Asks the host for a channel and remembers its URI, so that the next refresh returning the same
// URI stays silent. Elevation is thrown so that the caller can tell it apart; other failures and
// an empty URI give none.
QCoro::Task<std::optional<QString>> WindowsPushService::token()
{
    QPointer<WindowsPushService> self(this);
    const auto reply = co_await platform::call(m_registry, kChannelName, QStringLiteral("createChannel"));
    if (!reply.ok()) {
        if (reply.errorCode == QLatin1String("elevated"))
            throw PushTokenUnavailable(PushRegistration::elevated);
        co_return std::nullopt;
    }
    const QString uri = reply.value.toString();
    if (uri.isEmpty())
        co_return std::nullopt;
    // The URI is still returned when the service has gone; just the remembering is skipped, since
    // it would write to a destroyed object.
    if (self)
        m_lastChannel = uri;
    co_return uri;
}

QCoro::Task<> WindowsPushService::refreshChannel()
{
    QPointer<WindowsPushService> self(this);
    const auto reply = co_await platform::call(m_registry, kChannelName, QStringLiteral("createChannel"));
    if (!self || !reply.ok())
        co_return; // skipped; the next tick tries again
    // An answer that is empty or not text yields an empty string here, which
    // windowsRefreshedChannel rejects, so the remembered URI is kept.
    if (const auto fresh = windowsRefreshedChannel(m_lastChannel, reply.value.toString())) {
        // Stored before the signal, so that a slot which asks for a token or a refresh in turn
        // already compares against the new URI.
        m_lastChannel = fresh;
        emit tokenRefreshes(*fresh);
    }
}

// Opens nothing and reports false, so callers have to guide the user to the settings themselves.
QCoro::Task<bool> WindowsPushService::openSystemSettings()
{
    co_return false;
}

QCoro::Task<std::shared_ptr<PushService>> startWindowsPush(const platform::ChannelRegistry *registry,
                                                           WindowsPushCapabilities capabilities,
                                                           async::TimerSource &timers)
{
    auto service = std::make_shared<WindowsPushService>(registry, std::move(capabilities), timers);
    // The launch toast's target is emitted once; the application connects
    // to the service in the same turn as start-up ends.
    std::weak_ptr<WindowsPushService> weak = service;
    // The timer holds a weak pointer, so a service dropped before the next turn is destroyed
    // normally and start() does not run.
    timers.singleShot(std::chrono::milliseconds(0), [weak] {
        if (auto self = weak.lock())
            async::spawn(self->start(), QStringLiteral("wns-start"));
    });
    co_return service;
}

} // namespace vo

#include "moc_windows_push.cpp"
