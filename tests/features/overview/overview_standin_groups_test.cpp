// The overview model in the whole client against the stand-in: north-works'
// overview composes into its groups and joins the breaching tank to its firing
// alert, and the navigation's alert badge counts it.

#include "app/app.h"
#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/shell/shell_alert_badge.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "app/data/grafana/panel_data.h"
#include "lib/async/spawn.h"
#include "sim/backend.h"
#include "tests/features/overview/overview_standin_fixture.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using vo::test::processUntil;

TEST_F(OverviewAgainstTheStandIn, ComposesNorthWorksAndJoinsTheBreachingTankToItsAlert)
{
    prefs->set(kWhatsNewLastSeenSeq, 86);
    startClient([&] {
        // The clock moves first, so the alert is fired with the backend already at the moment when
        // the tank reads high. Both steps come before the overview is watched.
        tankTwoBreaching();
        backend->alerts().book().fire(kStandInSite, QStringLiteral("Tank 2 level high"));
    });
    // The streamed lambda is evaluated only when the wait has failed, so its provider reads cost
    // nothing in a passing run and report the state at the time of failure.
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); })) << [&] {
        QStringList open{QStringLiteral("session %1 sim %2 snapshot %3 stale %4 requests %5")
                             .arg(int(container->read(appSessionStatusProvider)))
                             .arg(simNow.toString(Qt::ISODate))
                             .arg(snapshot() != nullptr)
                             .arg(snapshot() && snapshot()->isStale)
                             .arg(requests.join(QLatin1Char(' ')))};
        if (const OverviewSnapshotPtr s = snapshot())
            for (const Panel &p : *s->renderable) {
                const auto &v =
                    container->read(panelDataProvider(PanelKey{kStandInSite, kStandInOverview, p.id}));
                // A panel with neither a value nor an error is still waiting; a panel that failed
                // is not listed here.
                if (isDataPanel(p) && !v.hasValue() && !v.hasError())
                    open << QStringLiteral("%1 %2").arg(p.id).arg(p.title);
            }
        return open.join(QStringLiteral(", ")).toStdString();
    }();

    // The rows are the system groups; the collapsed one brings its members.
    const OverviewSnapshotPtr s = snapshot();
    const std::shared_ptr<const CcGroups> groups = composeOverviewCached(*container, s->dashboard);
    QStringList titles;
    for (const CcGroupPtr &g : *groups)
        titles << g->title;
    EXPECT_EQ(titles, (QStringList{"Tanks", "Pumps", "Boilers", "Valves and services", "Operations"}));
    // Index 3 is "Valves and services" in the order checked above.
    const CcGroup &valves = *groups->at(3);
    EXPECT_GE(valves.slotList.size(), 4u);

    // Tank 2's stat and its primary gauge fold into one composite that the
    // gauge speaks for, in alarm.
    const CcCompositeSlot *tank2 = nullptr;
    // The kind is compared before the cast, because only a composite slot has equipment to look
    // at. The pointer found is borrowed from groups, which therefore has to stay alive for the
    // checks that follow.
    for (const CcSlotPtr &slot : groups->front()->slotList)
        if (slot->kind() == CcSlotKind::composite &&
            static_cast<const CcCompositeSlot &>(*slot).equipment.id == QLatin1String("tank2"))
            tank2 = static_cast<const CcCompositeSlot *>(slot.get());
    ASSERT_TRUE(tank2);
    // This has to be an assertion that stops the test, since the first member is read straight
    // after it and again for the panel id.
    ASSERT_EQ(tank2->members.size(), 2u);
    EXPECT_EQ(tank2->members[0]->panel.title, "Tank 2 level");
    // The composite carries the gauge's panel, while the stat remains its first member; hence two
    // different panel titles under the one display name.
    EXPECT_EQ(tank2->panel.title, "Tank 2 fill");
    EXPECT_EQ(tank2->displayName(), "Tank 2");
    EXPECT_EQ(compositeHealthOf(*tank2, s.get()), HealthLevel::alarm);

    // The tank's stat is joined to the firing alert raised on it.
    const qint64 tankPanel = tank2->members[0]->panel.id;
    // The rows are read anew on each call, so the wait below sees a join that is made after its
    // first try.
    const auto joinedRow = [&]() -> const AlarmConditionRow * {
        for (const AlarmConditionRow &r : container->read(alarmConditionsProvider)->rows)
            if (r.panel->id == tankPanel && r.joined)
                return &r;
        return nullptr;
    };
    // A settled snapshot speaks only of panels, so the arrival of the alert needs a wait of its
    // own. On failure each alert is printed with the dashboard and panel it names, "@-/-1" when it
    // names neither, beside the ids of the rows, which shows whether the two sides could have met.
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
    // Should a group be left out of the breakdown, the sizes differ; the pointer is asserted first
    // because it is dereferenced here.
    EXPECT_EQ(container->read(overviewHealthBreakdownProvider)->groups.size(), groups->size());

    // The navigation's alert badge shows the unacknowledged count.
    const AlarmConditionsPtr conditions = container->read(alarmConditionsProvider);
    // A visible badge is awaited below, so a count of zero ends the test here instead of running
    // into that wait.
    ASSERT_GT(conditions->unackedCount, 0);
    // The window is given the same container, so it shows the session and the alerts already
    // loaded and needs no second sign-in.
    SolvaneApp app(*container);
    app.resize(1280, 820);
    app.show();
    SolvaneNavItemButton *alertsItem = nullptr;
    ASSERT_TRUE(processUntil([&] {
        // The item is looked up again on every try, since it may not exist yet and its badge may
        // appear later than the item itself.
        alertsItem = app.findChild<SolvaneNavItemButton *>(QStringLiteral("solvane-nav-alerts"));
        return alertsItem && alertsItem->badge() && alertsItem->badge()->isVisible();
    }));
    // The expected text is built from the conditions read before the window opened, with the
    // critical flag and the count taken from that one value.
    EXPECT_EQ(alertsItem->badge()->text(),
              navBadgeText(AlertBadgeSummary{conditions->anyUnackedCriticalAlert, conditions->unackedCount}));
}

} // namespace
} // namespace vo::overview
