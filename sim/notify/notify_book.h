#pragma once

// The backend's personal routing endpoints (/me/notify/<site>/…) in front of
// each site's GoAlert. GoAlert holds the users' contact methods and their
// notification rules; the backend names its own channels after GoAlert's
// destination types, derives each method's state from GoAlert's `disabled`
// and `pending` flags and its rules, keeps the verification codes' cool-down
// and attempts, and "sends" codes to the stand-in's mailbox. Only GoAlert's
// own operations change GoAlert's side: createUserContactMethod,
// sendContactMethodVerification, verifyContactMethod,
// createUserNotificationRule, updateUserContactMethod and deleteAll.

#include "sim/auth/accounts.h"
#include "sim/plant/plant.h"
#include "sim/server/http_server.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace sim {

// Seconds between two codes for one method, and how long a code stands.
inline constexpr int kNotifyResendSeconds = 60;
inline constexpr int kNotifyCodeLifetimeSeconds = 15 * 60;
// GoAlert's bound on a rule's delay.
inline constexpr int kGoAlertMaxDelayMinutes = 9000;

// One of GoAlert's destination types, as its `destinationTypes` query lists
// it, with the backend's channel key for it.
struct GoAlertDestinationType {
    QString channel; // "sms", "voice", "email", "webhook", "slack"
    QString type;    // GoAlert's: "SMS", "VOICE", "EMAIL", "WEBHOOK", "SLACK_DM"
    QString name;    // shown as the channel's label
    bool enabled = true;
    QString userDisclaimer;
    // The destination field; empty when a user cannot add one (the push bridge's webhook).
    QString fieldId;
    QString hint;
    QString placeholderText;
    QString prefix;
    QString inputType;
    bool supportsValidation = false;
};

// GoAlert's UserContactMethod.
struct GoAlertContactMethod {
    QString id;
    QString type;
    QString name;
    QString value;          // E.164 for SMS and VOICE, the address for EMAIL
    QString formattedValue; // as GoAlert shows it
    bool disabled = true;
    bool pending = true;
    QString statusUpdates = QStringLiteral("DISABLED"); // ENABLED, DISABLED, ENABLED_FORCED, DISABLED_FORCED
    bool managed = false;                               // the backend's own push bridge
};

// GoAlert's UserNotificationRule.
struct GoAlertNotificationRule {
    QString id;
    QString contactMethodId;
    int delayMinutes = 0;
};

// The backend's record of the code it asked GoAlert to send.
struct VerificationCode {
    int code = 0; // 100000–999999, the only codes GoAlert issues
    QDateTime issuedAt;
    QDateTime lastSentAt;
    int attempts = 0;
};

// One site's GoAlert, as far as personal routing reaches into it.
struct SiteGoAlert {
    QString slug;
    bool answering = true; // false: every read is unknown, every write 503
    QList<GoAlertDestinationType> destinationTypes;
    int methodsPerUser = 6;
    int rulesPerUser = 12;
    int verifyAttempts = 5;
    QHash<QString, QString> users; // e-mail -> GoAlert user id; others are not provisioned
    QList<GoAlertContactMethod> methods;
    QHash<QString, QString> methodOwner; // contact method id -> GoAlert user id
    QList<GoAlertNotificationRule> rules;
};

class NotifyBook {
public:
    using Clock = std::function<QDateTime()>;
    NotifyBook(Accounts &accounts, const Plant &plant, Clock clock);

    SiteGoAlert &site(const QString &slug);
    const SiteGoAlert *findSite(const QString &slug) const;
    // A user's methods at a site, in GoAlert's order.
    QList<const GoAlertContactMethod *> methodsOf(const QString &slug, const QString &email) const;
    std::optional<VerificationCode> code(const QString &methodId) const;
    // A code issued and sent at `at` (seeding what happened before the start).
    void backdateCode(const QString &methodId, const QDateTime &at);

    // GoAlert's operations; ids are GoAlert's.
    QString createUserContactMethod(SiteGoAlert &site, const QString &userId, GoAlertContactMethod method,
                                    std::optional<int> newUserNotificationRuleDelay);
    // Sends the standing code again or issues a new one; true (all GoAlert answers).
    bool sendContactMethodVerification(SiteGoAlert &site, const QString &methodId, bool *sameCode = nullptr);
    bool verifyContactMethod(SiteGoAlert &site, const QString &methodId, int code);
    QString createUserNotificationRule(SiteGoAlert &site, const QString &methodId, int delayMinutes);
    void updateUserContactMethod(SiteGoAlert &site, const QString &methodId, std::optional<QString> name,
                                 std::optional<QString> statusUpdates);
    void deleteAll(SiteGoAlert &site, const QStringList &ids);

    void install(HttpServer &server);

private:
    struct Caller;
    std::variant<Caller, Reply> caller(const Call &call);

    Reply read(const Call &call);
    Reply addMethod(const Call &call);
    Reply verify(const Call &call);
    Reply resend(const Call &call);
    Reply setRules(const Call &call);
    Reply patchMethod(const Call &call);
    Reply deleteMethod(const Call &call);
    Reply enablePush(const Call &call);
    Reply disablePush(const Call &call);

    boost::json::object methodJson(const SiteGoAlert &site, const GoAlertContactMethod &method) const;
    QString stateOf(const SiteGoAlert &site, const GoAlertContactMethod &method) const;
    bool anyLive(const SiteGoAlert &site, const QString &userId) const;
    void mailCode(const SiteGoAlert &site, const GoAlertContactMethod &method, int code);

    Accounts &m_accounts;
    const Plant &m_plant;
    Clock m_clock;
    QHash<QString, SiteGoAlert> m_sites;
    QHash<QString, VerificationCode> m_codes; // contact method id -> its code
};

// The demo sites' GoAlert users and their contact methods, as of `now`.
void seedDemoNotify(NotifyBook &book, const QDateTime &now);

} // namespace sim
