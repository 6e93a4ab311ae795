#include "app/routing/app_router_provider.h"

#include "app/core/observability/diagnostic_providers.h"
#include "app/core/session/beta_access_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/theme/ui_context.h"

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

std::shared_ptr<router::Router> buildAppRouter(reactive::Ref &ref)
{
    AppRouterDeps deps;
    deps.screens = ref.read(appScreensProvider);
    std::weak_ptr<reactive::Ref> weak = ref.weak_from_this();
    deps.readState = [weak] {
        auto r = weak.lock();
        return r && r->mounted() ? r->read(redirectStateProvider) : RedirectState{};
    };
    deps.animationsDisabled = [] { return UiContext::current().animationsDisabled(); };
    std::shared_ptr<router::Router> router(appRouter(deps).release());

    // A new state evaluates the redirect again for the current location.
    QPointer<router::Router> guarded(router.get());
    ref.listen(redirectStateProvider, [guarded](const RedirectState &) {
        if (guarded)
            guarded->refresh();
    });
    // The active site becomes the current site while the router lives.
    ref.watch(currentSiteSyncProvider);

    // Field reports carry the last locations visited.
    auto trail = ref.read(routeTrailProvider);
    auto detach = attachRouteTrail(
        *trail, [guarded] { return guarded ? guarded->location() : QString(); },
        [guarded](std::function<void()> changed) -> std::function<void()> {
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

const reactive::Provider<std::shared_ptr<router::Router>> appRouterProvider =
    reactive::Provider<std::shared_ptr<router::Router>>(QStringLiteral("appRouterProvider"), buildAppRouter)
        .keepAlive();

} // namespace vo
