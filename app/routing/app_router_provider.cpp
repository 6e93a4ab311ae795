/*
 * Wires the router to the application's reactive state. redirectStateProvider gathers session,
 * claims, beta denial, sites and settings sections into one RedirectState; buildAppRouter gives
 * the router a way to read it and listens for changes, upon which the router refreshes and
 * evaluates its redirect again. A site the redirect asks for is set on a later event-loop turn,
 * and that change comes back through the same provider. The router's locations also feed the route
 * trail.
 */
#include "app/routing/app_router_provider.h"

#include "app/core/observability/diagnostic_providers.h"
#include "app/core/session/beta_access_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/theme/ui_context.h"

#include <QTimer>

namespace vo {

const reactive::Provider<std::shared_ptr<AppScreens>>
    appScreensProvider(QStringLiteral("appScreensProvider"),
                       [](reactive::Ref &ref) { return std::make_shared<AppScreens>(&ref.container()); });

const reactive::Provider<std::vector<SettingsSectionRoute>>
    settingsSectionRoutesProvider(QStringLiteral("settingsSectionRoutesProvider"),
                                  [](reactive::Ref &) { return std::vector<SettingsSectionRoute>(); });

const reactive::Provider<SessionStatus>
    appSessionStatusProvider(QStringLiteral("appSessionStatusProvider"), [](reactive::Ref &ref) {
        return sessionStatusOf(ref.watch(sessionStateProvider));
    });

const reactive::Provider<RedirectState>
    redirectStateProvider(QStringLiteral("redirectStateProvider"), [](reactive::Ref &ref) {
        RedirectState state;
        state.session = ref.watch(appSessionStatusProvider);
        const auto session = ref.watch(sessionStateProvider);
        if (const AuthState *value = session.valueOrNull()) {
            if (const auto *out = std::get_if<Unauthenticated>(value))
                state.signedOutBySelf = out->loggedOut;
            // Claims are taken only for an authenticated session; otherwise they stay empty and
            // the redirect treats every right as missing.
            if (std::holds_alternative<Authenticated>(*value))
                state.claims = ref.watch(voClaimsProvider);
        }
        state.betaAccessDenied = ref.watch(betaAccessDenialProvider).has_value();
        state.currentClientId = ref.watch(currentClientIdProvider);
        if (const auto site = ref.watch(activeSiteProvider))
            state.activeSiteSlug = site->slug;
        state.settingsSections = ref.watch(settingsSectionRoutesProvider);
        return state;
    });

namespace {

// State is read or listened to here, not watched, so a change refreshes the existing router
// instead of building a new one and losing its location.
std::shared_ptr<router::Router> buildAppRouter(reactive::Ref &ref)
{
    AppRouterDeps deps;
    deps.screens = ref.read(appScreensProvider);
    // Once the provider is gone, readState returns a default RedirectState, whose session is
    // loading.
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    deps.readState = [weak] {
        auto r = weak.lock();
        return r && r->mounted() ? r->read(redirectStateProvider) : RedirectState{};
    };
    deps.animationsDisabled = [] { return UiContext::current().animationsDisabled(); };
    // The redirect keeps the current site on the active one. The site is set on
    // a later turn, never from inside a navigation or a build, and only while it
    // is still the one to follow (a site chosen meanwhile wins).
    auto *pending = new QObject; // deleted with the router's provider, which ends what is pending
    ref.onDispose([pending] { delete pending; });
    auto follow = reactive::whileMounted(ref, [](reactive::Ref &r, const QString &slug) {
        // Several evaluations may queue the same slug before the first runs; once that one has set
        // the site, siteToMakeCurrent gives none and the rest do nothing.
        if (siteToMakeCurrent(r.read(redirectStateProvider)) == slug)
            r.notifier(currentClientIdProvider).set(slug);
    });
    deps.setCurrentClientId = [pending, follow](const QString &slug) {
        QTimer::singleShot(0, pending, [follow, slug]() mutable { follow(slug); });
    };
    std::shared_ptr<router::Router> router(appRouter(deps).release());

    // A new state evaluates the redirect again for the current location.
    QPointer<router::Router> guarded(router.get());
    // Following the active site triggers this too, but the cycle stops there, as the two ids then
    // match and no further site is asked for.
    ref.listen(redirectStateProvider, [guarded](const RedirectState &) {
        if (guarded)
            guarded->refresh();
    });
    // Field reports carry the last locations visited.
    auto trail = ref.read(routeTrailProvider);
    auto detach = attachRouteTrail(
        *trail, [guarded] { return guarded ? guarded->location() : QString(); },
        [guarded](std::function<void()> changed) -> std::function<void()> {
            // With the router gone there is nothing to connect, yet the caller still gets a
            // function it can call to detach.
            if (!guarded)
                return [] {};
            auto connection = QObject::connect(guarded.data(), &router::Router::locationChanged,
                                               [changed](const QString &) { changed(); });
            return [connection] { QObject::disconnect(connection); };
        });
    ref.onDispose([trail, detach] { detach(); });
    return router;
}

} // namespace

const reactive::NotifierProvider<OpenedPlaces> openedPlaceProvider =
    reactive::NotifierProvider<OpenedPlaces>(QStringLiteral("openedPlaceProvider"));

// Kept alive so that the router and its current location survive while nothing watches the
// provider.
const reactive::Provider<std::shared_ptr<router::Router>> appRouterProvider =
    reactive::Provider<std::shared_ptr<router::Router>>(QStringLiteral("appRouterProvider"), buildAppRouter)
        .keepAlive();

} // namespace vo
