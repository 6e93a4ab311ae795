/*
 * Answers the push interface from public fields that a test sets, read when a method runs, so they
 * can change between calls. A granted or refused request is written back to the permission, and
 * token() is the one method that can wait or throw.
 */
#pragma once

#include "app/core/push/push_service.h"
#include "lib/async/shared_task.h"

#include <QStringList>

#include <optional>

namespace vo::test {

// A scripted push service. A held gate keeps token() waiting until released.
class FakePushService final : public PushService {
    Q_OBJECT
public:
    bool supported = true;
    PushPermission permission = PushPermission::authorized;
    PushPermission answerWhenAsked = PushPermission::authorized;
    std::optional<QString> nextToken = QStringLiteral("tok-1");
    std::exception_ptr tokenFailure;
    // While empty, token() does not wait. A test that puts a completer here must complete it, or
    // the caller stays suspended.
    std::optional<async::Completer<void>> gate;
    int tokenCalls = 0;

    bool isSupported() const override { return supported; }
    std::optional<PushUnsupportedReason> unsupportedReason() const override
    {
        return supported ? std::nullopt : std::optional(PushUnsupportedReason::notConfigured);
    }
    bool deniedIsFinal() const override { return false; }
    QCoro::Task<PushPermission> permissionStatus() override { co_return permission; }
    QCoro::Task<PushPermission> requestPermission() override
    {
        permission = answerWhenAsked;
        co_return permission;
    }
    QCoro::Task<std::optional<QString>> token() override
    {
        // Counted before the gate, so a test can see that a call has begun while it is still held.
        ++tokenCalls;
        if (gate) {
            async::SharedTask<void> wait = gate->task();
            co_await wait;
        }
        // Checked after the gate, so a failure set during the wait still applies; it wins over
        // nextToken.
        if (tokenFailure)
            std::rethrow_exception(tokenFailure);
        // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the field.
        std::optional<QString> answer = nextToken;
        co_return answer;
    }
    QCoro::Task<bool> openSystemSettings() override { co_return false; }
};

} // namespace vo::test
