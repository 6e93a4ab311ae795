#pragma once

#include "sim/auth/accounts.h"
#include "sim/auth/passkeys.h"
#include "sim/devices/device_routes.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace sim {

// A challenge can be answered for this long after it was issued.
inline constexpr int kStepUpLifetimeSeconds = 300;
// A code may be sent again on the same rung only this long after the last one.
inline constexpr int kStepUpResendSeconds = 30;
// Wrong codes a challenge takes; after that it takes no more codes.
inline constexpr int kStepUpCodeAttempts = 5;

// A device that may approve a user's step-up when asked by push. A removed one
// stays on record (the security settings list it) and approves nothing.
struct ApprovalDevice {
    QString deviceId;
    QString label;
    QString platform; // "ios", "android", "web", "windows", "macos"
    QDateTime enrolledAt;
    QString enrolledVia; // "passkey_signin", "command", "security", "passkey_added"
    std::optional<QDateTime> removedAt;
};

// The mobile number that texted codes go to.
struct MobileNumber {
    QString number; // E.164, "+447700900123"
    bool verified = false;
    // A number that replaced an earlier one takes codes only from this instant.
    std::optional<QDateTime> activeFrom;
    QString source;       // "self", "manager", "goalert", "goalert-import"
    QString setBy;        // who set it, when that was someone else
    QString sourceClient; // the site whose manager or on-call setup supplied it

    QString masked() const;
    bool usableAt(const QDateTime &now) const { return verified && (!activeFrom || *activeFrom <= now); }
};

// One user's second factors besides passkeys (which PasskeySignIn keeps) and
// the e-mail address (the account's own).
struct StepUpFactors {
    QList<ApprovalDevice> approvalDevices; // removed ones included
    std::optional<MobileNumber> mobile;

    QList<ApprovalDevice> activeApprovalDevices() const;
};

// The command a challenge stands for, as the approving device shows it.
struct StepUpCommand {
    QString label;
    QString description;
    boost::json::array steps; // step objects ("label", "device_name", "kind", "n", "mode") or texts
};

// The device and address a challenge was asked from.
struct RequestedFrom {
    QString deviceId;
    QString deviceLabel;
    QString platform;
    QString ipMasked;
};

// What an owner's verification callback may answer: the command the challenge
// stood for could not be handed to its site.
enum class HandOverFailure {
    dispatchFailed,    // 502 "dispatch_failed": not sent, nothing changed
    dispatchUnknown,   // 504 "dispatch_unknown": may or may not have reached the site
    commandIncomplete, // 409 "command_incomplete": the command's site setup is not finished
};

enum class StepUpState { pending, denied, verified, consumed };

struct StepUpChallenge;
// Run once, when the challenge becomes verified (by whichever rung).
using StepUpOnVerified = std::function<std::optional<HandOverFailure>(const StepUpChallenge &)>;

// What an owner (account security, plant commands) asks a challenge for.
struct StepUpIssue {
    QString userId;
    QString purpose; // the owner's key for the protected action, checked again when spent
    std::optional<StepUpCommand> command;
    QString client; // site slug, or empty
    QString runId;  // the command run the challenge is bound to, or empty
    QString confirmationText;
    RequestedFrom requestedFrom;
    StepUpOnVerified onVerified;
};

struct StepUpChallenge {
    QString id;
    QString userId;
    QString purpose;
    std::optional<StepUpCommand> command;
    QString client;
    QString runId;
    QString confirmationText;
    RequestedFrom requestedFrom;
    QDateTime issuedAt;
    QDateTime expiresAt;
    StepUpState state = StepUpState::pending;
    QString verifiedRung;
    QByteArray passkeyChallenge; // the WebAuthn challenge of this step-up's passkey options

    // The one live code (the last one sent, on either rung).
    QString code;
    QString codeRung;                   // "sms" or "email"
    QHash<QString, QDateTime> lastSent; // rung -> when a code last went out on it
    int wrongCodes = 0;
    QStringList pushedTo; // device ids the last push asked
    StepUpOnVerified onVerified;

