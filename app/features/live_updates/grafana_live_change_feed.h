#pragma once

// The dashboard-change channel of the site Grafana's Live server: its
// publications decoded into DashboardChangeEvents.

#include "app/features/live_updates/dashboard_change_feed.h"
#include "lib/async/cancellation.h"
#include "lib/centrifuge/centrifuge_client.h"
#include "lib/reactive/reactive.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace http {
class Client;
}

namespace vo {

class GrafanaLiveChangeFeed final : public DashboardChangeFeed {
    Q_OBJECT
public:
    // The headers to present, asked at each connect and each refresh.
    using HeaderSource = std::function<centrifuge::Headers()>;
    using ClientFactory = std::function<std::shared_ptr<centrifuge::Client>(
        const QUrl &url, centrifuge::ClientOptions options)>;

    GrafanaLiveChangeFeed(QUrl url, QString channel, HeaderSource headers, ClientFactory factory = {});
    ~GrafanaLiveChangeFeed() override;

    // Connects and subscribes; a step that fails drops the client, so that a
    // later connect starts afresh.
    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    // Hands the current headers to the client for its next connection attempts.
    void refreshAuth();

    const QUrl &url() const { return m_url; }
    const QString &channel() const { return m_channel; }
    bool hasClient() const { return m_client != nullptr; }

private:
    void onPublication(const QByteArray &data);
    void forgetClient();

    QUrl m_url;
    QString m_channel;
    HeaderSource m_headers;
    ClientFactory m_factory;
    std::shared_ptr<centrifuge::Client> m_client;
    std::shared_ptr<centrifuge::Subscription> m_subscription;
    std::vector<QMetaObject::Connection> m_listeners;
    bool m_connected = false;
    bool m_subscribedBefore = false; // by any client of this feed
};

// "<Grafana base with https:// made wss:// (http:// made ws://)>/api/live/ws".
QUrl grafanaLiveWsUrl(const QUrl &grafanaBase);
// "<org id>/plugin/vorantis-app/dashboard-changes".
QString dashboardChangesChannel(qint64 orgId);
// The organisation of the site's Grafana, from its "/api/org": an "id" that
// is a whole number within 64 bits (a real one is cut to its whole part);
// any other answer is an ApiException.
QCoro::Task<qint64> fetchGrafanaOrgId(std::shared_ptr<http::Client> http,
                                      async::CancellationToken cancel = {});

// The change feed of the signed-in user's selected (listed) site; rebuilt on
// every site switch and every change of who is signed in (disconnected at once
// for the latter).
extern const reactive::FutureProvider<std::shared_ptr<DashboardChangeFeed>> dashboardChangeFeedProvider;

} // namespace vo
