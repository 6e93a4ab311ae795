/*
 * Sends a request with transport failures turned into application exceptions, and takes the JSON
 * body out of an answer.
 */
#include "app/core/error/send_mapped.h"

#include "app/core/error/app_exception.h"
#include "lib/http/client.h"

#include <optional>

namespace vo {

QCoro::Task<http::Response> sendMapped(std::shared_ptr<http::Client> client, http::Request request)
{
    std::optional<http::Response> response;
    try {
        auto sending = client->send(std::move(request));
        response = co_await std::move(sending);
    } catch (const http::TransportError &e) {
        mapHttpException(e)->raise();
    }
    // raise() never returns, so the response is always filled here; exceptions other than
    // TransportError pass through unmapped.
    co_return std::move(*response);
}

const boost::json::value &jsonAnswer(const http::Response &response)
{
    if (!response.json)
        throw ApiException(QStringLiteral("Unexpected response"), response.url.path(), response.status);
    return *response.json;
}

} // namespace vo
