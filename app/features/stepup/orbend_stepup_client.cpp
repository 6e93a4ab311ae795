/*
 * Sends the second factor's requests and turns the replies into typed values. A client method
 * checks the id, builds a relative URL, then goes through stepUpExchange or stepUpCommand, where
 * transport errors become StepUpException. submitRidingBusy wraps a submission with one wait, a
 * status read and at most one resubmission; answerWithPasskey puts the platform prompt in front of
 * it. The coroutines keep what they need in their own frames, since the objects they were called
 * on may go away while they are suspended.
 */
#include "app/features/stepup/orbend_stepup_client.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "lib/async/clock.h"
#include "lib/async/delay.h"
#include "lib/http/client.h"
#include "lib/http/url.h"
#include "lib/json/reader.h"

#include <algorithm>
#include <limits>

namespace vo {

namespace {

// An id that names no single path segment never reaches the wire.
void requireSendableId(const QString &challengeId)
{
    // This failure has no code, so submitRidingBusy, which looks for "challenge_busy", passes it
    // straight on without waiting.
    if (!http::namesOneSegment(challengeId))
        throw StepUpException(std::make_shared<ApiException>(QStringLiteral("Not a challenge id")),
                              std::nullopt, std::nullopt, std::nullopt);
}

// "/stepup/<id>" and up to two more segments. Built outside the coroutines:
// GCC 12 rejects some braced lists of temporaries inside a coroutine.
QUrl challengeUrl(const QString &challengeId, const char *first = nullptr, const char *second = nullptr)
{
    QStringList segments{QStringLiteral("stepup"), challengeId};
    // A null tail adds nothing: an id alone gives stepup/<id>, while "code" and "send" give
    // stepup/<id>/code/send.
    for (const char *tail : {first, second})
        if (tail)
            segments << QString::fromLatin1(tail);
    return http::relativeUrl(segments);
}

http::Request submission(QUrl url, const boost::json::value &body)
{
    // A null JSON value stands for no body at all, not for the text "null"; push and deny pass
    // nullptr to get that.
    http::Request request =
        http::Request::post(std::move(url), body.is_null() ? QByteArray() : json::serialize(body));
    // A submission spends a code, a push or an assertion: the transport never sends one twice.
    request.extra.insert(QStringLiteral("ro_disable_retry"), true);
    return request;
}

} // namespace

// The answer as an object: an empty body is an empty object; anything else
// but an object is not an answer the second factor's screens can act on.
static boost::json::object answerObject(const http::Response &response)
{
    if (response.json) {
        if (response.json->is_object())
            return response.json->get_object();
        throw StepUpException::unexpectedAnswer();
    }
    // Reached only when the response holds no parsed JSON. White space alone still counts as
    // empty; other text is refused.
    if (response.body.trimmed().isEmpty())
        return {};
    throw StepUpException::unexpectedAnswer();
}

QCoro::Task<boost::json::object> stepUpExchange(std::shared_ptr<http::Client> http, http::Request request)
{
    std::optional<http::Response> response;
    try {
        response = co_await http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // Format errors are converted here as well, unlike in stepUpCommand, because this caller
        // needs the body.
        throw stepUpFailure(e);
    }
    // The optional is filled by now: a failed send has already left through an exception.
    co_return answerObject(*response);
}

QCoro::Task<void> stepUpCommand(std::shared_ptr<http::Client> http, http::Request request)
{
    try {
        // The response is dropped unread, so its shape cannot turn a taken change into a failure.
        co_await http->send(std::move(request));
    } catch (const http::TransportError &e) {
        // The change was taken; what the backend said about it is of no use.
        if (!e.isFormatError())
            throw stepUpFailure(e);
    }
}

QCoro::Task<StepUpInfo> OrbendStepUpClient::get(QString challengeId)
{
    // Copied into the coroutine's frame before the first suspension, and no member is read after
    // it. The request can therefore finish even if this client is destroyed meanwhile; the other
    // methods follow the same rule.
    std::shared_ptr<http::Client> http = m_http;
    // As this runs inside the coroutine, the exception reaches the caller when the task is
    // awaited, not at the call itself.
    requireSendableId(challengeId);
    const boost::json::object answer =
        co_await stepUpExchange(http, http::Request::get(challengeUrl(challengeId)));
    co_return StepUpInfo::fromJson(answer);
}

QCoro::Task<StepUpStatus> OrbendStepUpClient::status(QString challengeId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(challengeId);
    // A plain GET, built without submission(), so the flag that stops the transport from retrying
    // is not set.
    const boost::json::object answer =
        co_await stepUpExchange(http, http::Request::get(challengeUrl(challengeId, "status")));
    co_return StepUpStatus::fromJson(answer);
}

QCoro::Task<StepUpCodeSent> OrbendStepUpClient::codeSend(QString challengeId, StepUpRung rung)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(challengeId);
    // For StepUpRung::sms the body is {"rung":"sms"}.
    const boost::json::value body = json::ObjectBuilder().add("rung", stepUpRungWireName(rung)).value();
    const boost::json::object answer =
        co_await stepUpExchange(http, submission(challengeUrl(challengeId, "code", "send"), body));
    co_return StepUpCodeSent::fromJson(answer);
}

