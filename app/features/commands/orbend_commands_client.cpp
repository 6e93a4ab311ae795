/*
 * Turns the command calls of one site into HTTP requests and their JSON answers into command
 * types. Each method first checks the ids that go into the path, then builds the URL, sends the
 * request through stepUpExchange and hands the answer to a lenient reader. The challenge differs
 * from the others: it is a POST that carries a time and a digest of the confirmed sentence, and it
 * must not be repeated by the transport.
 */
#include "app/features/commands/orbend_commands_client.h"

#include "app/core/network/network_providers.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vo {

namespace {

// An id that names no single path segment never reaches the wire: encoding
// keeps the dots, and a server would resolve them to another path.
void requireCommandsSegment(const QString &id, const char *what)
{
    // With a site of "..", the path /clients/../commands would resolve to /commands, outside any
    // site. The exception is a StepUpException so that callers meet the same type as for a refused
    // request.
    if (!http::namesOneSegment(id))
        throw StepUpException(
            std::make_shared<ApiException>(QStringLiteral("Not a %1").arg(QLatin1String(what))), std::nullopt,
            std::nullopt, std::nullopt);
}

// "/clients/<site>/commands" and the given segments, each encoded as one.
// Built outside the coroutines: GCC 12 rejects some braced lists of
// temporaries inside a coroutine.
QUrl commandsUrl(const QString &site, const QStringList &tail = {})
{
    QStringList segments{QStringLiteral("clients"), site, QStringLiteral("commands")};
    segments << tail;
    return http::relativeUrl(segments);
}

QUrl runsUrl(const QString &site)
{
    return commandsUrl(site, {QStringLiteral("runs")});
}

QUrl runUrl(const QString &site, const QString &runId)
{
    return commandsUrl(site, {QStringLiteral("runs"), runId});
}

QUrl commandUrl(const QString &site, const QString &commandId, const char *leaf)
{
    // A command id of "42" with the leaf "history" gives clients/<site>/commands/42/history.
    return commandsUrl(site, {commandId, QString::fromLatin1(leaf)});
}

// Each object entry of "runs", in the order received; anything else is none.
std::vector<CommandRun> runList(const boost::json::object &answer)
{
    std::vector<CommandRun> out;
    const boost::json::value *runs = answer.if_contains("runs");
    // A missing or ill-typed "runs" gives an empty list and no error, so callers cannot tell it
    // from a site that has no runs.
    if (!runs || !runs->is_array())
        return out;
    for (const boost::json::value &entry : runs->get_array())
        if (entry.is_object())
            out.push_back(CommandRun::fromJson(entry.get_object()));
    return out;
}

http::Request challengeRequest(const QString &site, const QString &commandId, const QString &confirmationText,
                               const QDateTime &now)
{
    // The sentence itself is not sent, only its digest. Any change to the text before this point,
    // even a trimmed space, gives another digest and breaks the match with the backend's own
    // sentence.
    const boost::json::value body =
        json::ObjectBuilder()
            .add("confirmed_at", wiretime::isoMillisUtc(now))
            .add("confirmation_text_sha256", confirmationTextSha256(confirmationText))
            .value();
    http::Request request =
        http::Request::post(commandUrl(site, commandId, "challenge"), json::serialize(body));
    // The backend binds a new run to each challenge: the transport never sends one twice.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

} // namespace

QString confirmationTextSha256(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The buffer fits the largest digest OpenSSL knows. SHA-256 fills 32 bytes of it, and only the
    // count returned in size is read back, which gives 64 hexadecimal digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &size, EVP_sha256(),
                   nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex());
}

QCoro::Task<SiteCommandList> OrbendCommandsClient::list(QString site)
{
    // The coroutine keeps its own shared pointer, so the HTTP client outlives the wait even if
    // this object is destroyed meanwhile, for instance when its provider is rebuilt. The other
    // methods do the same; none may touch a member after its first co_await.
    std::shared_ptr<http::Client> http = m_http;
    requireCommandsSegment(site, "site");
    const boost::json::object answer = co_await stepUpExchange(http, http::Request::get(commandsUrl(site)));
    co_return SiteCommandList::fromJson(answer);
}

QCoro::Task<std::vector<CommandRun>> OrbendCommandsClient::runs(QString site)
{
    std::shared_ptr<http::Client> http = m_http;
    requireCommandsSegment(site, "site");
    const boost::json::object answer = co_await stepUpExchange(http, http::Request::get(runsUrl(site)));
    co_return runList(answer);
}

QCoro::Task<CommandRun> OrbendCommandsClient::runStatus(QString site, QString runId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireCommandsSegment(site, "site");
    requireCommandsSegment(runId, "run id");
    const boost::json::object answer = co_await stepUpExchange(http, http::Request::get(runUrl(site, runId)));
    const boost::json::value *run = answer.if_contains("run");
    // The run may arrive wrapped in "run" or be the answer itself. A "run" that is not an object
    // counts as absent, and the whole answer is then read as the run.
    co_return CommandRun::fromJson(run && run->is_object() ? run->get_object() : answer);
}

QCoro::Task<std::vector<CommandRun>> OrbendCommandsClient::commandHistory(QString site, QString commandId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireCommandsSegment(site, "site");
    requireCommandsSegment(commandId, "command id");
    const boost::json::object answer =
        co_await stepUpExchange(http, http::Request::get(commandUrl(site, commandId, "history")));
    co_return runList(answer);
}

QCoro::Task<StepUpChallenge> OrbendCommandsClient::challenge(QString site, QString commandId,
                                                             QString confirmationText, QDateTime now)
{
    std::shared_ptr<http::Client> http = m_http;
    requireCommandsSegment(site, "site");
    requireCommandsSegment(commandId, "command id");
    // The request, digest included, is complete before the exchange begins, so a failing digest
    // throws with nothing sent.
    const boost::json::object answer =
        co_await stepUpExchange(http, challengeRequest(site, commandId, confirmationText, now));
    co_return StepUpChallenge::fromJson(answer);
}

const reactive::Provider<std::shared_ptr<OrbendCommandsClient>> orbendCommandsClientProvider =
    reactive::Provider<std::shared_ptr<OrbendCommandsClient>>(
        QStringLiteral("orbendCommandsClientProvider"), [](reactive::Ref &ref) {
            return std::make_shared<OrbendCommandsClient>(ref.watch(orbendHttpProvider));
        });

} // namespace vo
