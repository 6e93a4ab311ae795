/*
 * Carries the backend's data socket over a reconnecting link: text frames that parse leave as
 * events, opens and drops leave as connectionState, and key lists go out as JSON. The provider
 * ties one socket to the current identity and site, and closes it on disposal or as soon as that
 * identity is gone. It does not connect the socket; whoever reads it calls connect(). Keys sent
 * while the link is down are lost, so they must be sent again after each connectionState(true).
 */
#include "app/features/live_updates/data_socket.h"

#include "app/core/config/config_providers.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/signed_in.h"
#include "app/core/sites/site_providers.h"
#include "lib/async/spawn.h"
#include "lib/json/reader.h"


#include <boost/json.hpp>

#include <stdexcept>

namespace vo {

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> OrbendDataSocket::kBackoffSchedule{1s, 2s, 5s, 15s, 30s};

OrbendDataSocket::OrbendDataSocket(QUrl url, TokenSource tokens, DataChannelConnector connector,
                                   async::TimerSource &timers)
    : m_link(std::move(url), std::move(tokens), std::move(connector), kBackoffSchedule, timers,
             QStringLiteral("data socket"))
{
    // A frame that does not parse is dropped without a signal, and the connection stays as it is.
    QObject::connect(&m_link, &ws::ReconnectingChannel::textFrame, this, [this](const QString &text) {
        if (auto parsed = tryParseDataSocketEvent(text))
            emit events(*parsed);
    });
    QObject::connect(&m_link, &ws::ReconnectingChannel::opened, this, [this] { emit connectionState(true); });
    // Every failed open and drop tells the feed it is down.
    QObject::connect(&m_link, &ws::ReconnectingChannel::dropped, this, [this] { emit connectionState(false); });
}

OrbendDataSocket::~OrbendDataSocket() = default;

QCoro::Task<> OrbendDataSocket::connect()
{
    auto opening = m_link.connect();
    co_await std::move(opening);
}

QCoro::Task<> OrbendDataSocket::disconnect()
{
    // Read before the link is told to stop, since it counts as stopped straight after. Read later,
    // this would be true every time and listeners would never hear false. It also keeps a second
    // disconnect() from emitting again.
    const bool wasStopped = m_link.isStopped();
    auto stopping = m_link.disconnect(); // stopped at once; the close runs on
    if (!wasStopped)
        emit connectionState(false);
    co_await std::move(stopping);
}

void OrbendDataSocket::send(const QString &type, const QStringList &keys)
{
    // DataLiveSync::syncWatches passes its lists unchecked, so an empty one must send no frame.
    if (keys.isEmpty() || !m_link.isConnected())
        return;
    boost::json::array list;
    for (const QString &k : keys)
        list.push_back(json::fromQString(k));
    // Watching a and b sends {"type":"watch","keys":["a","b"]}.
    const boost::json::object frame{{"type", json::fromQString(type)}, {"keys", std::move(list)}};
    m_link.send(QString::fromUtf8(json::serialize(frame)));
}

namespace {

// Takes the controller by value, so the coroutine frame keeps it alive while the token is fetched.
// A failed fetch throws to the awaiter rather than giving an empty optional.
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
        // Pushed data is what the socket's opener may see: one opened for a
        // user who has gone is closed at once.
        auto opened = std::make_shared<std::weak_ptr<DataSocket>>();
        // Registered before the socket exists, so the callback looks it up through a slot filled
        // further down; until then lock() gives null and nothing is closed. The slot is weak so
        // that the callback does not keep the socket alive.
        openForLiveIdentity(ref, "Not authenticated — the data socket needs a session", [opened] {
            if (auto socket = opened->lock())
                async::spawn(disconnectHolding(socket), QStringLiteral("data socket"));
        });
        // Only a listed site: a slug that a link set must not pick the endpoint.
        QString slug;
        try {
            slug = ref.watch(currentSiteConfigProvider).slug;
        } catch (...) {
            throw std::logic_error("No site selected — live data needs an active site");
        }
        // Watched, so a new configuration rebuilds the socket; the token controller and timers are
        // only read.
        const auto config = ref.watch(appConfigProvider);
        auto tokens = ref.read(authTokenControllerProvider);
        auto source = [tokens]() { return idTokenFrom(tokens); };
        auto socket =
            std::make_shared<OrbendDataSocket>(dataWsUrl(config->apiBaseUrl(), slug), std::move(source),
                                               connectDataChannel, *ref.read(appTimersProvider));
        std::shared_ptr<DataSocket> held = socket;
        *opened = held;
        ref.onDispose([held] { async::spawn(disconnectHolding(held), QStringLiteral("data socket")); });
        return held;
    }).keepAlive();

} // namespace vo

#include "moc_data_socket.cpp"
