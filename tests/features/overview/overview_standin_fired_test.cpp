// A rule fired on the stand-in, in the whole client: its reading stands past
// the limit on the panel its rule is raised on, so the new unacknowledged
// critical is a panel alarm and takes the alarm band's card ahead of the
// acknowledged ones, and the hero names the same alarm as the worst.

#include "app/data/grafana/panel_data.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/shell/shell_alert_badge.h"
#include "app/features/sites/site_switcher.h"
#include "app/features/whats_new/whats_new.h"
#include "sim/backend.h"
#include "tests/features/overview/overview_standin_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using vo::test::processUntil;

const QString kMainFlowHigh = QStringLiteral("Main flow high");

TEST_F(OverviewAgainstTheStandIn, ARuleFiredByHandIsAPanelAlarmThatLeadsTheBandAheadOfAcknowledgedOnes)
{
    prefs->set(kWhatsNewLastSeenSeq, 86);
    startClient();
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); }));
    const auto listed = [&]() -> std::vector<alerts::Alert> {
        const auto *v = container->read(alerts::activeAlertsProvider).valueOrNull();
        return v ? *v : std::vector<alerts::Alert>{};
    };
    ASSERT_TRUE(processUntil([&] { return !listed().empty(); }));

    // Every standing critical is acknowledged: the band's card is an acknowledged one.
    for (const alerts::Alert &a : listed())
        if (a.severity == alerts::AlertSeverity::critical && !a.acknowledged && a.canAcknowledge())
            vo::test::runTask(container->notifier(alerts::alertAckProvider).acknowledge(a));
    ASSERT_TRUE(processUntil([&] {
        for (const alerts::Alert &a : listed())
            if (a.severity == alerts::AlertSeverity::critical && !a.acknowledged)
                return false;
        return true;
    }));

    // The main flow's rule fires, and the client reads the plant and the alerts again.
    ASSERT_EQ(backend->alerts().book().fire(kStandInSite, kMainFlowHigh), sim::AlertBook::Outcome::done);
    const sim::AlertRule *rule =
        backend->alerts().book().findRule(*backend->alerts().book().site(kStandInSite), kMainFlowHigh);
    ASSERT_TRUE(rule);
    retryPanelData(*container, kStandInSite, kStandInOverview, rule->panelId);
    container->invalidate(alerts::activeAlertsProvider);
    const auto flowRow = [&]() -> std::optional<AlarmConditionRow> {
        for (const AlarmConditionRow &r : container->read(alarmConditionsProvider)->rows)
            if (r.panel->id == rule->panelId)
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(processUntil([&] {
        const auto row = flowRow();
        return row && row->joined && row->joined->alertname == kMainFlowHigh;
    })) <<
        [&] {
            QString out;
            if (const OverviewSnapshotPtr s = snapshot())
                if (const PanelReading *r = s->readingFor(rule->panelId))
                    out += QStringLiteral("reading %1 health %2; ").arg(r->displayText).arg(int(r->health));
            for (const alerts::Alert &a : listed())
                out += a.alertname + QStringLiteral(" @%1; ").arg(a.panelId.value_or(-1));
            return out.toStdString();
        }();
    EXPECT_TRUE(flowRow()->critical);

    // The band leads with it, as a card that offers its acknowledgement.
    const AlarmBandBody body = ledgerBand();
    ASSERT_FALSE(body.entries.empty());
    const AlarmBandEntry &lead = body.entries.front();
    EXPECT_TRUE(lead.card);
    EXPECT_EQ(lead.key, QStringLiteral("p:") + QString::number(rule->panelId));
    ASSERT_TRUE(lead.alert);
    EXPECT_EQ(lead.alert->alertname, kMainFlowHigh);
    EXPECT_FALSE(lead.acknowledged);
    EXPECT_TRUE(lead.ackable);

    // The hero names the same alarm.
    EXPECT_EQ(worstAlarmLabel(*container->read(alarmConditionsProvider)),
              std::optional<QString>(kMainFlowHigh));
}

// Two criticals fired one after the other while the client runs, nothing
// refreshed by hand: each new one is the alarm the hero names and the band's
// card as soon as its alert comes, and its panel reads the alarm (and no
// longer counts healthy) when the reading the alert brought forward comes.
TEST_F(OverviewAgainstTheStandIn, CriticalsFiredOneAfterTheOtherLeadAtOnce)
{
    prefs->set(kWhatsNewLastSeenSeq, 86);
    startClient();
    subs.push_back(container->listen(alerts::alertLiveSyncProvider, [](const auto &) {}));
    subs.push_back(container->listen(overviewHeroStateProvider, [](const auto &) {}));
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); }));
    ASSERT_TRUE(processUntil([&] { return container->read(alerts::alertLiveSyncProvider).hasValue(); }));
    const auto cardKey = [&]() -> QString {
        const AlarmBandBody body = ledgerBand();
        return !body.entries.empty() && body.entries.front().card ? body.entries.front().key : QString();
    };
    const auto headline = [&]() -> QString {
        const KardelHeroState hero = container->read(overviewHeroStateProvider);
        const auto *alarm = std::get_if<KardelHeroAlarm>(&hero.value());
        return alarm ? alarm->worstLabel : QString();
    };

    sim::AlertBook &book = backend->alerts().book();
    for (const QString &name : {QStringLiteral("Tank 1 level high"), QStringLiteral("Boiler 2 temperature high")}) {
        simNow = simNow.addSecs(90); // the shell has not slid the window since
        const sim::AlertRule *rule = book.findRule(*book.site(kStandInSite), name);
        ASSERT_TRUE(rule);
        const int healthyBefore = snapshot()->plantHealth.healthy;
        const PanelReading *before = snapshot()->readingFor(rule->panelId);
        const bool wasHealthy = before && before->health == HealthLevel::healthy;
        ASSERT_EQ(book.fire(kStandInSite, name), sim::AlertBook::Outcome::done) << name.toStdString();
        const QString key = QStringLiteral("p:") + QString::number(rule->panelId);
        EXPECT_TRUE(processUntil([&] { return headline() == name && cardKey() == key; }))
            << name.toStdString() << ": headline " << headline().toStdString() << ", card "
            << cardKey().toStdString();
        // Its panel reads the alarm soon after, not at the window's next slide.
        EXPECT_TRUE(processUntil([&] {
            const PanelReading *reading = snapshot()->readingFor(rule->panelId);
            return reading && reading->health == HealthLevel::alarm;
        })) << name.toStdString();
        // Tank 1 was healthy: plant health counts one healthy reading less (boiler 2 was a warning already).
        if (wasHealthy) {
            EXPECT_EQ(snapshot()->plantHealth.healthy, healthyBefore - 1) << name.toStdString();
        }
    }
}

