#pragma once

// Places in the application opened from outside: https app links, push
// messages and taps on local notifications (or toasts). Each becomes a
// navigation target: an optional site to make current and an in-app location.
// All functions are pure and never throw; unusable input gives none.
//
// Outside text never becomes part of a location unencoded: path segments and
// query values are percent-encoded. A site slug is returned as given; the
// caller makes it current only when it is one of the user's sites.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vo {

struct NavigationTarget {
    std::optional<QString> clientId; // site slug to make current; none keeps the current site
    QString location;                // in-app location, always starting with "/"
    bool operator==(const NavigationTarget &) const = default;
};

// The host names app links live under. Deployment values, from the configuration.
struct AppLinkDomains {
    QString shortLinkDomain; // alert short links: any path opens the alerts
    QString webDomain;       // per-site hosts (<slug>.<webDomain>) and sign-in links
    QString appHostLabel;    // the web application
    QString betaHostLabel;   // its beta twin
    QString signInHostLabel;
    QString backendHostLabel;
    QString apiHostLabel;

    // Labels under the web domain that are never site slugs ("www" included).
    QStringList reservedLabels() const;
};

using PushData = QMap<QString, QString>;

std::optional<NavigationTarget> deepLinkLocation(const QUrl &uri, const AppLinkDomains &domains);
// Why deepLinkLocation gave none for a link of the application's own (a
// dashboard link whose id no dashboard can have, a sign-in link whose e-mail
// is not an address or hides what it names), in words for the user; none
// for a link that opens or that is not the application's.
std::optional<QString> refusedDeepLinkReason(const QUrl &uri, const AppLinkDomains &domains);
std::optional<NavigationTarget> pushRouteFromData(const PushData &data);
// Notifications with the same tag replace each other.
std::optional<QString> pushNotificationTag(const PushData &data);

// The text payload a local notification carries: {"c": slug or null, "l": location}.
QString encodeAppLinkTarget(const NavigationTarget &target);
std::optional<NavigationTarget> decodeAppLinkTarget(const QString &payload);

QString stepUpApprovalLocation(const QString &challengeId);
QString commandResultLocation(const QString &runId);

// A toast launch argument: key=value pairs separated by ";", values percent-encoded.
QMap<QString, QString> parseLaunchArgument(const QString &argument);
std::optional<NavigationTarget> launchTarget(const QString &argument);
bool isLocalToastLaunch(const QString &argument);

} // namespace vo
