#pragma once

// The one seam to remote push: support, permission, token, incoming messages
// and the targets of opened messages.

#include "app/core/deep_links/navigation_target.h"
#include "app/core/push/broadcast.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace vo {

enum class PushPermission { authorized, denied, notDetermined };
enum class PushUnsupportedReason { notConfigured, windowsNoIdentity, windowsElevated, windowsRuntimeMissing };
// The outcome of the last device registration attempt.
enum class PushRegistration { unknown, registered, noToken, elevated, failed };

QString pushPermissionName(PushPermission p);
QString pushRegistrationName(PushRegistration r);

// The platform refused a token for a reason the user can act on.
class PushTokenUnavailable : public std::exception {
public:
    explicit PushTokenUnavailable(PushRegistration reason);
    PushRegistration reason() const { return m_reason; }
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    PushRegistration m_reason;
    std::string m_what;
};

struct PushNotificationPart {
    QString title;
    QString body;
    bool operator==(const PushNotificationPart &) const = default;
};

struct PushMessage {
    PushData data;
    std::optional<PushNotificationPart> notification;
    bool operator==(const PushMessage &) const = default;
};

class PushService {
public:
    virtual ~PushService() = default;

    virtual bool isSupported() const = 0;
    virtual std::optional<PushUnsupportedReason> unsupportedReason() const = 0;
    // When true, a denied permission is never offered for asking again.
    virtual bool deniedIsFinal() const = 0;
    virtual QCoro::Task<PushPermission> permissionStatus() = 0;
    virtual QCoro::Task<PushPermission> requestPermission() = 0;
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    virtual Subscription listenTokenRefreshes(std::function<void(const QString &)> fn) = 0;
    virtual Subscription listenForegroundMessages(std::function<void(const PushMessage &)> fn) = 0;
    virtual Subscription listenDeepLinkRoutes(std::function<void(const NavigationTarget &)> fn) = 0;
    virtual QCoro::Task<bool> openSystemSettings() = 0;
};

// Push messaging does not exist on this platform: unsupported, nothing flows.
class NoopPushService final : public PushService {
public:
    bool isSupported() const override { return false; }
    std::optional<PushUnsupportedReason> unsupportedReason() const override
    {
        return PushUnsupportedReason::notConfigured;
    }
    bool deniedIsFinal() const override { return false; }
    QCoro::Task<PushPermission> permissionStatus() override;
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<std::optional<QString>> token() override;
    Subscription listenTokenRefreshes(std::function<void(const QString &)>) override { return {}; }
    Subscription listenForegroundMessages(std::function<void(const PushMessage &)>) override { return {}; }
    Subscription listenDeepLinkRoutes(std::function<void(const NavigationTarget &)> fn) override
    {
        return m_routes.listen(std::move(fn));
    }
    QCoro::Task<bool> openSystemSettings() override;

private:
    Broadcast<NavigationTarget> m_routes; // never emits
};

} // namespace vo
