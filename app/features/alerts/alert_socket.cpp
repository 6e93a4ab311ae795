#include "app/features/alerts/alert_socket.h"

#include "app/core/config/config_providers.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/feed_tasks.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/signed_in.h"
#include "lib/async/spawn.h"

#include <QPointer>

#include <stdexcept>

namespace vo::alerts {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> OrbendAlertSocket::kBackoffSchedule{1s, 2s, 5s, 15s, 30s};

OrbendAlertSocket::OrbendAlertSocket(QUrl url, TokenSource tokens, AlertChannelConnector connector,
                                     async::TimerSource &timers)
    : m_url(std::move(url)), m_tokens(std::move(tokens)), m_connector(std::move(connector)), m_timers(timers)
{}

OrbendAlertSocket::~OrbendAlertSocket()
{
    cancelReconnect();
    forgetChannel();
}

QCoro::Task<> OrbendAlertSocket::connect()
{
    m_stopped = false;
    // One channel at a time: a connect during an open joins that open.
    if (m_channel || m_fetchingToken)
        co_return;
    auto opening = open(true);
    co_await std::move(opening);
}

QCoro::Task<> OrbendAlertSocket::open(bool rethrowTokenFailure)
{
    cancelReconnect();
    if (m_stopped || m_channel || m_fetchingToken)
        co_return;
    QPointer<OrbendAlertSocket> self(this);
    m_fetchingToken = true;
    std::optional<QString> token;
    std::exception_ptr tokenFailure;
    try {
        auto fetch = m_tokens();
        token = co_await std::move(fetch);
    } catch (...) {
        tokenFailure = std::current_exception();
    }
    if (!self)
        co_return;
    m_fetchingToken = false;
    if (m_stopped) // a disconnect while the token was on its way
        co_return;
    if (tokenFailure) {
        // A session that cannot give a token now may give one later (a
        // refresh that failed offline): the socket keeps trying.
        onDropped();
        if (rethrowTokenFailure)
            std::rethrow_exception(tokenFailure);
        co_return;
    }

    auto channel = m_connector(m_url, token);
    m_channel = channel;
    m_channelLinks.push_back(QObject::connect(channel.get(), &WsAlertChannel::textFrame, this,
                                              [this](const QString &t) { onFrame(t); }));
    // ready() failing and the channel ending report one failure: only the end counts.
    m_channelLinks.push_back(
        QObject::connect(channel.get(), &WsAlertChannel::ended, this, [this] { onDropped(); }));
    if (channel->hasEnded()) { // refused before anyone listened
        onDropped();
        co_return;
    }
    bool opened = true;
    try {
        auto ready = channel->ready();
        co_await std::move(ready);
    } catch (...) {
        opened = false;
    }
    if (!self || !opened || m_channel != channel || m_stopped)
        co_return;
    m_connected = true;
    m_backoff.reset();
    emit connectionState(true);
}

void OrbendAlertSocket::onFrame(const QString &text)
{
    if (auto parsed = AlertSocketEvent::tryParse(text))
        emit event(*parsed);
}

void OrbendAlertSocket::onDropped()
{
    const bool wasConnected = m_connected;
    m_connected = false;
    forgetChannel();
    if (wasConnected)
        emit connectionState(false);
    if (m_stopped)
        return;
    cancelReconnect();
    const auto delay = m_backoff.next();
    QPointer<OrbendAlertSocket> self(this);
    m_reconnect = m_timers.singleShot(delay, [self] {
        if (self)
            async::spawn(self->open(false), QStringLiteral("alert socket reconnect"));
    });
}

QCoro::Task<> OrbendAlertSocket::disconnect()
{
    const bool wasConnected = m_connected;
    m_stopped = true;
    m_connected = false;
    cancelReconnect();
    auto channel = m_channel;
    forgetChannel();
    if (wasConnected)
        emit connectionState(false);
    if (channel) {
        auto closing = channel->close();
        co_await std::move(closing);
    }
}

void OrbendAlertSocket::cancelReconnect()
{
    if (m_reconnect)
        m_reconnect->cancel();
    m_reconnect.reset();
}

void OrbendAlertSocket::forgetChannel()
{
    for (const auto &link : m_channelLinks)
        QObject::disconnect(link);
    m_channelLinks.clear();
    m_channel.reset();
}

namespace {

QCoro::Task<std::optional<QString>> idTokenFrom(std::shared_ptr<AuthTokenController> tokens)
{
    auto fetch = tokens->getIdToken();
    QString token = co_await std::move(fetch);
    co_return std::optional<QString>(std::move(token));
}

} // namespace

const reactive::Provider<std::shared_ptr<AlertSocket>> alertSocketProvider =
    reactive::Provider<std::shared_ptr<AlertSocket>>(
        QStringLiteral("alertSocketProvider"),
        [](reactive::Ref &ref) {
            if (!ref.watch(authIsSignedInProvider))
                throw std::logic_error("Not authenticated — the alert socket needs a session");
            const auto config = ref.watch(appConfigProvider);
            auto tokens = ref.read(authTokenControllerProvider);
            async::TimerSource *timers = ref.read(appTimersProvider);
            auto socket = std::make_shared<OrbendAlertSocket>(
                alertsWsUrl(config->apiBaseUrl()), [tokens]() { return idTokenFrom(tokens); },
                [timers](const QUrl &url, const std::optional<QString> &token) {
                    return connectAlertChannel(url, token, timers);
                },
                *timers);
            std::shared_ptr<AlertSocket> held = socket;
            ref.onDispose([held] { async::spawn(disconnectHolding(held), QStringLiteral("alert socket")); });
            return held;
        })
        .keepAlive();

} // namespace vo::alerts

#include "moc_alert_socket.cpp"
