/*
 * Sends captured events in the background. capture() completes and encodes an event, queues it in
 * the shared state and calls pump(), which starts deliveries while a slot is free; a delivery that
 * ends gives its slot back, records any wait the server asked for and pumps again. Deliveries hold
 * the state only weakly, so they do not keep it alive once the client has gone. The counters, the
 * queue and the block instant have no lock, so calls and resumptions must not run concurrently.
 */
#include "lib/crash/client.h"

#include "lib/async/cancellation.h"
#include "lib/http/client.h"
#include "lib/http/transport_error.h"

#include <QList>

#include <algorithm>
#include <deque>

namespace crash {

struct Client::State {
    ClientStats stats;
    int inFlight = 0;
    std::deque<QByteArray> queue;
    // Not cleared when it passes: blocked() then just turns false, and a wait of 0 seconds blocks
    // nothing.
    std::optional<QDateTime> blockedUntil;

    std::shared_ptr<http::Client> http;
    QUrl url;
    QByteArray auth;
    QByteArray userAgent;
    int maxInFlight = 3;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds transferTimeout{0};
    const async::Clock *clock = nullptr;
    // Cancelled when the client goes: a delivery still waiting for its
    // server then ends, and with it what it holds (its connection, its
    // transport), rather than waiting for an answer that may never come.
    async::CancellationSource stop;

