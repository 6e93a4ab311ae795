/*
 * Supplies the fixed production addresses and the one that can change, the backend base URL. Help
 * and legal pages come from one maker site by swapping the path, while host labels and the
 * short-link domain are base-class answers that a configuration may override. The release channel
 * is read off the configuration's class.
 */
#include "app/core/config/app_config.h"

namespace vo {

namespace {
constexpr auto kApiBaseUrl = "https://api.vorantis.io";
constexpr auto kMakerSite = "https://vorantis.io";
constexpr auto kWebDomain = "vorantis.io";
constexpr auto kProductionWebUrl = "https://app.vorantis.io";
constexpr auto kSiteDomain = "grafana.vorantis.io";
constexpr auto kShortLinkDomain = "vor.link";

QUrl makerPage(const char *path)
{
    QUrl u(QString::fromLatin1(kMakerSite));
    u.setPath(QString::fromLatin1(path));
    return u;
}
} // namespace

QString AppConfig::shortLinkDomain() const { return QString::fromLatin1(kShortLinkDomain); }

AppHostLabels AppConfig::hostLabels() const
{
    // app.<web domain> is productionWebUrl()'s host.
    return {QStringLiteral("app"), QStringLiteral("beta"), QStringLiteral("auth"), QStringLiteral("orbend"),
            QStringLiteral("api")};
}

// The override is stored as fully encoded text without further checks, so it must have been
// validated before.
ProdConfig::ProdConfig(std::optional<QUrl> backendOverride)
    : m_apiBaseUrl(backendOverride ? backendOverride->toString(QUrl::FullyEncoded) : QString::fromLatin1(kApiBaseUrl))
{
}

QUrl ProdConfig::supportUrl() const { return makerPage("/support"); }
QUrl ProdConfig::termsUrl() const { return makerPage("/terms-of-service"); }
QUrl ProdConfig::privacyUrl() const { return makerPage("/privacy-policy"); }
QString ProdConfig::webDomain() const { return QString::fromLatin1(kWebDomain); }
QUrl ProdConfig::productionWebUrl() const { return QUrl(QString::fromLatin1(kProductionWebUrl)); }
QString ProdConfig::siteDomain() const { return QString::fromLatin1(kSiteDomain); }

QString appChannelOf(const AppConfig &config)
{
    // ProdConfig is final, so the cast matches that class alone; one with a replaced backend still
    // counts as "stable".
    return dynamic_cast<const ProdConfig *>(&config) ? QStringLiteral("stable") : QStringLiteral("beta");
}

} // namespace vo
