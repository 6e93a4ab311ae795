/*
 * Decides where a requested location should lead, given a snapshot of the session, rights, sites
 * and settings pages. appRedirect parses the location and runs its checks in a fixed order: beta
 * denial, sign-in links, the session through authRedirect, the settings path, then team rights.
 * Rights are looked at only for a signed-in session, because the earlier steps have returned for
 * the others. Nothing is stored or navigated here; the caller acts on the returned decision.
 */
#include "app/routing/app_redirect.h"

#include "app/core/deep_links/return_location.h"

namespace vo {

namespace {

const QString kLogin = QStringLiteral("/login");
const QString kSplash = QStringLiteral("/splash");
const QString kBetaAccess = QStringLiteral("/beta-access");
const QString kTeamPartners = QStringLiteral("/team/partners/");

bool nonBlank(const std::optional<QString> &v)
{
    return v && !v->trimmed().isEmpty();
}

std::optional<QString> valueOf(const router::QueryItems &query, const QString &key)
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

} // namespace

SessionStatus sessionStatusOf(const reactive::AsyncValue<AuthState> &session)
{
    const AuthState *value = session.valueOrNull();
    // A value counts even if the session also holds an error. Only without one does an error mean
    // signed out, so that a failed start reaches the sign-in page instead of waiting on the splash
    // page.
    if (!value)
        return session.hasError() ? SessionStatus::signedOut : SessionStatus::loading;
    return std::holds_alternative<Authenticated>(*value) ? SessionStatus::signedIn : SessionStatus::signedOut;
}

bool isSignInLinkQuery(const router::QueryItems &query)
{
    const auto email = valueOf(query, QStringLiteral("email"));
    const bool reset = valueOf(query, QStringLiteral("reset")) == QStringLiteral("1") && nonBlank(email) &&
                       nonBlank(valueOf(query, QStringLiteral("code")));
    const bool invite = valueOf(query, QStringLiteral("invite")) == QStringLiteral("1") && nonBlank(email) &&
                        nonBlank(valueOf(query, QStringLiteral("token")));
    return reset || invite;
}

std::optional<QString> authRedirect(const std::optional<QString> &returnLocation, bool signedIn,
                                    const QString &location, bool loading)
{
    // Tested first because signedIn is also false while loading, and a session still being read
    // would otherwise be sent to the sign-in page.
    if (loading) {
        if (location != kSplash)
            return kSplash + returnQuery(returnLocation);
        return std::nullopt;
    }
    if (signedIn) {
        if (location == kLogin || location == kSplash)
            return safeReturnLocation(returnLocation).value_or(QStringLiteral("/"));
        return std::nullopt;
    }
    if (location != kLogin)
        return kLogin + returnQuery(returnLocation);
    return std::nullopt;
}

std::optional<SettingsRoute> settingsRouteFor(const QString &path,
                                              const std::vector<SettingsSectionRoute> &sections)
{
    static const QString prefix = QStringLiteral("/settings/");
    if (!path.startsWith(prefix))
        return std::nullopt;
    // Dropping empty parts lets "/settings//a/b/" name the same page as "/settings/a/b"; three
    // real segments match nothing.
    const QStringList segments = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.size() > 2)
        return std::nullopt;
    // Only existence is matched here; visible and allowed are left to the redirects of the
    // settings routes.
    const auto section = std::find_if(sections.begin(), sections.end(),
                                      [&](const SettingsSectionRoute &s) { return s.id == segments[0]; });
    if (section == sections.end())
        return std::nullopt;
    if (segments.size() == 1)
        return SettingsRoute{section->id, std::nullopt};
    const auto child = std::find_if(section->children.begin(), section->children.end(),
                                    [&](const SettingsChildRoute &c) { return c.id == segments[1]; });
    if (child == section->children.end())
        return std::nullopt;
    return SettingsRoute{section->id, child->id};
}

QString settingsLocationOf(const SettingsRoute &route)
{
    return QStringLiteral("/settings/") + route.section +
           (route.child ? QLatin1Char('/') + *route.child : QString());
}

std::optional<QString> siteToMakeCurrent(const RedirectState &state)
{
    if (state.session != SessionStatus::signedIn || !state.activeSiteSlug ||
        state.currentClientId == state.activeSiteSlug)
        return std::nullopt;
    return state.activeSiteSlug;
}

RedirectDecision appRedirect(const QString &location, const RedirectState &state)
{
    const router::Location loc = router::Location::parse(location);
    const QString &path = loc.path;
    const bool loading = state.session == SessionStatus::loading;
    const bool signedIn = state.session == SessionStatus::signedIn;

    // The denial page itself must yield no redirect, or a denied user would be sent to it again
    // and again.
    if (state.betaAccessDenied)
        return {path == kBetaAccess ? std::nullopt : std::optional(kBetaAccess), std::nullopt};
    if (path == kBetaAccess)
        return {loading ? kSplash : signedIn ? QStringLiteral("/") : kLogin, std::nullopt};
    // Ahead of the session check, so that a link opens the sign-in page even while loading or
    // signed in.
    if (path == kLogin && isSignInLinkQuery(loc.query))
        return {};

    // The splash and sign-in pages pass on the location they were given in "from" rather than
    // naming themselves as the place to return to. After the user's own sign-out, the page they
    // left is not remembered.
    std::optional<QString> returnTo;
    if (path == kSplash || path == kLogin)
        returnTo = loc.queryValue(QStringLiteral("from"));
    else if (!state.signedOutBySelf)
        returnTo = location;
    if (auto to = authRedirect(returnTo, signedIn, path, loading))
        return {to, std::nullopt};

    if (path.startsWith(QLatin1String("/settings/"))) {
        const auto page = settingsRouteFor(path, state.settingsSections);
        if (!page)
            return {QStringLiteral("/settings"), std::nullopt};
        // Stray slashes resolve to the page, which has one location.
        const QString canonical = settingsLocationOf(*page);
        // For "/settings//a/?x=1" the result is "/settings/a?x=1". The shortened path equals its
        // own canonical form, so the next evaluation leaves it alone.
        if (canonical != path)
            return {canonical +
                        (loc.query.empty() ? QString() : location.mid(location.indexOf(QLatin1Char('?')))),
                    std::nullopt};
    }

    if (!signedIn)
        return {};
    RedirectDecision decision;
    decision.currentClientId = siteToMakeCurrent(state);
    if (path.startsWith(QLatin1String("/team")) && state.activeSiteSlug) {
        // Missing claims count as no right. A partner path starts with "/team" too, so with an
        // active site it must pass this check as well as the one below.
        const bool allowed = state.claims && state.claims->canManageTeam(*state.activeSiteSlug);
        if (!allowed) {
            decision.location = QStringLiteral("/");
            return decision;
        }
    }
    if (path.startsWith(kTeamPartners)) {
        // Checked in the form the partner screen receives it.
        const QString raw = path.mid(kTeamPartners.size());
        // A segment that does not decode is checked as written.
        const QString partner = router::percentDecode(raw).value_or(raw);
        const bool allowed = state.claims && state.claims->canManagePartnerTeam(partner);
        if (!allowed)
            decision.location = QStringLiteral("/team");
    }
    return decision;
}

} // namespace vo
