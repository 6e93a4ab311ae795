#pragma once

// Answering a challenge with this device's passkey: the prompt, the
// submission (riding out a busy challenge) and how it ended, as a value. The
// step-up sheet and the approval screen both answer through it and only show
// what it says.

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <boost/json/object.hpp>

#include <exception>
#include <memory>
#include <optional>

namespace async {
class TimerSource;
}

namespace vo {

class OrbendStepUpClient;
class PasskeyBridge;
struct StepUpInfo;

struct PasskeyApprovalState {
    enum class Phase {
        idle,       // nothing asked yet
        prompting,  // the platform prompt is up or the answer is on its way
        abandoned,  // the asking screen went away during the prompt: nothing was sent
        cancelled,  // the user closed the prompt
        verified,   // the backend took the answer
        refused,    // the backend answered, but not with a verified challenge
        failed,     // a failure whose outcome is known: nothing was counted
        unknown,    // the answer may or may not have been counted: read the challenge back
        denied,     // the user turned the request down and the backend took it
    };
    Phase phase = Phase::idle;
    std::optional<QString> runId; // the run the verified answer let through, when it names one
    std::exception_ptr failure;   // for failed and unknown

    bool settled() const { return phase != Phase::idle && phase != Phase::prompting; }
    bool operator==(const PasskeyApprovalState &) const = default;
};

class PasskeyApproval {
public:
    PasskeyApproval(std::shared_ptr<OrbendStepUpClient> client, std::shared_ptr<PasskeyBridge> bridge,
                    async::TimerSource *timers);

    const PasskeyApprovalState &state() const { return state_; }

    // Prompts for a passkey over the challenge's request options and submits
    // the assertion; the state it ends in. Nothing is submitted once `owner`
    // is gone, and this object (which `owner` keeps) is then left untouched.
    // Never throws.
    QCoro::Task<PasskeyApprovalState> answer(QPointer<QObject> owner, QString challengeId,
                                             boost::json::object options);

    // Turns the request down instead: denied, failed or unknown. Never throws.
    QCoro::Task<PasskeyApprovalState> deny(QPointer<QObject> owner, QString challengeId);

    // The challenge as it stands, after an answer whose outcome is unknown;
    // none when it cannot be read either.
    QCoro::Task<std::optional<StepUpInfo>> readBack(QString challengeId) const;

    // Whether this device offers passkeys; a missing or failing bridge reads as no.
    static QCoro::Task<bool> deviceCanAnswer(std::shared_ptr<PasskeyBridge> bridge);

private:
    std::shared_ptr<OrbendStepUpClient> client_;
    std::shared_ptr<PasskeyBridge> bridge_;
    async::TimerSource *timers_;
    PasskeyApprovalState state_;
};

} // namespace vo
