// App links as the running client reads them: with the hosts its configuration
// names, not with hand-picked test domains.

#include "app/core/config/app_config.h"
#include "app/core/deep_links/app_link_domains.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using vo::NavigationTarget;

// The optional return type lets table rows put a target beside std::nullopt, which stands for a
// link that opens nothing. A std::nullopt site means something else: a target that does open but
// belongs to no particular site.
std::optional<NavigationTarget> to(std::optional<QString> site, QString location)
{
    return NavigationTarget{std::move(site), std::move(location)};
}

std::string shown(const std::optional<NavigationTarget> &t)
{
    // Two kinds of absence stay apart in the failure text: "none" is no target at all, while "-"
    // is a target without a site, so a short link prints as "- /alerts".
    if (!t)
        return "none";
    return (t->clientId ? t->clientId->toStdString() : "-") + " " + t->location.toStdString();
}

void expectTargets(const vo::AppLinkDomains &domains,
                   const std::vector<std::pair<QString, std::optional<NavigationTarget>>> &cases)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row. The
    // rows share one source line, so the message has to carry the link and the result to show
    // which of them failed.
    for (const auto &[link, expected] : cases) {
        const auto got = vo::deepLinkLocation(QUrl(link), domains);
        EXPECT_EQ(got, expected) << link.toStdString() << " gave " << shown(got);
    }
}

// Another deployment: its own web domain, short-link domain and host labels.
class OtherDeployment final : public vo::AppConfig {
public:
    QString apiBaseUrl() const override { return QStringLiteral("https://gw.plants.example"); }
    QUrl supportUrl() const override { return {}; }
    QUrl termsUrl() const override { return {}; }
    QUrl privacyUrl() const override { return {}; }
    QString webDomain() const override { return QStringLiteral("plants.example"); }
    QUrl productionWebUrl() const override { return QUrl(QStringLiteral("https://console.plants.example")); }
    QString siteDomain() const override { return QStringLiteral("grafana.plants.example"); }
    QString shortLinkDomain() const override { return QStringLiteral("pl.ink"); }
    vo::AppHostLabels hostLabels() const override
    {
        // The labels are given by position and are all strings, so swapping two would still
        // compile. In the test below the first two hosts accept sign-in links, while the last
        // three open nothing, not even as sites.
        return {QStringLiteral("console"), QStringLiteral("preview"), QStringLiteral("login"),
                QStringLiteral("gw"), QStringLiteral("rest")};
    }
};

TEST(AppLinkDomainsOf, TheProductionHostsOpenSignInLinksAndNeverCountAsSites)
{
    const vo::AppLinkDomains domains = vo::appLinkDomainsOf(vo::ProdConfig());
    // The same string is appended to the host and expected back as the location, so path and query
    // must come through unchanged: "%40" may not turn into "@" on the way.
    const QString reset = QStringLiteral("/login?reset=1&email=reset%40demo.vorantis.test&code=482913");
    const QString invite = QStringLiteral("/login?invite=1&email=invitee%40demo.vorantis.test&token=Zx-9_a");
    // Host names are compared without regard to case and as whole labels, and the scheme must be
    // https. For a site, the label before the web domain becomes the client id and "/d/boiler"
    // turns into "/dashboards/d/boiler". A leading "alerts" label is not part of the site's name:
    // it only sends the link to "/alerts".
    expectTargets(domains, {
        // the backend's mails
        {"https://app.vorantis.io" + reset, to(std::nullopt, reset)},
        {"https://APP.Vorantis.IO" + invite, to(std::nullopt, invite)},
        {"https://beta.vorantis.io" + invite, to(std::nullopt, invite)},
        // incomplete, or elsewhere on the application's host: nothing, and never a site called "app"
        {"https://app.vorantis.io/login?reset=1&email=reset%40demo.vorantis.test", std::nullopt},
        {"https://app.vorantis.io/login?invite=1&token=abc", std::nullopt},
        {"https://app.vorantis.io/", std::nullopt},
        {"https://app.vorantis.io/d/boiler", std::nullopt},
        {"https://beta.vorantis.io/", std::nullopt},
        // the product's other hosts are not sites either
        {"https://auth.vorantis.io/login?reset=1&email=a%40b.io&code=1", std::nullopt},
        {"https://orbend.vorantis.io/d/boiler", std::nullopt},
        {"https://api.vorantis.io/", std::nullopt},
        {"https://www.vorantis.io/", std::nullopt},
        // the web domain itself, and hosts that only look like it
        {"https://vorantis.io/login?reset=1&email=a%40b.io&code=1", std::nullopt},
        {"https://app.vorantis.io.evil.test/login?reset=1&email=a%40b.io&code=1", std::nullopt},
        {"https://appvorantis.io/login?reset=1&email=a%40b.io&code=1", std::nullopt},
        {"https://app.vorantis.ioo/login?reset=1&email=a%40b.io&code=1", std::nullopt},
        {"http://app.vorantis.io" + reset, std::nullopt},
        // sites and alert short links
        {"https://north-works.vorantis.io/d/boiler", to("north-works", "/dashboards/d/boiler")},
        {"https://alerts.river-plant.vorantis.io/", to("river-plant", "/alerts")},
        {"https://vor.link/a1b2", to(std::nullopt, "/alerts")},
        {"https://vor.link.evil.test/a1b2", std::nullopt},
    });
}

TEST(AppLinkDomainsOf, EveryHostComesFromTheConfiguration)
{
    const vo::AppLinkDomains domains = vo::appLinkDomainsOf(OtherDeployment());
    // The label "app" shows best that nothing is built in: it is reserved in the test above, but
    // this configuration does not list it, so here it is an ordinary site and opens "/dashboards".
    // The short-link and sign-in rows swap in the same way, as this deployment's hosts work and
    // the other one's give nothing.
    expectTargets(domains, {
        {"https://console.plants.example/login?reset=1&email=a%40b.io&code=7",
         to(std::nullopt, "/login?reset=1&email=a%40b.io&code=7")},
        {"https://preview.plants.example/login?invite=1&email=a%40b.io&token=t",
         to(std::nullopt, "/login?invite=1&email=a%40b.io&token=t")},
        {"https://login.plants.example/", std::nullopt},
        {"https://gw.plants.example/", std::nullopt},
        {"https://rest.plants.example/", std::nullopt},
        {"https://pl.ink/x", to(std::nullopt, "/alerts")},
        {"https://north.plants.example/", to("north", "/dashboards")},
        // production's hosts mean nothing here
        {"https://app.vorantis.io/login?reset=1&email=a%40b.io&code=7", std::nullopt},
        {"https://app.plants.example/", to("app", "/dashboards")},
        {"https://vor.link/x", std::nullopt},
    });
}

} // namespace