    bool blocked() const { return blockedUntil && clock->now() < *blockedUntil; }
};

namespace {

using State = Client::State;

void pump(const std::shared_ptr<State> &state);

// Runs detached: catches everything, and reports nothing but its own counters.
QCoro::Task<> deliver(std::shared_ptr<http::Client> transport, std::weak_ptr<State> weak,
                      http::Request request)
{
    // Stays 0 when no response arrives, which counts as failed and sets no wait.
    int status = 0;
    std::optional<QByteArray> rateLimits;
    std::optional<QByteArray> retryAfter;
    try {
        const http::Response response = co_await transport->sendBare(std::move(request));
        status = response.status;
        rateLimits = response.headers.value("X-Sentry-Rate-Limits");
        retryAfter = response.headers.value("Retry-After");
    } catch (const http::TransportError &e) {
        // An error may still carry the server's answer, so a 429 raised as an exception blocks
        // sending just like a returned one.
        if (e.response) {
            status = e.response->status;
            rateLimits = e.response->headers.value("X-Sentry-Rate-Limits");
            retryAfter = e.response->headers.value("Retry-After");
        }
    } catch (...) {
    }

    try {
        // Locked only after the wait: if the client has gone, there is nothing left to count or
        // pump.
        const auto state = weak.lock();
        if (!state)
            co_return;
        --state->inFlight;
        if (status >= 200 && status < 300)
            ++state->stats.sent;
        else
            ++state->stats.failed;
        // Must come before pump(), which would otherwise send the next envelope into the wait the
        // server has just asked for.
        if (const auto wait = retryAfterOf(status, rateLimits, retryAfter))
            state->blockedUntil = state->clock->now().addSecs(wait->count());
        pump(state);
    } catch (...) {
    }
}

void pump(const std::shared_ptr<State> &state)
{
    while (state->inFlight < state->maxInFlight && !state->queue.empty()) {
        // With 5 envelopes queued and a 30 s wait just set, all 5 are dropped and counted, not
        // kept until the wait ends.
        if (state->blocked()) {
            state->stats.dropped += static_cast<int>(state->queue.size());
            state->queue.clear();
            return;
        }
        http::Request request =
            http::Request::post(state->url, std::move(state->queue.front()), "application/x-sentry-envelope");
        state->queue.pop_front();
        request.headers.set("X-Sentry-Auth", state->auth);
        request.headers.set("User-Agent", state->userAgent);
        request.responseType = http::ResponseType::Bytes;
        request.connectTimeout = state->connectTimeout;
        request.sendTimeout = state->transferTimeout;
        request.receiveTimeout = state->transferTimeout;
        request.cancelToken = state->stop.token();
        // Counted before deliver() starts: a QCoro task runs at once up to its first suspension,
        // so one that ends right there would lower the count before it was raised.
        ++state->inFlight;
        deliver(state->http, state, std::move(request));
    }
}

} // namespace

Client::Client(ClientOptions options)
    : m_options(std::move(options)), m_breadcrumbs(m_options.breadcrumbCapacity),
      m_state(std::make_shared<State>())
{
    http::ClientOptions transport;
    transport.timers = m_options.timers;
    m_state->http = http::Client::create(transport);
    m_state->url = m_options.dsn.envelopeUrl();
    m_state->auth = authHeader(m_options.dsn, m_options.sdk);
    m_state->userAgent = (m_options.sdk.name + QLatin1Char('/') + m_options.sdk.version).toUtf8();
    // With 0 the loop in pump() would start nothing and the queue would only fill.
    m_state->maxInFlight = std::max(1, m_options.maxInFlight);
    m_state->connectTimeout = m_options.connectTimeout;
    m_state->transferTimeout = m_options.transferTimeout;
    m_state->clock = m_options.clock ? m_options.clock : &async::systemClock();
}

Client::~Client()
{
    // Cleared before cancelling: a delivery that resumes inside cancel() still finds the state
    // alive and calls pump(), which must find nothing to send.
    m_state->queue.clear();
    m_state->stop.cancel();
}

ClientStats Client::stats() const
{
    return m_state->stats;
}
int Client::inFlight() const
{
    return m_state->inFlight;
}
std::optional<QDateTime> Client::blockedUntil() const
{
    return m_state->blockedUntil;
}

void Client::addBreadcrumb(Breadcrumb crumb)
{
    if (!crumb.timestamp.isValid())
        crumb.timestamp = m_state->clock->now();
    crumb.timestamp = crumb.timestamp.toUTC();
    m_breadcrumbs.add(std::move(crumb));
}

std::optional<QString> Client::capture(Event event)
{
    try {
        const auto &state = m_state;
        // Both limits must be reached: by default 3 on the wire and 20 waiting. With maxQueued at
        // 0 an event still goes out when a slot is free.
        const bool full = state->inFlight >= state->maxInFlight &&
                          static_cast<int>(state->queue.size()) >= std::max(0, m_options.maxQueued);
        if (state->blocked() || full) {
            ++state->stats.dropped;
            return std::nullopt;
        }
        const QDateTime now = state->clock->now().toUTC();
        if (event.eventId.isEmpty())
            event.eventId = newEventId();
        if (!event.timestamp.isValid())
            event.timestamp = now;
        if (event.environment.isEmpty())
            event.environment = m_options.environment;
        if (event.release.isEmpty())
            event.release = m_options.release;
        if (event.breadcrumbs.empty())
            event.breadcrumbs = m_breadcrumbs.items();
        for (const auto &[name, value] : m_options.contexts)
            if (!event.contexts.contains(name))
                event.contexts[name] = value;
        // Encoded now, so the queue holds finished bytes and sent_at tells the time of capture,
        // not of the post.
        state->queue.push_back(encodeEnvelope(event, m_options.dsn, m_options.sdk, now));
        pump(state);
        return event.eventId;
    } catch (...) {
        ++m_state->stats.dropped;
        return std::nullopt;
    }
}

std::optional<std::chrono::seconds> retryAfterOf(int status, const std::optional<QByteArray> &rateLimits,
                                                 const std::optional<QByteArray> &retryAfter)
{
    // "<seconds>:<categories ;-separated>:<scope>…" entries, comma-separated; an
    // empty category list limits everything. Events travel as "error".
    if (rateLimits && !rateLimits->trimmed().isEmpty()) {
        std::optional<std::chrono::seconds> longest;
        // "60:error;default:organization, 2700:transaction" gives 60 s, as only the first entry
        // applies. A bare "10" has no category part, so it limits everything. Entries without a
        // valid number of seconds are skipped.
        for (const QByteArray &entry : rateLimits->split(',')) {
            const QList<QByteArray> parts = entry.trimmed().split(':');
            bool ok = false;
            const qint64 seconds = parts.value(0).trimmed().toLongLong(&ok);
            if (!ok || seconds < 0)
                continue;
            const QByteArray categories = parts.value(1).trimmed();
            bool applies = categories.isEmpty();
            for (const QByteArray &category : categories.split(';'))
                applies = applies || category == "error" || category == "default";
            if (applies)
                longest = std::max(longest.value_or(std::chrono::seconds(0)), std::chrono::seconds(seconds));
        }
        // Such a limit counts whatever the status, even 200; when no entry applies, Retry-After
        // still decides below.
        if (longest)
            return longest;
    }
    if (status != 429)
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = retryAfter ? retryAfter->trimmed().toLongLong(&ok) : 0;
    // Only plain seconds are read: "120" gives 120, while an HTTP date, a negative number or a
    // missing header gives 60.
    return std::chrono::seconds(ok && seconds >= 0 ? seconds : 60);
}

} // namespace crash
