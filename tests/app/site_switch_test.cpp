// A change of site in the whole client against the stand-in, signed in as the
// demo operator: what the client asks of the backend between the choice and
// the new site's screens, and that nothing of the site left is read again.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/features/alert_screens/alert_list_screen.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/commands/commands_providers.h"
#include "app/features/overview/overview_screen.h"
#include "app/features/sites/site_switcher.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"

#include <QHttpServerRequest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;

namespace {

QString methodOf(const QHttpServerRequest &request)
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

struct SiteSwitch : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;
    QStringList requests; // method and path of every answered request, in order

    SiteSwitch()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        server.onRequest([this](const QHttpServerRequest &request) {
            requests << QStringLiteral("%1 %2").arg(methodOf(request), request.url().path());
        });
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                                    std::make_shared<InMemorySecureStorage>());
        overrides.push_back(orbendFleetStatusSourceOverride());
        for (auto &o : alertSourceOverrides())
            overrides.push_back(std::move(o));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        test::signInDemoOperator(*container);
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }

    ~SiteSwitch() override
    {
        app.reset();
        test::endClient(container);
    }

    // The site's alerts are read and its commands are known: nothing of it is
    // still under way that a switch would cut short.
    bool settled(const QString &slug)
    {
        const auto &alerts = container->read(alerts::activeAlertsProvider);
        return alerts.hasValue() && !alerts.isLoading() && container->exists(siteCommandsProvider(slug)) &&
               container->read(siteCommandsProvider(slug)).hasValue();
    }

    std::optional<QString> activeSlug()
    {
        const auto site = container->read(activeSiteProvider);
        return site ? std::optional<QString>(site->slug) : std::nullopt;
    }
};

// One switch from the alerts screen, by the site switcher and by an app link:
// the new site's reads go out once each, and nothing names the site left, in
// a path or against the new site's server.
TEST_F(SiteSwitch, FromTheAlertsNothingOfTheSiteLeftIsRead)
{
    struct Case {
        const char *name;
        QString from;
        QString to;
        bool byLink;
    };
    const std::vector<Case> cases{
        {"the switcher", QStringLiteral("north-works"), QStringLiteral("river-plant"), false},
        {"an app link", QStringLiteral("river-plant"), QStringLiteral("harbour-depot"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app->router().go(QStringLiteral("/alerts"));
        ASSERT_TRUE(test::processUntil([&] {
            auto *screen = app->findChild<alert_screens::AlertListScreen *>();
            return activeSlug() == c.from && screen && screen->isVisible() &&
                   screen->shownPart() == QLatin1String("body") && settled(c.from);
        }));
        test::drainEvents();
        requests.clear();
        if (c.byLink)
            navigateToTarget(*container, NavigationTarget{c.to, QStringLiteral("/alerts")});
        else
            selectSite(*container, c.to, [this](const QString &location) { app->router().go(location); });
        const QString overview = QStringLiteral("GET /grafana/%1/api/dashboards/uid/%1-overview").arg(c.to);
        ASSERT_TRUE(test::processUntil([&] {
            return activeSlug() == c.to && requests.contains(overview) && settled(c.to) &&
                   !requests.filter(QStringLiteral("POST /grafana/%1/ds/batch").arg(c.to)).isEmpty();
        })) << requests.join(u'\n').toStdString();
        test::drainEvents();

        const QString log = requests.join(u'\n');
        if (qEnvironmentVariableIsSet("VO_PRINT_REQUESTS"))
            std::cout << c.name << ":\n" << log.toStdString() << "\n";
        for (const QString &r : std::as_const(requests))
            EXPECT_FALSE(r.contains(c.from)) << r.toStdString() << "\n" << log.toStdString();
        for (const QString &once : {QStringLiteral("GET /dashboards/%1").arg(c.to), overview,
                                    QStringLiteral("GET /clients/%1/commands").arg(c.to)})
            EXPECT_LE(requests.count(once), 1) << once.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(requests.count(overview), 1) << log.toStdString();
    }
}

} // namespace
