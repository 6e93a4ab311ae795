#pragma once

// The backend's /stepup/ calls, the rule that rides out a busy challenge, and
// the providers the step-up screens read. Submissions are never repeated by
// the transport.

#include "app/features/stepup/stepup_challenge.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerSource;
}
namespace http {
class Client;
struct Request;
} // namespace http

namespace vo {

class PasskeyBridge;

class OrbendStepUpClient {
public:
    explicit OrbendStepUpClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    virtual ~OrbendStepUpClient() = default;

    // Each throws StepUpException for an HTTP error; other errors pass unchanged.
    virtual QCoro::Task<StepUpInfo> get(QString challengeId);
    virtual QCoro::Task<StepUpStatus> status(QString challengeId);
    virtual QCoro::Task<StepUpCodeSent> codeSend(QString challengeId, StepUpRung rung);
    virtual QCoro::Task<StepUpVerified> codeVerify(QString challengeId, QString code);
    virtual QCoro::Task<StepUpPushSent> push(QString challengeId);
    virtual QCoro::Task<StepUpVerified> passkey(QString challengeId, boost::json::object credential);
    virtual QCoro::Task<void> deny(QString challengeId);

private:
    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<OrbendStepUpClient>> orbendStepUpClientProvider;

// One request of the second factor's backend clients (step-up and account
// security): an HTTP error becomes a StepUpException. The exchange answers
// the body as an object (an empty body is an empty one, any other shape the
// unexpected-answer failure); the command ignores what a taken change answers.
QCoro::Task<boost::json::object> stepUpExchange(std::shared_ptr<http::Client> http, http::Request request);
QCoro::Task<void> stepUpCommand(std::shared_ptr<http::Client> http, http::Request request);

using StepUpSubmission = std::function<QCoro::Task<StepUpVerified>()>;

// Runs the submission; after a "challenge_busy" refusal waits (its retryAfter,
// else 1 s, on `timers`), reads the status and either settles from it or
// submits exactly once more.
QCoro::Task<StepUpVerified> submitRidingBusy(std::shared_ptr<OrbendStepUpClient> client, QString challengeId,
                                             StepUpSubmission submission, async::TimerSource *timers);

// Asks the platform for a passkey assertion and submits it, riding out a busy
// challenge. None when `owner` went away during the prompt: nothing is
// submitted for a screen that is gone. PasskeyCancelledException and the
// submission's failures pass to the caller.
QCoro::Task<std::optional<StepUpVerified>> answerWithPasskey(QPointer<QObject> owner,
                                                             std::shared_ptr<PasskeyBridge> bridge,
                                                             std::shared_ptr<OrbendStepUpClient> client,
                                                             QString challengeId, boost::json::object options,
                                                             async::TimerSource *timers);

// The approving device's view of one challenge; never retried by the container.
extern const reactive::FutureFamily<StepUpInfo, QString> stepUpInfoProvider;

// "Now" for the step-up screens: the application's freshness clock.
using StepUpClock = std::function<QDateTime()>;
extern const reactive::Provider<StepUpClock> stepUpClockProvider;

} // namespace vo
