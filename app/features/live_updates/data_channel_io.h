#pragma once

// The one platform-specific piece of the data socket: a WebSocket connection
// to the backend with the sign-in header.

#include "lib/websocket/web_socket_channel.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

using WsDataChannel = ws::WebSocketChannel;

// Opens a channel to url, with "Authorization: Bearer <token>" when the token
// is not empty; returns before the connection is open (see ready()). A token is
// sent only over wss, or over ws to this machine; otherwise the open fails.
std::shared_ptr<WsDataChannel> connectDataChannel(const QUrl &url, const std::optional<QString> &token);

using DataChannelConnector =
    std::function<std::shared_ptr<WsDataChannel>(const QUrl &url, const std::optional<QString> &token)>;

// "<base made ws/wss, without trailing slashes>/ws/data/<slug encoded>".
QUrl dataWsUrl(const QString &apiBaseUrl, const QString &slug);

} // namespace vo