QCoro::Task<StepUpVerified> OrbendStepUpClient::codeVerify(QString challengeId, QString code)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(challengeId);
    // The code goes out just as the caller gave it; trimming or checking its form has to happen
    // earlier.
    const boost::json::value body = json::ObjectBuilder().add("code", code).value();
    const boost::json::object answer =
        co_await stepUpExchange(http, submission(challengeUrl(challengeId, "code", "verify"), body));
    co_return StepUpVerified::fromJson(answer);
}

QCoro::Task<StepUpPushSent> OrbendStepUpClient::push(QString challengeId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(challengeId);
    const boost::json::object answer =
        co_await stepUpExchange(http, submission(challengeUrl(challengeId, "push"), nullptr));
    co_return StepUpPushSent::fromJson(answer);
}

QCoro::Task<StepUpVerified> OrbendStepUpClient::passkey(QString challengeId, boost::json::object credential)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(challengeId);
    const boost::json::value body = json::ObjectBuilder().add("credential", std::move(credential)).value();
    const boost::json::object answer =
        co_await stepUpExchange(http, submission(challengeUrl(challengeId, "passkey"), body));
    co_return StepUpVerified::fromJson(answer);
}

QCoro::Task<void> OrbendStepUpClient::deny(QString challengeId)
{
    std::shared_ptr<http::Client> http = m_http;
    requireSendableId(challengeId);
    // With stepUpExchange instead, a denial the backend took but answered in an unexpected shape
    // would be reported as a failure.
    co_await stepUpCommand(http, submission(challengeUrl(challengeId, "deny"), nullptr));
}

const reactive::Provider<std::shared_ptr<OrbendStepUpClient>> orbendStepUpClientProvider =
    reactive::Provider<std::shared_ptr<OrbendStepUpClient>>(QStringLiteral("orbendStepUpClientProvider"),
                                                            [](reactive::Ref &ref) {
                                                                return std::make_shared<OrbendStepUpClient>(
                                                                    ref.watch(orbendHttpProvider));
                                                            })
        .keepAlive();

