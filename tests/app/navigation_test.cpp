// Ways back and arrivals in the whole client against the stand-in, signed in
// as the demo operator: back from a dashboard opened from an alert, an app
// link that brings the user to a screen they had scrolled, and a change of
// site: what it asks of the backend, and that nothing of the site left is read.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/sites/fleet_status.h"
#include "app/features/alert_screens/alert_list_body.h"
#include "app/features/alert_screens/alert_list_screen.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/commands/commands_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/sites/site_switcher.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

#include <QHttpServerRequest>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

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

struct Navigation : ::testing::Test {
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;
    // Settling rows follow the animation clock, which the test moves.
    struct ManualClock {
        ManualClock() { UiContext::current().animationClock().setManual(true); }
        ~ManualClock() { UiContext::current().animationClock().setManual(false); }
    } manualClock;
    QStringList requests; // method and path of every request the stand-in took, in order

    Navigation()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        server.onRequest([this](const QHttpServerRequest &request) {
            requests << QStringLiteral("%1 %2").arg(methodOf(request), request.url().path());
        });
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                                    std::make_shared<InMemorySecureStorage>());
        // As start-up binds them: the sites' health and the alerts from the backend.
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

    ~Navigation() override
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

    // The one visible widget of that key, once there is one.
    QWidget *shown(const QString &key)
    {
        QWidget *found = nullptr;
        test::processUntil([&] {
            found = nullptr;
            for (auto *w : app->findChildren<QWidget *>(key))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }
};

// Back from a dashboard opened from an alert returns to the screen the alert
// was on, as the user left it, in one step.
TEST_F(Navigation, BackFromADashboardOpenedFromAnAlertReturnsToTheAlert)
{
    struct Case {
        const char *name;
        QString from;
        int branch;
        QString openPanel; // the alert's way into its panel
    };
    const std::vector<Case> cases{
        {"the alerts screen's focus card", QStringLiteral("/alerts"), 2,
         QStringLiteral("alert-focus-open-panel")},
        {"the overview's alarm card", QStringLiteral("/"), 0,
         QStringLiteral("solvane-equipment-alarm-card-open-panel")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app->router().go(c.from);
        QWidget *open = shown(c.openPanel);
        ASSERT_TRUE(open);
        const quint64 opener = app->router().branchStack(c.branch).back().key;
        // Scrolled into view, as the user would.
        for (QWidget *w = open->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(open);
                break;
            }
        test::drainEvents();
        ASSERT_EQ(app->childAt(open->mapTo(app.get(), open->rect().center())), open);
        // A row that has just moved takes no press: let it settle first.
        UiContext::current().animationClock().step(FlipResort::kSettleBeforePress);
        QTest::mouseClick(open, Qt::LeftButton);
        DashboardViewerScreen *screen = nullptr;
        ASSERT_TRUE(test::processUntil([&] {
            screen = nullptr;
            for (auto *s : app->findChildren<DashboardViewerScreen *>())
                if (s->isVisible())
                    screen = s;
            return screen && screen->bodyState() == DashboardBodyState::content;
        }));
        ASSERT_EQ(app->router().currentBranch(), 1);
        QStringList trail;
        const auto watch = QObject::connect(&app->router(), &router::Router::locationChanged,
                                            [&](const QString &l) { trail << l; });
        auto *back = screen->findChild<QWidget *>(QStringLiteral("dashboard-viewer-back"));
        ASSERT_TRUE(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QObject::disconnect(watch);
        EXPECT_EQ(app->router().location(), c.from);
        EXPECT_EQ(trail, QStringList{c.from});
        EXPECT_EQ(app->router().currentBranch(), c.branch);
        EXPECT_EQ(app->router().branchStack(c.branch).back().key, opener) << "the screen as it was left";
        EXPECT_EQ(app->router().branchStack(1).size(), 1u) << "the dashboards branch is back at its list";
    }
}

// An app link to the alerts shows the list from its top, wherever the last
// visit left it; the tabs still bring the user back to where they were, and a
// link that names an alert further down brings that alert into view.
TEST_F(Navigation, AnAppLinkToTheAlertsLandsAtTheTopOfTheList)
{
    app->router().go(QStringLiteral("/alerts"));
    alert_screens::AlertListScreen *screen = nullptr;
    ASSERT_TRUE(test::processUntil([&] {
        screen = app->findChild<alert_screens::AlertListScreen *>();
        return screen && screen->isVisible() && screen->shownPart() == QLatin1String("body") &&
               screen->body()->scrollArea()->verticalScrollBar()->maximum() > 200;
    }));
    QScrollBar *bar = screen->body()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int far = bar->value();
    app->router().goBranch(0);
    app->router().goBranch(2);
    test::drainEvents();
    EXPECT_EQ(bar->value(), far) << "the tab returns to where the user was";

    app->router().goBranch(0);
    app->openDeepLink(QUrl(QStringLiteral("https://alerts.north-works.vorantis.io/")));
    test::drainEvents();
    EXPECT_EQ(app->router().location(), QStringLiteral("/alerts"));
    EXPECT_EQ(bar->value(), 0);

    // The last alert of the list, named by the link.
    QString last;
    for (const QString &key : screen->body()->displayKeys())
        if (key.startsWith(QLatin1String("alert-")))
            last = key;
    ASSERT_FALSE(last.isEmpty());
    QWidget *row = screen->body()->findChild<QWidget *>(last);
    ASSERT_TRUE(row);
    QWidget *viewport = screen->body()->scrollArea()->viewport();
    const auto inView = [&] {
        const QRect at(row->mapTo(viewport, QPoint()), row->size());
        return viewport->rect().intersects(at) && at.top() >= 0;
    };
    ASSERT_FALSE(inView()) << "the test needs an alert below the fold";
    app->router().goBranch(0);
    navigateToTarget(*container, NavigationTarget{QStringLiteral("north-works"),
                                                  QStringLiteral("/alerts?alertId=") + last.mid(6)});
    ASSERT_TRUE(test::processUntil([&] { return inView(); })) << bar->value();
}

// One switch from the alerts screen, by the site switcher and by an app link:
// the new site's reads go out once each, and nothing names the site left, in
// a path or against the new site's server.
TEST_F(Navigation, ASiteSwitchFromTheAlertsReadsNothingOfTheSiteLeft)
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
