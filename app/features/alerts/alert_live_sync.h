#pragma once

// The alert live sync the app shell keeps running while it is shown: keeps
// the alert socket open, shows a local notification for a new alert where
// push cannot reach the device, removes the notification of an alert that
// was acknowledged or closed, refreshes the lists when an event concerns the
// active site, and catches up after every gap (reopen, resume, network back).

#include "app/core/platform/app_lifecycle.h"
#include "app/features/alerts/alert_socket_event.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QSet>

#include <memory>
#include <optional>

namespace vo::alerts {

class AlertSocket;

// The tags ("<site>:<alertId>") of the alerts a "/me/alerts" answer lists open.
QSet<QString> openAlertTagsFrom(const boost::json::value &body);

class AlertLiveSync final : public reactive::AsyncNotifier<bool> {
public:
    // Its value only says that the first open attempt is over.
    QCoro::Task<bool> build() override;
    // Refreshes the lists (when asked) and removes the notifications of
    // alerts that are no longer open; leaves them all when that cannot be read.
    QCoro::Task<> reconcile(bool refetchList = true);
    void onLifecycleChange(AppLifecycleState state, const std::shared_ptr<AlertSocket> &socket);

private:
    void onEvent(const AlertSocketEvent &event);
    void onConnectionState(bool connected);
    void onOnline(bool online);
    void catchUp(const std::shared_ptr<AlertSocket> &socket);
    // The open alerts' tags as the signed-in user; none on any failure.
    QCoro::Task<std::optional<QSet<QString>>> openAlertTags();

    reactive::Container *m_container = nullptr;
    std::shared_ptr<AlertSocket> m_socket;
    // A gap since the last open: the next open catches up.
    bool m_reconcileOnOpen = false;
    std::optional<bool> m_online;
    // Notifications this run has shown, so a repeated frame shows none again.
    QSet<QString> m_shown;
};

// Kept alive; watched by the app shell while it is shown.
extern const reactive::AsyncNotifierProvider<AlertLiveSync> alertLiveSyncProvider;

} // namespace vo::alerts
