#pragma once

// The one seam to remote push: support, permission, token, incoming messages
// and the targets of opened messages. Start-up chooses the platform's
// implementation once; where there is none (this platform) the no-op service
// stands, and the rest of the application handles "unsupported" as it would a
// refusal.

#include "app/core/deep_links/navigation_target.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace vo {

enum class PushPermission { authorized, denied, notDetermined };
enum class PushUnsupportedReason { notConfigured, windowsNoIdentity, windowsElevated, windowsRuntimeMissing };
// The outcome of the last device registration attempt.
enum class PushRegistration { unknown, registered, noToken, elevated, failed };

QString pushPermissionName(PushPermission p);
QString pushRegistrationName(PushRegistration r);
// The one sentence that says why push cannot be used ("Push alerts aren't
// available in this build.").
QString pushUnsupportedLeadSentence(PushUnsupportedReason reason);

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

class PushService : public QObject {
    Q_OBJECT
public:
    virtual bool isSupported() const = 0;
    virtual std::optional<PushUnsupportedReason> unsupportedReason() const = 0;
    // When true, a denied permission is never offered for asking again.
    virtual bool deniedIsFinal() const = 0;
    // Platform failures reach the caller.
    virtual QCoro::Task<PushPermission> permissionStatus() = 0;
    virtual QCoro::Task<PushPermission> requestPermission() = 0;
    // None when no token can be had; throws PushTokenUnavailable for a reason the user can act on.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    // Whether the application's page of the system settings opened; never throws.
    virtual QCoro::Task<bool> openSystemSettings() = 0;

signals:
    void tokenRefreshes(const QString &token);
    // Push messages received while the application is in front.
    void foregroundMessages(const vo::PushMessage &message);
    // A push notification the user opened, as the place it leads to.
    void deepLinkRoutes(const vo::NavigationTarget &target);
};

// No push implementation could be set up: unsupported, nothing flows.
class NoopPushService final : public PushService {
    Q_OBJECT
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
    QCoro::Task<bool> openSystemSettings() override;
};

// Kept for the run; start-up replaces it with a platform service once one came up.
extern const reactive::Provider<std::shared_ptr<PushService>> pushServiceProvider;

} // namespace vo
