/*
 * Turns https links, push data and notification launch arguments into an in-app location with an
 * optional site. A link is judged by its host first and its path second, and ends as a target, a
 * refusal with a reason, or neither when it is not one to open. A launch argument is parsed into a
 * map that holds either an encoded target under "payload" or the same fields as a push message,
 * and then takes the matching route.
 */
#include "app/core/deep_links/navigation_target.h"

#include "app/core/deep_links/return_location.h"
#include "app/data/models/dashboard_uid.h"
#include "app/domain/entities/backend_id.h"
#include "app/domain/entities/email_address.h"
#include "lib/router/location.h"

#include <boost/json.hpp>

namespace vo {

namespace {

const QString kAlerts = QStringLiteral("/alerts");
const QString kDashboards = QStringLiteral("/dashboards");
const QString kRefusedDashboardLink =
    QStringLiteral("This link doesn’t point to a dashboard this app can open, so it wasn’t opened.");
const QString kRefusedSignInLink =
    QStringLiteral("This link names an email address that isn’t valid, so it wasn’t opened.");

// Missing and blank values both give none, so callers need only one test.
std::optional<QString> trimmedValue(const PushData &data, const QString &key)
{
    const auto it = data.constFind(key);
    if (it == data.constEnd())
        return std::nullopt;
    const QString v = it->trimmed();
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

// A value that can be an id of the backend's; anything else counts as absent.
std::optional<QString> backendIdValue(const PushData &data, const QString &key)
{
    std::optional<QString> v = trimmedValue(data, key);
    if (v && !isBackendId(*v))
        return std::nullopt;
    return v;
}

bool nonEmpty(const router::Location &q, const QString &key)
{
    const auto v = q.queryValue(key);
    return v && !v->isEmpty();
}

// Both forms need a non-empty e-mail, plus a code for a reset or a token for an invitation. A flag
// with any value other than "1" counts as absent.
bool isSignInLink(const router::Location &q)
{
    const bool reset = q.queryValue(QStringLiteral("reset")) == QStringLiteral("1") &&
                       nonEmpty(q, QStringLiteral("email")) && nonEmpty(q, QStringLiteral("code"));
    const bool invite = q.queryValue(QStringLiteral("invite")) == QStringLiteral("1") &&
                        nonEmpty(q, QStringLiteral("email")) && nonEmpty(q, QStringLiteral("token"));
    return reset || invite;
}

// The sign-in screen would take the link's e-mail as the user reads it.
bool namesLinkableEmail(const router::Location &q)
{
    const std::optional<QString> email = q.queryValue(QStringLiteral("email"));
    return email && isLinkableEmail(*email);
}

QString dashboardLocation(const QString &uid)
{
    return kDashboards + QStringLiteral("/d/") + router::encodePathSegment(uid);
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

QStringList AppLinkDomains::reservedLabels() const
{
    QStringList labels{QStringLiteral("www")};
    // Lower-cased because the resolver compares them with a lower-cased host label. An unset label
    // is skipped and reserves nothing.
    for (const QString &l : {appHostLabel, betaHostLabel, signInHostLabel, backendHostLabel, apiHostLabel}) {
        if (!l.isEmpty())
            labels << l.toLower();
    }
    return labels;
}

namespace {

// What a link resolves to: a target, or none and, for a link of the
// application's own that it will not open, why.
struct ResolvedLink {
    // At most one of the two is set; both empty means the link is not one the application handles.
    std::optional<NavigationTarget> target;
    std::optional<QString> refusal;
};

ResolvedLink opens(NavigationTarget target)
{
    return {std::move(target), std::nullopt};
}

ResolvedLink resolveDeepLink(const QUrl &uri, const AppLinkDomains &domains)
{
    if (!uri.isValid() || uri.scheme().toLower() != QLatin1String("https"))
        return {};
    const QString host = uri.host().toLower();
    if (host.isEmpty())
        return {};
    // Split the encoded path, so an escaped "/" stays inside its segment.
    QStringList segments;
    // "/d/a%2Fb" gives "d" and "a/b", not three segments. A segment that cannot be decoded is kept
    // as it was written.
    for (const QString &raw : uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << router::percentDecode(raw).value_or(raw);

    const QString shortDomain = domains.shortLinkDomain.toLower();
    // The leading dot keeps the match on a label boundary, so a host that merely ends in the same
    // letters does not pass. A short link names no site, and its path is ignored.
    if (!shortDomain.isEmpty() && (host == shortDomain || host.endsWith(QLatin1Char('.') + shortDomain)))
        return opens({std::nullopt, kAlerts});

    const QString web = domains.webDomain.toLower();
    if (web.isEmpty() || !host.endsWith(QLatin1Char('.') + web))
        return {};
    // Drops the web domain and the dot before it: for "acme" under an 11-character domain the host
    // has 16 characters, and 16 - 11 - 1 leaves the 4 of "acme".
    const QStringList labels = host.left(host.size() - web.size() - 1).split(QLatin1Char('.'));

    if (labels.size() == 2 && labels[0] == QLatin1String("alerts") && !labels[1].isEmpty())
        return opens({labels[1], kAlerts});
    if (labels.size() != 1 || labels[0].isEmpty())
        return {};
    const QString &label = labels[0];
    // Tested before the reserved labels, which include these two; the other way round, every
    // sign-in link would be dropped.
    const bool appHost = (!domains.appHostLabel.isEmpty() && label == domains.appHostLabel.toLower()) ||
                         (!domains.betaHostLabel.isEmpty() && label == domains.betaHostLabel.toLower());
    if (appHost) {
        // The query is put behind a bare "/" so that router::Location can parse it.
        const router::Location query =
            router::Location::parse(QStringLiteral("/?") + uri.query(QUrl::FullyEncoded));
        // Empty path parts were skipped, so "/login/" matches too; any other path on these hosts
        // opens nothing.
        if (segments != QStringList{QStringLiteral("login")} || !isSignInLink(query))
            return {};
        // A reset or invitation for an address that is not one, or that
        // holds characters which reorder or hide what the screen shows,
        // could put another account's name before the user.
        if (!namesLinkableEmail(query))
            return {std::nullopt, kRefusedSignInLink};
        return opens({std::nullopt, router::withQuery(QStringLiteral("/login"), query.query)});
    }
    if (domains.reservedLabels().contains(label))
        return {};
    // Segments after the id are ignored, and "/d" without an id falls through to the dashboard
    // list.
    if (segments.size() >= 2 && segments[0] == QLatin1String("d")) {
        // The id goes into the backend's path as one segment; a proxy that
        // decodes "%2F" must not get a path to walk.
        if (!isDashboardUid(segments[1]))
            return {std::nullopt, kRefusedDashboardLink};
        return opens({label, dashboardLocation(segments[1])});
    }
    return opens({label, kDashboards});
}

} // namespace

std::optional<NavigationTarget> deepLinkLocation(const QUrl &uri, const AppLinkDomains &domains)
{
    // Nothing is cached between calls; refusedDeepLinkReason with the same arguments tells a
    // refused link from one that is not the application's.
    return resolveDeepLink(uri, domains).target;
}

std::optional<QString> refusedDeepLinkReason(const QUrl &uri, const AppLinkDomains &domains)
{
    return resolveDeepLink(uri, domains).refusal;
}

QString stepUpApprovalLocation(const QString &challengeId)
{
    return QStringLiteral("/approve/") + router::encodePathSegment(challengeId);
}

QString commandResultLocation(const QString &runId)
{
    return router::withQuery(QStringLiteral("/"), {{QStringLiteral("commandRun"), runId}});
}

std::optional<NavigationTarget> pushRouteFromData(const PushData &data)
{
    // The first match wins: a site with a valid dashboard id, then the type, then an alert id. A
    // message that carries both site and dashboard therefore opens the dashboard whatever its
    // type.
    const auto site = trimmedValue(data, QStringLiteral("clientId"));
    // An empty value counts as absent, so a blank "dashboardUID" falls back to "uid".
    auto uid = trimmedValue(data, QStringLiteral("dashboardUID"));
    if (!uid)
        uid = trimmedValue(data, QStringLiteral("uid"));
    // A value that cannot be a dashboard's id names none.
    if (uid && !isDashboardUid(*uid))
        uid.reset();
    if (site && uid)
        return NavigationTarget{site, dashboardLocation(*uid)};

    const auto type = trimmedValue(data, QStringLiteral("type"));
    // The challenge and the run go into the backend's paths: like a dashboard
    // id, one that the backend cannot have handed out names none.
    if (type == QStringLiteral("stepup_approval")) {
        if (const auto challenge = backendIdValue(data, QStringLiteral("challengeId")))
            return NavigationTarget{std::nullopt, stepUpApprovalLocation(*challenge)};
        return std::nullopt;
    }
    if (type == QStringLiteral("command_result")) {
        if (const auto run = backendIdValue(data, QStringLiteral("runId")))
            return NavigationTarget{site, commandResultLocation(*run)};
        // Without a usable run id the message still opens "/" for its site.
        return NavigationTarget{site, QStringLiteral("/")};
    }
    if (type == QStringLiteral("test"))
        return NavigationTarget{std::nullopt, QStringLiteral("/settings/notifications")};
    const auto alertId = trimmedValue(data, QStringLiteral("alertId"));
    const bool alertType = type == QStringLiteral("alert") || type == QStringLiteral("alert_status");
    // An alert id is enough by itself, whatever the type; an alert type without an id opens the
    // plain list.
    if (!alertType && !alertId)
        return std::nullopt;
    if (alertId)
        return NavigationTarget{site, router::withQuery(kAlerts, {{QStringLiteral("alertId"), *alertId}})};
    return NavigationTarget{site, kAlerts};
}

std::optional<QString> pushNotificationTag(const PushData &data)
{
    if (trimmedValue(data, QStringLiteral("type")) == QStringLiteral("test"))
        return QStringLiteral("test");
    const auto site = trimmedValue(data, QStringLiteral("clientId"));
    const auto alertId = trimmedValue(data, QStringLiteral("alertId"));
    // Joined as in "acme:42", so the same alert id at two sites gives two tags; with either part
    // missing there is no tag.
    if (site && alertId)
        return *site + QLatin1Char(':') + *alertId;
    return std::nullopt;
}

QString encodeAppLinkTarget(const NavigationTarget &target)
{
    // Gives, for example, {"c":"acme","l":"/alerts"}. A target without a site writes null, which
    // decodeAppLinkTarget reads as no site.
    boost::json::object o;
    if (target.clientId)
        o["c"] = target.clientId->toStdString();
    else
        o["c"] = nullptr;
    o["l"] = target.location.toStdString();
    return QString::fromStdString(boost::json::serialize(o));
}

std::optional<NavigationTarget> decodeAppLinkTarget(const QString &payload)
{
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(payload.toStdString(), ec);
    if (ec || !v.is_object())
        return std::nullopt;
    const auto &o = v.get_object();
    const auto *l = o.if_contains("l");
    if (!l || !l->is_string() || l->get_string().empty())
        return std::nullopt;
    const QString location = QString::fromUtf8(l->get_string().data(), qsizetype(l->get_string().size()));
    if (!isPlainInAppPath(location)) // our payloads carry in-app paths only
        return std::nullopt;
    // The location is required, whereas a missing, empty or non-text site only leaves the target
    // without one.
    NavigationTarget target{std::nullopt, location};
    if (const auto *c = o.if_contains("c"); c && c->is_string() && !c->get_string().empty())
        target.clientId = QString::fromUtf8(c->get_string().data(), qsizetype(c->get_string().size()));
    return target;
}

QMap<QString, QString> parseLaunchArgument(const QString &argument)
{
    QMap<QString, QString> out;
    // Splitting comes before decoding, so a value can carry ";" as "%3B". A key given twice keeps
    // its last well-formed value.
    for (const QString &piece : argument.split(QLatin1Char(';'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = piece.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" gives the value "b=c".
        const QString raw = piece.mid(eq + 1);
        bool wellFormed = true;
        // Each "%" must be followed by two hex digits, or this piece is dropped while the others
        // stay. For "%2" the size is 2 and i + 2 is 2, so it fails.
        for (qsizetype i = raw.indexOf(QLatin1Char('%')); i >= 0; i = raw.indexOf(QLatin1Char('%'), i + 1)) {
            if (i + 2 >= raw.size() || !isHexDigit(raw.at(i + 1)) || !isHexDigit(raw.at(i + 2))) {
                wellFormed = false;
                break;
            }
        }
        if (!wellFormed)
            continue;
        if (const auto value = router::percentDecode(raw))
            out.insert(key, *value);
    }
    return out;
}

std::optional<NavigationTarget> launchTarget(const QString &argument)
{
    const auto map = parseLaunchArgument(argument);
    if (map.isEmpty())
        return std::nullopt;
    // A payload decides alone: if it does not decode to a target the result is none, and push
    // fields beside it are not tried.
    if (const auto it = map.constFind(QStringLiteral("payload")); it != map.constEnd())
        return decodeAppLinkTarget(*it);
    return pushRouteFromData(map);
}

bool isLocalToastLaunch(const QString &argument)
{
    // A badly escaped payload was dropped by the parser and counts as absent; a well-escaped one
    // gives true even if it holds no valid target.
    return parseLaunchArgument(argument).contains(QStringLiteral("payload"));
}

} // namespace vo
