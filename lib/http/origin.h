#pragma once

// Whether two URLs share an origin (scheme, host and port, the default port
// of the scheme standing for an absent one). Credentials a request carries
// may follow it only within its origin: a redirect elsewhere is refused.
// Header-only, so that the host program's updater applies the same rule.

#include <QUrl>

namespace http {

inline int defaultPortOf(const QString &scheme)
{
    const QString s = scheme.toLower();
    if (s == QLatin1String("https") || s == QLatin1String("wss"))
        return 443;
    if (s == QLatin1String("http") || s == QLatin1String("ws"))
        return 80;
    return -1;
}

inline bool sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower())
        return false;
    const int port = defaultPortOf(scheme);
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(port) == b.port(port);
}

// "https://host:port" of a URL, for messages that name where a redirect went
// without its path or query (which may carry what is not ours to log).
inline QString originText(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace http
