/*
 * Obtains the push token, posts it with the device's details to the backend and reports the
 * outcome through the publish callback. The sync calls, the permission request and a refreshed
 * token all hold m_chain while they post, so one registration ends before the next begins.
 * m_lastPermission is written only after a successful post, so a failed attempt leaves
 * syncIfPermissionChanged free to try again. Setting the mute end goes straight to the backend
 * without the lock.
 */
#include "app/core/push/device_registrar.h"

#include "app/core/observability/logger.h"
#include "app/core/network/request_options.h"
#include "lib/async/spawn.h"
#include "lib/async/timeout.h"
#include "lib/http/transport_error.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

namespace vo {

namespace {

QByteArray toBody(const boost::json::object &o)
{
    return QByteArray::fromStdString(boost::json::serialize(o));
}

boost::json::string jsonText(const QString &s)
{
    return boost::json::string(s.toStdString());
}

// A slow or failing extra is sent without: never throws.
template <typename T>
QCoro::Task<std::optional<T>> waitBriefly(std::function<QCoro::Task<T>()> fn, std::chrono::milliseconds limit,
                                          async::TimerSource &timers)
{
    // An empty function counts as an extra that is not available, so a dependency left unset costs
    // no wait.
    if (!fn)
        co_return std::nullopt;
    try {
        // The call sits inside the try as well, so an exception thrown while the task is being
        // created also ends as no value.
        QCoro::Task<T> task = fn();
        co_return co_await async::withTimeout(std::move(task), limit, timers);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<QString>> applicationVersionText()
{
    // The library's own version: the host may be older or newer than the code that registers.
    const QString version = QStringLiteral(VO_VERSION);
    co_return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
}

DeviceRegistrar::DeviceRegistrar(Deps deps) : m_deps(std::move(deps)) {}

async::TimerSource &DeviceRegistrar::timers() const
{
    return m_deps.timers ? *m_deps.timers : async::systemTimers();
}

void DeviceRegistrar::publish(PushRegistration r) const
{
    if (m_deps.publish)
        m_deps.publish(r);
}

void DeviceRegistrar::warn(const QString &message) const
{
    if (m_deps.logger)
        m_deps.logger->warning(message);
}

QCoro::Task<> DeviceRegistrar::sync()
{
    // Keeps the object alive across the suspensions below, even if its last outside owner lets go.
    // The registrar must therefore be owned by a shared_ptr, or shared_from_this throws.
    auto self = shared_from_this();
    auto turn = co_await m_chain.lock();
    // Read after the lock is held: a call that queued behind another registration posts the
    // permission as it stands at its own turn, not as it was when the call was made.
    const PushPermission permission = co_await m_deps.push->permissionStatus();
    co_await registerWith(permission);
}

QCoro::Task<> DeviceRegistrar::syncIfPermissionChanged()
{
    auto self = shared_from_this();
    auto turn = co_await m_chain.lock();
    const PushPermission permission = co_await m_deps.push->permissionStatus();
    // An empty m_lastPermission equals no permission, so until a first registration succeeds this
    // goes on to register whatever the status is.
    if (m_lastPermission == permission)
        co_return;
    co_await registerWith(permission);
}

QCoro::Task<PushPermission> DeviceRegistrar::enableAndRegister()
{
    auto self = shared_from_this();
    // Asked before taking the lock, so a prompt the user leaves open does not hold up other
    // registrations.
    const PushPermission permission = co_await m_deps.push->requestPermission();
    auto turn = co_await m_chain.lock();
    co_await registerWith(permission);
    // The user's answer is returned even when the registration reported a failure; that outcome
    // travels through publish.
    co_return permission;
}

QMetaObject::Connection DeviceRegistrar::listenTokenRefreshes(QObject *context)
{
    // The connection holds only a weak pointer, so listening does not keep the registrar alive,
    // and a refresh that comes after it is gone is dropped.
    std::weak_ptr<DeviceRegistrar> weak = weak_from_this();
    return QObject::connect(
        m_deps.push.get(), &PushService::tokenRefreshes, context, [weak](const QString &token) {
            if (auto self = weak.lock())
                async::spawn(self->registerRefreshedToken(token), QStringLiteral("push token refresh"));
        });
}

QCoro::Task<> DeviceRegistrar::registerRefreshedToken(QString token)
{
    auto self = shared_from_this();
    auto turn = co_await m_chain.lock();
    const PushPermission permission = co_await m_deps.push->permissionStatus();
    // Posts the token the signal delivered instead of asking the service again, and then records
    // the permission just as registerWith does.
    if (co_await postRegistration(token, permission))
        m_lastPermission = permission;
}

QCoro::Task<> DeviceRegistrar::registerWith(PushPermission permission)
{
    // Nothing is published here, so the last reported outcome stays as it was, and
    // m_lastPermission is not touched.
    if (!m_deps.push->isSupported())
        co_return;
    std::optional<QString> token;
    try {
        token = co_await m_deps.push->token();
    } catch (const PushTokenUnavailable &e) {
        warn(QStringLiteral("push token unavailable: ") + pushRegistrationName(e.reason()));
        publish(e.reason());
        co_return;
    } catch (const std::exception &e) {
        warn(QStringLiteral("failed to obtain a push token: ") + QString::fromUtf8(e.what()));
        publish(PushRegistration::noToken);
        co_return;
    }
    if (!token || token->isEmpty()) {
        warn(
            QStringLiteral("no push token (permission: ") + pushPermissionName(permission) +
            QStringLiteral(") — this device will not receive push (missing APNs token / push entitlement?)"));
        publish(PushRegistration::noToken);
        co_return;
    }
    // A denied permission does not stop the post. The backend still gets the token, with
    // notificationsEnabled set to false.
    if (co_await postRegistration(*token, permission))
        m_lastPermission = permission;
}

QCoro::Task<bool> DeviceRegistrar::postRegistration(QString token, PushPermission permission)
{
    const QString deviceId = co_await m_deps.deviceId();
    // The two extras are waited for one after the other, so with the default limit of 3 seconds
    // each they can delay the post by about 6 seconds.
    const std::optional<DeviceDescriptor> descriptor =
        co_await waitBriefly<DeviceDescriptor>(m_deps.descriptor, m_deps.extrasTimeout, timers());
    // The outer optional is empty when the read failed or ran out of time, the inner one when the
    // build has no version. The field is sent only when both hold a value.
    std::optional<std::optional<QString>> version =
        co_await waitBriefly<std::optional<QString>>(m_deps.appVersion, m_deps.extrasTimeout, timers());

    boost::json::object body;
    body["deviceId"] = jsonText(deviceId);
    body["fcmToken"] = jsonText(token);
    body["platform"] = kDevicePlatform;
    // Both denied and notDetermined are sent as false.
    body["notificationsEnabled"] = permission == PushPermission::authorized;
    if (descriptor && descriptor->label)
        body["label"] = jsonText(*descriptor->label);
    if (descriptor && descriptor->osVersion)
        body["osVersion"] = jsonText(*descriptor->osVersion);
    if (version && *version)
        body["appVersion"] = jsonText(**version);

    http::Request request = http::Request::post(QUrl(QStringLiteral("/me/devices")), toBody(body));
    request.extra.insert(actorOnlyOptions());
    // Registering again replaces the same record, so a failed send may repeat.
    request.extra.insert(QStringLiteral("ro_enable_retry"), true);
    try {
        co_await m_deps.http->send(std::move(request));
    } catch (const http::TransportError &e) {
        warn(QStringLiteral("device registration failed: ") + e.message);
        publish(PushRegistration::failed);
        co_return false;
    }
    publish(PushRegistration::registered);
    co_return true;
}

QCoro::Task<> DeviceRegistrar::setMutedUntil(std::optional<QDateTime> until)
{
    auto self = shared_from_this();
    const QString deviceId = co_await m_deps.deviceId();
    boost::json::object body;
    body["deviceId"] = jsonText(deviceId);
    // Clearing the mute sends an explicit null, so the key is present in either case.
    if (until)
        body["mutedUntil"] = wiretime::epochSeconds(*until);
    else
        body["mutedUntil"] = nullptr;
    http::Request request = http::Request::put(QUrl(QStringLiteral("/me/devices/mute")), toBody(body));
    request.extra.insert(actorOnlyOptions());
    // Setting the same mute end twice is harmless, so a failed send may repeat.
    request.extra.insert(QStringLiteral("ro_enable_retry"), true);
    // Unlike a registration, a failure here is neither logged nor published: it reaches the caller
    // as an exception.
    co_await m_deps.http->send(std::move(request));
}

} // namespace vo
