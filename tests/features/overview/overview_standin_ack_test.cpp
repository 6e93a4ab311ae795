// Acknowledging tank 2's alarm in the whole client against the stand-in: the
// tank's panel keeps its critical alert, now acknowledged, while the warning
// raised on the same panel stands apart; the alarm band's entry for it says
// the same.

#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/whats_new/whats_new.h"
#include "sim/backend.h"
#include "tests/features/overview/overview_standin_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using vo::test::processUntil;

const QString kTankHigh = QStringLiteral("Tank 2 level high");
const QString kTankAboveNormal = QStringLiteral("Tank 2 level above normal");

TEST_F(OverviewAgainstTheStandIn, AcknowledgingTankTwoKeepsItsAlarmOnItsPanel)
{
    prefs->set(kWhatsNewLastSeenSeq, 86);
    startClient([&] {
        tankTwoBreaching();
        backend->alerts().book().fire(kStandInSite, kTankHigh);
        backend->alerts().book().fire(kStandInSite, kTankAboveNormal);
    });
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); }));

    // The row of the tank's stat, the panel both rules are raised on.
    const auto tankRow = [&]() -> std::optional<AlarmConditionRow> {
        for (const AlarmConditionRow &r : container->read(alarmConditionsProvider)->rows)
            if (r.panel->title == QLatin1String("Tank 2 level"))
                return r;
        return std::nullopt;
    };
    const auto joinedName = [&] {
        const auto row = tankRow();
        return row && row->joined ? row->joined->alertname : QString();
    };
    const auto listed = [&](const QString &name) -> std::optional<alerts::Alert> {
        const auto &v = container->read(alerts::activeAlertsProvider);
        if (v.valueOrNull())
            for (const alerts::Alert &a : *v.valueOrNull())
                if (a.alertname == name)
                    return a;
        return std::nullopt;
    };
    ASSERT_TRUE(processUntil([&] { return listed(kTankAboveNormal) && joinedName() == kTankHigh; }))
        << joinedName().toStdString();
    const std::optional<alerts::Alert> high = listed(kTankHigh);
    ASSERT_TRUE(high && high->canAcknowledge());

    vo::test::runTask(container->notifier(alerts::alertAckProvider).acknowledge(*high));
    // Acknowledged at once; who did it comes with the read that follows.
    ASSERT_TRUE(processUntil([&] {
        const auto a = listed(kTankHigh);
        return a && a->acknowledged && a->ackBy;
    }));

    // The tank's alarm is still the critical alert, acknowledged by the operator.
    const AlarmConditionsPtr conditions = container->read(alarmConditionsProvider);
    const auto row = tankRow();
    ASSERT_TRUE(row && row->critical);
    ASSERT_TRUE(row->joined);
    EXPECT_EQ(row->joined->alertname, kTankHigh);
    EXPECT_TRUE(row->joined->acknowledged);
    QStringList apart;
    for (const alerts::Alert &a : conditions->unmatchedCritical)
        apart << a.alertname;
    EXPECT_FALSE(apart.contains(kTankHigh));
    QStringList warnings;
    for (const alerts::Alert &a : conditions->unmatchedWarning)
        warnings << a.alertname;
    EXPECT_TRUE(warnings.contains(kTankAboveNormal));

    // The band: the tank's card acknowledged by the operator, and no second
    // entry for the same alert.
    const AlarmBandBody body = ledgerBand();
    const AlarmBandEntry *tank = nullptr;
    int entriesOfHigh = 0;
    // Other panels of the demo plant may breach at the same moment: the tank's entry is the one keyed to it.
    const QString tankKey = QStringLiteral("p:") + QString::number(row->panel->id);
    for (const AlarmBandEntry &e : body.entries) {
        if (e.key == tankKey)
            tank = &e;
        if (e.alert && e.alert->fingerprint == high->fingerprint)
            ++entriesOfHigh;
    }
    ASSERT_TRUE(tank) << "no entry for the tank's panel";
    // The large card or a row, whichever is worse by the band's rule: acknowledged either way.
    const std::optional<QString> attribution =
        tank->card ? tank->cardContent.ackAttribution : tank->rowProps.ackAttribution;
    EXPECT_TRUE(tank->card ? tank->cardContent.lifecycle == AlarmLifecycle::acked : tank->rowProps.acknowledged);
    ASSERT_TRUE(attribution);
    EXPECT_TRUE(attribution->contains(QStringLiteral("operator@"))) << attribution->toStdString();
    EXPECT_FALSE(tank->ackable);
    EXPECT_EQ(entriesOfHigh, 1);
}

} // namespace
} // namespace vo::overview
