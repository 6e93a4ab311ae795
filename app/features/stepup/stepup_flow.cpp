/*
 * Wraps the client's calls for one challenge and sorts each ending into sent, uncertain or failed.
 * The line between the last two is drawn by stepUpOutcomeUnknown. sendCode and sendPush hand the
 * ending back as a value, resendCode throws it, and withdraw only logs it.
 */
#include "app/features/stepup/stepup_flow.h"

#include "app/core/observability/logger.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

// Travels as the message of StepUpAnswerLost, which stepUpErrorText passes on unchanged.
const QString kNewCodeMaybeSent = QStringLiteral(
    "A new code may be on its way: the answer was lost on the way. If none arrives, send another.");

} // namespace

StepUpFlow::StepUpFlow(std::shared_ptr<OrbendStepUpClient> client, StepUpChallenge challenge,
                       std::shared_ptr<AppLogger> logger)
    : client_(std::move(client)), challenge_(std::move(challenge)), logger_(std::move(logger))
{
}

QCoro::Task<StepUpCodeDispatch> StepUpFlow::sendCode(StepUpRung rung) const
{
    using Phase = StepUpCodeDispatch::Phase;
    // These copies live in the coroutine's frame. Reading a member after the co_await instead
    // would touch a StepUpFlow that may be destroyed by then.
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const QString id = challenge_.challengeId;
    const StepUpRungs rungs = challenge_.rungs;

    // Kept in a variable so that a thrown failure and an answer that says "not sent" go through
    // the same sorting below.
    std::exception_ptr failure;
    StepUpCodeSent sent;
    try {
        sent = co_await client->codeSend(id, rung);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !sent.sent)
        failure = std::make_exception_ptr(StepUpException::rungUnavailable());
    if (!failure)
        co_return StepUpCodeDispatch{Phase::sent, sent.masked, sent.resendAfter, {}};
    // A dispatch whose answer was lost may have sent the code: the user gets
    // the field to type it in, and may ask for another.
    if (stepUpOutcomeUnknown(failure))
        co_return StepUpCodeDispatch{
            // No answer means no masked address from the backend, so the one in the challenge is
            // used, or an empty text if it has none. The wait is zero because no cooldown was
            // reported.
            Phase::uncertain, (rung == StepUpRung::sms ? rungs.smsMasked : rungs.emailMasked).value_or(QString()),
            std::chrono::seconds(0), {}};
    co_return StepUpCodeDispatch{Phase::failed, {}, std::chrono::seconds(0), failure};
}

QCoro::Task<std::chrono::seconds> StepUpFlow::resendCode(StepUpRung rung) const
{
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const QString id = challenge_.challengeId;
    StepUpCodeSent sent;
    try {
        sent = co_await client->codeSend(id, rung);
    } catch (const StepUpException &e) {
        // Only the lost answer changes its type; a refusal is rethrown as it came, with its code
        // and its retry time.
        if (stepUpOutcomeUnknown(e))
            throw StepUpAnswerLost(kNewCodeMaybeSent);
        throw;
    }
    if (!sent.sent)
        throw StepUpException::rungUnavailable();
    co_return sent.resendAfter;
}

QCoro::Task<StepUpPushDispatch> StepUpFlow::sendPush() const
{
    using Phase = StepUpPushDispatch::Phase;
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const QString id = challenge_.challengeId;
    // Stands in for the backend's count when the answer is lost: with three devices offered, the
    // uncertain result says 3.
    const int offered = int(challenge_.rungs.pushDevices.size());
    try {
        const StepUpPushSent sent = co_await client->push(id);
        co_return StepUpPushDispatch{Phase::sent, sent.sent, {}};
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A push whose answer was lost may have gone out all the same.
        if (stepUpOutcomeUnknown(failure))
            co_return StepUpPushDispatch{Phase::uncertain, offered, {}};
        co_return StepUpPushDispatch{Phase::failed, 0, failure};
    }
}

QCoro::Task<> StepUpFlow::withdraw() const
{
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const QString id = challenge_.challengeId;
    const std::shared_ptr<AppLogger> logger = logger_;
    try {
        co_await client->deny(id);
    } catch (...) {
        // The logger is optional and null by default.
        if (logger)
            logger->warning(QStringLiteral("step-up: the open approval could not be withdrawn: ") +
                            async::describe(std::current_exception()));
    }
}

} // namespace vo
