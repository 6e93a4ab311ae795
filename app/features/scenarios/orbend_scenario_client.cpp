/*
 * Reads one site's demo scenario board over HTTP and posts a trigger or cancel. list, trigger and
 * cancel get their address from scenariosUrl, which throws before a request exists when a name is
 * not one path segment. A transport failure passes through fromTransport and leaves as a
 * ScenarioException with the mapped cause and status. A read answer goes on to
 * ScenarioBoard::fromJson with its arrival time, while a write answer is only checked for shape
 * and yields no board.
 */
#include "app/features/scenarios/orbend_scenario_client.h"

#include "app/core/network/network_providers.h"
#include "lib/http/client.h"
#include "lib/http/url.h"

#include <boost/json.hpp>

namespace vo {

namespace {

// The client id and the key are one path segment each; a dot segment would
// name another resource, so it is refused before anything is sent.
QUrl scenariosUrl(const QString &clientId, const QString &key = {}, const char *action = nullptr)
{
    QStringList segments{QStringLiteral("clients"), clientId, QStringLiteral("scenarios")};
    // The key is checked only when there is an action, so a board read passes with its empty
    // default key.
    bool named = http::namesOneSegment(clientId);
    if (action) {
        named = named && http::namesOneSegment(key);
        segments << key << QString::fromLatin1(action);
    }
    if (!named)
        throw ScenarioException(
            std::make_shared<ApiException>(QStringLiteral("That is not a scenario this app can name.")),
            std::nullopt, std::nullopt);
    return http::relativeUrl(segments);
}

// Both arguments are taken by value so that the coroutine frame owns them across the await.
QCoro::Task<void> write(std::shared_ptr<http::Client> client, QUrl url)
{
    http::Request request = http::Request::post(std::move(url));
    // A trigger or cancel is never repeated by the transport.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    std::optional<http::Response> response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const http::TransportError &e) {
        throw ScenarioException::fromTransport(e);
    }
    const boost::json::value body = response->json ? *response->json : boost::json::value();
    checkScenarioReceipt(body);
}

} // namespace

ScenarioException::ScenarioException(AppExceptionPtr cause, std::optional<int> status,
                                     std::optional<QString> detail)
    : cause(std::move(cause)), status(status), detail(std::move(detail))
{
    // text() reads the three members, so this runs after they are set; what() then points into a
    // string that lives as long as the exception.
    m_what = text().toStdString();
}

ScenarioException ScenarioException::fromTransport(const http::TransportError &error)
{
    std::optional<QString> detail;
    if (error.response && error.response->json && error.response->json->is_object()) {
        // Only a text is kept: a detail of "busy" gives busy, while a list or an object leaves it
        // none and text() falls back to the cause's message.
        const boost::json::value *d = error.response->json->as_object().if_contains("detail");
        if (d && d->is_string())
            detail = QString::fromUtf8(d->as_string().data(), qsizetype(d->as_string().size()));
    }
    return ScenarioException(mapHttpException(error), error.status(), std::move(detail));
}

QString ScenarioException::text() const
{
    return QStringLiteral("ScenarioException(") + (status ? QString::number(*status) : QStringLiteral("null")) +
           QStringLiteral(", ") + (detail ? *detail : (cause ? cause->message() : QString())) + u')';
}

QCoro::Task<ScenarioBoard> OrbendScenarioClient::list(QString clientId, ScenarioClock clock)
{
    // The local copy keeps the HTTP client alive through the await even if this object goes first.
    std::shared_ptr<http::Client> client = m_http;
    http::Request request = http::Request::get(scenariosUrl(clientId));
    std::optional<http::Response> response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const http::TransportError &e) {
        throw ScenarioException::fromTransport(e);
    }
    // Taken right after the await and before parsing, because serverNow measures elapsed time from
    // this moment. An empty clock falls back to system UTC.
    const QDateTime receivedAt = clock ? clock() : QDateTime::currentDateTimeUtc();
    // The board is what the answer says; an answer that is no board fails the read.
    const boost::json::value *body = response->json ? &*response->json : nullptr;
    if (!body || !body->is_object())
        throw ScenarioException(std::make_shared<ApiException>(QStringLiteral("Unexpected response"),
                                                               response->url.path(), response->status),
                                response->status, std::nullopt);
    co_return ScenarioBoard::fromJson(*body, receivedAt);
}

QCoro::Task<void> OrbendScenarioClient::trigger(QString clientId, QString key)
{
    QUrl url = scenariosUrl(clientId, key, "trigger");
    co_await write(m_http, std::move(url));
}

QCoro::Task<void> OrbendScenarioClient::cancel(QString clientId, QString key)
{
    QUrl url = scenariosUrl(clientId, key, "cancel");
    co_await write(m_http, std::move(url));
}

const reactive::Provider<std::shared_ptr<OrbendScenarioClient>> orbendScenarioClientProvider =
    reactive::Provider<std::shared_ptr<OrbendScenarioClient>>(
        QStringLiteral("orbendScenarioClientProvider"), [](reactive::Ref &ref) {
            return std::make_shared<OrbendScenarioClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo
