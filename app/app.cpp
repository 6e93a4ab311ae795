#include "app/app.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/push/local_notifier.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_service.h"
#include "app/features/admin/acting_as_providers.h"
#include "app/features/beta_access/beta_access_providers.h"
#include "app/features/whats_new/whats_new.h"
#include "app/design_system/motion/reduced_motion.h"
#include "app/design_system/theme/theme_access.h"
#include "lib/async/spawn.h"
#include "lib/platform/channel_call.h"
#include "lib/router/router_view.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

AppearanceMode appearanceFor(const PlatformAppearanceSignals &s)
{
    switch (systemAppearanceOf(s)) {
    case SystemAppearance::dark:
        return AppearanceMode::dark;
    case SystemAppearance::highContrast:
        return AppearanceMode::highContrast;
    case SystemAppearance::light:
        break;
    }
    return AppearanceMode::light;
}

QCoro::Task<> openInitialLink(QPointer<SolvaneApp> app, const platform::ChannelRegistry *registry)
{
    const auto reply = co_await platform::call(registry, QStringLiteral("app_links"), QStringLiteral("getInitialLink"));
    if (!app || !reply.ok())
        co_return;
    const QString link = reply.value.toString();
    if (!link.isEmpty())
        app->openDeepLink(QUrl(link));
}

// The rights the redirect checks, from the effective claims.
TeamRights teamRightsOf(const VoClaims &claims)
{
    TeamRights rights;
    rights.canManageTeam = [claims](const QString &slug) { return claims.canManageTeam(slug); };
    rights.canManagePartnerTeam = [claims](const QString &key) { return claims.canManagePartnerTeam(key); };
    return rights;
}

} // namespace

SessionStatus sessionStatusOf(const reactive::AsyncValue<AuthState> &session)
{
    const AuthState *value = session.valueOrNull();
    if (!value)
        return session.hasError() ? SessionStatus::signedOut : SessionStatus::loading;
    return std::holds_alternative<Authenticated>(*value) ? SessionStatus::signedIn : SessionStatus::signedOut;
}

reactive::Override appRouterWiringOverride(std::shared_ptr<ContainerSlot> slot)
{
    return appRouterWiringProvider.overrideWith([slot](reactive::Ref &ref) {
        auto wiring = std::make_shared<AppRouterWiring>();
        wiring->deps.screens = ref.read(appScreensProvider);
        wiring->deps.readState = [slot] {
            RedirectState state;
            if (!slot->container)
                return state;
            auto &c = *slot->container;
            state.session = c.read(appSessionStatusProvider);
            const auto &session = c.read(authProvider);
            if (const AuthState *value = session.valueOrNull()) {
                if (const auto *out = std::get_if<Unauthenticated>(value))
                    state.signedOutBySelf = out->loggedOut;
                if (const auto *in = std::get_if<Authenticated>(value))
                    state.claims = teamRightsOf(c.read(actingAsProvider) ? c.read(actingAsProvider)->claims : in->claims);
            }
            state.betaAccessDenied = c.read(betaAccessDenialProvider).has_value();
            state.currentClientId = c.read(currentClientIdProvider);
            // The app keeps the active site watched, so this is its current value.
            if (const auto site = c.read(activeSiteProvider))
                state.activeSiteSlug = site->slug;
            return state;
        };
        wiring->deps.setCurrentClientId = [slot](const QString &slug) {
            if (slot->container)
                slot->container->notifier(currentClientIdProvider).set(slug);
        };
        wiring->deps.animationsDisabled = [] { return ReducedMotion::animationsDisabled(); };
        wiring->refreshSources = std::make_shared<RouterRefreshSources>();
        wiring->currentClientId = [slot]() -> std::optional<QString> {
            return slot->container ? slot->container->read(currentClientIdProvider) : std::nullopt;
        };
        return std::shared_ptr<const AppRouterWiring>(std::move(wiring));
    });
}

void navigateToTarget(reactive::Container &container, const NavigationTarget &target)
{
    // Only a non-empty slug changes the site.
    if (target.clientId && !target.clientId->isEmpty())
        makeSiteCurrent(container, *target.clientId);
    container.read(appRouterProvider)->go(target.location);
}

