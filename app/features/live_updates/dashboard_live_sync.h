#pragma once

// Keeps the dashboard list and open dashboards current with the site
// Grafana's change announcements: saves and additions are debounced,
// deletions act at once. The app shell watches dashboardLiveSyncProvider
// while it is shown.

#include "app/core/platform/app_lifecycle.h"
#include "app/features/live_updates/dashboard_change_event.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/websocket/backoff.h"

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>

namespace vo {

class DashboardChangeFeed;

class DashboardLiveSync final : public reactive::AsyncNotifier<bool> {
public:
    // Retries of a feed that could not be built or connected: 1, 2, 5, 15, then every 30 s.
    static const std::vector<std::chrono::milliseconds> kRetrySchedule;

    // Its value only says that the feed connected.
    QCoro::Task<bool> build() override;
    void onLifecycleChange(AppLifecycleState state, const std::shared_ptr<DashboardChangeFeed> &feed);
    // Debounced actions waiting to run.
    int pendingCount() const { return int(m_pending.size()); }

private:
    void onEvent(const DashboardChangeEvent &event, std::chrono::milliseconds interval);
    void debounced(const QString &key, std::chrono::milliseconds interval, std::function<void()> action);
    // Catches up after a gap: the list and every open dashboard reload.
    void reconcile();
    QCoro::Task<> resume(std::shared_ptr<DashboardChangeFeed> feed);
    void cancelPending();
    void scheduleRetry();
    void retryNow();

    reactive::Container *m_container = nullptr;
    async::TimerSource *m_timers = nullptr;
    QHash<QString, std::shared_ptr<async::TimerHandle>> m_pending; // uid, or " list" for additions
    std::shared_ptr<async::TimerHandle> m_retry;
    ws::Backoff m_retryBackoff{kRetrySchedule};
    bool m_retryable = false;          // the last build failed in a way that a retry may mend
    bool m_reconcileOnConnect = false; // a retried feed has a gap to catch up
    int m_reconciles = 0;
    int m_generation = 0;
};

extern const reactive::AsyncNotifierProvider<DashboardLiveSync> dashboardLiveSyncProvider;
// How long saves and additions wait for more of the same before a reload.
extern const reactive::Provider<std::chrono::milliseconds> dashboardSyncDebounceProvider;

} // namespace vo
