#include "app/features/stepup/stepup_flow.h"

#include "app/features/stepup/orbend_stepup_client.h"

namespace vo {

namespace {

const QString kNewCodeMaybeSent = QStringLiteral(
    "A new code may be on its way: the answer was lost on the way. If none arrives, send another.");

} // namespace

StepUpFlow::StepUpFlow(std::shared_ptr<OrbendStepUpClient> client, StepUpChallenge challenge)
    : client_(std::move(client)), challenge_(std::move(challenge))
{
}

QCoro::Task<StepUpCodeDispatch> StepUpFlow::sendCode(StepUpRung rung) const
{
    using Phase = StepUpCodeDispatch::Phase;
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const QString id = challenge_.challengeId;
    const StepUpRungs rungs = challenge_.rungs;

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
        if (stepUpOutcomeUnknown(e))
            throw StepUpAnswerLost(kNewCodeMaybeSent);
        throw;
    }
    if (!sent.sent)
        throw StepUpException::rungUnavailable();
    co_return sent.resendAfter;
}

} // namespace vo
