#include "app/features/alerts/alert_channel_io.h"

#include <QRegularExpression>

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
    QString base = apiBaseUrl;
    if (const auto at = base.indexOf(QLatin1String("https://")); at >= 0)
        base.replace(at, 8, QStringLiteral("wss://"));
    if (const auto at = base.indexOf(QLatin1String("http://")); at >= 0)
        base.replace(at, 7, QStringLiteral("ws://"));
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    base.remove(trailingSlashes);
    return QUrl(base + QStringLiteral("/ws/alerts"));
}

} // namespace vo::alerts
