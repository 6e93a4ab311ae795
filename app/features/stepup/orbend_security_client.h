#pragma once

// The user's account-security setup under /me/security: the overview document
// read leniently from JSON, and the calls that change it. Every write is sent
// at most once by the transport.

#include "app/features/stepup/stepup_challenge.h"
#include "lib/reactive/reactive.h"

#include <boost/json.hpp>

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace http {
class Client;
}

namespace vo {

enum class PhoneSource { self, manager, goalert, goalertImport, unknown };
// "self", "manager", "goalert", "goalert-import", exactly; anything else unknown.
PhoneSource phoneSourceFromWire(const QString &text);

enum class ApproverEnrolledVia { passkeySignIn, command, security, passkeyAdded, unknown };
// "passkey_signin", "command", "security", "passkey_added", exactly; anything else unknown.
ApproverEnrolledVia approverEnrolledViaFromWire(const QString &text);

struct PasskeySummary {
    QString id;
    QString name; // may be empty
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> lastUsedAt;
    bool backedUp = false;
    static PasskeySummary fromJson(const boost::json::object &json);
    bool operator==(const PasskeySummary &) const = default;
};

struct PhoneFactor {
    QString masked;
    bool verified = false;
    std::optional<QDateTime> activeFrom; // set after a number replaced an earlier one
    std::optional<QString> setBy;
    PhoneSource source = PhoneSource::unknown;
    std::optional<QString> sourceClient; // trimmed site slug

    // Verified, and `at` lies before the usable-from instant.
    bool isCoolingOffAt(const QDateTime &at) const;
    static PhoneFactor fromJson(const boost::json::object &json);
    bool operator==(const PhoneFactor &) const = default;
};

struct ApprovalDeviceSummary {
    QString deviceId;
    QString label;
    QString platform;
    std::optional<QDateTime> enrolledAt;
    ApproverEnrolledVia enrolledVia = ApproverEnrolledVia::unknown;
    bool thisDevice = false;
    static ApprovalDeviceSummary fromJson(const boost::json::object &json);
    bool operator==(const ApprovalDeviceSummary &) const = default;
};

struct RemovedApprovalDevice {
    QString deviceId;
    QString label;
    QString platform;
    std::optional<QDateTime> removedAt;
    static RemovedApprovalDevice fromJson(const boost::json::object &json);
    bool operator==(const RemovedApprovalDevice &) const = default;
};

struct SecurityOverview {
    std::vector<PasskeySummary> passkeys;
    std::optional<PhoneFactor> phone;
    QString emailMasked;
    std::vector<ApprovalDeviceSummary> approvalDevices;
    std::vector<RemovedApprovalDevice> removedApprovalDevices;
    bool passkeyLoginEnabled = false;
    static SecurityOverview fromJson(const boost::json::object &json);
    bool operator==(const SecurityOverview &) const = default;
};

struct PasskeyRegistrationOptions {
    QString challengeId;
    boost::json::object options; // handed whole to the passkey bridge
    static PasskeyRegistrationOptions fromJson(const boost::json::object &json);
    bool operator==(const PasskeyRegistrationOptions &) const = default;
};

class OrbendSecurityClient {
public:
    explicit OrbendSecurityClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendSecurityClient() = default;

    // Each throws StepUpException for an HTTP error; other errors pass unchanged.
    // A passkey or device id that is empty, "." or ".." is refused before anything is sent.
    virtual QCoro::Task<SecurityOverview> get();
    virtual QCoro::Task<void> setPasskeyLogin(bool enabled);
    // stepUp: a verified step-up challenge id, sent as "X-Step-Up".
    virtual QCoro::Task<PasskeyRegistrationOptions> passkeyOptions(std::optional<QString> stepUp);
    virtual QCoro::Task<PasskeySummary> addPasskey(QString registrationChallengeId,
                                                   boost::json::object credential, QString name);
    virtual QCoro::Task<PasskeySummary> renamePasskey(QString passkeyId, QString name);
    virtual QCoro::Task<void> deletePasskey(QString passkeyId, std::optional<QString> stepUp);
    virtual QCoro::Task<StepUpCodeSent> phoneVerifySend();
    virtual QCoro::Task<PhoneFactor> phoneVerify(QString code);
    virtual QCoro::Task<StepUpChallenge> challenge();
    virtual QCoro::Task<void> allowApprover(QString deviceId);
    virtual QCoro::Task<void> removeApprover(QString deviceId);

private:
    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<OrbendSecurityClient>> orbendSecurityClientProvider;

} // namespace vo
