/*
 * Speaks a JSON command and reply protocol over a WebSocket and reconnects after a loss. Once a
 * channel is ready the connect command goes out; its reply, read in onFrame(), marks the client
 * connected and sends the wanted subscriptions again. Each subscribe command leaves a completer in
 * m_pending under its id, which the matching reply or a loss settles. A refused, ended,
 * server-closed or silent connection is released first and then goes through handleLoss(), which
 * fails the waiters and may schedule the next attempt.
 */
#include "lib/centrifuge/centrifuge_client.h"

#include "lib/async/spawn.h"
#include "lib/json/reader.h"
#include "lib/websocket/web_socket_channel.h"

#include <boost/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace centrifuge {

namespace {

QString textOf(const boost::json::value *v)
{
    if (v && v->is_string())
        return QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size()));
    return {};
}

// A reply's number (id, code, ping interval) as the int it is kept in,
// truncated toward zero; absent or not a number reads as 0. A number beyond
// an int's range makes the reply unreadable (none), never a wrapped value.
std::optional<int> numberOf(const boost::json::value *v)
{
    if (!v || !v->is_number())
        return 0;
    double n = 0;
    if (v->is_int64())
        n = double(v->as_int64());
    else if (v->is_uint64())
        n = double(v->as_uint64());
    else
        n = std::trunc(v->as_double());
    // Every int is exact as a double, so the check is exact at both ends: 2147483647.9 has been
    // truncated to 2147483647 and passes, 2147483648 does not. It must precede the cast, because
    // converting an out-of-range double to int is undefined.
    if (!(n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()))
        return std::nullopt; // NaN and infinities too
    return int(n);
}

// The parameter lives in the coroutine frame, so the channel survives until its close has finished
// even though the client has released its own reference.
QCoro::Task<> closeHolding(std::shared_ptr<ws::WebSocketChannel> channel)
{
    auto closing = channel->close();
    co_await std::move(closing);
}

} // namespace

bool isTerminalCloseCode(int code)
{
    // Both ends count: 3500 and 3999 are terminal, 3499 and 4000 are not. Code 0, used for losses
    // noticed on this side, is not terminal either.
    return (code >= 3500 && code <= 3999) || (code >= 4500 && code <= 4999);
}

QCoro::Task<> Subscription::subscribe()
{
    // Set before the connection check, so a call that throws "not connected" still gets its
    // channel subscribed by the next connect reply.
    m_wanted = true; // made again after every reconnect
    QPointer<Client> client = m_client;
    if (!client || client->state() != Client::State::connected)
        throw CentrifugeError(0, QStringLiteral("not connected"));
    // The copy kept in m_pending settles this wait, through the server's reply or through
    // failPending() when the connection goes.
    async::Completer<void> done;
    client->sendSubscribe(m_channel, done);
    auto reply = done.task().toTask();
    co_await std::move(reply);
}

Client::Client(QUrl url, ClientOptions options)
    : m_url(std::move(url)), m_options(std::move(options)),
      m_timers(m_options.timers ? *m_options.timers : async::systemTimers()),
      m_backoff(m_options.reconnectDelays)
{}

Client::~Client()
{
    // The waiters are failed explicitly below, so callers suspended in connect() or subscribe()
    // get a CentrifugeError with code 0 rather than the BrokenPromise of a dropped completer.
    m_wanted = false;
    stopTimers();
    dropChannel();
    failPending(0, QStringLiteral("client closed"));
    m_attempt.fail(std::make_exception_ptr(CentrifugeError(0, QStringLiteral("client closed"))));
}

std::shared_ptr<Subscription> Client::newSubscription(const QString &channel)
{
    // The map holds weak references, so the caller must keep the returned handle. Once the last
    // handle is gone the lookup gives null, and a new object takes over the entry.
    if (auto existing = m_subscriptions.value(channel).lock())
        return existing;
    std::shared_ptr<Subscription> sub(new Subscription(this, channel));
    m_subscriptions.insert(channel, sub);
    return sub;
}

