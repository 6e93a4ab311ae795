/*
 * Runs a shelve or un-shelve write through the silence notifier and turns its outcome into text
 * for the caller. Both entry points wrap their notifier call in an action and hand it to runShelve
 * with their own words, so an exception from the write ends there as text.
 */
#include "app/features/alert_screens/shelve_flow.h"

#include "app/features/alerts/alert_provider.h"
#include "lib/reactive/reactive.h"

#include <functional>

namespace vo::alert_screens {

namespace {

// Awaits the write and words how it ended.
QCoro::Task<std::optional<QString>> runShelve(std::function<QCoro::Task<alerts::AlertWriteOutcome>()> action,
                                              const AlertWriteWords *words)
{
    std::exception_ptr failure;
    alerts::AlertWriteOutcome outcome = alerts::AlertWriteOutcome::answered;
    try {
        // Called inside the try, so a throw while starting the write is worded like one while
        // awaiting it.
        auto running = action();
        outcome = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return alertWriteFailureText(failure, *words);
    if (outcome != alerts::AlertWriteOutcome::answered)
        co_return alertWriteWordsFor(words->doneAfterAll,
                                     outcome == alerts::AlertWriteOutcome::doneDespiteServerError);
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> shelveAlarm(reactive::Container &container, alerts::Alert alert,
                                                QDateTime until)
{
    // The lambda is a coroutine whose captures live in the closure, not in its frame, so the
    // closure must outlive it: runShelve takes the action by value and holds it while awaiting.
    // The container is captured by reference and must last until the task ends.
    std::function<QCoro::Task<alerts::AlertWriteOutcome>()> action =
        [&container, alert, until]() -> QCoro::Task<alerts::AlertWriteOutcome> {
        auto shelving = container.notifier(alerts::alertSilenceProvider).shelve(alert, until);
        co_return co_await std::move(shelving);
    };
    auto running = runShelve(std::move(action), &kShelveWords);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> unshelveAlarm(reactive::Container &container, alerts::Alert alert)
{
    std::function<QCoro::Task<alerts::AlertWriteOutcome>()> action =
        [&container, alert]() -> QCoro::Task<alerts::AlertWriteOutcome> {
        auto removing = container.notifier(alerts::alertSilenceProvider).unshelve(alert);
        co_return co_await std::move(removing);
    };
    auto running = runShelve(std::move(action), &kUnshelveWords);
    co_return co_await std::move(running);
}

} // namespace vo::alert_screens
