/*
 * Keeps a site's board fresh and settles writes whose answer never came. build reads the board and
 * ties the poll timer to the provider's life cycle; each tick calls reload, which invalidates the
 * provider through readAgain and so runs build again. trigger and cancel share write, which checks
 * the gate, copies the shown board, sends once and reads again. Only when the answer was lost does
 * it compare the two boards to choose between success, the original failure and
 * WriteUnsettledException.
 */
#include "app/features/scenarios/scenario_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "lib/async/clock.h"

namespace vo {

const reactive::Provider<ScenarioClock> scenarioClockProvider(
    QStringLiteral("scenarioClockProvider"),
    [](reactive::Ref &ref) -> ScenarioClock { return ref.watch(freshnessClockProvider); });

DemoScenarios::~DemoScenarios()
{
    stopPolling();
}

QCoro::Task<ScenarioBoard> DemoScenarios::build(const QString &clientId)
{
    // The parameter is a reference, and a coroutine does not extend the life of what it refers to;
    // this copy lives in the frame.
    const QString site = clientId;
    // Polling, the callbacks and the watches are all set up before the first await. Every reread
    // comes through here, so the 10 s period starts over with each one.
    startPolling();
    ref().onCancel([this] { stopPolling(); });
    ref().onResume([this] { startPolling(); });
    ref().onDispose([this] { stopPolling(); });
    std::shared_ptr<OrbendScenarioClient> client = ref().watch(orbendScenarioClientProvider);
    ScenarioClock clock = ref().watch(scenarioClockProvider);
    ScenarioBoard board = co_await client->list(site, std::move(clock));
    co_return board;
}

void DemoScenarios::startPolling()
{
    // Stopping first leaves at most one timer, even when build and onResume both start one.
    stopPolling();
    // The timer holds only a weak reference, so it does not keep the notifier alive; the callback
    // touches this only after the lock succeeds.
    std::weak_ptr<void> weak = hold();
    m_poll = ref().read(appTimersProvider)->periodic(kPollInterval, [this, weak] {
        if (auto alive = weak.lock(); alive && mounted())
            async::spawn(reload(), QStringLiteral("demo-scenarios-poll"));
    });
}

void DemoScenarios::stopPolling()
{
    if (m_poll) {
        m_poll->cancel();
        m_poll.reset();
    }
}

QCoro::Task<void> DemoScenarios::reload()
{
    QCoro::Task<std::optional<ScenarioBoard>> reading = readAgain();
    co_await std::move(reading);
}

QCoro::Task<std::optional<ScenarioBoard>> DemoScenarios::readAgain()
{
    // Holds the notifier alive until the awaited read has finished.
    auto hold = this->hold();
    std::optional<ScenarioBoard> board;
    if (!mounted())
        co_return board;
    reactive::Container &container = ref().container();
    const auto self = demoScenariosProvider(arg());
    // Invalidating comes before asking for the future, so that the await below is for a new read
    // and not the one already finished.
    container.invalidate(self);
    async::SharedTask<ScenarioBoard> next = container.read(self.future());
    try {
        board = co_await next;
    } catch (...) {
        // The failure is the member's value now.
    }
    co_return board;
}

namespace {

// A write whose answer was lost: the transport gave no answer, or a gateway's
// 502 or 504 stood in for it.
bool answerLost(const std::exception_ptr &failure)
{
    // An exception_ptr can only be inspected by throwing it again. Any type other than
    // ScenarioException counts as an answered failure and gives false.
    try {
        std::rethrow_exception(failure);
    } catch (const ScenarioException &e) {
        return e.cause && writeOutcomeUnknown(*e.cause);
    } catch (...) {
    }
    return false;
}

QString titleOf(const ScenarioBoard &board, const QString &key)
{
    for (const Scenario &s : board.scenarios)
        if (s.key == key)
            return s.title;
    return key;
}

QString unsettledText(bool trigger, const QString &title, bool boardRead)
{
    const QString head = title + (trigger ? QStringLiteral(" may have been requested")
                                          : QStringLiteral(" may have been cancelled"));
    if (boardRead)
        return head +
               QStringLiteral(", but no answer came back and the board read again doesn't show it. Check "
                              "the scenarios before trying again.");
    return head + QStringLiteral(", but no answer came back and the scenarios could not be read again. Retry "
                                 "loading them before trying again.");
}

} // namespace

QCoro::Task<void> DemoScenarios::write(bool trigger, QString key)
{
    auto hold = this->hold();
    // The gate comes first, so a refused write throws before anything is sent and without a
    // reread.
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendScenarioClient> client = ref().read(orbendScenarioClientProvider);
    const QString clientId = arg();
    const ScenarioBoard *shown = state().valueOrNull();
    // A copy, because a poll can replace the state during the await, and the comparison needs the
    // board as it was at sending.
    const std::optional<ScenarioBoard> before = shown ? std::optional<ScenarioBoard>(*shown) : std::nullopt;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending = trigger ? client->trigger(clientId, key) : client->cancel(clientId, key);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Once unmounted there is no board left to read again, so the outcome of the request alone
    // decides.
    if (!mounted()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    QCoro::Task<std::optional<ScenarioBoard>> reading = readAgain();
    const std::optional<ScenarioBoard> after = co_await std::move(reading);
    if (!failure)
        co_return;
    // Sent once: when its answer was lost, the board read again tells what came of it.
    if (!before || !answerLost(failure))
        std::rethrow_exception(failure);
    const QString title = titleOf(*before, key);
    if (!after)
        throw WriteUnsettledException(unsettledText(trigger, title, false));
    // A lost trigger with request 7 before and 8 after returns normally; still 7 rethrows the
    // failure. A scenario absent from either board ends in the unsettled error below.
    switch (scenarioWriteSeen(trigger, key, *before, *after)) {
    case ScenarioWriteSeen::done:
        co_return;
    case ScenarioWriteSeen::notDone:
        std::rethrow_exception(failure);
    case ScenarioWriteSeen::cannotTell:
        break;
    }
    throw WriteUnsettledException(unsettledText(trigger, title, true));
}

QCoro::Task<void> DemoScenarios::trigger(QString key)
{
    return write(true, std::move(key));
}

QCoro::Task<void> DemoScenarios::cancel(QString key)
{
    return write(false, std::move(key));
}

const reactive::AsyncNotifierFamily<DemoScenarios, QString>
    demoScenariosProvider(QStringLiteral("demoScenariosProvider"));

} // namespace vo
