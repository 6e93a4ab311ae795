#pragma once

// The step-up sheet's calls to the backend and how each ended, as values the
// sheet only shows. Every call takes what it needs before it waits, so the
// sheet may go away while one is on its way.

#include "app/features/stepup/stepup_challenge.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>

namespace vo {

class AppLogger;
class OrbendStepUpClient;

// How asking for a code by text message or e-mail ended.
struct StepUpCodeDispatch {
    enum class Phase {
        sent,      // the backend sent it
        uncertain, // the answer was lost: it may have gone out, so the field is shown all the same
        failed,    // refused, or the rung cannot send: nothing went out
    };
    Phase phase = Phase::failed;
    QString masked;              // where it went, as the user may read it
    std::chrono::seconds wait{0}; // before another may be asked for
    std::exception_ptr failure;   // for failed

    bool operator==(const StepUpCodeDispatch &) const = default;
};

// How asking for a push to the user's other devices ended.
struct StepUpPushDispatch {
    enum class Phase {
        sent,      // the backend pushed it
        uncertain, // the answer was lost: it may have gone out, the polls tell
        failed,    // refused: nothing went out
    };
    Phase phase = Phase::failed;
    int devices = 0;            // how many devices it went to, or may have
    std::exception_ptr failure; // for failed

    bool open() const { return phase != Phase::failed; }
    bool operator==(const StepUpPushDispatch &) const = default;
};

class StepUpFlow {
public:
    StepUpFlow(std::shared_ptr<OrbendStepUpClient> client, StepUpChallenge challenge,
               std::shared_ptr<AppLogger> logger = nullptr);

    // Asks for a code on `rung`. Never throws.
    QCoro::Task<StepUpCodeDispatch> sendCode(StepUpRung rung) const;

    // Asks for another code; the wait before the next one. A lost answer
    // fails with StepUpAnswerLost, a refusal with its StepUpException.
    QCoro::Task<std::chrono::seconds> resendCode(StepUpRung rung) const;

    // Pushes the request to the user's other devices. Never throws.
    QCoro::Task<StepUpPushDispatch> sendPush() const;

    // Takes back an open push that nobody follows any more, so that a later
    // approval there lets nothing through. A failure is logged, never thrown.
    QCoro::Task<> withdraw() const;

private:
    std::shared_ptr<OrbendStepUpClient> client_;
    StepUpChallenge challenge_;
    std::shared_ptr<AppLogger> logger_;
};

} // namespace vo
