#pragma once

// The backend's alert socket ("/ws/alerts"), shared by all of the user's
// sites: a self-healing connection that reconnects with back-off and turns
// frames into AlertSocketEvents. Only the live sync connects it.

#include "app/features/alerts/alert_channel_io.h"
#include "app/features/alerts/alert_socket_event.h"
#include "lib/async/clock.h"
#include "lib/reactive/reactive.h"
#include "lib/websocket/reconnecting_channel.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo::alerts {

class AlertSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens unless a connection is open or opening; completes when the open
    // attempt is over (a failed token fetch is rethrown, after it was
    // handed to the back-off like any failed open).
    virtual QCoro::Task<> connect() = 0;
    // Stops: closes the connection and reconnects no more until connect().
    virtual QCoro::Task<> disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual bool isStopped() const = 0;

signals:
    void events(const vo::alerts::AlertSocketEvent &event);
    // true when a connection has just opened; false when it dropped or was stopped.
    void connectionState(bool connected);
};

class OrbendAlertSocket final : public AlertSocket {
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    static const std::vector<std::chrono::milliseconds> kBackoffSchedule; // 1, 2, 5, 15, 30 s

    OrbendAlertSocket(QUrl url, TokenSource tokens, AlertChannelConnector connector,
                      async::TimerSource &timers = async::systemTimers());
    ~OrbendAlertSocket() override;

    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override { return m_link.isConnected(); }
    bool isStopped() const override { return m_link.isStopped(); }

    const QUrl &url() const { return m_link.url(); }
    // Attempts since the last successful open (tests, diagnostics).
    int failedAttempts() const { return m_link.failedAttempts(); }

private:
    ws::ReconnectingChannel m_link;
};

// The signed-in user's alert socket, not yet connected; disconnected at once
// when who is signed in changes (a sign-out, another account, a new identity
// generation) and rebuilt on the next read. Fails while signed out. Kept alive.
extern const reactive::Provider<std::shared_ptr<AlertSocket>> alertSocketProvider;

} // namespace vo::alerts
