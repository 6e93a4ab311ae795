#pragma once

// The edges the step-up screens talk to, faked: a step-up client whose
// answers a test scripts (and can hold back), and a passkey bridge answered
// by a software key.

#include "app/core/passkeys/passkey_bridge.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"
#include "tests/support/fake_clock.h"
#include "tests/support/software_authenticator.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo::test {

class ScriptedStepUpClient final : public OrbendStepUpClient {
public:
    ScriptedStepUpClient();

    // Each answer comes from its function, which may throw.
    std::function<StepUpInfo()> onGet;
    std::function<StepUpStatus()> onStatus;
    std::function<StepUpCodeSent(StepUpRung)> onCodeSend;
    std::function<StepUpVerified(QString)> onCodeVerify;
    std::function<StepUpPushSent()> onPush;
    std::function<StepUpVerified(boost::json::object)> onPasskey;
    std::function<void()> onDeny;
    // While set, status reads wait for it before they answer.
    std::optional<async::Completer<bool>> statusGate;

    QStringList calls; // the operations in the order they were called
    int count(const QString &op) const { return int(calls.count(op)); }

    QCoro::Task<StepUpInfo> get(QString challengeId) override;
    QCoro::Task<StepUpStatus> status(QString challengeId) override;
    QCoro::Task<StepUpCodeSent> codeSend(QString challengeId, StepUpRung rung) override;
    QCoro::Task<StepUpVerified> codeVerify(QString challengeId, QString code) override;
    QCoro::Task<StepUpPushSent> push(QString challengeId) override;
    QCoro::Task<StepUpVerified> passkey(QString challengeId, boost::json::object credential) override;
    QCoro::Task<void> deny(QString challengeId) override;
};

// Creates passkeys and answers with the latest one.
class SoftwarePasskeyBridge final : public PasskeyBridge {
public:
    SoftwareAuthenticator key;
    bool available = true;
    bool dismiss = false; // the user closes the prompt
    int prompts = 0;
    // While set, the prompt stays up until it is completed.
    std::optional<async::Completer<bool>> prompt;
    QCoro::Task<bool> isPlatformAuthenticatorAvailable() override;
    QCoro::Task<boost::json::object> registerPasskey(boost::json::object) override;
    QCoro::Task<boost::json::object> authenticate(boost::json::object options) override;
};

// The step-up screens' providers bound to the fakes; `client` may be null to
// keep the real client (then `more` must bind the backend HTTP client).
std::vector<reactive::Override> stepUpOverrides(std::shared_ptr<OrbendStepUpClient> client,
                                                std::shared_ptr<PasskeyBridge> bridge, FakeClock &clock,
                                                std::vector<reactive::Override> more = {});

// A step-up failure as the backend would send it.
StepUpException stepUpRefusal(int status, const QString &code,
                              std::optional<int> attemptsLeft = std::nullopt);

} // namespace vo::test
