#pragma once

// The application's top-level redirect as a pure function of the state it
// depends on: the session, the beta-access denial, the effective rights, the
// active site and which settings pages exist for this user.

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

// The rights the redirect asks of the effective claims.
struct TeamRights {
    std::function<bool(const QString &siteSlug)> canManageTeam;
    std::function<bool(const QString &partnerKey)> canManagePartnerTeam;
};

struct RedirectState {
    SessionStatus session = SessionStatus::loading;
    bool signedOutBySelf = false; // signed out by the user's own sign-out
    bool betaAccessDenied = false;
    std::optional<TeamRights> claims; // none: no effective claims, every right missing
    std::optional<QString> activeSiteSlug;
    std::optional<QString> currentClientId;
    std::vector<SettingsSectionRoute> settingsSections; // registry order
};

struct RedirectDecision {
    std::optional<QString> location;        // where to go instead; none: stay
    std::optional<QString> currentClientId; // the current site to set on the way
};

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

// The section (and child) named by the one or two segments after "/settings/";
// none for another shape or an unknown section or child.
std::optional<SettingsRoute> settingsRouteFor(const QString &path,
                                              const std::vector<SettingsSectionRoute> &sections);

// The whole redirect for a full location (path and query).
RedirectDecision appRedirect(const QString &location, const RedirectState &state);

} // namespace vo
