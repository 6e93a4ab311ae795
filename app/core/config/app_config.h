#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vo {

// The host labels under the web domain that belong to the product's own
// services, so that no app link reads them as a site slug.
struct AppHostLabels {
    QString app;     // the web application
    QString beta;    // its beta twin
    QString signIn;  // the hosted sign-in pages
    QString backend;
    QString api;
};

// The compiled-in configuration.
class AppConfig {
public:
    virtual ~AppConfig() = default;
    // Base URL of the backend (https, or http towards this machine when given on the command line).
    virtual QString apiBaseUrl() const = 0;
    virtual QUrl supportUrl() const = 0;
    virtual QUrl termsUrl() const = 0;
    virtual QUrl privacyUrl() const = 0;
    // The application's own web domain and its production web address (the beta-access screen opens it).
    virtual QString webDomain() const = 0;
    virtual QUrl productionWebUrl() const = 0;
    // The domain under which each site's Grafana server has its own first label.
    virtual QString siteDomain() const = 0;
    // Where app links live besides the per-site hosts: the alerts' short-link
    // domain, and the labels of the product's own hosts under webDomain().
    // Production's unless a configuration says otherwise.
    virtual QString shortLinkDomain() const;
    virtual AppHostLabels hostLabels() const;
};

// The production configuration. A backend given with --backend replaces the
// compiled-in base URL; everything else stays.
class ProdConfig final : public AppConfig {
public:
    explicit ProdConfig(std::optional<QUrl> backendOverride = std::nullopt);
    QString apiBaseUrl() const override { return m_apiBaseUrl; }
    QUrl supportUrl() const override;
    QUrl termsUrl() const override;
    QUrl privacyUrl() const override;
    QString webDomain() const override;
    QUrl productionWebUrl() const override;
    QString siteDomain() const override;

private:
    QString m_apiBaseUrl;
};

// "stable" for the production configuration, "beta" for any other.
QString appChannelOf(const AppConfig &config);

} // namespace vo
