#pragma once

// The backend's /stepup/ calls, the rule that rides out a busy challenge, and
// the providers the step-up screens read. Submissions are never repeated by
// the transport.

#include "app/features/stepup/stepup_challenge.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>

namespace async {
class TimerSource;
}
namespace http {
class Client;
}

namespace vo {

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

using StepUpSubmission = std::function<QCoro::Task<StepUpVerified>()>;

// Runs the submission; after a "challenge_busy" refusal waits (its retryAfter,
// else 1 s, on `timers`), reads the status and either settles from it or
// submits exactly once more.
QCoro::Task<StepUpVerified> submitRidingBusy(std::shared_ptr<OrbendStepUpClient> client, QString challengeId,
                                             StepUpSubmission submission, async::TimerSource *timers);

// The approving device's view of one challenge; never retried by the container.
extern const reactive::FutureFamily<StepUpInfo, QString> stepUpInfoProvider;

// "Now" for the step-up screens: the application's freshness clock.
using StepUpClock = std::function<QDateTime()>;
extern const reactive::Provider<StepUpClock> stepUpClockProvider;

} // namespace vo
