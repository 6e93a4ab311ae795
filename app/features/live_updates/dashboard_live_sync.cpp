#include "app/features/live_updates/dashboard_live_sync.h"

#include "app/core/config/config_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/features/live_updates/dashboard_change_feed.h"
#include "app/core/network/feed_tasks.h"
#include "app/features/live_updates/grafana_live_change_feed.h"
#include "lib/async/spawn.h"

#include <QObject>

#include <stdexcept>
#include <utility>

namespace vo {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> DashboardLiveSync::kRetrySchedule{1s, 2s, 5s, 15s, 30s};

namespace {

const QString kListKey = QStringLiteral(" list");

// Missing site or session: only a site or session change mends it, and
// that rebuilds the feed by itself.
bool isRetryable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

QCoro::Task<bool> DashboardLiveSync::build()
{
    auto hold = this->hold();
    reactive::Ref &r = ref();
    const int generation = ++m_generation;
    m_container = &r.container();
    m_timers = r.read(appTimersProvider);
    cancelPending();
    if (m_retry)
        m_retry->cancel();
    m_retry.reset();
    m_retryable = false;

    const std::chrono::milliseconds interval = r.watch(dashboardSyncDebounceProvider);
    auto feedSlot = std::make_shared<std::shared_ptr<DashboardChangeFeed>>();
    // Everything the build listens to ends with it.
    auto *links = new QObject;
    auto lifecycle = r.read(appLifecycleProvider);
    QObject::connect(lifecycle.get(), &AppLifecycle::changed, links,
                     [this, feedSlot](AppLifecycleState state) {
                         if (*feedSlot)
                             onLifecycleChange(state, *feedSlot);
                         else if (state == AppLifecycleState::resumed && m_retryable)
                             retryNow();
                     });
    r.onDispose([this, links, feedSlot] {
        ++m_generation;
        delete links;
        cancelPending();
        if (m_retry)
            m_retry->cancel();
        m_retry.reset();
        if (auto feed = *feedSlot)
            async::spawn(disconnectHolding(feed), QStringLiteral("dashboard live sync"));
    });

    std::exception_ptr failure;
    std::shared_ptr<DashboardChangeFeed> feed;
    try {
        auto feedTask = r.watch(dashboardChangeFeedProvider.future());
        feed = co_await std::move(feedTask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != m_generation)
        co_return false; // replaced or disposed meanwhile
    if (failure) {
        if (isRetryable(failure))
            scheduleRetry();
        std::rethrow_exception(failure);
    }

    *feedSlot = feed;
    QObject::connect(feed.get(), &DashboardChangeFeed::changes, links,
                     [this, interval](const DashboardChangeEvent &e) { onEvent(e, interval); });
    QObject::connect(feed.get(), &DashboardChangeFeed::ended, links, [this] { scheduleRetry(); });
    // The client mends drops by itself; what was announced during one is caught up here.
    QObject::connect(feed.get(), &DashboardChangeFeed::resubscribed, links, [this] { reconcile(); });
    try {
        auto opening = feed->connect();
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != m_generation)
        co_return false;
    if (failure) {
        scheduleRetry();
        std::rethrow_exception(failure);
    }
    m_retryBackoff.reset();
    if (std::exchange(m_reconcileOnConnect, false))
        reconcile(); // the feed that ended or failed missed what happened since
    co_return true;
}

void DashboardLiveSync::onLifecycleChange(AppLifecycleState state,
                                          const std::shared_ptr<DashboardChangeFeed> &feed)
{
    if (state == AppLifecycleState::resumed)
        async::spawn(resume(feed), QStringLiteral("dashboard live sync"));
    else
        followLifecycle(state, feed, QStringLiteral("dashboard live sync"));
}

QCoro::Task<> DashboardLiveSync::resume(std::shared_ptr<DashboardChangeFeed> feed)
{
    auto hold = this->hold();
    const int generation = m_generation;
    const int reconciles = m_reconciles;
    auto connecting = connectQuietly(feed);
    co_await std::move(connecting);
    if (!mounted() || generation != m_generation)
        co_return;
    // What changed in the background is caught up once: by the subscription
    // made again, or here when there was none.
    if (m_reconciles == reconciles)
        reconcile();
}

void DashboardLiveSync::onEvent(const DashboardChangeEvent &event, std::chrono::milliseconds interval)
{
    if (!m_container)
        return;
    // Fixed for the event, also for an action that runs later. The active
    // site is always one of the user's listed sites.
    QString slug;
    if (const std::optional<Site> site = m_container->read(activeSiteProvider))
        slug = site->slug;
    reactive::Container *c = m_container;
    const QString uid = event.dashboardUid;
    switch (event.action) {
    case DashboardChangeAction::removed:
        if (auto timer = m_pending.take(uid))
            timer->cancel();
        c->invalidate(siteDashboardsProvider);
        c->invalidate(dashboardProvider(DashboardKey{slug, uid}));
        break;
    case DashboardChangeAction::updated:
        debounced(uid, interval, [c, slug, uid] {
            c->invalidate(dashboardProvider(DashboardKey{slug, uid}));
            c->invalidate(siteDashboardsProvider);
        });
        break;
    case DashboardChangeAction::added:
        debounced(kListKey, interval, [c] { c->invalidate(siteDashboardsProvider); });
        break;
    }
}

void DashboardLiveSync::debounced(const QString &key, std::chrono::milliseconds interval,
                                  std::function<void()> action)
{
    if (auto timer = m_pending.take(key))
        timer->cancel();
    const int generation = m_generation;
    m_pending.insert(key, m_timers->singleShot(interval, [this, key, generation, action = std::move(action)] {
        if (generation != m_generation)
            return;
        m_pending.remove(key);
        action();
    }));
}

void DashboardLiveSync::reconcile()
{
    if (!m_container)
        return;
    ++m_reconciles;
    m_container->invalidate(siteDashboardsProvider);
    m_container->invalidate(dashboardProvider); // its live members: the dashboards open now
}

void DashboardLiveSync::cancelPending()
{
    for (const auto &timer : std::as_const(m_pending))
        timer->cancel();
    m_pending.clear();
}

void DashboardLiveSync::scheduleRetry()
{
    // Left alone, one failed org lookup, token or connect would end live
    // updates until the next site or session change.
    m_retryable = true;
    if (m_retry)
        m_retry->cancel();
    const int generation = m_generation;
    m_retry = m_timers->singleShot(m_retryBackoff.next(), [this, generation] {
        if (generation == m_generation)
            retryNow();
    });
}

void DashboardLiveSync::retryNow()
{
    if (m_retry)
        m_retry->cancel();
    m_retry.reset();
    m_retryable = false;
    m_reconcileOnConnect = true;
    // A new feed (org id, token, client), and a new build that connects it
    // (also when the feed provider gives an equal value).
    m_container->invalidate(dashboardChangeFeedProvider);
    m_container->invalidate(dashboardLiveSyncProvider);
}

const reactive::AsyncNotifierProvider<DashboardLiveSync> dashboardLiveSyncProvider =
    reactive::AsyncNotifierProvider<DashboardLiveSync>(QStringLiteral("dashboardLiveSyncProvider"))
        .keepAlive();

const reactive::Provider<std::chrono::milliseconds> dashboardSyncDebounceProvider =
    reactive::Provider<std::chrono::milliseconds>(
        QStringLiteral("dashboardSyncDebounceProvider"),
        [](reactive::Ref &) { return std::chrono::milliseconds(300s); })
        .keepAlive();

} // namespace vo