QCoro::Task<> Client::connect()
{
    m_wanted = true;
    if (m_state == State::connected)
        co_return;
    if (m_state == State::disconnected) {
        if (m_reconnect)
            m_reconnect->cancel(); // asked to connect now: no need to wait out the back-off
        m_reconnect.reset();
        // A completer settles only once, so each attempt gets its own. It must be in place before
        // open(), which can fail it synchronously through handleLoss().
        m_attempt = async::Completer<void>();
        open();
    }
    // Calls made while connecting join the running attempt. If open() has already failed it, the
    // await throws at once.
    auto attempt = m_attempt.task().toTask();
    co_await std::move(attempt);
}

QCoro::Task<> Client::disconnect()
{
    m_wanted = false;
    stopTimers();
    m_state = State::disconnected;
    // Kept locally because dropChannel() clears the member while the close below still needs the
    // channel. With the links cut, that close does not reach handleLoss().
    auto channel = m_channel;
    dropChannel();
    failPending(0, QStringLiteral("disconnected"));
    m_attempt.fail(std::make_exception_ptr(CentrifugeError(0, QStringLiteral("disconnected"))));
    if (channel) {
        auto closing = channel->close();
        co_await std::move(closing);
    }
}

void Client::open()
{
    m_state = State::connecting;
    // Ids start over with each connection. A connect id of 0 means the command has not been sent;
    // onFrame() skips ids of 0 or less, so no reply can match it.
    m_nextId = 1;
    m_connectId = 0;
    ws::ChannelOptions options;
    options.headers = m_options.headers;
    options.carriesSecret = m_options.carriesSecret;
    options.maxMessageBytes = m_options.maxMessageBytes;
    auto channel = ws::WebSocketChannel::open(m_url, std::move(options));
    m_channel = channel;
    // The ended signal is not linked yet, so this ending has to be handed to handleLoss()
    // directly.
    if (channel->hasEnded()) { // refused before it started (an address it must not use)
        m_channel.reset();
        handleLoss(QStringLiteral("connection refused"), 0);
        return;
    }
    // The slot captures a bare pointer: a shared_ptr stored in the channel's own connection would
    // keep the channel alive through itself.
    ws::WebSocketChannel *raw = channel.get();
    m_links.push_back(QObject::connect(raw, &ws::WebSocketChannel::textFrame, this,
                                       [this](const QString &t) { onFrame(t); }));
    m_links.push_back(
        QObject::connect(raw, &ws::WebSocketChannel::ended, this, [this, raw](const QString &why) {
            // Read before dropChannel(), which may release the last reference to the channel.
            const int code = raw->closeCode();
            dropChannel();
            handleLoss(why, code);
        }));
    QPointer<Client> self(this);
    // Takes parameters instead of captures: parameters are copied into the coroutine frame, while
    // captures would die with this local lambda when open() returns.
    auto whenOpen = [](QPointer<Client> self,
                       std::shared_ptr<ws::WebSocketChannel> channel) -> QCoro::Task<> {
        try {
            auto ready = channel->ready();
            co_await std::move(ready);
        } catch (...) {
            co_return; // its end is reported through ended
        }
        // During the wait the client may have been destroyed or have let go of this channel; the
        // connect command must not go out on a different one.
        if (!self || self->m_channel != channel)
            co_return;
        self->m_connectId = self->sendCommand("connect", "{}");
        self->armPingWatch(std::chrono::seconds(30)); // a server that never answers the connect
    };
    async::spawn(whenOpen(self, channel), QStringLiteral("centrifuge connect"));
}

int Client::sendCommand(const char *method, const QByteArray &paramsJson)
{
    const int id = m_nextId++;
    // The first command reads {"id":1,"connect":{}}. The params go in last because arg() also
    // replaces markers in text inserted earlier, so a channel name containing "%2" would otherwise
    // be altered.
    const QString text = QStringLiteral("{\"id\":%1,\"%2\":%3}")
                             .arg(id)
                             .arg(QString::fromLatin1(method))
                             .arg(QString::fromUtf8(paramsJson));
    if (m_channel)
        m_channel->send(text);
    return id;
}

void Client::sendSubscribe(const QString &channel, const async::Completer<void> &done)
{
    const std::string name = channel.toStdString();
    // Serialised rather than pasted together, so quotes and backslashes in the channel name are
    // escaped.
    const boost::json::object params{{"channel", name}};
    const std::string json = boost::json::serialize(params);
    const int id = sendCommand("subscribe", QByteArray::fromStdString(json));
    m_pending.insert(id, Pending{done, channel});
}

