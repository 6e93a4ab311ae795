#pragma once

// The platform side of the alert socket: a WebSocket to the backend with the
// sign-in header and keep-alive pings.

#include "lib/websocket/web_socket_channel.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerSource;
}

namespace vo::alerts {

using WsAlertChannel = ws::WebSocketChannel;

// A ping every 30 s; no answer within 10 s is a dropped connection.
inline constexpr std::chrono::seconds kAlertPingInterval{30};
inline constexpr std::chrono::seconds kAlertPongTimeout{10};

// Opens a channel to url with "Authorization: Bearer <token>" when the token
// is not empty; returns before it is open (see ready()). The token goes only
// over wss, or over ws to this machine; elsewhere the open fails.
std::shared_ptr<WsAlertChannel> connectAlertChannel(const QUrl &url, const std::optional<QString> &token,
                                                    async::TimerSource *timers = nullptr);

using AlertChannelConnector =
    std::function<std::shared_ptr<WsAlertChannel>(const QUrl &url, const std::optional<QString> &token)>;

// The base URL made ws/wss (the first "https://" then "http://"), without
// trailing slashes, with "/ws/alerts" appended.
QUrl alertsWsUrl(const QString &apiBaseUrl);

} // namespace vo::alerts
