/*
 * Keeps one WebSocket channel up until told to stop. open() fetches a token, has the connector
 * build a channel and waits for it to be ready; a token failure or an ended channel goes to
 * onDropped(), which sets the timer that runs open() again. m_stopped, m_channel and
 * m_fetchingToken decide whether an open may start, and state is checked again after each wait,
 * because a disconnect or destruction can happen meanwhile.
 */
#include "lib/websocket/reconnecting_channel.h"

#include "lib/async/spawn.h"

#include <QPointer>
#include <QRegularExpression>

namespace ws {

ReconnectingChannel::ReconnectingChannel(QUrl url, TokenSource tokens, Connector connector,
                                         std::vector<std::chrono::milliseconds> schedule,
                                         async::TimerSource &timers, QString name)
    : m_url(std::move(url)), m_tokens(std::move(tokens)), m_connector(std::move(connector)), m_timers(timers),
      m_name(std::move(name)), m_backoff(std::move(schedule))
{}

ReconnectingChannel::~ReconnectingChannel()
{
    cancelReconnect();
    forgetChannel();
}

QCoro::Task<> ReconnectingChannel::connect()
{
    // Must come before open(), which returns at once while the stop is set.
    m_stopped = false;
    // One channel at a time: a connect during an open joins that open.
    if (m_channel || m_fetchingToken)
        co_return;
    auto opening = open(true);
    co_await std::move(opening);
}

QCoro::Task<> ReconnectingChannel::open(bool rethrowTokenFailure)
{
    cancelReconnect();
    // Repeated from connect() because the reconnect timer comes straight here.
    if (m_stopped || m_channel || m_fetchingToken)
        co_return;
    QPointer<ReconnectingChannel> self(this);
    m_fetchingToken = true;
    std::optional<QString> token;
    std::exception_ptr tokenFailure;
    try {
        auto fetch = m_tokens();
        token = co_await std::move(fetch);
    } catch (...) {
        // Kept rather than handled here, so that the checks for a destroyed or stopped object come
        // first.
        tokenFailure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the stop check: left set, it would turn away every later open.
    m_fetchingToken = false;
    if (m_stopped) // a disconnect while the token was on its way
        co_return;
    if (tokenFailure) {
        // A session that cannot give a token now may give one later (a
        // refresh that failed offline): left alone, a failure on a timer or a
        // resume would leave the socket down for good, so it waits its turn.
        onDropped();
        if (rethrowTokenFailure)
            std::rethrow_exception(tokenFailure);
        co_return;
    }

    auto channel = m_connector(m_url, token);
    m_channel = channel;
    m_channelLinks.push_back(QObject::connect(channel.get(), &WebSocketChannel::textFrame, this,
                                              [this](const QString &t) { emit textFrame(t); }));
    // ready() failing and the channel ending report one failure: only the end counts.
    m_channelLinks.push_back(
        QObject::connect(channel.get(), &WebSocketChannel::ended, this, [this] { onDropped(); }));
    if (channel->hasEnded()) { // refused before anyone listened
        onDropped();
        co_return;
    }
    bool ready = true;
    try {
        auto waiting = channel->ready();
        co_await std::move(waiting);
    } catch (...) {
        ready = false;
    }
    // A different m_channel means that this one was dropped or closed during the wait, and perhaps
    // replaced. When ready() failed there is nothing to do here, as the ended signal schedules the
    // retry.
    if (!self || !ready || m_channel != channel || m_stopped)
        co_return;
    m_connected = true;
    m_backoff.reset();
    emit opened();
}

void ReconnectingChannel::onDropped()
{
    const bool wasConnected = m_connected;
    m_connected = false;
    forgetChannel();
    emit dropped(wasConnected);
    // Tested after the signal, since a listener may have called disconnect() from it.
    if (m_stopped)
        return;
    cancelReconnect();
    const auto delay = m_backoff.next();
    QPointer<ReconnectingChannel> self(this);
    const QString name = m_name;
    m_reconnect = m_timers.singleShot(delay, [self, name] {
        // Nobody awaits this attempt, so a token failure is not rethrown; open() has already
        // scheduled the next try by then.
        if (self)
            async::spawn(self->open(false), name + QStringLiteral(" reconnect"));
    });
}

QCoro::Task<> ReconnectingChannel::disconnect()
{
    m_stopped = true;
    m_connected = false;
    cancelReconnect();
    // The local copy keeps the channel alive for close(). Its links are cut first, so this wanted
    // end does not reach onDropped() as a drop.
    auto channel = m_channel;
    forgetChannel();
    if (channel) {
        auto closing = channel->close();
        co_await std::move(closing);
    }
}

bool ReconnectingChannel::send(const QString &text)
{
    // m_channel is already set while the handshake runs, so it alone does not mean connected.
    if (!m_channel || !m_connected)
        return false;
    m_channel->send(text);
    return true;
}

void ReconnectingChannel::cancelReconnect()
{
    if (m_reconnect)
        m_reconnect->cancel();
    m_reconnect.reset();
}

void ReconnectingChannel::forgetChannel()
{
    // Releasing the pointer is not enough: a suspended open() may still hold the channel, and its
    // signals would keep arriving.
    for (const auto &link : m_channelLinks)
        QObject::disconnect(link);
    m_channelLinks.clear();
    m_channel.reset();
}

QString webSocketBase(const QString &httpBase)
{
    QString base = httpBase;
    if (const auto at = base.indexOf(QLatin1String("https://")); at >= 0)
        base.replace(at, 8, QStringLiteral("wss://"));
    if (const auto at = base.indexOf(QLatin1String("http://")); at >= 0)
        base.replace(at, 7, QStringLiteral("ws://"));
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    base.remove(trailingSlashes);
    return base;
}

} // namespace ws

#include "moc_reconnecting_channel.cpp"
