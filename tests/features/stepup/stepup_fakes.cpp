/*
 * Answers step-up calls from functions a test sets and passkey prompts from a software key, and
 * binds both to the providers. A client call logs its name, then runs its function or falls back
 * to a fixed answer; a status read can also be held at a gate. A passkey call counts the prompt,
 * waits while it is held open, then cancels or lets the key answer.
 */
#include "tests/features/stepup/stepup_fakes.h"

#include "app/core/config/config_providers.h"

namespace vo::test {

ScriptedStepUpClient::ScriptedStepUpClient() : OrbendStepUpClient(nullptr) {}

QCoro::Task<StepUpInfo> ScriptedStepUpClient::get(QString)
{
    calls << QStringLiteral("get");
    co_return onGet ? onGet() : StepUpInfo{};
}

QCoro::Task<StepUpStatus> ScriptedStepUpClient::status(QString)
{
    calls << QStringLiteral("status");
    if (statusGate) {
        // Held in a local, so a test may reset the gate while this read still waits on it.
        const async::SharedTask<bool> gate = statusGate->task();
        co_await gate;
    }
    // Looked up after the gate opens, so a test can change the answer while the read is held.
    co_return onStatus ? onStatus() : StepUpStatus{QStringLiteral("pending"), std::nullopt, std::nullopt};
}

QCoro::Task<StepUpCodeSent> ScriptedStepUpClient::codeSend(QString, StepUpRung rung)
{
    calls << QStringLiteral("codeSend");
    co_return onCodeSend ? onCodeSend(rung) : StepUpCodeSent{true, QStringLiteral("m•••@example.com"), {}};
}

QCoro::Task<StepUpVerified> ScriptedStepUpClient::codeVerify(QString, QString code)
{
    calls << QStringLiteral("codeVerify");
    co_return onCodeVerify ? onCodeVerify(code) : StepUpVerified{QStringLiteral("verified"), std::nullopt};
}

QCoro::Task<StepUpPushSent> ScriptedStepUpClient::push(QString)
{
    calls << QStringLiteral("push");
    co_return onPush ? onPush() : StepUpPushSent{1};
}

QCoro::Task<StepUpVerified> ScriptedStepUpClient::passkey(QString, boost::json::object credential)
{
    calls << QStringLiteral("passkey");
    co_return onPasskey ? onPasskey(std::move(credential))
                        : StepUpVerified{QStringLiteral("verified"), std::nullopt};
}

QCoro::Task<void> ScriptedStepUpClient::deny(QString)
{
    calls << QStringLiteral("deny");
    if (onDeny)
        onDeny();
    co_return;
}

QCoro::Task<bool> SoftwarePasskeyBridge::isPlatformAuthenticatorAvailable()
{
    co_return available;
}

QCoro::Task<boost::json::object> SoftwarePasskeyBridge::registerPasskey(boost::json::object options)
{
    ++prompts;
    if (prompt) {
        const async::SharedTask<bool> answer = prompt->task();
        co_await answer;
    }
    // Checked after the wait, so a test can decide to dismiss a prompt that is already up.
    if (dismiss)
        throw PasskeyCancelledException();
    co_return key.create(options);
}

QCoro::Task<boost::json::object> SoftwarePasskeyBridge::authenticate(boost::json::object options)
{
    ++prompts;
    if (prompt) {
        const async::SharedTask<bool> answer = prompt->task();
        co_await answer;
    }
    if (dismiss)
        throw PasskeyCancelledException();
    co_return key.assert_(options);
}

std::vector<reactive::Override> stepUpOverrides(std::shared_ptr<OrbendStepUpClient> client,
                                                std::shared_ptr<PasskeyBridge> bridge, FakeClock &clock,
                                                std::vector<reactive::Override> more)
{
    // The overrides keep this pointer, both as timer source and for the time, so the clock must
    // outlive every container that uses them.
    FakeClock *c = &clock;
    std::vector<reactive::Override> o = std::move(more);
    if (client)
        o.push_back(orbendStepUpClientProvider.overrideWithValue(std::move(client)));
    o.push_back(passkeyBridgeProvider.overrideWithValue(std::move(bridge)));
    o.push_back(appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)));
    o.push_back(stepUpClockProvider.overrideWithValue(StepUpClock([c] { return c->now(); })));
    return o;
}

StepUpException stepUpRefusal(int status, const QString &code, std::optional<int> attemptsLeft)
{
    // The code doubles as the cause's message. The backend's detail stays absent, so texts come
    // from the code.
    return StepUpException(std::make_shared<ApiException>(code), status, code, std::nullopt, attemptsLeft);
}

} // namespace vo::test
