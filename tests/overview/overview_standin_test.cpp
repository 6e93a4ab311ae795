// The overview model in the whole client against the stand-in: the snapshot
// shows the locally cached dashboard while the live one is held back, then the
// live one; and north-works' overview composes into its groups and joins the
// breaching tank to its firing alert.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/platform/secure_storage.h"
#include "app/design_system/components/solvane_nav_rail.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/shell/shell_alert_badge.h"
#include "app/features/whats_new/whats_new.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/data/grafana/time_range.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::overview {
namespace {

using vo::test::processUntil;

const QString kSite = QStringLiteral("north-works");
const QString kOverview = QStringLiteral("north-works-overview");

class OverviewAgainstTheStandIn : public ::testing::Test {
protected:
    vo::test::FakeClock faultTimers;
    QDateTime simNow;
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;
    std::vector<reactive::Subscription> subs;
    QStringList requests;

    OverviewAgainstTheStandIn()
    {
        server.onReply([this](const QByteArray &method, const QString &path, int) {
            requests << QString::fromLatin1(method) + QLatin1Char(' ') + path;
        });
        server.listenLoopback();
        server.faults().setTimers(faultTimers);
        backend = std::make_unique<sim::Backend>(
            server, sim::Backend::Options{.seed = 1, .clock = [this] { return simNow; }});
        simNow = QDateTime::currentDateTimeUtc();
    }

    // Moves the stand-in's clock to the first moment of the next day at which
    // tank 2 of north-works has stood at 91 % or more for two minutes either
    // side: its reading is in alarm. Not every hour has such a moment; when it
    // lies past the session's hour, the stand-in refuses the tokens and the
    // client refreshes them, as it would after a long sleep.
    void tankTwoBreaching()
    {
        const sim::Site *site = backend->plant().site(kSite);
        const sim::Signal *tank = site->signal(QStringLiteral("tank2_level"));
        const qint64 start = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000;
        for (qint64 t = start; t < start + 24 * 3'600'000; t += 10'000) {
            bool high = true;
            for (qint64 d = -120'000; d <= 120'000 && high; d += 10'000)
                high = backend->plant().value(*site, *tank, t + d) >= 91;
            if (high) {
                simNow = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
                return;
            }
        }
        FAIL() << "tank 2 never breaches within a day";
    }

    // Signs in (or resumes the session), runs `signedIn`, then watches the overview.
    void startClient(const std::function<void()> &signedIn = {})
    {
        subs.clear();
        auto overrides =
            vo::test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
        for (auto &o : alertSourceOverrides()) // the alerts of the site's alert manager and GoAlert
            overrides.push_back(std::move(o));
        // The dashboards' window ends at the stand-in's time, which asks for its readings then.
        overrides.push_back(
            timeRangeClockProvider.overrideWithValue(TimeRangeClock([this] { return simNow; })));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        subs.push_back(container->listen(authProvider, [](const auto &) {}));
        vo::test::signInDemoOperator(*container);
        if (signedIn)
            signedIn();
        subs.push_back(container->listen(overviewSnapshotProvider, [](const auto &) {}));
        subs.push_back(container->listen(alarmConditionsProvider, [](const auto &) {}));
        subs.push_back(container->listen(overviewHealthBreakdownProvider, [](const auto &) {}));
    }

    // Lets the work the overview started wind down while its container still
    // exists, then ends the client.
    void stopClient()
    {
        subs.clear();
        for (int i = 0; i < 5; ++i) {
            vo::test::drainEvents();
            if (container)
                container->flush();
        }
        container.reset();
        vo::test::drainEvents();
    }

    ~OverviewAgainstTheStandIn() override { stopClient(); }

    OverviewSnapshotPtr snapshot() { return container->read(overviewSnapshotProvider); }

    bool liveAndSettled()
    {
        const OverviewSnapshotPtr s = snapshot();
        return s && !s->isStale && s->panelCount > 0 && s->settledCount == s->panelCount;
    }

    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        server.faults().add(std::move(*p.rule));
    }
};

TEST_F(OverviewAgainstTheStandIn, ShowsTheCachedDashboardUntilTheLiveOneArrives)
{
    startClient();
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); }));
    // The live answer is in the local cache once the cache reports it.
    const DashboardKey key{kSite, kOverview};
    subs.push_back(container->listen(cachedDashboardProvider(key), [](const auto &) {}));
    ASSERT_TRUE(vo::test::waitUntilCached(*container, key));
    const QDateTime cachedAt = (*container->read(cachedDashboardProvider(key)).valueOrNull())->fetchedAt;

    // A restart whose dashboard request is held back by the stand-in.
    stopClient();
    fault("GET /grafana/north-works/api/dashboards/uid/north-works-overview delay_ms=60000");
    startClient();
    ASSERT_TRUE(processUntil([&] { return snapshot() != nullptr; }));
    EXPECT_TRUE(snapshot()->isStale) << requests.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(snapshot()->staleTimestamp, cachedAt);
    EXPECT_GT(snapshot()->panelCount, 0);

    // The cached dashboard can be on screen before the live request reaches
    // the stand-in, and a slow run may send it again: let every held request
    // through until the live dashboard is in.
    ASSERT_TRUE(processUntil([&] {
        faultTimers.advance(60s);
        return snapshot() && !snapshot()->isStale;
    }));
    ASSERT_TRUE(snapshot()->staleTimestamp);
    EXPECT_GE(*snapshot()->staleTimestamp, cachedAt);
}