QCoro::Task<StepUpVerified> submitRidingBusy(std::shared_ptr<OrbendStepUpClient> client, QString challengeId,
                                             StepUpSubmission submission, async::TimerSource *timers)
{
    // Set in the handler but waited out after it, because C++ does not allow co_await inside a
    // catch block.
    std::chrono::milliseconds wait{0};
    try {
        co_return co_await submission();
    } catch (const StepUpException &e) {
        // The code is optional, and an empty optional compares unequal, so failures without a code
        // are rethrown too.
        if (e.code != QLatin1String("challenge_busy"))
            throw;
        // Kept within what a timer can hold; a negative wait is none.
        const qint64 seconds = e.retryAfter ? e.retryAfter->count() : 1;
        // The clamp comes before the multiplication, so the product cannot overflow: the ceiling
        // is 2147483647 / 1000 = 2147483 s, or 2147483000 ms. A retryAfter of 5 waits 5000 ms, -3
        // waits 0, and a missing one waits 1000.
        wait = std::chrono::milliseconds(
            std::clamp<qint64>(seconds, 0, std::numeric_limits<int>::max() / 1000) * 1000);
    }
    // Null selects the system timers. Any other source is a bare pointer first used here, after
    // the first submission has ended, so it must outlive that call and the wait.
    co_await async::delay(timers ? *timers : async::systemTimers(), wait);

    std::optional<StepUpStatus> status;
    try {
        status = co_await client->status(challengeId);
    } catch (const StepUpException &e) {
        // Only these two codes end the attempt. Any other StepUpException falls out of this
        // handler with `status` still empty and leads to the resubmission.
        if (e.code == QLatin1String("challenge_expired") || e.code == QLatin1String("challenge_consumed"))
            throw;
    } catch (...) {
        // Not knowing the status is no reason to give up: the one resubmission settles it.
    }
    if (status) {
        // The challenge is already verified, so the result is built from the status and its run
        // id, and nothing is sent again.
        if (status->status == QLatin1String("verified"))
            co_return StepUpVerified{QStringLiteral("verified"), status->runId};
        if (status->status == QLatin1String("expired"))
            throw StepUpException::challengeExpired();
        // "consumed" is a failure here, although StepUpStatus::isVerified() accepts it, so that
        // method cannot replace these comparisons.
        if (status->status == QLatin1String("denied") || status->status == QLatin1String("consumed"))
            throw StepUpException::challengeSpent();
    }
    // Any other status, or none, ends up here. This call is outside the try blocks, so a second
    // busy refusal goes to the caller.
    co_return co_await submission();
}

QCoro::Task<std::optional<StepUpVerified>> answerWithPasskey(QPointer<QObject> owner,
                                                             std::shared_ptr<PasskeyBridge> bridge,
                                                             std::shared_ptr<OrbendStepUpClient> client,
                                                             QString challengeId, boost::json::object options,
                                                             async::TimerSource *timers)
{
    const boost::json::object assertion = co_await bridge->authenticate(std::move(options));
    // The owner is tested only at this point. If it goes away later, the submission and its
    // possible repeat still run to their end.
    if (!owner)
        co_return std::nullopt;
    // The captures are copied on each call, not moved out, so the submission can run twice with
    // the same assertion and no second prompt.
    StepUpSubmission submit = [client, challengeId, assertion] {
        return client->passkey(challengeId, assertion);
    };
    co_return co_await submitRidingBusy(client, challengeId, std::move(submit), timers);
}

const reactive::FutureFamily<StepUpInfo, QString>
    stepUpInfoProvider(QStringLiteral("stepUpInfoProvider"),
                       [](reactive::Ref &ref, QString challengeId) -> QCoro::Task<StepUpInfo> {
                           // `ref` is only a reference, so it is used before the first co_await
                           // and not after; the shared pointer keeps the client alive during the
                           // read.
                           std::shared_ptr<OrbendStepUpClient> client = ref.watch(orbendStepUpClientProvider);
                           co_return co_await client->get(std::move(challengeId));
                       });

const reactive::Provider<StepUpClock> stepUpClockProvider =
    reactive::Provider<StepUpClock>(
        QStringLiteral("stepUpClockProvider"),
        [](reactive::Ref &ref) -> StepUpClock { return ref.watch(freshnessClockProvider); })
        .keepAlive();

} // namespace vo
