#pragma once

// The application's top-level redirect as a pure function of the state it
// depends on: the session, the beta-access denial, the effective rights, the
// active site and which settings pages exist for this user.

#include "app/domain/entities/auth_state.h"
#include "app/domain/entities/vo_claims.h"
#include "lib/reactive/async_value.h"
#include "lib/router/location.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

enum class SessionStatus {
    loading,  // no session value yet (a reload that keeps an earlier value is not loading)
    signedIn, // an authenticated session
    signedOut // anything else, including a sign-in in progress
};

// A settings page of the registry, with whether this user may open it now.
struct SettingsChildRoute {
    QString id;
    bool allowed = true; // the child's gate, when it has one
    bool operator==(const SettingsChildRoute &) const = default;
};

struct SettingsSectionRoute {
    QString id; // route segment
    QString title;
    bool visible = true;
    std::vector<SettingsChildRoute> children;
    bool operator==(const SettingsSectionRoute &) const = default;
};

struct RedirectState {
    SessionStatus session = SessionStatus::loading;
    bool signedOutBySelf = false; // signed out by the user's own sign-out
    bool betaAccessDenied = false;
    std::optional<VoClaims> claims; // the effective claims; none: every right missing
    std::optional<QString> activeSiteSlug;
    std::optional<QString> currentClientId;
    std::vector<SettingsSectionRoute> settingsSections; // registry order
    bool operator==(const RedirectState &) const = default;
};

struct RedirectDecision {
    std::optional<QString> location;        // where to go instead; none: stay
    std::optional<QString> currentClientId; // the site to make current on the way
};

// The active site's slug while signed in, when the current site is another
// one or none: the current site follows the active one.
std::optional<QString> siteToMakeCurrent(const RedirectState &state);

// The session as the router sees it: loading until the first session value,
// signed in only with an authenticated session.
SessionStatus sessionStatusOf(const reactive::AsyncValue<AuthState> &session);

// The session part of the redirect: `location` is the path without query.
std::optional<QString> authRedirect(const std::optional<QString> &returnLocation, bool signedIn,
                                    const QString &location, bool loading);

// A password-reset or invitation link on the sign-in page.
bool isSignInLinkQuery(const router::QueryItems &query);

struct SettingsRoute {
    QString section;
    std::optional<QString> child;
    bool operator==(const SettingsRoute &) const = default;
};

// The section (and child) named by the one or two segments after "/settings/"
// (empty segments dropped); none for another shape or an unknown section or child.
std::optional<SettingsRoute> settingsRouteFor(const QString &path,
                                              const std::vector<SettingsSectionRoute> &sections);

// "/settings/<section>[/<child>]".
QString settingsLocationOf(const SettingsRoute &route);

// The whole redirect for a full location (path and query).
RedirectDecision appRedirect(const QString &location, const RedirectState &state);

} // namespace vo
