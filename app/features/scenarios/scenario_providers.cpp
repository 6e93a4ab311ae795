#include "app/features/scenarios/scenario_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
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
    const QString site = clientId;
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
    stopPolling();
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
    auto hold = this->hold();
    if (!mounted())
        co_return;
    reactive::Container &container = ref().container();
    const auto self = demoScenariosProvider(arg());
    container.invalidate(self);
    async::SharedTask<ScenarioBoard> next = container.read(self.future());
    try {
        co_await next;
    } catch (...) {
        // The failure is the member's value now.
    }
}

QCoro::Task<void> DemoScenarios::write(bool trigger, QString key)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendScenarioClient> client = ref().read(orbendScenarioClientProvider);
    const QString clientId = arg();
    std::exception_ptr failure;
    try {
        if (trigger)
            co_await client->trigger(clientId, key);
        else
            co_await client->cancel(clientId, key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (mounted())
        co_await reload();
    if (failure)
        std::rethrow_exception(failure);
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
