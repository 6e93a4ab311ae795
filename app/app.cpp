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

#include <QApplication>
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
    : QWidget(parent), m_container(container), m_registry(registry),
      m_keeper(
          this, [this]() -> QWidget * { return m_view; }, [this] { return focusTarget(); })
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
    connect(m_router.get(), &router::Router::locationChanged, this, [this] { placeMessages(); });

    // 9. The keys always have a place in the window, and Back works wherever
    // the screen has a way back.
    m_connections.push_back(connect(qApp, &QApplication::focusChanged, this,
                                    [this](QWidget *, QWidget *now) { onFocusChanged(now); }));
    qApp->installEventFilter(this);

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
    qApp->removeEventFilter(this);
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

bool SolvaneApp::eventFilter(QObject *watched, QEvent *event)
{
    // Back presses the back control of what is shown (the modal on top, else
    // the screen) before the focused control sees the key: a scroll area, a
    // grid of panels, takes Alt+Left for its own and Back would be lost.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == window() && isBackKey(static_cast<QKeyEvent *>(event))) {
        OverlayStack *stack = OverlayStack::find(this);
        OverlayEntry *modal = stack ? stack->top() : nullptr;
        if (modal ? pressBack(modal) : pressBack(this)) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SolvaneApp::onFocusChanged(QWidget *now)
{
    QWidget *win = window();
    const OverlayStack *stack = OverlayStack::find(this);
    const auto inModal = [stack](const QWidget *w) { return stack && stack->isAncestorOf(w); };
    QWidget *focus = win->focusWidget();
    if (focus && focus->isVisible()) {
        if (isAncestorOf(focus) && !inModal(focus)) {
            m_lastFocus.remember(focus);
            QWidget *page = m_view->currentPage();
            m_lastFocusPage = page && page->isAncestorOf(focus) ? page : nullptr;
            if (m_lastFocusPage) {
                std::erase_if(m_pageFocus, [page](const PageFocus &f) { return !f.page || f.page == page; });
                m_pageFocus.push_back({page, {}});
                m_pageFocus.back().trail.remember(focus);
            }
        }
        return;
    }
    if (now && now->window() != win)
        return;
    m_keeper.keepSoon();
}

QWidget *SolvaneApp::focusTarget()
{
    // A modal on top keeps the keys by itself.
    const OverlayStack *stack = OverlayStack::find(this);
    if (!isVisible() || (stack && stack->top()))
        return nullptr;
    if (QWidget *focus = window()->focusWidget(); focus && focus->isVisible() && focus->isEnabled())
        return nullptr;
    // On the page it was on: what took its place, else the stop nearest to
    // it. On a page come back to: where it had the keys. On a page opened
    // since: the page's first control.
    QWidget *page = m_view->currentPage();
    const bool samePage = page && page == m_lastFocusPage;
    QWidget *target = m_lastFocus.find(m_view, samePage ? nullptr : page);
    if (!target && samePage)
        target = m_lastFocus.nearest(page);
    if (!target && page && !samePage)
        for (const PageFocus &f : m_pageFocus)
            if (f.page == page)
                target = f.trail.find(page);
    if (!target)
        target = firstControl(page);
    return target ? target : this;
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
    // What held focus is being hidden (a row made anew, a page leaving): the
    // keys go to what takes its place once it shows, not to the stop after it.
    if (QWidget *focus = window()->focusWidget();
        focus && focus != this && isAncestorOf(focus) && !focus->isVisible()) {
        m_keeper.keepSoon();
        return true;
    }
    // Tab follows each screen as it is read. While a modal is open, what lies
    // under it is out of reach: Tab goes into the modal.
    if (OverlayStack *stack = OverlayStack::find(this); stack && stack->top())
        return focusNextInReadingOrder(stack->top(), next);
    return focusNextInReadingOrder(window(), next);
}

void SolvaneApp::onSession(SessionStatus status)
{
    const bool wasSignedIn = m_lastSession == SessionStatus::signedIn;
    if (m_lastSession != status)
        ++m_sessionSerial;
    m_lastSession = status;
    placeMessages();
    if (status == SessionStatus::signedIn && !wasSignedIn) {
        registerDevice(false);
        emit signedIn();
        // After the next frame, so that the router has left the sign-in page.
        QTimer::singleShot(0, this,
                           async::guarded(QStringLiteral("after-sign-in"), [this] { afterSignIn(); }));
    }
}

void SolvaneApp::placeMessages()
{
    // Without an overlay stack yet there is no snack bar, and nothing on it.
    OverlayStack *stack = m_router ? OverlayStack::find(this) : nullptr;
    if (!stack)
        return;
    if (SolvaneSnackHost *host = stack->snackHost())
        host->setPlace(QString::number(m_sessionSerial) + u' ' + QUrl(m_router->location()).path());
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
