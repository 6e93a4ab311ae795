/*
 * Builds the HTTP clients through the application's own providers, sends requests to a local test
 * server and looks at what arrived there. The fixture's container starts from the feature bindings
 * and replaces configuration, preferences, secure storage and the session. State is checked in
 * both directions: the session, device and view-as state go out as headers, and refusals in the
 * replies come back as provider state. The last test swaps the configuration and expects a new
 * client.
 */
#include "app/core/config/app_config.h"
#include "app/feature_bindings.h"
#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/network/network_providers.h"
#include "lib/http/client.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/beta_access_providers.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_outcome.h"
#include "tests/support/test_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The two tokens differ so that the Authorization header shows which call supplied it: "Bearer
// token-1" means the ordinary path was used and not a forced refresh.
class StaticSession final : public vo::AuthTokenController {
public:
    QCoro::Task<QString> getIdToken() override { co_return QStringLiteral("token-1"); }
    QCoro::Task<QString> forceRefresh() override { co_return QStringLiteral("token-2"); }
    QCoro::Task<> forceLogout() override { co_return; }
};

// The clients as the application builds them from its providers.
class NetworkProviders : public ::testing::Test {
protected:
    // Members are built in this order and later ones use earlier ones: prefs needs dir, config
    // needs the server's address, and the container's overrides take prefs. Destruction runs the
    // other way, so the container goes while the server and the directory still exist.
    vo::test::TestServer server;
    QTemporaryDir dir;
    std::shared_ptr<vo::Preferences> prefs =
        std::make_shared<vo::Preferences>(dir.filePath(QStringLiteral("p.ini")));
    std::shared_ptr<const vo::AppConfig> config = std::make_shared<vo::ProdConfig>(server.baseUrl());
    // The chains as the application binds them: with the features' interceptors.
    reactive::Container container{[this] {
        std::vector<reactive::Override> o = vo::featureBindings();
        // The lambda reads the config member whenever the provider is built instead of holding one
        // value, so a test can replace config and invalidate the provider to have the new one
        // picked up.
        o.push_back(vo::appConfigProvider.overrideWith([this](reactive::Ref &) { return config; }));
        o.push_back(vo::sharedPreferencesProvider.overrideWithValue(prefs));
        o.push_back(vo::secureStorageProvider.overrideWithValue(
            std::shared_ptr<vo::SecureStorage>(std::make_shared<vo::InMemorySecureStorage>())));
        o.push_back(vo::authTokenControllerProvider.overrideWithValue(
            std::shared_ptr<vo::AuthTokenController>(std::make_shared<StaticSession>())));
        return o;
    }()};

    // Sends one GET, runs the event loop until the task is done and returns what the server
    // recorded. The count must grow by exactly one, so a silent retry or a second request to this
    // server shows up here, and the last record is the one just sent.
    vo::test::RecordedRequest send(const std::shared_ptr<http::Client> &client, const QString &path)
    {
        const size_t before = server.requests().size();
        auto outcome = vo::test::startTask(client->send(http::Request::get(QUrl(path))));
        EXPECT_TRUE(vo::test::processUntil([&] { return outcome->done; }));
        EXPECT_EQ(server.requests().size(), before + 1);
        return server.requests().back();
    }
};

TEST_F(NetworkProviders, ClientsCarryTheSessionDeviceAndViewAsState)
{
    server.route("GET", QStringLiteral("/.*"), [](const sim::Call &) { return sim::Reply::json(200, "{}"); });
    // The listener stays for the whole test, so the comparison of client pointers below does not
    // hinge on what happens to a provider nobody listens to.
    auto keep = container.listen(vo::orbendHttpProvider, [](const auto &) {});
    auto backend = container.read(vo::orbendHttpProvider);
    const auto plain = send(backend, QStringLiteral("/me"));
    EXPECT_EQ(plain.header("Authorization"), QByteArray("Bearer token-1"));
    EXPECT_TRUE(plain.header("X-Acting-As").isEmpty());
    // The device header is this installation's stored id.
    const QString id = prefs->get(vo::kDeviceIdPref);
    // The preferences began in a fresh temporary directory, so this id was created and stored on
    // the way to the first request.
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(plain.header("X-Device-Id"), id.toUtf8());

    vo::ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    container.notifier(vo::actingAsProvider).adopt(acting);
    // A view-as session is read per request, without rebuilding the client.
    EXPECT_EQ(container.read(vo::orbendHttpProvider), backend);
    EXPECT_EQ(send(backend, QStringLiteral("/me")).header("X-Acting-As"), QByteArray("jo.target"));

    // The site client puts its own prefix in front of the path, so "/api/org" arrives as
    // "/grafana/north-works/api/org". It shares the view-as header with the backend client but
    // must not send the device id.
    const auto site = send(container.read(vo::siteApiHttpProvider(QStringLiteral("north-works"))),
                           QStringLiteral("/api/org"));
    EXPECT_EQ(site.url.path(), QStringLiteral("/grafana/north-works/api/org"));
    EXPECT_EQ(site.header("X-Acting-As"), QByteArray("jo.target"));
    EXPECT_TRUE(site.header("X-Device-Id").isEmpty());
}

TEST_F(NetworkProviders, RefusalsReachTheApplicationState)
{
    server.route("GET", QStringLiteral("/beta"), [](const sim::Call &) {
        return sim::Reply::json(403, R"({"error":"beta_access_required","message":"Not in the beta"})");
    });
    // The two refusals have different shapes: the 403 carries its code in a top-level "error", the
    // 410 in "code" nested under "detail".
    server.route("GET", QStringLiteral("/expired"), [](const sim::Call &) {
        return sim::Reply::json(410, R"({"detail":{"code":"impersonation_expired"}})");
    });
    auto keep = container.listen(vo::orbendHttpProvider, [](const auto &) {});
    vo::ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    // A view-as session has to be active before the 410 arrives, because its end and the cause of
    // that end are what the last two checks read.
    container.notifier(vo::actingAsProvider).adopt(acting);

    send(container.read(vo::orbendHttpProvider), QStringLiteral("/beta"));
    ASSERT_TRUE(container.read(vo::betaAccessDenialProvider));
    EXPECT_EQ(container.read(vo::betaAccessDenialProvider)->message, QStringLiteral("Not in the beta"));

    send(container.read(vo::orbendHttpProvider), QStringLiteral("/expired"));
    EXPECT_FALSE(container.read(vo::actingAsProvider));
    EXPECT_EQ(container.notifier(vo::actingAsProvider).lastStopCause(), vo::ActingStopCause::expired);
}

TEST_F(NetworkProviders, ANewConfigurationRebuildsTheClients)
{
    auto keep = container.listen(vo::orbendHttpProvider, [](const auto &) {});
    // Holding the first client keeps its address in use, so the second cannot land on the same one
    // and the pointer comparison means something.
    auto first = container.read(vo::orbendHttpProvider);
    config = std::make_shared<vo::ProdConfig>(QUrl(QStringLiteral("http://127.0.0.1:9")));
    // Assigning the member alone goes unnoticed by the container; the invalidation makes it run
    // the override again. Nothing is sent to the new address, only the client's options are read.
    container.invalidate(vo::appConfigProvider);
    auto second = container.read(vo::orbendHttpProvider);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->options().baseUrl, QUrl(QStringLiteral("http://127.0.0.1:9")));
}

} // namespace
