#include "app/features/alerts/alert_channel_io.h"

#include "lib/websocket/reconnecting_channel.h"

namespace vo::alerts {

std::shared_ptr<WsAlertChannel> connectAlertChannel(const QUrl &url, const std::optional<QString> &token,
                                                    async::TimerSource *timers)
{
    ws::ChannelOptions options;
    if (token && !token->isEmpty())
        options.headers.append({"Authorization", "Bearer " + token->toUtf8()});
    // The alert socket speaks only wss (plain ws only to this machine), token or not.
    options.carriesSecret = true;
    options.pingInterval = kAlertPingInterval;
    options.pongTimeout = kAlertPongTimeout;
    options.timers = timers;
    return ws::WebSocketChannel::open(url, std::move(options));
}

QUrl alertsWsUrl(const QString &apiBaseUrl)
{
    return QUrl(ws::webSocketBase(apiBaseUrl) + QStringLiteral("/ws/alerts"));
}

} // namespace vo::alerts
