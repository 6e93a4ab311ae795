/*
 * Each coroutine answers from fields the test sets. Where a gate is held, the failure and the
 * answer are read only after the wait, so a test can still change them meanwhile.
 */
#include "tests/support/fake_push_service.h"

namespace vo::test {

QCoro::Task<PushPermission> FakePushService::permissionStatus()
{
    if (permissionGate) {
        async::SharedTask<void> wait = permissionGate->task();
        co_await wait;
    }
    if (permissionFailure)
        std::rethrow_exception(permissionFailure);
    co_return permission;
}

QCoro::Task<PushPermission> FakePushService::requestPermission()
{
    // Kept in the field, so a later permissionStatus() reports the same answer.
    permission = answerWhenAsked;
    co_return permission;
}

QCoro::Task<std::optional<QString>> FakePushService::token()
{
    // Counted before the gate, so calls still waiting show up too.
    ++tokenCalls;
    if (gate) {
        async::SharedTask<void> wait = gate->task();
        co_await wait;
    }
    if (tokenFailure)
        std::rethrow_exception(tokenFailure);
    // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the field.
    std::optional<QString> answer = nextToken;
    co_return answer;
}

QCoro::Task<bool> FakePushService::openSystemSettings()
{
    ++settingsOpened;
    co_return false;
}

} // namespace vo::test

#include "moc_fake_push_service.cpp"
