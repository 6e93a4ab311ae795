#include "app/core/sites/site_providers.h"

#include "app/core/config/config_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "lib/async/cancellation.h"
#include "lib/async/microtask.h"
#include "lib/async/shared_task.h"
#include "lib/async/spawn.h"
#include "lib/http/client.h"
#include "lib/http/transport_error.h"
#include "lib/http/url.h"

#include <stdexcept>

namespace vo {

// What the site scope needs of the session: whether it is signed in, and the
// claims (with the sites the ID token names). Token refreshes that change
// neither do not rebuild the site list. Named, not file-local: the site
// list's build holds one across its waits.
namespace site_scope {
struct SessionSites {
    bool known = false; // the session has a value (it is not restoring for the first time)
    bool signedIn = false;
    VoClaims claims;
    bool operator==(const SessionSites &) const = default;
};
} // namespace site_scope

namespace {

using site_scope::SessionSites;

const auto sessionSitesOf = [](const reactive::AsyncValue<AuthState> &value) {
    SessionSites out;
    if (const AuthState *state = value.valueOrNull()) {
        out.known = !std::holds_alternative<AuthLoading>(*state);
        if (const auto *session = std::get_if<Authenticated>(state)) {
            out.signedIn = true;
            out.claims = session->claims;
        }
    } else {
        out.known = value.hasError();
    }
    return out;
};

// The effective claims: the viewed user's during a view-as session, else the
// signed-in user's; none when signed out.
std::optional<VoClaims> sessionClaims(reactive::Ref &ref)
{
    if (const std::optional<ActingAs> acting = ref.watch(actingAsProvider))
        return acting->claims;
    const SessionSites s = ref.watch(sessionStateProvider.select(sessionSitesOf));
    if (!s.signedIn)
        return std::nullopt;
    return s.claims;
}

const SiteList &currentSites(reactive::Ref &ref)
{
    static const SiteList kNone;
    const SiteList *sites = ref.watch(clientsProvider).valueOrNull();
    return sites ? *sites : kNone;
}

// GET /clients; nothing for any failure, so the list degrades instead of failing.
QCoro::Task<std::optional<SiteList>> fetchClients(std::shared_ptr<http::Client> http,
                                                  async::CancellationToken cancel)
{
    http::Request request = http::Request::get(http::relativeUrl({QStringLiteral("clients")}));
    request.responseType = http::ResponseType::Bytes;
    request.cancelToken = cancel;
    try {
        const http::Response response = co_await http->send(std::move(request));
        co_return sitesFromClientsResponse(response.status, response.body);
    } catch (const http::TransportError &) {
        co_return std::nullopt;
    }
}

} // namespace

const reactive::FutureProvider<SiteList>
    clientsProvider(QStringLiteral("clientsProvider"), [](reactive::Ref &ref) -> QCoro::Task<SiteList> {
        // Every session value rebuilds the list (a refreshed token may carry a
        // site the user was just given).
        const reactive::AsyncValue<AuthState> &value = ref.watch(sessionStateProvider);
        const SessionSites session = sessionSitesOf(value);
        const std::optional<ActingAs> acting = session.signedIn ? ref.watch(actingAsProvider) : std::nullopt;
        if (session.known) {
            // The list is one identity's: while another's loads, the last
            // user's sites (and with them the site they had open) are not
            // taken for the next user's.
            const Authenticated *signedIn = signedInSessionOf(value);
            ref.belongsTo((signedIn ? signedIn->subject : QString()) + QLatin1Char('\n') +
                          (acting ? acting->username : QString()));
        }
        if (!session.known) {
            // Until the session is restored the list is unknown, not empty:
            // screens keep their skeleton instead of saying there are no sites.
            async::Completer<SiteList> restored;
            // Settled after this build is replaced, so its outcome is dropped unseen.
            ref.onDispose([restored] {
                async::microtask([restored] { restored.fail(std::make_exception_ptr(async::Cancelled())); });
            });
            auto pending = restored.task();
            co_return co_await pending;
        }
        if (!session.signedIn)
            co_return SiteList{};
        // Viewing as someone: their sites, and nothing is fetched.
        if (acting)
            co_return acting->sites;
        auto http = ref.watch(orbendHttpProvider);
        auto prefs = ref.watch(sharedPreferencesProvider);
        const QStringList entitled = session.claims.entitledSites();
        const std::optional<SiteList> fetched = co_await fetchClients(http, ref.cancellation());
        co_return resolveSiteList(fetched, *prefs, entitled);
    });

const reactive::Provider<std::optional<Site>>
    activeSiteProvider(QStringLiteral("activeSiteProvider"), [](reactive::Ref &ref) -> std::optional<Site> {
        const SiteList &sites = currentSites(ref);
        if (sites.isEmpty())
            return std::nullopt;
        const std::optional<QString> current = ref.watch(currentClientIdProvider);
        const auto prefs = ref.watch(sharedPreferencesProvider);
        return pickActiveSite(sites, current, readPersistedSiteSlug(*prefs));
    });

const reactive::Provider<std::shared_ptr<http::Client>>
    apiHttpProvider(QStringLiteral("apiHttpProvider"), [](reactive::Ref &ref) {
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        return ref.watch(siteApiHttpProvider(site ? site->slug : QString()));
    });

const reactive::Provider<bool> canSwitchSitesProvider(QStringLiteral("canSwitchSitesProvider"),
                                                      [](reactive::Ref &ref) {
                                                          return canSwitchSites(currentSites(ref));
                                                      });

const reactive::Provider<bool> hasNoSitesProvider(QStringLiteral("hasNoSitesProvider"), [](reactive::Ref &ref) {
    const SiteList *sites = ref.watch(clientsProvider).valueOrNull();
    if (!sites || !sites->isEmpty())
        return false;
    try {
        return ref.watch(sessionStateProvider.select(sessionSitesOf)).signedIn;
    } catch (const reactive::ProviderNotOverridden &) {
        return false; // no session bound
    }
});

const reactive::Provider<bool>
    canManageCurrentTeamProvider(QStringLiteral("canManageCurrentTeamProvider"), [](reactive::Ref &ref) {
        return canManageTeamAt(ref.watch(activeSiteProvider), sessionClaims(ref));
    });

const reactive::Provider<bool> canControlDemoScenariosProvider(
    QStringLiteral("canControlDemoScenariosProvider"), [](reactive::Ref &ref) {
        return canControlDemoScenarios(ref.watch(activeSiteProvider), sessionClaims(ref));
    });

const reactive::Provider<std::optional<SiteList>>
    alertingSitesProvider(QStringLiteral("alertingSitesProvider"),
                          [](reactive::Ref &ref) -> std::optional<SiteList> {
                              const SiteList *sites = ref.watch(clientsProvider).valueOrNull();
                              if (!sites)
                                  return std::nullopt;
                              return alertingSites(*sites, sessionClaims(ref));
                          });

const reactive::Provider<std::optional<Site>>
    singleAlertingSiteProvider(QStringLiteral("singleAlertingSiteProvider"), [](reactive::Ref &ref) {
        return singleAlertingSite(ref.watch(alertingSitesProvider));
    });

const reactive::Provider<bool> canSetUpOwnAlertsProvider(QStringLiteral("canSetUpOwnAlertsProvider"),
                                                         [](reactive::Ref &ref) {
                                                             const std::optional<SiteList> sites =
                                                                 ref.watch(alertingSitesProvider);
                                                             return sites && !sites->isEmpty();
                                                         });

const reactive::Provider<GrafanaConfig>
    currentSiteConfigProvider(QStringLiteral("currentSiteConfigProvider"), [](reactive::Ref &ref) {
        // The active site is one of the user's: a slug from a link never picks the server.
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!site)
            throw std::logic_error("No site selected — currentSiteConfig read too early");
        if (auto config = grafanaConfigForSlug(*ref.watch(appConfigProvider), site->slug))
            return *config;
        return GrafanaConfig{QUrl(), site->slug}; // a slug that cannot name a host gets no address
    });

void makeSiteCurrent(reactive::Container &container, const QString &slug)
{
    container.notifier(currentClientIdProvider).set(slug);
    try {
        writePersistedSiteSlug(*container.read(sharedPreferencesProvider), slug);
    } catch (...) {
        async::reportUnhandled(std::current_exception(), QStringLiteral("active-site"));
    }
}

void CurrentClientId::set(std::optional<QString> slug)
{
    setState(std::move(slug));
}

const reactive::NotifierProvider<CurrentClientId> currentClientIdProvider =
    reactive::NotifierProvider<CurrentClientId>(QStringLiteral("currentClientIdProvider")).keepAlive();

} // namespace vo
