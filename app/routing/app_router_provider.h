#pragma once

// The application's one router, kept for the life of the container. It reads
// everything its redirect depends on from redirectStateProvider and evaluates
// the redirect again whenever that state changes.

#include "app/routing/app_router.h"
#include "lib/reactive/providers.h"

#include <memory>
#include <vector>

namespace vo {

// The screens the route table places. Placeholders by default; the
// composition overrides it with the features' screens.
extern const reactive::Provider<std::shared_ptr<AppScreens>> appScreensProvider;

// The settings pages the settings registry offers this user, in registry
// order; none until the composition binds the registry.
extern const reactive::Provider<std::vector<SettingsSectionRoute>> settingsSectionRoutesProvider;

// The session as the router sees it.
extern const reactive::Provider<SessionStatus> appSessionStatusProvider;

// Everything the redirect depends on: the session, the beta-access denial,
// the effective claims, the current and active site and the settings pages.
extern const reactive::Provider<RedirectState> redirectStateProvider;

extern const reactive::Provider<std::shared_ptr<router::Router>> appRouterProvider;

// A place opened from outside the application: an app link, an opened push
// message, a tap on a notification. The serial tells two openings of one
// place apart.
struct OpenedPlace {
    quint64 serial = 0;
    QString location;
    bool operator==(const OpenedPlace &) const = default;
};

class OpenedPlaces final : public reactive::Notifier<OpenedPlace> {
public:
    OpenedPlace build() override { return {}; }
    void opened(const QString &location) { setState({state().serial + 1, location}); }
};

// The last place opened from outside. A screen that keeps its place across
// visits (its scroll, what it holds) starts at its top when one brings the
// user to it: the link is a new errand, not a return.
extern const reactive::NotifierProvider<OpenedPlaces> openedPlaceProvider;

} // namespace vo