    // "pending", "denied", "verified", "consumed" or "expired".
    QString statusAt(const QDateTime &now) const;
    bool expiredAt(const QDateTime &now) const { return now >= expiresAt; }
};

// The backend's step-up: per-user factor records, the one store of
// challenges that every protected action issues and spends, and the /stepup/
// endpoints through which the user answers them (see sim/README.md).
class StepUpStore {
public:
    StepUpStore(Accounts &accounts, PasskeySignIn &passkeys);

    // The user's factor record (an empty one on first use).
    StepUpFactors &factors(const QString &userId) { return m_factors[userId]; }
    // Registered devices (POST /me/devices) name the device a challenge was asked from.
    void setDeviceBook(std::shared_ptr<const DeviceBook> book) { m_deviceBook = std::move(book); }
    // One of the user's registered devices, or none.
    std::optional<RegisteredDevice> registeredDevice(const QString &userId, const QString &deviceId) const
    {
        if (!m_deviceBook)
            return std::nullopt;
        const auto mine = m_deviceBook->constFind(userId);
        if (mine == m_deviceBook->constEnd() || !mine->contains(deviceId))
            return std::nullopt;
        return mine->value(deviceId);
    }

    const StepUpChallenge &issue(StepUpIssue issue);
    const StepUpChallenge *find(const QString &id) const { return m_challenges.value(id).get(); }
    // The issue answer: challenge_id, run_id, expires_at, confirmation_text, rungs.
    boost::json::object issueJson(const StepUpChallenge &challenge) const;
    // The device (its "X-Device-Id", named from the user's devices) and the
    // masked peer address a request came from.
    RequestedFrom requestedFrom(const Call &call, const QString &userId) const;

    enum class Spend {
        consumed,    // spent now
        notVerified, // unknown, another user's, another purpose's, or not answered yet
        expired,
        alreadySpent,
    };
    // Spends a verified challenge for one protected action (purpose empty: any).
    Spend spend(const QString &challengeId, const QString &userId, const QString &purpose = {});
    // The same for the "X-Step-Up" header of a request: none once spent, else
    // the refusal to answer (403 "stepup_required", 410 "challenge_expired",
    // 409 "challenge_consumed").
    std::optional<Reply> spendHeader(const Call &call, const QString &userId, const QString &purpose = {});

    // /stepup/<id>/…; with simTools the loopback controls under /sim/stepup/.
    void install(HttpServer &server, bool simTools);

private:
    std::optional<Reply> open(const Call &call, StepUpChallenge *&challenge);
    std::optional<Reply> answerable(const StepUpChallenge &challenge) const;
    Reply verify(StepUpChallenge &challenge, const QString &rung);
    Reply deny(StepUpChallenge &challenge);
    boost::json::object rungs(const StepUpChallenge &challenge) const;
    std::optional<boost::json::object> passkeyOptions(const StepUpChallenge &challenge) const;
    QList<ApprovalDevice> approvers(const StepUpChallenge &challenge, const QString &askingDevice) const;

    Reply info(const Call &call);
    Reply status(const Call &call);
    Reply codeSend(const Call &call);
    Reply codeVerify(const Call &call);
    Reply push(const Call &call);
    Reply passkey(const Call &call);
    Reply denyRoute(const Call &call);
    Reply issueRoute(const Call &call);
    Reply approveRoute(const Call &call);
    Reply controlDenyRoute(const Call &call);

    Accounts &m_accounts;
    PasskeySignIn &m_passkeys;
    std::shared_ptr<const DeviceBook> m_deviceBook;
    QHash<QString, StepUpFactors> m_factors; // user id -> factors
    QHash<QString, std::shared_ptr<StepUpChallenge>> m_challenges;
};

// A step-up refusal in the backend's error shape:
// {"detail": {"code": …, "detail": …, and the extra members}}.
Reply stepUpError(int status, const char *code, const QString &detail, boost::json::object extra = {});

// "m•••@demo.vorantis.test": how the backend shows an address a code goes to.
QString maskedEmail(const QString &email);

} // namespace sim