// The operator's two criticals while the plant's readings are held back (their
// batch read waits on the stand-in): each alert, as it comes over the socket,
// is at once the alarm the hero names, the band's card and a critical row of
// its panel, waiting for its reading; the hero, the badge, the alerts
// screen's tally and the site switcher count it with it. Nothing but the
// alert is waited for.
TEST_F(OverviewAgainstTheStandIn, EachFiredCriticalIsToldOneWayBeforeItsReadingComes)
{
    prefs->set(kWhatsNewLastSeenSeq, 86);
    startClient();
    subs.push_back(container->listen(alerts::alertLiveSyncProvider, [](const auto &) {}));
    subs.push_back(container->listen(overviewHeroStateProvider, [](const auto &) {}));
    subs.push_back(container->listen(shellAlertBadgeProvider, [](const auto &) {}));
    subs.push_back(container->listen(activeSiteAlarmCountProvider, [](const auto &) {}));
    ASSERT_TRUE(processUntil([&] { return liveAndSettled(); }));
    ASSERT_TRUE(processUntil([&] { return container->read(alerts::alertLiveSyncProvider).hasValue(); }));
    const auto listed = [&]() -> std::vector<alerts::Alert> {
        const auto *v = container->read(alerts::activeAlertsProvider).valueOrNull();
        return v ? *v : std::vector<alerts::Alert>{};
    };
    ASSERT_TRUE(processUntil([&] { return !listed().empty(); }));
    // From here on the readings do not come.
    fault("POST /grafana/north-works/ds/batch delay_ms=600000");

    sim::AlertBook &book = backend->alerts().book();
    const int criticalBefore = container->read(alarmConditionsProvider)->critical();
    int fired = 0;
    for (const QString &name : {QStringLiteral("Pump 1 pressure high"), QStringLiteral("Boiler 2 temperature high")}) {
        simNow = simNow.addSecs(2);
        const sim::AlertRule *rule = book.findRule(*book.site(kStandInSite), name);
        ASSERT_TRUE(rule);
        const qint64 panel = rule->panelId;
        const PanelReading *before = snapshot()->readingFor(panel);
        ASSERT_TRUE(before && before->health != HealthLevel::alarm) << name.toStdString();
        ASSERT_EQ(book.fire(kStandInSite, name), sim::AlertBook::Outcome::done) << name.toStdString();
        ++fired;
        ASSERT_TRUE(processUntil([&] {
            for (const alerts::Alert &a : listed())
                if (a.alertname == name)
                    return true;
            return false;
        })) << name.toStdString();
        vo::test::drainEvents(); // the turn's rebuilds

        const AlarmConditionsPtr conditions = container->read(alarmConditionsProvider);
        // Its row is critical, and waits for its reading.
        const AlarmConditionRow *row = nullptr;
        for (const AlarmConditionRow &r : conditions->rows)
            if (r.panel->id == panel)
                row = &r;
        ASSERT_TRUE(row) << name.toStdString();
        EXPECT_TRUE(row->critical) << name.toStdString();
        EXPECT_TRUE(row->awaitingReading) << name.toStdString();
        ASSERT_TRUE(row->joined);
        EXPECT_EQ(row->joined->alertname, name);
        // The band's card is it, saying so.
        const AlarmBandBody body = ledgerBand();
        ASSERT_FALSE(body.entries.empty());
        EXPECT_TRUE(body.entries.front().card) << name.toStdString();
        EXPECT_EQ(body.entries.front().key, QStringLiteral("p:") + QString::number(panel)) << name.toStdString();
        EXPECT_EQ(body.entries.front().cardContent.readingNote, std::optional<QString>(QStringLiteral("Waiting for its reading")));
        // The hero names it and counts it.
        const KardelHeroState hero = container->read(overviewHeroStateProvider);
        const auto *alarm = std::get_if<KardelHeroAlarm>(&hero.value());
        ASSERT_TRUE(alarm) << name.toStdString();
        EXPECT_EQ(alarm->worstLabel, name);
        EXPECT_EQ(alarm->alarms, criticalBefore + fired) << name.toStdString();
        EXPECT_EQ(conditions->critical(), criticalBefore + fired);
        // Every count of alarms is the same count of the same list.
        const auto badge = container->read(shellAlertBadgeProvider);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->count, conditions->unackedCount);
        EXPECT_EQ(container->read(firingSeverityTallyProvider).critical, conditions->criticalAlertCount);
        EXPECT_EQ(container->read(activeSiteAlarmCountProvider), std::optional<qint64>(qint64(listed().size())));
    }
}

} // namespace
} // namespace vo::overview
