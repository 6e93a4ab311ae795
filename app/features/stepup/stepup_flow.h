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

class StepUpFlow {
public:
    StepUpFlow(std::shared_ptr<OrbendStepUpClient> client, StepUpChallenge challenge);

    // Asks for a code on `rung`. Never throws.
    QCoro::Task<StepUpCodeDispatch> sendCode(StepUpRung rung) const;

    // Asks for another code; the wait before the next one. A lost answer
    // fails with StepUpAnswerLost, a refusal with its StepUpException.
    QCoro::Task<std::chrono::seconds> resendCode(StepUpRung rung) const;

private:
    std::shared_ptr<OrbendStepUpClient> client_;
    StepUpChallenge challenge_;
};

} // namespace vo
