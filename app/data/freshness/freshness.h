#pragma once

// How fresh the data on screen is: the time of the last delivery and a
// connection status derived from connectivity, the data feed, failing panels
// and the loads in flight. The header shows it; it lives while watched.

#include "app/domain/entities/connection_status.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
}

namespace vo {

struct Freshness {
    std::optional<QDateTime> lastUpdated; // none before the first delivery
    ConnectionStatus status = ConnectionStatus::delayed;
    bool operator==(const Freshness &) const = default;
};

struct FreshnessInputs {
    std::optional<bool> online;     // none until the first check answers
    std::optional<bool> dataFeedUp; // none while the feed's state is unknown
    bool panelsFailing = false;
    bool dashboardListFailing = false; // the active site's list of dashboards could not be read
    bool backendFailing = false;       // a read got no answer or a server error, and nothing answered since
    bool loadsUnsettled = false;
    std::optional<QDateTime> lastDelivery;
    QDateTime now;
    std::chrono::milliseconds staleAfter{std::chrono::seconds(300)};
};

// True before the first delivery, or while the last one is at most staleAfter old.
bool freshEnough(const std::optional<QDateTime> &lastDelivery, const QDateTime &now,
                 std::chrono::milliseconds staleAfter);

// The first rule that applies: offline, feed down (stale), a failing panel,
// dashboard list or backend (delayed), a load in flight (loading), then by the age of the last delivery
// (with no delivery yet: loading when the feed is up, delayed when unknown).
Freshness computeFreshness(const FreshnessInputs &in);

// The age beyond which delivered data no longer counts as live.
extern const reactive::Provider<std::chrono::milliseconds> staleAfterProvider;

// How the freshness hears of the active alerts delivered, which this layer
// cannot see: given the notifier's ref, it listens there (so the listener
// lives and ends with the notifier's build) and calls `delivered` for every
// new alert list that holds data and is not loading. The composition binds
// it; unbound, alerts count for nothing.
using AlertDeliveries = std::function<void(reactive::Ref &, std::function<void()> delivered)>;
extern const reactive::Provider<AlertDeliveries> alertDeliveriesProvider;

class FreshnessNotifier final : public reactive::Notifier<Freshness> {
public:
    static constexpr std::chrono::seconds kRecomputeInterval{30};

    ~FreshnessNotifier() override;
    Freshness build() override;
    // Data arrived: now is the last delivery.
    void touch();

private:
    Freshness compute();
    void publish();
    void startTicker();
    void stopTicker();

    std::optional<QDateTime> m_lastDelivery; // survives rebuilds
    std::shared_ptr<async::TimerHandle> m_ticker;
};

extern const reactive::NotifierProvider<FreshnessNotifier> freshnessProvider;

} // namespace vo
