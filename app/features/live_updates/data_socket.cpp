#include "app/features/live_updates/data_socket.h"

#include "app/core/config/config_providers.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/signed_in.h"
#include "app/core/sites/site_providers.h"
#include "lib/async/spawn.h"
#include "lib/json/reader.h"

#include <QPointer>

#include <boost/json.hpp>

#include <stdexcept>

namespace vo {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> OrbendDataSocket::kBackoffSchedule{1s, 2s, 5s, 15s, 30s};

OrbendDataSocket::OrbendDataSocket(QUrl url, TokenSource tokens, DataChannelConnector connector,
                                   async::TimerSource &timers)
    : m_url(std::move(url)), m_tokens(std::move(tokens)), m_connector(std::move(connector)), m_timers(timers)
{}

OrbendDataSocket::~OrbendDataSocket()
{
    cancelReconnect();
    forgetChannel();
}

QCoro::Task<> OrbendDataSocket::connect()
{
    m_stopped = false;
    if (m_channel || m_fetchingToken)
        co_return;
    auto opening = open(true);
    co_await std::move(opening);
}

QCoro::Task<> OrbendDataSocket::open(bool rethrowTokenFailure)
{
    cancelReconnect();
    if (m_stopped)
        co_return;
    QPointer<OrbendDataSocket> self(this);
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
    if (m_stopped)
        co_return;
    if (tokenFailure) {
        // Left alone, a token failure on a timer or a resume would leave the
        // socket down for good; it waits its turn like any failed open.
        onDropped();
        if (rethrowTokenFailure)
            std::rethrow_exception(tokenFailure);
        co_return;
    }

    auto channel = m_connector(m_url, token);
    m_channel = channel;
    m_channelLinks.push_back(QObject::connect(channel.get(), &WsDataChannel::textFrame, this,
                                              [this](const QString &t) { onFrame(t); }));
    m_channelLinks.push_back(
        QObject::connect(channel.get(), &WsDataChannel::ended, this, [this] { onDropped(); }));
    if (channel->hasEnded()) { // refused before anyone listened
        onDropped();
        co_return;
    }
    bool opened = true;
    try {
        auto ready = channel->ready();
        co_await std::move(ready);
    } catch (...) {
        opened = false; // the channel's end runs onDropped
    }
    if (!self || !opened || m_channel != channel || m_stopped)
        co_return;
    m_connected = true;
    m_backoff.reset();
    emit connectionState(true);
}

void OrbendDataSocket::onFrame(const QString &text)
{
    if (auto parsed = tryParseDataSocketEvent(text))
        emit event(*parsed);
}

void OrbendDataSocket::onDropped()
{
    m_connected = false;
    emit connectionState(false);
    forgetChannel();
    if (m_stopped)
        return;
    const auto delay = m_backoff.next();
    QPointer<OrbendDataSocket> self(this);
    m_reconnect = m_timers.singleShot(delay, [self] {
        if (self)
            async::spawn(self->open(false), QStringLiteral("data socket reconnect"));
    });
}

QCoro::Task<> OrbendDataSocket::disconnect()
{
    const bool wasStopped = m_stopped;
    m_stopped = true;
    m_connected = false;
    if (!wasStopped)
        emit connectionState(false);
    cancelReconnect();
    auto channel = m_channel;
    forgetChannel();
    if (channel) {
        auto closing = channel->close();
        co_await std::move(closing);
    }
}

void OrbendDataSocket::send(const QString &type, const QStringList &keys)
{
    if (keys.isEmpty() || !m_channel || !m_connected)
        return;
    boost::json::array list;
    for (const QString &k : keys)
        list.push_back(json::fromQString(k));
    const boost::json::object frame{{"type", json::fromQString(type)}, {"keys", std::move(list)}};
    m_channel->send(QString::fromUtf8(json::serialize(frame)));
}

void OrbendDataSocket::cancelReconnect()
{
    if (m_reconnect)
        m_reconnect->cancel();
    m_reconnect.reset();
}

void OrbendDataSocket::forgetChannel()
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

QCoro::Task<> disconnectHolding(std::shared_ptr<DataSocket> socket)
{
    auto stopping = socket->disconnect();
    co_await std::move(stopping);
}

} // namespace

const reactive::Provider<std::shared_ptr<DataSocket>> dataSocketProvider =
    reactive::Provider<std::shared_ptr<DataSocket>>(QStringLiteral("dataSocketProvider"), [](reactive::Ref
                                                                                                 &ref) {
        if (!ref.watch(authIsSignedInProvider))
            throw std::logic_error("Not authenticated — the data socket needs a session");
        // Only a listed site: a slug that a link set must not pick the endpoint.
        QString slug;
        try {
            slug = ref.watch(currentSiteConfigProvider).slug;
        } catch (...) {
            throw std::logic_error("No site selected — live data needs an active site");
        }
        const auto config = ref.watch(appConfigProvider);
        auto tokens = ref.read(authTokenControllerProvider);
        auto source = [tokens]() { return idTokenFrom(tokens); };
        auto socket =
            std::make_shared<OrbendDataSocket>(dataWsUrl(config->apiBaseUrl(), slug), std::move(source),
                                               connectDataChannel, *ref.read(appTimersProvider));
        std::shared_ptr<DataSocket> held = socket;
        ref.onDispose([held] { async::spawn(disconnectHolding(held), QStringLiteral("data socket")); });
        return held;
    }).keepAlive();

} // namespace vo

#include "moc_data_socket.cpp"
