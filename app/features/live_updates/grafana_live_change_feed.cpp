#include "app/features/live_updates/grafana_live_change_feed.h"

#include "app/core/config/config_providers.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/feed_tasks.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/session/signed_in.h"
#include "app/core/sites/site_providers.h"
#include "lib/async/spawn.h"
#include "lib/http/client.h"
#include "lib/http/url.h"

#include <QPointer>

#include <boost/json.hpp>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace vo {

GrafanaLiveChangeFeed::GrafanaLiveChangeFeed(QUrl url, QString channel, HeaderSource headers,
                                             ClientFactory factory)
    : m_url(std::move(url)), m_channel(std::move(channel)), m_headers(std::move(headers)),
      m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [](const QUrl &u, centrifuge::ClientOptions options) {
            // A client may be let go inside one of its own signals.
            return std::shared_ptr<centrifuge::Client>(new centrifuge::Client(u, std::move(options)),
                                                       [](centrifuge::Client *c) { c->deleteLater(); });
        };
}

GrafanaLiveChangeFeed::~GrafanaLiveChangeFeed()
{
    for (const auto &l : m_listeners)
        QObject::disconnect(l);
}

QCoro::Task<> GrafanaLiveChangeFeed::connect()
{
    if (m_client)
        co_return;
    centrifuge::ClientOptions options;
    if (m_headers)
        options.headers = m_headers();
    // The header carries the user's token: wss only, or ws to this machine.
    options.carriesSecret = true;
    auto client = m_factory(m_url, std::move(options));
    m_client = client;
    auto subscription = client->newSubscription(m_channel);
    m_subscription = subscription;
    m_listeners.push_back(QObject::connect(subscription.get(), &centrifuge::Subscription::publication, this,
                                           [this](const QByteArray &data) { onPublication(data); }));
    m_listeners.push_back(
        QObject::connect(subscription.get(), &centrifuge::Subscription::subscribed, this, [this] {
            if (std::exchange(m_subscribedBefore, true))
                emit resubscribed();
        }));
    centrifuge::Client *raw = client.get();
    m_listeners.push_back(QObject::connect(raw, &centrifuge::Client::disconnected, this, [this, raw] {
        if (m_client.get() != raw || raw->wantsConnection() || !m_connected)
            return;
        // Given up by the client: forget it, so that the next connect starts afresh.
        auto gone = m_client;
        forgetClient();
        emit ended();
    }));
    QPointer<GrafanaLiveChangeFeed> self(this);
    std::exception_ptr failure;
    try {
        auto connecting = client->connect();
        co_await std::move(connecting);
        auto subscribing = subscription->subscribe();
        co_await std::move(subscribing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self && self->m_client == client)
            self->m_connected = true;
        co_return;
    }
    // A client that could not connect is dropped, so that a later connect
    // (a resume, a retry) builds a new one instead of finding it "connected".
    if (self && self->m_client == client) {
        self->forgetClient();
        async::spawn(disconnectHolding(client), QStringLiteral("dashboard change feed"));
    }
    std::rethrow_exception(failure);
}

void GrafanaLiveChangeFeed::forgetClient()
{
    for (const auto &l : m_listeners)
        QObject::disconnect(l);
    m_listeners.clear();
    m_client.reset();
    m_subscription.reset();
    m_connected = false;
}

QCoro::Task<> GrafanaLiveChangeFeed::disconnect()
{
    auto client = m_client;
    forgetClient();
    if (client) {
        auto closing = client->disconnect();
        co_await std::move(closing);
    }
}

void GrafanaLiveChangeFeed::refreshAuth()
{
    if (m_client && m_headers)
        m_client->setHeaders(m_headers());
}

void GrafanaLiveChangeFeed::onPublication(const QByteArray &data)
{
    // A publication of another shape is skipped; the stream goes on.
    if (auto event = DashboardChangeEvent::tryDecode(data))
        emit changes(*event);
}

