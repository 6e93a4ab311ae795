#pragma once

// The steps of answering a challenge on the device that asked for it, and
// where they stand, as a value the step-up sheet only draws: the choice of a
// way, the passkey prompt, the wait for another device (polled), the typed
// code, and how a refusal or a lost answer ends. The sheet passes on what the
// user did; every call to the backend is made here.

#include "app/features/stepup/passkey_approval.h"
#include "app/features/stepup/stepup_challenge.h"
#include "app/features/stepup/stepup_flow.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
class TimerSource;
} // namespace async

namespace vo {

class AppLogger;
class OrbendStepUpClient;
class PasskeyBridge;

struct StepUpView {
    enum class Stage { choose, passkey, push, code };
    Stage stage = Stage::choose;
    bool busy = false;
    std::optional<QString> error;
    // The challenge can no longer be used: only "Close" is left.
    bool spent = false;
    // Whether this device can answer with a passkey; none while it is asked.
    std::optional<bool> authenticator;
    // The push went to this many devices, or may have (then uncertain).
    int devices = 0;
    bool pushUncertain = false;
    // The code stage: the way it went, where to, the wait before another,
    // and whether its dispatch lost its answer.
    std::optional<StepUpRung> codeRung;
    QString codeMasked;
    std::chrono::seconds codeWait{0};
    bool codeUncertain = false;
    bool polling = false;
    // Set once the challenge is verified: the sheet closes with it.
    std::optional<StepUpResult> result;

    bool operator==(const StepUpView &) const = default;
};

// A QObject only so that the calls it has under way can tell it is gone.
class StepUpSteps final : public QObject {
public:
    StepUpSteps(std::shared_ptr<OrbendStepUpClient> client, std::shared_ptr<PasskeyBridge> bridge,
                async::TimerSource *timers, std::shared_ptr<AppLogger> logger, StepUpChallenge challenge);
    // Ends as abandon() does.
    ~StepUpSteps() override;

    const StepUpView &view() const { return view_; }
    const StepUpChallenge &challenge() const { return challenge_; }
    bool ended() const { return ended_; }

    // After every change of the view, and once with the result.
    std::function<void()> onChanged;
    std::function<void(const StepUpResult &)> onFinished;

    // Asks whether this device can answer with a passkey, when one is offered.
    void start();

    void choosePasskey();
    void choosePush();
    void chooseCode(StepUpRung rung);
    // Back to the choice; the other device's approval stays open, and is
    // withdrawn if the steps end without a result.
    void cancelPush();
    void backFromCode();

    // Checks a typed code. What the code entry shows is thrown; a verified
    // or spent challenge ends the steps instead.
    QCoro::Task<void> checkCode(QString code);
    // Asks for another code on the code stage's way; the wait before the next.
    QCoro::Task<std::chrono::seconds> resendCode() const;

    // The user left: stops polling and, when no result came and a pushed
    // approval is still open, withdraws it. Runs once.
    void abandon();

private:
    enum class ReadBack { settled, notTaken, unknown };

    void changed();
    void fail(const std::exception_ptr &error);
    void finish(const StepUpResult &result);
    void spend(std::optional<QString> message);
    void startPolling();
    void stopPolling();
    void tick();

    static QCoro::Task<> checkAuthenticator(QPointer<StepUpSteps> self,
                                            std::shared_ptr<PasskeyBridge> bridge);
    static QCoro::Task<> runPasskey(QPointer<StepUpSteps> self, QString id, boost::json::object options);
    static QCoro::Task<> runPush(QPointer<StepUpSteps> self, StepUpFlow flow);
    static QCoro::Task<> runCodeSend(QPointer<StepUpSteps> self, StepUpFlow flow, StepUpRung rung);
    static QCoro::Task<> poll(QPointer<StepUpSteps> self, std::shared_ptr<OrbendStepUpClient> client,
                              QString id, quint64 generation);
    // Settles a challenge the backend called spent, expired or past use.
    static QCoro::Task<> endRule(QPointer<StepUpSteps> self, StepUpException failure);
    // Settles from the challenge's status after a submission lost its answer:
    // verified finishes as after an answer, expired spends the steps.
    static QCoro::Task<ReadBack> readBack(QPointer<StepUpSteps> self);

    std::shared_ptr<OrbendStepUpClient> client_;
    std::shared_ptr<PasskeyBridge> bridge_;
    async::TimerSource *timers_;
    std::shared_ptr<AppLogger> logger_;
    StepUpChallenge challenge_;
    PasskeyApproval passkey_;
    StepUpFlow flow_;
    StepUpView view_;

    std::shared_ptr<async::TimerHandle> pollTimer_;
    bool pollInFlight_ = false;
    // Answers of polls started under an earlier timer are dropped.
    quint64 pollGeneration_ = 0;
    bool pollFaultReported_ = false;
    // A push was answered and the other device may still approve it.
    bool pushOpen_ = false;
    bool ended_ = false;
};

} // namespace vo
