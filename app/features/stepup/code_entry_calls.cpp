/*
 * Adapts an owner's verify and resend functions to the calls the shared flow takes, turning waits
 * in seconds into end instants on the given clock, and exceptions into either a text or a new end.
 */
#include "app/features/stepup/code_entry_calls.h"

#include "app/features/stepup/stepup_challenge.h"

namespace vo {

namespace {

std::optional<QDateTime> endAfter(const std::function<QDateTime()> &now, std::chrono::seconds wait)
{
    if (wait <= std::chrono::seconds(0) || !now)
        return std::nullopt;
    return now().addSecs(wait.count());
}

} // namespace

CodeEntryCalls stepUpCodeEntryCalls(const CodeEntryOptions &options, std::function<QDateTime()> now,
                                    async::TimerSource *timers)
{
    CodeEntryCalls calls;
    calls.check = options.onVerify;
    if (options.onResend) {
        // The clock is read after the await, so the wait counts from the answer's arrival. The
        // captures live in this closure, not in the coroutine, so the closure must outlive the
        // running task.
        calls.resend = [resend = options.onResend, now]() -> QCoro::Task<CodeResent> {
            const std::chrono::seconds wait = co_await resend();
            co_return CodeResent{endAfter(now, wait), QStringLiteral("A new code is on its way.")};
        };
    }
    calls.describe = [now](const std::exception_ptr &failure, CodeEntryState::Running what) {
        if (what == CodeEntryState::Running::resend) {
            // A resend refused with 42 s to wait gives an end 42 s ahead and no text; a failed
            // check goes to the text below even if it names a wait.
            const std::optional<StepUpException> refusal = stepUpFailureIn(failure);
            // Asked to wait: the cool-down line says how long, in place of an error.
            if (refusal && refusal->retryAfter && *refusal->retryAfter > std::chrono::seconds(0))
                return CodeEntryFailure{std::nullopt, endAfter(now, *refusal->retryAfter)};
        }
        return CodeEntryFailure{stepUpErrorText(failure), std::nullopt};
    };
    calls.now = std::move(now);
    calls.timers = timers;
    return calls;
}

} // namespace vo