QUrl grafanaLiveWsUrl(const QUrl &grafanaBase)
{
    QString base = grafanaBase.toString(QUrl::FullyEncoded);
    if (base.startsWith(QLatin1String("https://")))
        base.replace(0, 8, QStringLiteral("wss://"));
    else if (base.startsWith(QLatin1String("http://")))
        base.replace(0, 7, QStringLiteral("ws://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl::fromEncoded((base + QStringLiteral("/api/live/ws")).toUtf8());
}

QString dashboardChangesChannel(qint64 orgId)
{
    return QString::number(orgId) + QStringLiteral("/plugin/vorantis-app/dashboard-changes");
}

QCoro::Task<qint64> fetchGrafanaOrgId(std::shared_ptr<http::Client> http, async::CancellationToken cancel)
{
    http::Request request =
        http::Request::get(http::relativeUrl({QStringLiteral("api"), QStringLiteral("org")}));
    // Ended with the build: a read still out when the feed is no longer wanted
    // (another site, the client closing) must not hold the site's client.
    request.cancelToken = cancel;
    const http::Response response = co_await http->send(std::move(request));
    const boost::json::value *id = nullptr;
    if (response.json && response.json->is_object())
        id = response.json->as_object().if_contains("id");
    if (id && id->is_int64())
        co_return id->as_int64();
    if (id && id->is_uint64() && id->as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        co_return qint64(id->as_uint64());
    if (id && id->is_double() && std::isfinite(id->as_double()) && std::abs(id->as_double()) < 9.2e18)
        co_return qint64(std::trunc(id->as_double()));
    throw ApiException(QStringLiteral("GET /api/org did not return a numeric \"id\""),
                       QStringLiteral("/api/org"));
}

namespace {

const char *const kNoSite = "No site selected — live updates need an active site";
const char *const kNoSession = "Not authenticated — live updates need a session";

} // namespace

const reactive::FutureProvider<std::shared_ptr<DashboardChangeFeed>> dashboardChangeFeedProvider =
    reactive::FutureProvider<std::shared_ptr<DashboardChangeFeed>>(
        QStringLiteral("dashboardChangeFeedProvider"),
        [](reactive::Ref &ref) -> QCoro::Task<std::shared_ptr<DashboardChangeFeed>> {
            auto slot = std::make_shared<std::shared_ptr<GrafanaLiveChangeFeed>>();
            // The subscription was made with its opener's token: one made for a
            // user who has gone is closed at once.
            const std::weak_ptr<std::shared_ptr<GrafanaLiveChangeFeed>> opened = slot;
            openForLiveIdentity(ref, kNoSession, [opened] {
                if (auto held = opened.lock(); held && *held)
                    async::spawn(disconnectHolding(*held), QStringLiteral("dashboard change feed"));
            });
            // Only a listed site: a slug that a link set must not pick the server.
            GrafanaConfig site;
            try {
                site = ref.watch(currentSiteConfigProvider);
            } catch (...) {
                throw std::logic_error(kNoSite);
            }
            if (site.baseUrl.isEmpty())
                throw std::logic_error(kNoSite);

            // Every token refresh publishes a new signed-in state: the next
            // connection attempt presents the new token.
            ref.listen(sessionStateProvider, [slot](const reactive::AsyncValue<AuthState> &session) {
                if (*slot && signedInSessionOf(session))
                    (*slot)->refreshAuth();
            });
            ref.onDispose([slot] {
                if (auto feed = std::move(*slot))
                    async::spawn(disconnectHolding(feed), QStringLiteral("dashboard change feed"));
            });

            const QUrl url = grafanaLiveWsUrl(site.baseUrl);
            reactive::Container *container = &ref.container();
            auto headers = [container]() {
                QByteArray token;
                if (const Authenticated *s = signedInSessionOf(container->read(sessionStateProvider)))
                    token = s->idToken.toUtf8();
                return centrifuge::Headers{{QByteArrayLiteral("X-JWT-Assertion"), token}};
            };
            async::TimerSource *timers = ref.read(appTimersProvider);
            auto tokens = ref.read(authTokenControllerProvider);
            auto http = ref.read(siteApiHttpProvider(site.slug));

            // Makes sure the session holds a fresh token before the first connect.
            auto fresh = tokens->getIdToken();
            co_await std::move(fresh);
            auto fetching = fetchGrafanaOrgId(http, ref.cancellation());
            const qint64 orgId = co_await std::move(fetching);

            // Reconnects and ping checks run on the application's timers.
            auto factory = [timers](const QUrl &u, centrifuge::ClientOptions options) {
                options.timers = timers;
                return std::shared_ptr<centrifuge::Client>(new centrifuge::Client(u, std::move(options)),
                                                           [](centrifuge::Client *c) { c->deleteLater(); });
            };
            auto feed = std::make_shared<GrafanaLiveChangeFeed>(url, dashboardChangesChannel(orgId), headers,
                                                                std::move(factory));
            *slot = feed;
            co_return std::shared_ptr<DashboardChangeFeed>(feed);
        })
        .keepAlive();

} // namespace vo

#include "moc_grafana_live_change_feed.cpp"
