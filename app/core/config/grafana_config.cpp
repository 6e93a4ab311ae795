/*
 * Works out where a site's Grafana server is: a fixed override first, then the local backend's
 * proxy path, then a host under the site domain. Past the overrides, the slug must be a DNS label
 * before it goes into a path or a host, so it cannot bring in dots, slashes or a port.
 */
#include "app/core/config/grafana_config.h"

#include "app/core/config/backend_override.h"
#include "lib/http/url.h"

#include <QHash>

namespace vo {

namespace {
// Sites whose Grafana lives elsewhere; none in this build.
const QHash<QString, QString> &overrides()
{
    static const QHash<QString, QString> map;
    return map;
}
} // namespace

bool isDnsLabel(const QString &slug)
{
    if (slug.isEmpty() || slug.size() > 63 || slug.startsWith(QLatin1Char('-')) ||
        slug.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : slug) {
        // Upper-case letters are refused, not folded, so callers must pass the slug in lower case.
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

std::optional<GrafanaConfig> grafanaConfigForSlug(const AppConfig &config, const QString &slug)
{
    // Looked up before the label check, so an overridden slug need not be a DNS label.
    if (const auto it = overrides().constFind(slug); it != overrides().constEnd())
        return GrafanaConfig{QUrl(*it), slug};
    if (!isDnsLabel(slug))
        return std::nullopt;
    // A backend on this machine (the stand-in) serves every site's Grafana
    // under its own proxy path.
    if (const QUrl backend(config.apiBaseUrl()); isLoopbackHost(backend.host()))
        return GrafanaConfig{http::appendPath(backend, {QStringLiteral("grafana"), slug}), slug};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // A refused host leaves the URL invalid, and the check below turns that into none.
    url.setHost(slug + QLatin1Char('.') + config.siteDomain(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return GrafanaConfig{url, slug};
}

} // namespace vo
