/*
 * Turns a passkey answer or a denial into a PasskeyApprovalState instead of an exception. answer()
 * and deny() set the prompting phase, await the client, then build the final state in a local,
 * which they return and also store while the owner still exists. When that state is unknown,
 * readBack() fetches the challenge so that the caller can learn what became of it.
 */
#include "app/features/stepup/passkey_approval.h"

#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/stepup/stepup_challenge.h"

namespace vo {

namespace {

// A failed call: counted or not is known, or it is not.
PasskeyApprovalState endedBy(std::exception_ptr failure)
{
    using Phase = PasskeyApprovalState::Phase;
    // The failure is examined before the next line moves it away, so these two steps must stay in
    // this order.
    const Phase phase = stepUpOutcomeUnknown(failure) ? Phase::unknown : Phase::failed;
    return PasskeyApprovalState{phase, std::nullopt, std::move(failure)};
}

} // namespace

PasskeyApproval::PasskeyApproval(std::shared_ptr<OrbendStepUpClient> client,
                                 std::shared_ptr<PasskeyBridge> bridge, async::TimerSource *timers)
    : client_(std::move(client)), bridge_(std::move(bridge)), timers_(timers)
{
}

QCoro::Task<PasskeyApprovalState> PasskeyApproval::answer(QPointer<QObject> owner, QString challengeId,
                                                          boost::json::object options)
{
    using Phase = PasskeyApprovalState::Phase;
    // Held for the whole answer: the owner may drop this object meanwhile.
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    const std::shared_ptr<PasskeyBridge> bridge = bridge_;
    async::TimerSource *timers = timers_;
    if (owner)
        state_ = PasskeyApprovalState{Phase::prompting, {}, {}};

    // Built as a local because `state_` may no longer exist once the await returns.
    PasskeyApprovalState ended;
    try {
        const std::optional<StepUpVerified> verified =
            co_await answerWithPasskey(owner, bridge, client, challengeId, std::move(options), timers);
        if (!verified)
            ended.phase = Phase::abandoned;
        else if (verified->isVerified())
            ended = PasskeyApprovalState{Phase::verified, verified->runId, {}};
        else
            ended.phase = Phase::refused;
    } catch (const PasskeyCancelledException &) {
        // This handler has to precede the general one, which would otherwise report a closed
        // prompt as a failure.
        ended.phase = Phase::cancelled;
    } catch (...) {
        ended = endedBy(std::current_exception());
    }
    // A living owner is the proof that this object still exists; without it only locals may be
    // touched, and the caller still gets the result.
    if (owner)
        state_ = ended;
    co_return ended;
}

QCoro::Task<PasskeyApprovalState> PasskeyApproval::deny(QPointer<QObject> owner, QString challengeId)
{
    using Phase = PasskeyApprovalState::Phase;
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    if (owner)
        state_ = PasskeyApprovalState{Phase::prompting, {}, {}};
    // Starts as denied, and only an exception replaces it, since the command returns no value to
    // inspect.
    PasskeyApprovalState ended{Phase::denied, {}, {}};
    try {
        co_await client->deny(challengeId);
    } catch (...) {
        ended = endedBy(std::current_exception());
    }
    if (owner)
        state_ = ended;
    co_return ended;
}

QCoro::Task<std::optional<StepUpInfo>> PasskeyApproval::readBack(QString challengeId) const
{
    const std::shared_ptr<OrbendStepUpClient> client = client_;
    try {
        co_return co_await client->get(challengeId);
    } catch (...) {
        // No connection, an HTTP error and an unreadable answer all look the same to the caller.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> PasskeyApproval::deviceCanAnswer(std::shared_ptr<PasskeyBridge> bridge)
{
    if (!bridge)
        co_return false;
    try {
        co_return co_await bridge->isPlatformAuthenticatorAvailable();
    } catch (...) {
        co_return false; // the bridge promises not to fail; a fault reads as no
    }
}

} // namespace vo
