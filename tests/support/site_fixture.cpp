/*
 * Composes a provider container around a test server, an in-memory token store and the fixture's
 * clock, so features run signed in or out as the test chooses. The client and the tokens are set
 * up before the overrides are gathered, and the container is built last from the base overrides
 * followed by the test's own.
 */
#include "tests/support/site_fixture.h"

namespace vo::test {

// The old theme is read before the body replaces it, so nested scopes restore correctly when they
// end in reverse order.
ThemeScope::ThemeScope(AppearanceMode mode) : m_previous(applicationTheme())
{
    setApplicationTheme(vorantisTheme(mode));
}

ThemeScope::~ThemeScope() { setApplicationTheme(m_previous); }

QCoro::Task<std::optional<AuthTokens>> StoredTokens::read() { co_return tokens; }

QCoro::Task<> StoredTokens::save(AuthTokens t)
{
    tokens = std::move(t);
    co_return;
}

QCoro::Task<> StoredTokens::clear()
{
    tokens.reset();
    co_return;
}

SiteFixture::SiteFixture(const QJsonObject &roles, bool signedIn, bool superAdmin,
                         std::vector<reactive::Override> extra)
{
    http::ClientOptions options;
    options.baseUrl = server.url();
    http = http::Client::create(options);
    if (signedIn) {
        QJsonObject claims{{"sub", "u-1"}, {"email", "u@example.test"}, {"vo_roles", roles}};
        // The claim is left out for other users, not set to false.
        if (superAdmin)
            claims.insert("vo_super_admin", true);
        // The expiry follows the fixture's clock, not the system's: if it reads 09:30, the tokens
        // last until 10:30.
        store->tokens = AuthTokens{makeJwt(claims), "access", "refresh", clock.now().addSecs(3600)};
    }
    auto o = baseOverrides();
    for (auto &e : extra)
        o.push_back(std::move(e));
    container = std::make_unique<reactive::Container>(std::move(o));
}

std::vector<reactive::Override> SiteFixture::baseOverrides()
{
    // Some entries hold the clock's address or this fixture's, so they must not be used after the
    // fixture is gone.
    std::vector<reactive::Override> o{
        appConfigProvider.overrideWithValue(
            std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
        sharedPreferencesProvider.overrideWithValue(prefs),
        tokenStoreProvider.overrideWithValue(std::shared_ptr<TokenStore>(store)),
        authClockProvider.overrideWithValue(static_cast<async::Clock *>(&clock)),
        orbendHttpProvider.overrideWithValue(http),
        orbendFleetStatusSourceOverride(),
        urlLauncherProvider.overrideWithValue(UrlLauncher([this](const QUrl &u) {
            // Opens nothing: the address is recorded for the test, and true reports success to the
            // caller.
            launched << u;
            return true;
        })),
    };
    for (auto &b : sessionBindings())
        o.push_back(std::move(b));
    return o;
}

void SiteFixture::serveClients(const QByteArray &body, int status)
{
    // The handler copies body and status, since it runs after this call has returned.
    server.route("GET", "/clients",
                 [body, status](const sim::Call &) { return sim::Reply::json(status, body); });
}

reactive::AsyncValue<SiteList> SiteFixture::settledSites()
{
    // Held until the return, so the provider has a listener throughout the wait.
    auto sub = container->listen(clientsProvider, [](const auto &) {});
    processUntil([&] { return !container->read(clientsProvider).isLoading(); });
    return container->read(clientsProvider);
}

} // namespace vo::test
