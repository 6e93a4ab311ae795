#include "app/features/alerts/alert_provider.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_source.h"
#include "lib/async/microtask.h"
#include "lib/async/cancellation.h"

#include <QHash>

#include <algorithm>

namespace vo::alerts {

namespace {

// Stays pending until this build ends; the outcome is then dropped unseen.
async::SharedTask<std::vector<Alert>> pendingUntilRebuilt(reactive::Ref &ref)
{
    async::Completer<std::vector<Alert>> never;
    ref.onDispose([never] {
        async::microtask([never] { never.fail(std::make_exception_ptr(async::Cancelled())); });
    });
    return never.task();
}

// The read-only gate, as every write passes it first.
void gate(reactive::Container &c)
{
    requireActionsAllowed(c.read(actingAsProvider));
}

} // namespace

std::size_t AlertFetchKeyHash::operator()(const AlertFetchKey &k) const
{
    return qHashMulti(0, k.slug, quintptr(k.source), k.generation);
}

const reactive::Provider<std::shared_ptr<AlertFetchCoalescer>> alertFetchCoalescerProvider =
    reactive::Provider<std::shared_ptr<AlertFetchCoalescer>>(
        QStringLiteral("alertFetchCoalescerProvider"),
        [](reactive::Ref &) { return std::make_shared<AlertFetchCoalescer>(); })
        .keepAlive();

bool alertPriorityLess(const Alert &a, const Alert &b)
{
    if (a.acknowledged != b.acknowledged)
        return !a.acknowledged;
    if (a.severity != b.severity)
        return int(a.severity) < int(b.severity);
    return a.startsAt > b.startsAt;
}

void sortByPriority(std::vector<Alert> &alerts)
{
    std::stable_sort(alerts.begin(), alerts.end(), alertPriorityLess);
}

const reactive::FutureProvider<std::vector<Alert>> activeAlertsProvider(
    QStringLiteral("activeAlertsProvider"), [](reactive::Ref &ref) -> QCoro::Task<std::vector<Alert>> {
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!site) {
            if (ref.watch(clientsProvider).isLoading()) {
                auto pending = pendingUntilRebuilt(ref);
                co_return co_await pending;
            }
            co_return std::vector<Alert>{};
        }
        std::shared_ptr<AlertSource> source = ref.watch(alertSourceProvider);
        auto coalescer = ref.read(alertFetchCoalescerProvider);
        const AlertFetchKey key{site->slug, source.get(), coalescer->generation()};
        auto shared = coalescer->flight.run(key, [source] { return source->activeAlerts(); });
        std::vector<Alert> alerts = co_await shared;
        sortByPriority(alerts);
        co_return alerts;
    });

void refreshAlertLists(reactive::Container &container)
{
    container.read(alertFetchCoalescerProvider)->advance();
    container.invalidate(activeAlertsProvider);
    container.invalidate(alertHistoryProvider);
}

QCoro::Task<> AlertAck::acknowledge(Alert alert)
{
    auto hold = this->hold();
    reactive::Container &c = ref().container();
    gate(c);
    auto source = c.read(alertSourceProvider);
    auto acking = source->acknowledge(alert);
    co_await std::move(acking);
    if (mounted())
        refreshAlertLists(c);
}

QCoro::Task<> AlertSilence::shelve(Alert alert, QDateTime until)
{
    auto hold = this->hold();
    reactive::Container &c = ref().container();
    gate(c);
    std::optional<QString> creator;
    if (const Authenticated *session = signedInSessionOf(c.read(sessionStateProvider)))
        creator = session->email;
    auto source = c.read(alertSourceProvider);
    auto silencing = source->silence(alert, creator, until);
    co_await std::move(silencing);
    if (mounted())
        refreshAlertLists(c);
}

QCoro::Task<> AlertSilence::unshelve(Alert alert)
{
    auto hold = this->hold();
    reactive::Container &c = ref().container();
    gate(c);
    auto source = c.read(alertSourceProvider);
    std::exception_ptr failure;
    try {
        auto removing = source->unsilence(alert);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (mounted())
        refreshAlertLists(c);
    if (failure)
        std::rethrow_exception(failure);
}

const reactive::NotifierProvider<AlertAck> alertAckProvider =
    reactive::NotifierProvider<AlertAck>(QStringLiteral("alertAckProvider")).keepAlive();
const reactive::NotifierProvider<AlertSilence> alertSilenceProvider =
    reactive::NotifierProvider<AlertSilence>(QStringLiteral("alertSilenceProvider")).keepAlive();

} // namespace vo::alerts