TEST_F(OverviewAgainstTheStandIn, ComposesNorthWorksAndJoinsTheBreachingTankToItsAlert)
{
    prefs->set(kWhatsNewLastSeenSeq, 86);
    startClient([&] {
        tankTwoBreaching();
        backend->alerts().book().fire(kSite, QStringLiteral("Tank 2 level high"));
    });
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); })) << [&] {
        QStringList open{QStringLiteral("session %1 sim %2 snapshot %3 stale %4 requests %5")
                             .arg(int(container->read(appSessionStatusProvider)))
                             .arg(simNow.toString(Qt::ISODate))
                             .arg(snapshot() != nullptr)
                             .arg(snapshot() && snapshot()->isStale)
                             .arg(requests.join(QLatin1Char(' ')))};
        if (const OverviewSnapshotPtr s = snapshot())
            for (const Panel &p : *s->renderable) {
                const auto &v = container->read(panelDataProvider(PanelKey{kSite, kOverview, p.id}));
                if (isDataPanel(p) && !v.hasValue() && !v.hasError())
                    open << QStringLiteral("%1 %2").arg(p.id).arg(p.title);
            }
        return open.join(QStringLiteral(", ")).toStdString();
    }();

    // The rows are the system groups; the collapsed one brings its members.
    const OverviewSnapshotPtr s = snapshot();
    const std::shared_ptr<const CcGroups> groups = composeOverviewCached(s->dashboard);
    QStringList titles;
    for (const CcGroupPtr &g : *groups)
        titles << g->title;
    EXPECT_EQ(titles, (QStringList{"Tanks", "Pumps", "Boilers", "Valves and services", "Operations"}));
    const CcGroup &valves = *groups->at(3);
    EXPECT_GE(valves.slotList.size(), 4u);

    // Tank 2's stat and its primary gauge fold into one composite that the
    // gauge speaks for, in alarm.
    const CcCompositeSlot *tank2 = nullptr;
    for (const CcSlotPtr &slot : groups->front()->slotList)
        if (slot->kind() == CcSlotKind::composite &&
            static_cast<const CcCompositeSlot &>(*slot).equipment.id == QLatin1String("tank2"))
            tank2 = static_cast<const CcCompositeSlot *>(slot.get());
    ASSERT_TRUE(tank2);
    ASSERT_EQ(tank2->members.size(), 2u);
    EXPECT_EQ(tank2->members[0]->panel.title, "Tank 2 level");
    EXPECT_EQ(tank2->panel.title, "Tank 2 fill");
    EXPECT_EQ(tank2->displayName(), "Tank 2");
    EXPECT_EQ(compositeHealthOf(*tank2, s.get()), HealthLevel::alarm);

    // The tank's stat is joined to the firing alert raised on it.
    const qint64 tankPanel = tank2->members[0]->panel.id;
    const auto joinedRow = [&]() -> const AlarmConditionRow * {
        for (const AlarmConditionRow &r : container->read(alarmConditionsProvider)->rows)
            if (r.panel->id == tankPanel && r.joined)
                return &r;
        return nullptr;
    };
    ASSERT_TRUE(processUntil([&] { return joinedRow() != nullptr; })) << [&] {
        QStringList listed;
        const auto &v = container->read(alerts::activeAlertsProvider);
        if (v.valueOrNull())
            for (const alerts::Alert &a : *v.valueOrNull())
                listed << QStringLiteral("%1 @%2/%3")
                              .arg(a.alertname, a.dashboardUid.value_or("-"))
                              .arg(a.panelId.value_or(-1));
        for (const AlarmConditionRow &r : container->read(alarmConditionsProvider)->rows)
            listed << QStringLiteral("row %1").arg(r.panel->id);
        return listed.join(QStringLiteral(", ")).toStdString() +
               requests.join(QLatin1Char(' ')).toStdString() + " tank " + std::to_string(tankPanel) +
               (v.hasError() ? " error " + async::describe(v.error()).toStdString() : "") +
               (v.isLoading() ? " loading" : "");
    }();
    EXPECT_EQ(joinedRow()->joined->alertname, "Tank 2 level high");
    EXPECT_TRUE(joinedRow()->critical);

    // Every group of the composition has its tally.
    ASSERT_TRUE(container->read(overviewHealthBreakdownProvider));
    EXPECT_EQ(container->read(overviewHealthBreakdownProvider)->groups.size(), groups->size());

    // The navigation's alert badge shows the unacknowledged count.
    const AlarmConditionsPtr conditions = container->read(alarmConditionsProvider);
    ASSERT_GT(conditions->unackedCount, 0);
    SolvaneApp app(*container);
    app.resize(1280, 820);
    app.show();
    SolvaneNavItemButton *alertsItem = nullptr;
    ASSERT_TRUE(processUntil([&] {
        alertsItem = app.findChild<SolvaneNavItemButton *>(QStringLiteral("solvane-nav-alerts"));
        return alertsItem && alertsItem->badge() && alertsItem->badge()->isVisible();
    }));
    EXPECT_EQ(alertsItem->badge()->text(),
              navBadgeText(AlertBadgeSummary{conditions->anyUnackedCriticalAlert, conditions->unackedCount}));
}

} // namespace
} // namespace vo::overview
