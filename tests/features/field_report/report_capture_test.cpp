// The snapshot behind every report: what each collector finds, that a
// collector failing leaves a note and a fallback instead of failing the
// capture, and that nothing secret reaches the report's text.

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/observability/diagnostic_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/observability/panel_trace.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/core/update/app_version.h"
#include "app/core/update/patch_updates.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/features/auth/demo_session.h"
#include "app/features/field_report/panel_viewport.h"
#include "app/features/field_report/report_capture.h"
#include "lib/json/reader.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

const QString kSlug = QStringLiteral("north-works");
const QString kUid = QStringLiteral("north-works-tanks");
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

Dashboard tanksDashboard()
{
    return Dashboard::fromJson(json::parse(std::string_view(R"({
        "uid": "north-works-tanks", "title": "Tanks", "version": 7,
        "panels": [
            {"id": 1, "type": "row", "title": "Levels", "panels": [], "gridPos": {"x": 0, "y": 0, "w": 24, "h": 1}},
            {"id": 2, "type": "gauge", "title": "Tank 2 level", "gridPos": {"x": 0, "y": 1, "w": 12, "h": 8},
             "fieldConfig": {"defaults": {"unit": "percent"}, "overrides": []}},
            {"id": 3, "type": "stat", "title": "Tank 3 level", "gridPos": {"x": 12, "y": 1, "w": 12, "h": 8},
             "fieldConfig": {"defaults": {"unit": "percent"}, "overrides": []}}
        ]})")));
}

struct CaptureRig {
    QTemporaryDir dir;
    FakeClock clock{kNow};
    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>(clock);
    std::optional<Dashboard> dashboard = tanksDashboard();
    std::unique_ptr<reactive::Container> container;

    CaptureRig()
    {
        VoClaims claims;
        claims.roles = {{kSlug, VoRole::manager}, {QStringLiteral("river-plant"), VoRole::operatorRole}};
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            appConfigProvider.overrideWithValue(
                std::shared_ptr<const AppConfig>(std::make_shared<ProdConfig>())),
            sharedPreferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")))),
            appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
            loggerProvider.overrideWithValue(logger),
            routeTrailProvider.overrideWithValue(std::make_shared<RouteTrail>(clock)),
            voClaimsProvider.overrideWithValue(std::optional<VoClaims>(claims)),
            activeSiteProvider.overrideWithValue(
                std::optional<Site>(Site{QStringLiteral("North Works"), kSlug})),
            currentSiteDashboardsProvider.overrideWithValue(std::optional<SiteDashboards>(
                SiteDashboards{QStringLiteral("north-works-overview"), {}, kSlug})),
            onlineStatusProvider.overrideWith(
                [](reactive::Ref &, reactive::Emitter<bool> send) { send(false); }),
            appVersionProvider.overrideWithValue(QStringLiteral("2.3.0 (41)")),
            thisDeviceIdProvider.overrideWithValue(QStringLiteral("0123456789abcdef0123456789abcdef")),
            patchStatusProvider.overrideWithValue(PatchStatus{false, std::nullopt}),
            resolvedAppearanceProvider.overrideWithValue(AppearanceMode::highContrast),
            sessionStateProvider.overrideWithValue(reactive::AsyncValue<AuthState>::data(Unauthenticated{})),
            dashboardProvider.overrideWith(
                [this](reactive::Ref &, DashboardKey) -> QCoro::Task<CachedData<Dashboard>> {
                    if (!dashboard)
                        throw std::runtime_error("not loaded");
                    co_return CachedData<Dashboard>{*dashboard, kNow, false};
                }),
        });
        markAppStart();
    }

    void visit(const QString &route) { container->read(routeTrailProvider)->record(route); }
    // Lets the dashboard arrive, as it has by the time a user reports.
    void loadDashboard()
    {
        keep = container->listen(dashboardProvider(DashboardKey{kSlug, kUid}), [](const auto &) {});
        processUntil([&] {
            return !container->read(dashboardProvider(DashboardKey{kSlug, kUid})).isLoading();
        });
    }
    FieldReport capture(std::optional<QByteArray> png = std::nullopt,
                        std::optional<qint64> suspect = std::nullopt, ReportCapture *with = nullptr)
    {
        ReportCapture plain(*container, clock);
        ReportCapture &c = with ? *with : plain;
        return runTask(c.capture(ReportMediaFacts{QSizeF(1280, 800), 2, 1}, std::move(png), suspect));
    }

    reactive::Subscription keep;
};

