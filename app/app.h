#pragma once

// The application component: the root widget under the provider container. It
// wires the outside event sources (opened push notifications, app links,
// notification taps, sign-in transitions) to navigation and shows the router's
// pages in the application theme.

#include "app/core/config/preferences.h"
#include "app/core/deep_links/navigation_target.h"
#include "app/core/sites/site_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/shell/app_shell.h"
#include "app/routing/app_redirect.h"
#include "app/routing/app_router_provider.h"
#include "lib/platform/channels.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace router {
class RouterView;
}

namespace vo {

// The session as the router sees it: loading until the first session value,
// signed in only with an authenticated session.
SessionStatus sessionStatusOf(const reactive::AsyncValue<AuthState> &session);
inline const auto appSessionStatusProvider = reactive::Provider<SessionStatus>(
    QStringLiteral("appSessionStatusProvider"),
    [](reactive::Ref &ref) { return sessionStatusOf(ref.watch(authProvider)); });

// Whether the user turned animations off in the settings.
inline const auto appReduceMotionPreferenceProvider =
    reactive::Provider<bool>(QStringLiteral("appReduceMotionPreferenceProvider"), [](reactive::Ref &) { return false; });

// The application's screens; features replace the placeholders as they land.
inline const auto appScreensProvider = reactive::Provider<std::shared_ptr<AppScreens>>(
    QStringLiteral("appScreensProvider"), [](reactive::Ref &ref) -> std::shared_ptr<AppScreens> {
        return std::make_shared<ShellScreens>(&ref.container());
    });

// Where the wiring finds the container once it exists: the router's redirect
// reads the session and the current site from it afresh on every navigation.
struct ContainerSlot {
    reactive::Container *container = nullptr;
};

// The router wiring of this application, reading its state through the slot.
reactive::Override appRouterWiringOverride(std::shared_ptr<ContainerSlot> slot);

// Makes the target's site current (and remembers it), then goes to its location.
void navigateToTarget(reactive::Container &container, const NavigationTarget &target);

class SolvaneApp final : public QWidget {
    Q_OBJECT
public:
    // `registry` gives the app-links channel; none in tests.
    SolvaneApp(reactive::Container &container, const platform::ChannelRegistry *registry = nullptr,
               QWidget *parent = nullptr);
    ~SolvaneApp() override;

    router::Router &router() const { return *m_router; }

    void openDeepLink(const QUrl &uri);

signals:
    // The session became signed in (at start too, when restored signed in).
    void signedIn();

private:
    void onSession(SessionStatus status);
    void afterSignIn();
    // Registers this device for push: always, or only when the permission changed.
    void registerDevice(bool onlyIfPermissionChanged);
    void onResumed();
    void applyTheme();
    void applyReducedMotion();

    reactive::Container &m_container;
    const platform::ChannelRegistry *m_registry;
    std::shared_ptr<router::Router> m_router;
    std::shared_ptr<const AppRouterWiring> m_wiring;
    router::RouterView *m_view = nullptr;
    std::optional<SessionStatus> m_lastSession;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace vo