SolvaneApp::SolvaneApp(reactive::Container &container, const platform::ChannelRegistry *registry, QWidget *parent)
    : QWidget(parent), m_container(container), m_registry(registry)
{
    setObjectName(QStringLiteral("solvane-app"));
    applyTheme();
    applyReducedMotion();

    m_wiring = container.read(appRouterWiringProvider);
    m_router = container.read(appRouterProvider);
    reactive::listen(container, appRouterProvider, this, [](const std::shared_ptr<router::Router> &) {}, false);

    // 1. Opened push notifications.
    auto push = container.read(pushServiceProvider);
    m_connections.push_back(connect(push.get(), &PushService::deepLinkRoutes, this,
                                    [this](const NavigationTarget &t) { navigateToTarget(m_container, t); }));

    // 2. App links, and the link that launched the application.
    if (registry) {
        if (auto links = registry->channel(QStringLiteral("app_links"))) {
            QPointer<SolvaneApp> self(this);
            links->setEventSink([self](const QString &event, const QVariant &payload) {
                if (self && event == QLatin1String("link"))
                    self->openDeepLink(QUrl(payload.toString()));
            });
        }
        async::spawn(openInitialLink(QPointer<SolvaneApp>(this), registry), QStringLiteral("app-links"));
    }

    // 3. Sign-in transitions; each new session value also re-runs the redirect.
    reactive::listen(container, appSessionStatusProvider, this, [this](SessionStatus s) { onSession(s); });
    // A new session value that keeps the status (a refresh with new claims) re-runs it too.
    reactive::listen(
        container, authProvider, this,
        [this](const reactive::AsyncValue<AuthState> &) {
            if (m_wiring && m_wiring->refreshSources)
                emit m_wiring->refreshSources->sessionChanged();
        },
        false);
    reactive::listen(
        container, betaAccessDenialProvider, this,
        [this](const std::optional<BetaAccessDenial> &) {
            if (m_wiring && m_wiring->refreshSources)
                emit m_wiring->refreshSources->betaAccessDenialChanged();
        },
        false);

    // The site list and the active site re-run the redirect; listening also
    // keeps them alive for the redirect to read.
    reactive::listen(
        container, clientsProvider, this,
        [this](const reactive::AsyncValue<SiteList> &) {
            if (m_wiring && m_wiring->refreshSources)
                emit m_wiring->refreshSources->sitesChanged();
        },
        false);
    reactive::listen(
        container, activeSiteProvider, this,
        [this](const std::optional<Site> &site) {
            if (site && m_wiring && m_wiring->refreshSources)
                emit m_wiring->refreshSources->activeSiteChanged(site->slug);
        },
        false);

    // 4. Refreshed push tokens reach the backend; 5. a resumed application
    // re-checks the notification permission; 6. foreground push messages.
    if (container.read(pushSupportedProvider))
        container.read(deviceRegistrarProvider)->listenTokenRefreshes(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            onResumed();
    });
    container.read(foregroundNotifierProvider)->start(this);

    // 7. Taps on the application's own notifications.
    auto notifier = container.read(localNotifierProvider);
    m_connections.push_back(connect(notifier.get(), &LocalNotifier::taps, this, [this](const QString &payload) {
        if (const auto target = decodeAppLinkTarget(payload))
            navigateToTarget(m_container, *target);
    }));

    reactive::listen(container, platformAppearanceSignalsProvider, this,
                     [this](const PlatformAppearanceSignals &) { applyTheme(); }, false);
    reactive::listen(container, platformReduceMotionProvider, this, [this](bool) { applyReducedMotion(); }, false);
    reactive::listen(container, appReduceMotionPreferenceProvider, this, [this](bool) { applyReducedMotion(); },
                     false);

    m_view = new router::RouterView(*m_router, this);
    m_view->setObjectName(QStringLiteral("solvane-router"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

SolvaneApp::~SolvaneApp()
{
    for (const auto &c : m_connections)
        disconnect(c);
    if (m_registry) {
        if (auto links = m_registry->channel(QStringLiteral("app_links")))
            links->setEventSink({});
    }
}

void SolvaneApp::openDeepLink(const QUrl &uri)
{
    AppLinkDomains domains;
    try {
        domains.webDomain = m_container.read(appConfigProvider)->webDomain();
    } catch (...) {
        return;
    }
    if (const auto target = deepLinkLocation(uri, domains))
        navigateToTarget(m_container, *target);
}

void SolvaneApp::onSession(SessionStatus status)
{
    const bool wasSignedIn = m_lastSession == SessionStatus::signedIn;
    const bool changed = m_lastSession && *m_lastSession != status;
    m_lastSession = status;
    if (changed && m_wiring && m_wiring->refreshSources)
        emit m_wiring->refreshSources->sessionChanged();
    if (status == SessionStatus::signedIn && !wasSignedIn) {
        registerDevice(false);
        emit signedIn();
        // After the next frame, so that the router has left the sign-in page.
        QTimer::singleShot(0, this, [this] { afterSignIn(); });
    }
}

void SolvaneApp::afterSignIn()
{
    try {
        maybeShowWhatsNew(m_container, *m_router);
    } catch (...) {
        async::reportUnhandled(std::current_exception(), QStringLiteral("whats-new"));
    }
}

void SolvaneApp::registerDevice(bool onlyIfPermissionChanged)
{
    // Without push there is nothing to register (and no backend client may exist yet).
    if (!m_container.read(pushSupportedProvider))
        return;
    auto registrar = m_container.read(deviceRegistrarProvider);
    async::spawn(onlyIfPermissionChanged ? registrar->syncIfPermissionChanged() : registrar->sync(),
                 QStringLiteral("push-registration"));
}

void SolvaneApp::onResumed()
{
    m_container.invalidate(notificationPermissionProvider);
    if (m_lastSession == SessionStatus::signedIn)
        registerDevice(true);
}

void SolvaneApp::applyTheme()
{
    PlatformAppearanceSignals signals_;
    try {
        signals_ = m_container.read(platformAppearanceSignalsProvider);
    } catch (...) {
        // No appearance source: the platform default.
    }
    setApplicationTheme(vorantisTheme(appearanceFor(signals_)));
}

void SolvaneApp::applyReducedMotion()
{
    bool platform = false;
    try {
        platform = m_container.read(platformReduceMotionProvider);
    } catch (...) {
    }
    ReducedMotion::setAnimationsDisabled(platform || m_container.read(appReduceMotionPreferenceProvider));
}

} // namespace vo
