/*
 * Builds the data socket's address, with the slug encoded as a single path segment, and opens a
 * channel to an address with an optional bearer token.
 */
#include "app/features/live_updates/data_channel_io.h"

#include "lib/http/url.h"

#include "lib/websocket/reconnecting_channel.h"

namespace vo {

std::shared_ptr<WsDataChannel> connectDataChannel(const QUrl &url, const std::optional<QString> &token)
{
    ws::ChannelOptions options;
    // An empty token is treated like none: no Authorization header, and carriesSecret keeps its
    // default.
    if (token && !token->isEmpty()) {
        options.headers.append({"Authorization", "Bearer " + token->toUtf8()});
        options.carriesSecret = true;
    }
    return ws::WebSocketChannel::open(url, std::move(options));
}

QUrl dataWsUrl(const QString &apiBaseUrl, const QString &slug)
{
    return QUrl::fromEncoded(
        (ws::webSocketBase(apiBaseUrl) + QStringLiteral("/ws/data/") + http::encodePathSegment(slug)).toUtf8());
}

} // namespace vo
