#pragma once

// The alert live sync the app shell keeps running while it is shown: keeps
// the alert socket open, shows a local notification for a new alert where
// push cannot reach the device, removes the notification of an alert that
// was acknowledged or closed, refreshes the lists when an event concerns the
// active site, and catches up after every gap (reopen, resume, network back).

#include "app/core/platform/app_lifecycle.h"
#include "app/features/alerts/alert_socket_event.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/websocket/backoff.h"

#include <boost/json/value.hpp>

#include <QCoroTask>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vo::alerts {

class AlertSocket;

// One alert a "/me/alerts" answer lists as open.
struct OpenAlert {
    QString clientId;
    QString alertId;
    QString summary;
    bool acknowledged = false;
    QString tag() const { return clientId + u':' + alertId; }
    bool operator==(const OpenAlert &) const = default;
};

// The open alerts of a "/me/alerts" answer that name their site and alert;
// other shapes give none.
std::vector<OpenAlert> openAlertsFrom(const boost::json::value &body);

class AlertLiveSync final : public reactive::AsyncNotifier<bool> {
public:
    // Retries of a catch-up that could not read the open alerts: 1, 2, 5, 15, then every 30 s.
    static const std::vector<std::chrono::milliseconds> kCatchUpRetrySchedule;

    // Its value only says that the first open attempt is over.
    QCoro::Task<bool> build() override;
    // Refreshes the lists (when asked) and brings the notifications in line
    // with the open alerts: those of alerts closed or acknowledged meanwhile
    // go, and where push cannot reach, alerts that opened while the socket
    // was down are notified. Leaves everything when the alerts cannot be read.
    QCoro::Task<> reconcile(bool refetchList = true);
    void onLifecycleChange(AppLifecycleState state, const std::shared_ptr<AlertSocket> &socket);

private:
    void onEvent(const AlertSocketEvent &event);
    void onConnectionState(bool connected);
    void onOnline(bool online);
    void catchUp(const std::shared_ptr<AlertSocket> &socket);
    // Something may have been missed: a catch-up is owed until one reads the
    // open alerts over an open socket.
    void markGap();
    QCoro::Task<> runCatchUp(bool refetchList);
    void scheduleCatchUpRetry();
    void cancelCatchUpRetry();
    // reconcile, telling whether the open alerts were read (or there was nothing to read them for).
    QCoro::Task<bool> tryReconcile(bool refetchList);
    // The open alerts as the signed-in user; none on any failure.
    QCoro::Task<std::optional<std::vector<OpenAlert>>> openAlerts();
    void notify(const QString &clientId, const QString &alertId, const QString &summary);

    reactive::Container *m_container = nullptr;
    async::TimerSource *m_timers = nullptr;
    std::shared_ptr<AlertSocket> m_socket;
    // A gap not yet caught up: every open, regained connectivity and retry
    // tries, until a catch-up reads the open alerts.
    bool m_catchUpPending = false;
    int m_gaps = 0; // a catch-up that began before the latest gap does not end it
    std::shared_ptr<async::TimerHandle> m_catchUpRetry;
    ws::Backoff m_catchUpBackoff{kCatchUpRetrySchedule};
    std::optional<bool> m_online;
    // Notifications this run has shown, so a repeated frame shows none again.
    QSet<QString> m_shown;
    // The alerts known to be open (from the last reconcile and the frames
    // since): what opened during a gap is what is not among them.
    std::optional<QSet<QString>> m_knownOpen;
};

// Kept alive; watched by the app shell while it is shown.
extern const reactive::AsyncNotifierProvider<AlertLiveSync> alertLiveSyncProvider;

} // namespace vo::alerts
