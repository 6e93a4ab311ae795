// The whole client against the in-process stand-in while it answers without
// end: each answer stops at its own limit, the screen says it could not load,
// and the client holds little more than before while the answer comes, and
// no more once it is refused.

#include "app/app.h"
#include "app/core/platform/memory_release.h"
#include "app/core/platform/secure_storage.h"
#include "app/core/sites/fleet_status.h"
#include "app/features/alert_screens/alert_list_screen.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"
#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/process_memory.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vo {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsCounted = false; // freed memory waits in the sanitizer's quarantine
#else
constexpr bool kMemoryIsCounted = true;
#endif

class EndlessAnswers : public ::testing::Test {
protected:
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<SolvaneApp> app;

    EndlessAnswers()
    {
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        auto prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                                    std::make_shared<InMemorySecureStorage>());
        test::addStartupSources(overrides);
        container = std::make_unique<reactive::Container>(std::move(overrides));
        test::signInDemoOperator(*container);
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 820);
        app->show();
        EXPECT_TRUE(test::processUntil([&] { return app->router().location() == QStringLiteral("/"); }));
    }

    ~EndlessAnswers() override
    {
        app.reset();
        test::endClient(container);
    }

    void fault(const char *rule)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        server.faults().add(std::move(*p.rule));
    }

    int hits()
    {
        int n = 0;
        for (const auto &e : server.faults().rules())
            n += e.hits;
        return n;
    }

    // What the client holds before the answers come, its free pages given back.
    static double settledMb()
    {
        test::drainEvents();
        releaseFreeMemory();
        return test::residentMb();
    }

    QLabel *shown(const QString &objectName) const
    {
        for (QLabel *label : app->findChildren<QLabel *>(objectName))
            if (label->isVisible())
                return label;
        return nullptr;
    }
};

TEST_F(EndlessAnswers, AnEndlessAlertListStopsAtItsLimitAndTheAlertsScreenSaysItCouldNotLoad)
{
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(test::processUntil([&] { return container->read(alerts::activeAlertsProvider).hasValue(); }));
    const double before = settledMb();

    fault("GET /grafana/*/api/alertmanager/grafana/api/v2/alerts endless");
    test::resetPeakResident();
    alerts::refreshAlertLists(*container); // as the screen's refresh asks
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("alerts-load-failed")) != nullptr; }))
        << "the list's failure, not a screen waiting for ever";
    const double peak = test::peakResidentMb();
    // The answer came, too large: nothing for the connection to answer for.
    EXPECT_EQ(shown(QStringLiteral("alerts-load-failed"))->text(),
              QStringLiteral("Couldn't load alerts. The server’s answer couldn’t be read. Try again later."));
    EXPECT_GE(hits(), 1);
    server.faults().clear();
    const double after = settledMb();
    if (kMemoryIsCounted) {
        // The list's limit is 8 MB; before, the answer ran to a gigabyte and more.
        EXPECT_LT(peak - before, 64) << "peak " << peak << " MB, " << before << " MB before";
        EXPECT_LT(after - before, 16) << "after " << after << " MB, " << before << " MB before";
    }
}

TEST_F(EndlessAnswers, EndlessAnswersEverywhereStopAtTheirLimitsAndTheDashboardSaysItCouldNotLoad)
{
    const double before = settledMb();
    fault("* /** endless");
    test::resetPeakResident();
    container->invalidate(fleetStatusProvider);
    alerts::refreshAlertLists(*container);
    app->router().go(QStringLiteral("/dashboards/d/north-works-pumps"));
    DashboardViewerScreen *screen = nullptr;
    ASSERT_TRUE(test::processUntil([&] {
        screen = app->findChild<DashboardViewerScreen *>();
        return screen && screen->isVisible() && screen->bodyState() == DashboardBodyState::failed;
    })) << "the dashboard's failure, not a screen waiting for ever";
    EXPECT_NE(shown(QStringLiteral("dashboard-viewer-notice-title")), nullptr);
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(test::processUntil([&] { return shown(QStringLiteral("alerts-load-failed")) != nullptr; }));
    const double peak = test::peakResidentMb();
    EXPECT_GE(hits(), 3);
    server.faults().clear();
    app->router().go(QStringLiteral("/"));
    test::processUntil([&] { return app->router().location() == QStringLiteral("/"); });
    const double after = settledMb();
    if (kMemoryIsCounted) {
        // Several answers at once, the largest a 32 MB dashboard and 32 MB query batches.
        EXPECT_LT(peak - before, 200) << "peak " << peak << " MB, " << before << " MB before";
        EXPECT_LT(after - before, 24) << "after " << after << " MB, " << before << " MB before";
    }
}

} // namespace
} // namespace vo
