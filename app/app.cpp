#include "app/app.h"

#include "app/core/config/config_providers.h"
#include "app/core/deep_links/app_link_domains.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/platform/memory_release.h"
#include "app/core/push/local_notifier.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_service.h"
#include "app/core/sites/site_access.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/art/blur.h"
#include "app/design_system/art/kardel_line_painter.h"
#include "app/features/field_report/app_frame_capture.h"
#include "app/features/security/passkey_offer.h"
#include "app/features/update/update_overlay.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_providers.h"
#include "lib/async/guarded.h"
#include "lib/async/spawn.h"
#include "lib/platform/channel_call.h"
#include "lib/router/router_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

QCoro::Task<> openInitialLink(QPointer<SolvaneApp> app, const platform::ChannelRegistry *registry)
{
    const auto reply =
        co_await platform::call(registry, QStringLiteral("app_links"), QStringLiteral("getInitialLink"));
    if (!app || !reply.ok())
        co_return;
    const QString link = reply.value.toString();
    if (!link.isEmpty())
        app->openDeepLink(QUrl(link));
}

} // namespace

void navigateToTarget(reactive::Container &container, const NavigationTarget &target)
{
    // Only a non-empty slug changes the site.
    if (target.clientId && !target.clientId->isEmpty())
        makeSiteCurrent(container, *target.clientId);
    container.notifier(openedPlaceProvider).opened(target.location);
    container.read(appRouterProvider)->go(target.location);
}

SolvaneApp::SolvaneApp(reactive::Container &container, const platform::ChannelRegistry *registry,
                       QWidget *parent)
    : QWidget(parent), m_container(container), m_registry(registry)
{
    setObjectName(QStringLiteral("solvane-app"));
    // Field reports photograph the window this view is in.
    container.read(reportBoundaryKeyProvider)->attach(this);
    // The UI context follows the appearance and the motion settings.
    reactive::listen(container, appThemeProvider, this,
                     [](const ThemePtr &theme) { UiContext::current().setApplicationTheme(theme); });
    reactive::listen(container, animationsDisabledProvider, this,
                     [](bool disabled) { UiContext::current().setAnimationsDisabled(disabled); });

    m_router = container.read(appRouterProvider);
    reactive::listen(
        container, appRouterProvider, this, [](const std::shared_ptr<router::Router> &) {}, false);

    // 1. Opened push notifications.
    auto push = container.read(pushServiceProvider);
    m_connections.push_back(
        connect(push.get(), &PushService::deepLinkRoutes, this,
                async::guarded(QStringLiteral("push-opened"),
                               [this](const NavigationTarget &t) { navigateToTarget(m_container, t); })));

    // 2. App links, and the link that launched the application.
    if (registry) {
        if (auto links = registry->channel(QStringLiteral("app_links"))) {
            QPointer<SolvaneApp> self(this);
            links->setEventSink(async::guarded(QStringLiteral("app-links"),
                                               [self](const QString &event, const QVariant &payload) {
                                                   if (self && event == QLatin1String("link"))
                                                       self->openDeepLink(QUrl(payload.toString()));
                                               }));
        }
        async::spawn(openInitialLink(QPointer<SolvaneApp>(this), registry), QStringLiteral("app-links"));
    }

    // 3. Sign-in transitions.
    reactive::listen(container, appSessionStatusProvider, this, [this](SessionStatus s) { onSession(s); });
    // A change of the user's access, found after the backend refused a request.
    reactive::listen(
        container, siteAccessCheckProvider, this,
        [this](const std::optional<SiteAccessNotice> &notice) {
            if (notice)
                showSnackBar(this, notice->text);
        },
        false);

    // 4. Refreshed push tokens reach the backend; 5. a resumed application
    // re-checks the notification permission; 6. foreground push messages.
    if (container.read(pushSupportedProvider))
        container.read(deviceRegistrarProvider)->listenTokenRefreshes(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            async::guarded(QStringLiteral("resume"), [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    onResumed();
            }));
    container.read(foregroundNotifierProvider)->start(this);

    // 7. Taps on the application's own notifications.
    auto notifier = container.read(localNotifierProvider);
    m_connections.push_back(
        connect(notifier.get(), &LocalNotifier::taps, this,
                async::guarded(QStringLiteral("notification-tap"), [this](const QString &payload) {
                    if (const auto target = decodeAppLinkTarget(payload))
                        navigateToTarget(m_container, *target);
                })));

    // 8. A second after a navigation settles, the pages it closed have been
    // freed: their memory goes back to the system.
    auto *release = new QTimer(this);
    release->setSingleShot(true);
    release->setInterval(1000);
    connect(release, &QTimer::timeout, this, [] {
        // What the painters keep for screens that are gone goes first.
        art::releaseBlurPlanes();
        KardelLineStrip::forgetUnheldPictures();
        releaseFreeMemory();
    });
    connect(m_router.get(), &router::Router::stacksChanged, release, qOverload<>(&QTimer::start));

    m_view = new router::RouterView(*m_router, this);
    m_view->setObjectName(QStringLiteral("solvane-router"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The update prompt lies over the pages, outside the layout.
    new UpdateOverlay(container, this);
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
        domains = appLinkDomainsOf(*m_container.read(appConfigProvider));
    } catch (...) {
        return; // without a configuration no link is trusted
    }
    if (const auto target = deepLinkLocation(uri, domains))
        navigateToTarget(m_container, *target);
    else if (const auto refusal = refusedDeepLinkReason(uri, domains))
        showSnackBar(this, *refusal); // the user followed it: say why nothing opens
}

void SolvaneApp::keyPressEvent(QKeyEvent *event)
{
    // Keys no screen answered: Back presses the back control of the screen shown.
    if (isBackKey(event) && pressBack(this)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SolvaneApp::mouseReleaseEvent(QMouseEvent *event)
{
    if (isBackButton(event) && pressBack(this)) {
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool SolvaneApp::focusNextPrevChild(bool next)
{
    // Tab follows each screen as it is read. While a modal is open, what lies
    // under it is out of reach: Tab goes into the modal.
    if (OverlayStack *stack = OverlayStack::find(this); stack && stack->top())
        return focusNextInReadingOrder(stack->top(), next);
    return focusNextInReadingOrder(window(), next);
}

void SolvaneApp::onSession(SessionStatus status)
{
    const bool wasSignedIn = m_lastSession == SessionStatus::signedIn;
    m_lastSession = status;
    if (status == SessionStatus::signedIn && !wasSignedIn) {
        registerDevice(false);
        emit signedIn();
        // After the next frame, so that the router has left the sign-in page.
        QTimer::singleShot(0, this,
                           async::guarded(QStringLiteral("after-sign-in"), [this] { afterSignIn(); }));
    }
}

void SolvaneApp::afterSignIn()
{
    bool showed = false;
    try {
        showed = maybeShowWhatsNew(m_container, *m_router);
    } catch (...) {
        async::reportUnhandled(std::current_exception(), QStringLiteral("whats-new"));
    }
    // One thing at a time: the release notes come first.
    if (!showed)
        async::spawn(maybeOfferPasskeySignIn(m_container, QPointer<QWidget>(m_view)),
                     QStringLiteral("passkey offer"));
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

} // namespace vo

#include "moc_app.cpp"