void Client::onFrame(const QString &text)
{
    // Any frame counts as a sign of life, not just a ping. The state check stops a window left
    // from an earlier connection from replacing the 30-second wait for the connect reply.
    if (m_pingWindow.count() > 0 && m_state == State::connected)
        armPingWatch(m_pingWindow);
    const QByteArray utf8 = text.toUtf8();
    // Several replies may share a frame, one JSON document per line.
    for (const QByteArray &line : utf8.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // The exact reader: Boost.JSON alone reads "0e400" as NaN and writes it back as no JSON.
        const auto v = json::tryParse(std::string_view(line.constData(), size_t(line.size())));
        if (!v || !v->is_object())
            continue; // a malformed reply is skipped; the connection goes on
        const auto &reply = v->as_object();
        if (reply.empty()) { // the server's ping
            if (m_pong && m_channel)
                m_channel->send(QStringLiteral("{}"));
            continue;
        }
        if (const auto *push = reply.if_contains("push"); push && push->is_object()) {
            const auto &p = push->as_object();
            if (const auto *disc = p.if_contains("disconnect"); disc && disc->is_object()) {
                const std::optional<int> code = numberOf(disc->as_object().if_contains("code"));
                if (!code)
                    continue; // as unreadable as any malformed reply
                const QString why = textOf(disc->as_object().if_contains("reason"));
                // A local copy lets the close finish in its own coroutine. Cutting the links
                // before closing keeps the ended signal from reporting the same loss twice.
                auto channel = m_channel;
                dropChannel();
                if (channel)
                    async::spawn(closeHolding(channel), QStringLiteral("centrifuge disconnect"));
                handleLoss(why.isEmpty() ? QStringLiteral("disconnected by the server") : why, *code);
                return;
            }
            const auto *pub = p.if_contains("pub");
            const auto *data = pub && pub->is_object() ? pub->as_object().if_contains("data") : nullptr;
            if (!data)
                continue;
            const QString channel = textOf(p.if_contains("channel"));
            // The locked pointer keeps the subscription alive during the emit, even if a listener
            // drops the last outside handle.
            if (auto sub = m_subscriptions.value(channel).lock())
                emit sub->publication(json::serialize(*data));
            if (!m_channel)
                return; // a listener let the connection go
            continue;
        }
        const std::optional<int> replyId = numberOf(reply.if_contains("id"));
        // A missing id reads as 0, so replies without one stop here too.
        if (!replyId || *replyId <= 0)
            continue;
        const int id = *replyId;
        const auto *error = reply.if_contains("error");
        QString errorText;
        int errorCode = 0;
        if (error && error->is_object()) {
            const std::optional<int> code = numberOf(error->as_object().if_contains("code"));
            if (!code)
                continue;
            errorCode = *code;
            errorText = textOf(error->as_object().if_contains("message"));
            if (errorText.isEmpty())
                errorText = QStringLiteral("error %1").arg(errorCode);
        }
        if (id == m_connectId && m_state == State::connecting) {
            if (error) {
                auto channel = m_channel;
                dropChannel();
                if (channel)
                    async::spawn(closeHolding(channel), QStringLiteral("centrifuge connect"));
                handleLoss(errorText, errorCode);
                return;
            }
            const auto *result = reply.if_contains("connect");
            const auto *fields = result && result->is_object() ? &result->as_object() : nullptr;
            const auto *pong = fields ? fields->if_contains("pong") : nullptr;
            const std::optional<int> ping = numberOf(fields ? fields->if_contains("ping") : nullptr);
            if (!ping)
                continue;
            onConnectReply(*ping, pong && pong->is_bool() && pong->as_bool());
            if (!m_channel)
                return;
            continue;
        }
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            continue;
        // Copied and erased before settling: the resumed awaiter may subscribe again and change
        // the map, which could invalidate the iterator.
        const Pending pending = it.value();
        m_pending.erase(it);
        if (error) {
            pending.done.fail(std::make_exception_ptr(CentrifugeError(errorCode, errorText)));
        } else {
            // Listeners hear of the subscription before the awaiting subscribe() resumes. For
            // subscriptions renewed after a reconnect nobody awaits the completer, so this signal
            // is the only notice of success.
            if (auto sub = m_subscriptions.value(pending.channel).lock(); sub && !pending.channel.isEmpty())
                emit sub->subscribed();
            pending.done.complete();
        }
        if (!m_channel)
            return;
    }
}