PanelTrace traceOf(qint64 panelId, ReportPanelState state, qint64 points)
{
    PanelTrace t;
    t.dashboardUid = kUid;
    t.panelId = panelId;
    t.title = QStringLiteral("Tank %1 level").arg(panelId);
    t.panelType = QStringLiteral("gauge");
    t.state = state;
    t.summary.pointCount = points;
    t.summary.seriesCount = 1;
    t.queryMs = 120;
    return t;
}

TEST(ReportCaptureRules, SplitsTheVersionText)
{
    for (auto [text, version, build] :
         {std::tuple{"2.3.0 (41)", "2.3.0", "41"}, std::tuple{"2.3.0", "2.3.0", ""}, std::tuple{"", "", ""},
          std::tuple{"2.3.0 (41) extra", "2.3.0 (41) extra", ""}}) {
        const auto [v, b] = splitVersionText(QLatin1String(text));
        EXPECT_EQ(v, QLatin1String(version)) << text;
        EXPECT_EQ(b, QLatin1String(build)) << text;
    }
}

TEST(ReportCaptureRules, TellsTheBranchAndDashboardOfARoute)
{
    struct Case {
        const char *route;
        std::optional<QString> tab;
        std::optional<QString> uid;
    };
    for (const Case &c : std::vector<Case>{
             {"/dashboards/d/abc123/plant", QStringLiteral("dashboards"), QStringLiteral("abc123")},
             {"/dashboards/d/abc123?focus=3", QStringLiteral("dashboards"), QStringLiteral("abc123")},
             {"/dashboards", QStringLiteral("dashboards"), std::nullopt},
             {"/", QStringLiteral("overview"), std::nullopt},
             {"", QStringLiteral("overview"), std::nullopt},
             {"/settings/help", QStringLiteral("settings"), std::nullopt},
             {"/alerts?site=north-works", QStringLiteral("alerts"), std::nullopt},
             {"/whats-new", std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(reportTabOf(QLatin1String(c.route)), c.tab) << c.route;
        EXPECT_EQ(dashboardUidOfRoute(QLatin1String(c.route)), c.uid) << c.route;
    }
}

TEST(ReportCaptureRules, MasksSecretsInLogLines)
{
    const QString jwt = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJvcGVyYXRvciJ9.c2lnbmF0dXJl");
    struct Case {
        QString line;
        QString expected;
    };
    for (const Case &c : std::vector<Case>{
             {QStringLiteral("Authorization: Bearer   abc.def"), QStringLiteral("Authorization: ***")},
             {QStringLiteral("sent bearer abc123 along"), QStringLiteral("sent bearer *** along")},
             {QStringLiteral("GET /auth/cb?id_token=xyz&page=2"),
              QStringLiteral("GET /auth/cb?id_token=***&page=2")},
             {QStringLiteral("link /login?mode=reset&ResetCode=123456"),
              QStringLiteral("link /login?mode=reset&ResetCode=***")},
             {QStringLiteral("token ") + jwt + QStringLiteral(" seen"), QStringLiteral("token *** seen")},
             {QStringLiteral("plain line"), QStringLiteral("plain line")},
         }) {
        const QString out = redactLogLine(c.line);
        EXPECT_FALSE(out.contains(QStringLiteral("xyz")) || out.contains(QStringLiteral("abc123")) ||
                     out.contains(QStringLiteral("123456")) || out.contains(jwt))
            << out.toStdString();
        EXPECT_EQ(out, c.expected) << c.line.toStdString();
    }
    const QString longLine(600, QLatin1Char('x'));
    EXPECT_EQ(redactLogLine(longLine), QString(500, QLatin1Char('x')) + QChar(0x2026));
}

TEST(ReportCaptureRules, KeepsTheLast120LogRecords)
{
    FakeClock clock(kNow);
    AppLogger logger(clock, 500);
    for (int i = 0; i < 300; ++i)
        logger.info(QStringLiteral("line %1").arg(i));
    const QStringList tail = reportLogTail(logger.history());
    ASSERT_EQ(tail.size(), 120);
    EXPECT_TRUE(tail.first().endsWith(QStringLiteral("[info] line 180")));
    EXPECT_TRUE(tail.last().endsWith(QStringLiteral("[info] line 299")));
    EXPECT_TRUE(
        tail.first().startsWith(kNow.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))));
    AppLogger few(clock);
    for (int i = 0; i < 5; ++i)
        few.warning(QStringLiteral("w%1").arg(i));
    few.handle(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("drain"));
    const QStringList sixLines = reportLogTail(few.history());
    ASSERT_EQ(sixLines.size(), 6);
    EXPECT_TRUE(sixLines.last().endsWith(QStringLiteral("drain: boom | boom")))
        << sixLines.last().toStdString();
}

