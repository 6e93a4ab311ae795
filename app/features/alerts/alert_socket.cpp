/*
 * Turns the frames and state changes of one reconnecting link into the signals of AlertSocket, and
 * provides that socket for the signed-in user. The provider builds it unconnected and hands the
 * link a token source and a connector. A change of identity or the provider's disposal disconnects
 * it in a spawned task, as neither callback can wait.
 */
#include "app/features/alerts/alert_socket.h"

#include "app/core/config/config_providers.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/feed_tasks.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/signed_in.h"
#include "lib/async/spawn.h"

#include <stdexcept>

namespace vo::alerts {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> OrbendAlertSocket::kBackoffSchedule{1s, 2s, 5s, 15s, 30s};

OrbendAlertSocket::OrbendAlertSocket(QUrl url, TokenSource tokens, AlertChannelConnector connector,
                                     async::TimerSource &timers)
    : m_link(std::move(url), std::move(tokens), std::move(connector), kBackoffSchedule, timers,
             QStringLiteral("alert socket"))
{
    // A frame that does not parse is dropped without a signal and leaves the connection alone.
    QObject::connect(&m_link, &ws::ReconnectingChannel::textFrame, this, [this](const QString &text) {
        if (auto parsed = AlertSocketEvent::tryParse(text))
            emit events(*parsed);
    });
    QObject::connect(&m_link, &ws::ReconnectingChannel::opened, this, [this] { emit connectionState(true); });
    // An open attempt that fails arrives here with false and stays silent, so listeners hear of a
    // loss only after a connection.
    QObject::connect(&m_link, &ws::ReconnectingChannel::dropped, this, [this](bool wasConnected) {
        if (wasConnected)
            emit connectionState(false);
    });
}

OrbendAlertSocket::~OrbendAlertSocket() = default;

QCoro::Task<> OrbendAlertSocket::connect()
{
    auto opening = m_link.connect();
    co_await std::move(opening);
}

QCoro::Task<> OrbendAlertSocket::disconnect()
{
    // Asked before the stop, which takes effect at once and would hide that a connection was open.
    const bool wasConnected = m_link.isConnected();
    auto stopping = m_link.disconnect(); // stopped at once; the close runs on
    // Sent before the wait, so listeners need not sit through the closing handshake.
    if (wasConnected)
        emit connectionState(false);
    co_await std::move(stopping);
}

namespace {

// Takes the controller by value, so the frame keeps it alive during the fetch. A failed fetch is
// passed on to the caller.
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
            // The backend sends down a socket what its opener may see: one
            // opened for a user who has gone is closed at once.
            auto opened = std::make_shared<std::weak_ptr<AlertSocket>>();
            // Registered before the socket exists, hence the shared box filled in further down;
            // until then lock() gives null and nothing is done. The box holds a weak pointer so
            // that this callback does not keep the socket alive.
            openForLiveIdentity(ref, "Not authenticated — the alert socket needs a session", [opened] {
                if (auto socket = opened->lock())
                    async::spawn(disconnectHolding(socket), QStringLiteral("alert socket"));
            });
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
            *opened = held;
            // Captures a strong reference, so the socket still exists when disposal has to
            // disconnect it.
            ref.onDispose([held] { async::spawn(disconnectHolding(held), QStringLiteral("alert socket")); });
            return held;
        })
        .keepAlive();

} // namespace vo::alerts

#include "moc_alert_socket.cpp"