void Client::onConnectReply(int pingSeconds, bool pong)
{
    // Set before any waiter resumes, because subscribe() throws unless the state is connected.
    m_state = State::connected;
    m_everConnected = true;
    m_backoff.reset();
    m_pong = pong;
    // A ping interval of 25 s with an allowed delay of 10 s gives a window of 35000 ms. An
    // interval of 0, also the result of a missing field, turns the watch off.
    m_pingWindow = pingSeconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(pingSeconds)) +
                                         m_options.maxServerPingDelay
                                   : std::chrono::milliseconds(0);
    // Ends the 30-second watch on the connect reply; without a ping interval nothing takes its
    // place.
    if (m_pingWatch)
        m_pingWatch->cancel();
    m_pingWatch.reset();
    if (m_pingWindow.count() > 0)
        armPingWatch(m_pingWindow);
    // Subscriptions asked for before are made again on every new connection.
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end(); ++it)
        if (auto sub = it.value().lock(); sub && sub->m_wanted)
            sendSubscribe(sub->channel(), async::Completer<void>());
    // Comes after the loop because a resumed caller may add subscriptions, which would change the
    // map while it is being iterated.
    m_attempt.complete();
    emit connected();
}

void Client::armPingWatch(std::chrono::milliseconds window)
{
    if (m_pingWatch)
        m_pingWatch->cancel();
    QPointer<Client> self(this);
    // One timer serves as the watch, and each call restarts it with the full window counted from
    // now.
    m_pingWatch = m_timers.singleShot(window, [self] {
        if (!self || !self->m_channel)
            return;
        // Silence past the server's own ping interval: the connection is dead.
        auto channel = self->m_channel;
        self->dropChannel();
        async::spawn(closeHolding(channel), QStringLiteral("centrifuge ping"));
        self->handleLoss(QStringLiteral("no ping from the server"), 0);
    });
}

// Expects m_channel to be released already. The state changes before any waiter or listener runs,
// so they find the client disconnected.
void Client::handleLoss(const QString &reason, int code)
{
    if (m_pingWatch)
        m_pingWatch->cancel();
    m_pingWatch.reset();
    m_state = State::disconnected;
    // After an established session, code 3001 leaves reconnecting on and 3501 ends it; before the
    // first successful connect any code ends it.
    if (isTerminalCloseCode(code) || !m_everConnected)
        m_wanted = false; // the server said not to come back, or it never let us in
    // Failing the waiters resumes them at once, and one of them may let go of
    // the last handle on this client.
    QPointer<Client> self(this);
    failPending(code, reason);
    if (!self)
        return;
    // Does nothing when the attempt had already succeeded, since a completer ignores later
    // settlements.
    m_attempt.fail(std::make_exception_ptr(CentrifugeError(code, reason)));
    if (!self)
        return;
    emit disconnected(code, reason);
    // Checked after the signal because a listener may have called disconnect() or destroyed the
    // client.
    if (!self || !m_wanted)
        return;
    m_reconnect = m_timers.singleShot(m_backoff.next(), [self] {
        if (!self || !self->m_wanted || self->m_state != State::disconnected)
            return;
        self->m_reconnect.reset();
        // A fresh completer lets connect() calls made during this retry wait for its outcome.
        self->m_attempt = async::Completer<void>();
        self->open();
    });
}

void Client::failPending(int code, const QString &message)
{
    // Moved to a local first: a resumed waiter may touch m_pending or destroy the client, and the
    // loop then still walks its own data.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (const Pending &p : std::as_const(pending))
        p.done.fail(std::make_exception_ptr(CentrifugeError(code, message)));
}

void Client::stopTimers()
{
    for (auto *timer : {&m_reconnect, &m_pingWatch}) {
        if (*timer)
            (*timer)->cancel();
        timer->reset();
    }
}

void Client::dropChannel()
{
    // The links are cut before the reference is released, because the channel can live on in a
    // local copy or in closeHolding() and would otherwise still call into this client.
    for (const auto &link : m_links)
        QObject::disconnect(link);
    m_links.clear();
    m_channel.reset();
}

} // namespace centrifuge

#include "moc_centrifuge_client.cpp"
