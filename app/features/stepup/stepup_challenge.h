#pragma once

// A step-up challenge and the backend's answers about it, as values read
// leniently from JSON; the step-up failure, the reader that builds it from an
// HTTP error, and the user wording of every failure met while stepping up.

#include "app/core/error/app_exception.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vo {

// The wire names are the enumerators' names.
enum class StepUpRung { passkey, push, sms, email };
QString stepUpRungWireName(StepUpRung rung);
// Exactly one of the four wire names; none otherwise.
std::optional<StepUpRung> stepUpRungFromWire(const QString &text);

struct StepUpApprovalDevice {
    QString deviceId;
    QString label;
    QString platform;
    static StepUpApprovalDevice fromJson(const boost::json::object &json);
    bool operator==(const StepUpApprovalDevice &) const = default;
};

struct StepUpRungs {
    std::optional<boost::json::object> passkeyOptions;
    bool pushOffered = false;
    std::vector<StepUpApprovalDevice> pushDevices;
    bool smsOffered = false;
    std::optional<QString> smsMasked;
    bool emailOffered = false;
    std::optional<QString> emailMasked;

    // Options present, and their "allowCredentials" (when a list) not empty.
    bool passkeyOffered() const;
    static StepUpRungs fromJson(const boost::json::object &json);
    bool operator==(const StepUpRungs &) const = default;
};

struct StepUpChallenge {
    QString challengeId;
    std::optional<QString> runId;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> confirmationText;
    StepUpRungs rungs;
    static StepUpChallenge fromJson(const boost::json::object &json);
    bool operator==(const StepUpChallenge &) const = default;
};

struct StepUpStatus {
    QString status;
    std::optional<StepUpRung> verifiedRung;
    std::optional<QString> runId;
    bool isVerified() const; // "verified" or "consumed"
    bool isDenied() const;
    bool isExpired() const;
    static StepUpStatus fromJson(const boost::json::object &json);
    bool operator==(const StepUpStatus &) const = default;
};

struct StepUpVerified {
    QString status;
    std::optional<QString> runId;
    bool isVerified() const; // "verified" only
    static StepUpVerified fromJson(const boost::json::object &json);
    bool operator==(const StepUpVerified &) const = default;
};

struct StepUpCodeSent {
    bool sent = false;
    QString masked;
    std::chrono::seconds resendAfter{0};
    static StepUpCodeSent fromJson(const boost::json::object &json);
    bool operator==(const StepUpCodeSent &) const = default;
};

struct StepUpPushSent {
    int sent = 0;
    static StepUpPushSent fromJson(const boost::json::object &json);
    bool operator==(const StepUpPushSent &) const = default;
};

// The approving device's view of a challenge.
struct StepUpInfo {
    QString status;
    QString purpose;
    std::optional<QString> client;
    std::optional<QString> label;
    std::optional<QString> description;
    QStringList steps; // each through stepUpStepLine
    std::optional<QString> deviceLabel;
    std::optional<QString> platform;
    std::optional<QString> ipMasked;
    std::optional<QDateTime> expiresAt;
    std::optional<boost::json::object> passkeyOptions;
    bool isVerified() const;
    bool isDenied() const;
    bool isExpired() const;
    static StepUpInfo fromJson(const boost::json::object &json);
    bool operator==(const StepUpInfo &) const = default;
};

// What a completed step-up sheet closes with.
struct StepUpResult {
    QString challengeId;
    std::optional<QString> runId;
    bool operator==(const StepUpResult &) const = default;
};

// The failure of every step-up request. Not an application exception: it
// carries one as its cause.
class StepUpException : public std::exception {
public:
    StepUpException(AppExceptionPtr cause, std::optional<int> status, std::optional<QString> code,
                    std::optional<QString> detail, std::optional<int> attemptsLeft = std::nullopt,
                    std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    AppExceptionPtr cause; // never null
    std::optional<int> status;
    std::optional<QString> code;
    std::optional<QString> detail;
    std::optional<int> attemptsLeft;
    std::optional<std::chrono::seconds> retryAfter;

    // "StepUpException(410, challenge_expired: …)"
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    // The failures step-up raises itself.
    static StepUpException challengeExpired(); // 410 "challenge_expired", "Challenge expired"
    static StepUpException challengeSpent();   // 409 "challenge_consumed", "Challenge spent"
    static StepUpException unexpectedAnswer(); // no status, no code, "Unexpected response"
    static StepUpException rungUnavailable();  // no status, "rung_unavailable", "Unexpected response"

private:
    std::string m_what;
};

// An HTTP client error (http::TransportError) as a step-up failure: status,
// the backend's code and detail, attempts left and the wait it asked for.
StepUpException stepUpFailure(const http::TransportError &error);

// The step-up failure an error holds, or none for any other error.
std::optional<StepUpException> stepUpFailureIn(const std::exception_ptr &error);

// Whether a submission may have been taken though it failed: its answer was
// lost (no connection, a time-out) or a gateway's 502 or 504 came in place of
// the backend's own word. The challenge must be read back before the user is
// told anything.
bool stepUpOutcomeUnknown(const StepUpException &failure);
bool stepUpOutcomeUnknown(const std::exception_ptr &failure);

// What the user is told once a submission whose answer was lost has been
// read back: it was not taken, or whether it was could not be told.
class StepUpAnswerLost : public std::exception {
public:
    explicit StepUpAnswerLost(QString message) : message(std::move(message)), m_what(this->message.toStdString()) {}
    QString message;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// The text the user is shown for any error met while stepping up; none when
// the error needs none (the user cancelled the passkey prompt).
std::optional<QString> stepUpErrorText(const std::exception_ptr &error);

// Epoch seconds (a JSON number) or ISO-8601 text, in UTC; none otherwise.
// A number beyond what an instant can hold throws json::JsonError.
std::optional<QDateTime> parseStepUpUtc(const boost::json::value *value);

// One line for one command step: "Open vent — PLC-2 relay 3 → ON".
QString stepUpStepLine(const boost::json::value &step);

} // namespace vo