TEST(ReportCapture, CollectsTheMomentOnADashboard)
{
    CaptureRig rig;
    rig.visit(QStringLiteral("/"));
    rig.clock.advance(std::chrono::seconds(30));
    rig.visit(QStringLiteral("/dashboards/d/north-works-tanks"));
    rig.clock.advance(std::chrono::seconds(12));
    rig.loadDashboard();
    rig.container->read(panelTraceStoreProvider)->record(traceOf(2, ReportPanelState::ok, 1000));
    rig.container->read(failureLogProvider)
        ->record(QStringLiteral("badResponse: Service Unavailable"), QStringLiteral("POST"), 503,
                 QStringLiteral("/grafana/north-works/ds/batch"));

    const FieldReport r = rig.capture(samplePng(), 3);
    EXPECT_EQ(r.category, ReportCategory::other);
    EXPECT_EQ(r.message, QString());
    EXPECT_EQ(r.capturedAt, rig.clock.now());
    EXPECT_EQ(r.slug, kSlug);
    EXPECT_EQ(r.app.version, QStringLiteral("2.3.0"));
    EXPECT_EQ(r.app.build, QStringLiteral("41"));
    EXPECT_EQ(r.app.flavor, QStringLiteral("prod"));
    EXPECT_EQ(r.app.platform, QStringLiteral("linux"));
    EXPECT_EQ(r.app.deviceId, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(r.app.appearance, QStringLiteral("highContrast"));
    EXPECT_EQ(r.app.shorebirdTrack, std::nullopt);
    EXPECT_EQ(r.app.screenWidth, 1280);
    EXPECT_EQ(r.app.devicePixelRatio, 2);
    EXPECT_EQ(r.session.role, QStringLiteral("manager"));
    EXPECT_EQ(r.session.entitledSites, (QStringList{kSlug, QStringLiteral("river-plant")}));
    EXPECT_EQ(r.session.siteName, QStringLiteral("North Works"));
    EXPECT_EQ(r.session.connection, QStringLiteral("offline"));
    EXPECT_EQ(r.session.notificationPermission, QStringLiteral("unknown"));
    EXPECT_EQ(r.page.route, QStringLiteral("/dashboards/d/north-works-tanks"));
    EXPECT_EQ(r.page.tab, QStringLiteral("dashboards"));
    EXPECT_EQ(r.page.secondsOnPage, 12);
    EXPECT_EQ(r.page.dashboardUid, kUid);
    EXPECT_EQ(r.page.dashboardTitle, QStringLiteral("Tanks"));
    EXPECT_EQ(r.page.dashboardVersion, 7);
    EXPECT_EQ(r.page.suspectPanelId, 3);
    // The row is left out; the traced panel has its facts, the other is still loading.
    ASSERT_EQ(r.page.panels.size(), 2u);
    EXPECT_EQ(r.page.panels[0].panelId, 2);
    EXPECT_EQ(r.page.panels[0].state, ReportPanelState::ok);
    EXPECT_EQ(r.page.panels[0].pointCount, 1000);
    EXPECT_EQ(r.page.panels[0].queryMs, 120);
    EXPECT_EQ(r.page.panels[1].panelId, 3);
    EXPECT_EQ(r.page.panels[1].state, ReportPanelState::loading);
    EXPECT_EQ(r.page.panels[1].unit, QStringLiteral("percent"));
    const TimeRange range = rig.container->read(timeRangeProvider);
    EXPECT_EQ(r.page.panels[1].intervalMs, range.intervalMs());
    // No tile registered its panels here: every panel counts as on screen.
    EXPECT_TRUE(r.page.panels[0].onScreen && r.page.panels[1].onScreen);
    ASSERT_EQ(r.trail.size(), 2u);
    EXPECT_EQ(r.trail[0].route, QStringLiteral("/"));
    ASSERT_EQ(r.recentFailures.size(), 1u);
    EXPECT_EQ(r.recentFailures[0].status, 503);
    EXPECT_EQ(r.screenshot, samplePng());
}

TEST(ReportCapture, ListsTracesWhileTheDashboardIsNotLoaded)
{
    CaptureRig rig;
    rig.dashboard.reset();
    rig.visit(QStringLiteral("/dashboards/d/north-works-tanks"));
    auto traces = rig.container->read(panelTraceStoreProvider);
    traces->record(traceOf(3, ReportPanelState::error, 0));
    traces->record(traceOf(2, ReportPanelState::ok, 10));
    const FieldReport r = rig.capture();
    ASSERT_EQ(r.page.panels.size(), 2u);
    EXPECT_EQ(r.page.panels[0].panelId, 3); // the store's order
    EXPECT_EQ(r.page.dashboardTitle, std::nullopt);
}

TEST(ReportCapture, AsksTheViewportWhenTilesRegistered)
{
    CaptureRig rig;
    rig.visit(QStringLiteral("/dashboards/d/north-works-tanks"));
    rig.loadDashboard();
    // One tile exists but lies outside the window.
    QWidget window;
    window.resize(400, 300);
    auto *tile = new QWidget(&window);
    tile->setGeometry(0, 400, 100, 100);
    window.show();
    PanelViewportObserver observer(rig.container->read(panelViewportRegistryProvider), kUid, 2, nullptr,
                                   tile);
    observer.resize(100, 100);
    observer.show();
    const FieldReport r = rig.capture();
    ASSERT_EQ(r.page.panels.size(), 2u);
    EXPECT_FALSE(r.page.panels[0].onScreen);
    EXPECT_FALSE(r.page.panels[1].onScreen); // not registered under a page that registers
    tile->move(0, 0);
    EXPECT_TRUE(rig.capture().page.panels[0].onScreen);
}

TEST(ReportCapture, OnTheOverviewUsesTheSitesOverviewDashboard)
{
    CaptureRig rig;
    rig.visit(QStringLiteral("/"));
    const FieldReport r = rig.capture();
    EXPECT_EQ(r.page.tab, QStringLiteral("overview"));
    EXPECT_EQ(r.page.dashboardUid, QStringLiteral("north-works-overview"));
    rig.visit(QStringLiteral("/whats-new"));
    EXPECT_EQ(rig.capture().page.tab, std::nullopt);
}

TEST(ReportCapture, KeepsResetCodesAndTokensOutOfTheReport)
{
    CaptureRig rig;
    rig.visit(QStringLiteral("/login?mode=reset&code=483920&email=olivia%40plant.example"));
    rig.visit(QStringLiteral("/login?invite=1&email=new%40plant.example&token=tok-9f8e7d6c5b4a"));
    rig.logger->info(QStringLiteral("opened /auth/callback?id_token=eyJhbGciOi.eyJzdWIiOiJ4In0.sig-part"));
    rig.container->read(failureLogProvider)
        ->record(QStringLiteral("badResponse: Authorization: Bearer sekrit-token"), QStringLiteral("GET"),
                 401, QStringLiteral("/me"));
    auto traces = rig.container->read(panelTraceStoreProvider);
    PanelTrace failing = traceOf(2, ReportPanelState::error, 0);
    failing.dashboardUid = QStringLiteral("north-works-overview");
    failing.error = QStringLiteral("query ?api_key=k-123456 failed");
    rig.visit(QStringLiteral("/"));
    rig.dashboard.reset();
    traces->record(failing);

    const FieldReport r = rig.capture();
    const QByteArray wire = json::serialize(r.toJson());
    for (const char *secret : {"483920", "tok-9f8e7d6c5b4a", "eyJzdWIiOiJ4In0", "sekrit-token", "k-123456"})
        EXPECT_FALSE(wire.contains(secret)) << secret << " in " << wire.toStdString();
    ASSERT_EQ(r.trail.size(), 3u);
    EXPECT_EQ(r.trail[0].route, QStringLiteral("/login?mode=reset&code=***&email=olivia@plant.example"));
}

// A collector that throws: the capture still completes, with a fallback and a note.
class BrokenSession final : public ReportCapture {
public:
    using ReportCapture::ReportCapture;

protected:
    ReportSession collectSession() override { throw std::runtime_error("no claims token=abc"); }
    QCoro::Task<ReportApp> collectApp(ReportMediaFacts) override
    {
        throw std::runtime_error("version unreadable");
        co_return ReportApp{};
    }
};

TEST(ReportCapture, FallsBackForACollectorThatFails)
{
    CaptureRig rig;
    rig.logger->info(QStringLiteral("before"));
    BrokenSession broken(*rig.container, rig.clock);
    const FieldReport r = rig.capture(std::nullopt, std::nullopt, &broken);
    EXPECT_EQ(r.session, fallbackReportSession());
    EXPECT_EQ(r.session.connection, QStringLiteral("unknown"));
    EXPECT_EQ(r.app, fallbackReportApp());
    EXPECT_EQ(r.app.platform, QStringLiteral("linux"));
    ASSERT_GE(r.logTail.size(), 3);
    EXPECT_EQ(r.logTail[r.logTail.size() - 2],
              QStringLiteral("[capture] app collector failed: version unreadable"));
    EXPECT_EQ(r.logTail.last(), QStringLiteral("[capture] session collector failed: no claims token=***"));
}

TEST(ReportCapture, DropsAnOversizedScreenshotWithANote)
{
    CaptureRig rig;
    const FieldReport r = rig.capture(QByteArray(1600000, 'x'));
    EXPECT_EQ(r.screenshot, std::nullopt);
    EXPECT_EQ(r.logTail.last(),
              QStringLiteral(
                  "[capture] screenshot dropped: 1600000 bytes exceeds the 1500000 byte contract limit"));
}

TEST(ReportCapture, IsWithdrawnUnderTheHarnessAndInTheDemoAccount)
{
    for (auto [harness, demo, suppressed] :
         {std::tuple{false, false, false}, std::tuple{true, false, true}, std::tuple{false, true, true}}) {
        QTemporaryDir dir;
        auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        prefs->set(kDemoSessionPref, demo);
        reactive::Container c({runningUnderTestHarnessProvider.overrideWithValue(harness),
                               sharedPreferencesProvider.overrideWithValue(prefs)});
        EXPECT_EQ(c.read(reportingSuppressedProvider), suppressed) << harness << demo;
    }
}

} // namespace
} // namespace vo::test
