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
#include "tests/support/auth_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_server.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vo::test {

// Sets the application theme for a test's widgets, and restores the one before.
struct ThemeScope {
    explicit ThemeScope(AppearanceMode mode);
    ~ThemeScope();
    ThemeScope(const ThemeScope &) = delete;
    ThemeScope &operator=(const ThemeScope &) = delete;

private:
    ThemePtr m_previous;
};

// Tokens held in memory, as the keyring would hold them.
class StoredTokens final : public TokenStore {
public:
    std::optional<AuthTokens> tokens;
    QCoro::Task<std::optional<AuthTokens>> read() override;
    QCoro::Task<> save(AuthTokens t) override;
    QCoro::Task<> clear() override;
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
                         std::vector<reactive::Override> extra = {});

    // The overrides the fixture's container starts with (session bound to the
    // token store, backend at the test server), for tests that build their own.
    std::vector<reactive::Override> baseOverrides();

    void serveClients(const QByteArray &body, int status = 200);

    // Reads the site list until it has settled, keeping it watched meanwhile.
    reactive::AsyncValue<SiteList> settledSites();
};

} // namespace vo::test
