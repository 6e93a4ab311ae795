#include "app/features/alerts/alert_live_sync.h"

#include "app/core/config/config_providers.h"
#include "app/core/deep_links/navigation_target.h"
#include "app/core/network/backend_recovery.h"
#include "app/core/network/feed_tasks.h"
#include "app/core/network/network_providers.h"
#include "app/core/network/request_options.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/domain/entities/inert_text.h"
#include "app/features/alerts/alert_ack_state.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_socket.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/json/value_text.h"

#include <QObject>

namespace vo::alerts {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> AlertLiveSync::kCatchUpRetrySchedule{1s, 2s, 5s, 15s, 30s};

namespace {

QCoro::Task<> cancelHolding(std::shared_ptr<LocalNotifier> notifier, QString tag)
{
    auto cancelling = notifier->cancelByTag(tag);
    co_await std::move(cancelling);
}

QCoro::Task<> showHolding(std::shared_ptr<LocalNotifier> notifier, QString title, QString payload,
                          QString tag)
{
    auto showing = notifier->show(title, QString(), payload, tag);
    co_await std::move(showing);
}

} // namespace

std::vector<OpenAlert> openAlertsFrom(const boost::json::value &body)
{
    std::vector<OpenAlert> out;
    if (!body.is_object())
        return out;
    const auto *alerts = body.get_object().if_contains("alerts");
    if (!alerts || !alerts->is_array())
        return out;
    for (const auto &a : alerts->get_array()) {
        if (!a.is_object())
            continue;
        const auto &o = a.get_object();
        const auto text = [&](std::string_view key) {
            const auto *v = o.if_contains(key);
            return v && !v->is_null() ? json::valueText(*v) : QString();
        };
        OpenAlert open{text("clientId"), text("alertId"), withInertDirections(text("summary")), false};
        if (open.clientId.isEmpty() || open.alertId.isEmpty())
            continue; // nothing to notify or to match a notification with
        open.acknowledged = !text("ackedBy").isEmpty() || !text("ackedAt").isEmpty();
        out.push_back(std::move(open));
    }
    return out;
}

QCoro::Task<bool> AlertLiveSync::build()
{
    auto hold = this->hold();
    reactive::Ref &r = ref();
    m_container = &r.container();
    m_timers = r.read(appTimersProvider);
    cancelCatchUpRetry();
    m_catchUpBackoff.reset();
    m_catchUpPending = false;
    m_online.reset();
    m_knownOpen.reset();

    m_socket = r.watch(alertSocketProvider);
    auto socket = m_socket;

    // Everything the build listens to ends with it.
    auto *links = new QObject;
    QObject::connect(
        socket.get(), &AlertSocket::events, links, [this](const AlertSocketEvent &e) { onEvent(e); },
        Qt::QueuedConnection);
    QObject::connect(
        socket.get(), &AlertSocket::connectionState, links,
        [this](bool connected) { onConnectionState(connected); }, Qt::QueuedConnection);
    auto lifecycle = r.read(appLifecycleProvider);
    QObject::connect(lifecycle.get(), &AppLifecycle::changed, links,
                     [this, socket](AppLifecycleState state) { onLifecycleChange(state, socket); });
    r.listen(onlineStatusProvider, [this](const reactive::AsyncValue<bool> &online) {
        if (const bool *value = online.valueOrNull())
            onOnline(*value);
    });
    // A backend that answers again: an alert list that failed is read again.
    r.listen(backendRecoveryProvider, [this](int) {
        using Kind = reactive::AsyncValue<std::vector<Alert>>::Kind;
        if (m_container && m_container->exists(activeAlertsProvider) &&
            m_container->read(activeAlertsProvider).kind() == Kind::Error)
            refreshAlertLists(*m_container);
    });
    r.onDispose([this, links, socket] {
        cancelCatchUpRetry();
        delete links;
        async::spawn(disconnectHolding(socket), QStringLiteral("alert live sync"));
    });

    auto opening = socket->connect();
    co_await std::move(opening);
    if (!mounted())
        co_return true;
    if (!socket->isConnected())
        markGap(); // the first open failed: the one that succeeds catches up
    // What later gaps are measured against; tried again until it is read.
    auto catchingUp = runCatchUp(false);
    co_await std::move(catchingUp);
    co_return true;
}

void AlertLiveSync::onLifecycleChange(AppLifecycleState state, const std::shared_ptr<AlertSocket> &socket)
{
    switch (state) {
    case AppLifecycleState::resumed:
        catchUp(socket);
        break;
    case AppLifecycleState::inactive:
        break;
    case AppLifecycleState::hidden:
        // Without push the socket is how alerts reach a minimised window:
        // it stays open. With push, the push messages take over.
        if (!m_container || !m_container->read(pushSupportedProvider))
            break;
        [[fallthrough]];
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        markGap();
        async::spawn(disconnectHolding(socket), QStringLiteral("alert live sync"));
        break;
    }
}

void AlertLiveSync::catchUp(const std::shared_ptr<AlertSocket> &socket)
{
    markGap();
    if (socket->isConnected()) {
        async::spawn(runCatchUp(true), QStringLiteral("alert live sync"));
        return;
    }
    // The open that follows catches up (a pending back-off is skipped).
    async::spawn(connectQuietly(socket), QStringLiteral("alert live sync"));
}

void AlertLiveSync::markGap()
{
    m_catchUpPending = true;
    ++m_gaps;
}

QCoro::Task<> AlertLiveSync::runCatchUp(bool refetchList)
{
    auto hold = this->hold();
    const int gaps = m_gaps;
    const bool overOpenSocket = m_socket && m_socket->isConnected();
    auto reconciling = tryReconcile(refetchList);
    const bool read = co_await std::move(reconciling);
    // A newer gap, or a socket that was not open, leaves it to the next open.
    if (!mounted() || gaps != m_gaps || !overOpenSocket)
        co_return;
    if (!read) {
        m_catchUpPending = true;
        scheduleCatchUpRetry();
        co_return;
    }
    m_catchUpPending = false;
    m_catchUpBackoff.reset();
    cancelCatchUpRetry();
}

void AlertLiveSync::scheduleCatchUpRetry()
{
    if (!m_timers)
        return;
    cancelCatchUpRetry();
    std::weak_ptr<void> alive = hold();
    m_catchUpRetry = m_timers->singleShot(m_catchUpBackoff.next(), [this, alive] {
        if (alive.expired() || !mounted())
            return;
        m_catchUpRetry.reset();
        // Down again meanwhile: its open catches up.
        if (m_catchUpPending && m_socket && m_socket->isConnected())
            async::spawn(runCatchUp(true), QStringLiteral("alert live sync"));
    });
}

void AlertLiveSync::cancelCatchUpRetry()
{
    if (m_catchUpRetry)
        m_catchUpRetry->cancel();
    m_catchUpRetry.reset();
}

void AlertLiveSync::onOnline(bool online)
{
    const bool regained = online && m_online == false;
    m_online = online;
    if (!regained || !m_socket || m_socket->isStopped())
        return;
    catchUp(m_socket);
}

void AlertLiveSync::onConnectionState(bool connected)
{
    if (!connected) {
        markGap();
        return;
    }
    if (!m_catchUpPending)
        return;
    // Whatever happened while the socket was down reached nobody.
    async::spawn(runCatchUp(true), QStringLiteral("alert live sync"));
}

QCoro::Task<> AlertLiveSync::reconcile(bool refetchList)
{
    auto hold = this->hold();
    auto reconciling = tryReconcile(refetchList);
    co_await std::move(reconciling);
}

QCoro::Task<bool> AlertLiveSync::tryReconcile(bool refetchList)
{
    auto hold = this->hold();
    if (!m_container || !mounted())
        co_return false;
    reactive::Container *c = m_container;
    if (refetchList)
        refreshAlertLists(*c);
    std::shared_ptr<LocalNotifier> notifier = c->read(localNotifierProvider);
    const bool notifiesHere = !c->read(pushSupportedProvider);
    auto listing = notifier->activeTags();
    const QStringList shown = co_await std::move(listing);
    if (!mounted())
        co_return false;
    if (shown.isEmpty() && !notifiesHere)
        co_return true; // nothing shown to take back, nothing to show here
    auto reading = openAlerts();
    const std::optional<std::vector<OpenAlert>> open = co_await std::move(reading);
    if (!open || !mounted())
        co_return false;
    QSet<QString> openTags, unacknowledged;
    for (const OpenAlert &a : *open) {
        openTags.insert(a.tag());
        if (!a.acknowledged)
            unacknowledged.insert(a.tag());
    }
    // An acknowledged alert's notification goes, as its frame would have taken it.
    for (const QString &tag : shown) {
        if (unacknowledged.contains(tag))
            continue;
        m_shown.remove(tag);
        async::spawn(cancelHolding(notifier, tag), QStringLiteral("alert notifications"));
    }
    if (notifiesHere && m_knownOpen) {
        for (const OpenAlert &a : *open)
            if (!a.acknowledged && !m_knownOpen->contains(a.tag()) && !shown.contains(a.tag()))
                notify(a.clientId, a.alertId, a.summary);
    }
    m_knownOpen = openTags;
    co_return true;
}

QCoro::Task<std::optional<std::vector<OpenAlert>>> AlertLiveSync::openAlerts()
{
    try {
        auto http = m_container->read(orbendHttpProvider);
        http::Request request =
            http::Request::get(http::relativeUrl({QStringLiteral("me"), QStringLiteral("alerts")}));
        // The signed-in user's own alerts, even while viewing as someone else.
        request.extra.insert(actorOnlyOptions());
        auto sending = http->send(std::move(request));
        const http::Response response = co_await std::move(sending);
        // Only a list of open alerts says which are open: another answer
        // leaves them unknown, never all closed.
        const auto *body = response.json ? response.json->if_object() : nullptr;
        const auto *listed = body ? body->if_contains("alerts") : nullptr;
        if (!listed || !listed->is_array())
            co_return std::nullopt;
        co_return openAlertsFrom(*response.json);
    } catch (...) {
        co_return std::nullopt;
    }
}

void AlertLiveSync::notify(const QString &clientId, const QString &alertId, const QString &summary)
{
    const QString tag = clientId + u':' + alertId;
    if (m_shown.contains(tag))
        return;
    m_shown.insert(tag);
    const QString title = summary.isEmpty() ? QStringLiteral("New alert") : summary;
    const QString payload = encodeAppLinkTarget(NavigationTarget{clientId, QStringLiteral("/alerts")});
    async::spawn(showHolding(m_container->read(localNotifierProvider), title, payload, tag),
                 QStringLiteral("alert notifications"));
}

void AlertLiveSync::onEvent(const AlertSocketEvent &event)
{
    if (!m_container || !mounted())
        return;
    reactive::Container &c = *m_container;
    std::shared_ptr<LocalNotifier> notifier = c.read(localNotifierProvider);
    const QString tag = event.tag();
    switch (event.kind) {
    case AlertSocketKind::acknowledged:
    case AlertSocketKind::closed:
        // The backend's word that it is acknowledged: a list read before this
        // frame no longer shows it unacknowledged.
        if (event.kind == AlertSocketKind::acknowledged)
            c.read(alertAckStateProvider)->confirm(event.clientId, event.alertId);
        if (event.kind == AlertSocketKind::closed && m_knownOpen)
            m_knownOpen->remove(tag);
        m_shown.remove(tag);
        async::spawn(cancelHolding(notifier, tag), QStringLiteral("alert notifications"));
        break;
    case AlertSocketKind::created:
        if (m_knownOpen)
            m_knownOpen->insert(tag);
        // Where push works, the alert arrives as a push message instead.
        if (!c.read(pushSupportedProvider))
            notify(event.clientId, event.alertId, event.summary);
        break;
    }
    // A site's count of active alarms moves with every alarm that fires or ends there.
    if (event.kind != AlertSocketKind::acknowledged && c.exists(fleetStatusProvider))
        c.invalidate(fleetStatusProvider);
    const std::optional<Site> site = c.read(activeSiteProvider);
    if (site && site->slug == event.clientId) {
        refreshAlertLists(c);
        // An alarm that fires or clears says a reading moved: the window is
        // brought to now, so the readings show it with the alert instead of
        // at the next slide (a minute and more on longer ranges).
        if (event.kind != AlertSocketKind::acknowledged)
            c.notifier(timeRangeProvider).advanceLiveEdge();
    }
}

const reactive::AsyncNotifierProvider<AlertLiveSync> alertLiveSyncProvider =
    reactive::AsyncNotifierProvider<AlertLiveSync>(QStringLiteral("alertLiveSyncProvider")).keepAlive();

} // namespace vo::alerts
