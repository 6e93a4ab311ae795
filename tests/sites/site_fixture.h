#pragma once

// A container with a real session (tokens from a fake store), the backend
// client pointed at a loopback test server, and preferences in a temporary
// directory: what the site providers and screens need.

#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/url_launcher.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/token_store.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "tests/auth/auth_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_server.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vo::test {

// Sets the application theme for a test's widgets, and clears it after.
struct ThemeScope {
    explicit ThemeScope(AppearanceMode mode) { setApplicationTheme(vorantisTheme(mode)); }
    ~ThemeScope() { setApplicationTheme(nullptr); }
};

class StoredTokens final : public TokenStore {
public:
    std::optional<AuthTokens> tokens;
    QCoro::Task<std::optional<AuthTokens>> read() override { co_return tokens; }
    QCoro::Task<> save(AuthTokens t) override
    {
        tokens = std::move(t);
        co_return;
    }
    QCoro::Task<> clear() override
    {
        tokens.reset();
        co_return;
    }
};

struct SiteFixture {
    QTemporaryDir dir;
    FakeClock clock;
    TestServer server;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<StoredTokens> store = std::make_shared<StoredTokens>();
    std::shared_ptr<http::Client> http;
    std::unique_ptr<reactive::Container> container;
    QList<QUrl> launched;

    // roles: the ID token's "vo_roles" (slug to role); no roles and signedIn false: signed out.
    explicit SiteFixture(const QJsonObject &roles = {}, bool signedIn = true, bool superAdmin = false,
                         std::vector<reactive::Override> extra = {})
    {
        http::ClientOptions options;
        options.baseUrl = server.url();
        http = http::Client::create(options);
        if (signedIn) {
            QJsonObject claims{{"sub", "u-1"}, {"email", "u@example.test"}, {"vo_roles", roles}};
            if (superAdmin)
                claims.insert("vo_super_admin", true);
            store->tokens = AuthTokens{makeJwt(claims), "access", "refresh", clock.now().addSecs(3600)};
        }
        std::vector<reactive::Override> o{
            appConfigProvider.overrideWithValue(
                std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
            sharedPreferencesProvider.overrideWithValue(prefs),
            tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(store)),
            authClockProvider.overrideWithValue(static_cast<async::Clock *>(&clock)),
            orbendHttpProvider.overrideWithValue(http),
            orbendFleetStatusSourceOverride(),
            urlLauncherProvider.overrideWithValue(UrlLauncher([this](const QUrl &u) {
                launched << u;
                return true;
            })),
        };
        for (auto &e : extra)
            o.push_back(std::move(e));
        container = std::make_unique<reactive::Container>(std::move(o));
    }

    void serveClients(const QByteArray &body, int status = 200)
    {
        server.route("GET", "/clients",
                     [body, status](const sim::Call &) { return sim::Reply::json(status, body); });
    }

    // Reads the site list until it has settled, keeping it watched meanwhile.
    reactive::AsyncValue<SiteList> settledSites()
    {
        auto sub = container->listen(clientsProvider, [](const auto &) {});
        processUntil([&] { return !container->read(clientsProvider).isLoading(); });
        return container->read(clientsProvider);
    }
};

} // namespace vo::test
