// The alerts screen in the whole client against the stand-in, signed in as
// the demo manager at North Works: the breaches landing through the router
// (the page kept across query-only changes), the focus card's evidence from
// tank 2's panel, acknowledging, shelving for an hour and muting for oneself,
// and the faults of those writes and of the history read.

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/secure_storage.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/alert_screens/alarm_mute_sheet.h"
#include "app/features/alert_screens/alert_list_body.h"
#include "app/features/alert_screens/alert_list_rows.h"
#include "app/features/alert_screens/alert_list_screen.h"
#include "app/features/alert_screens/components/alarm_state_hero.h"
#include "app/features/alert_screens/components/alert_timeline_card.h"
#include "app/features/alert_screens/shelve_sheet.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/shell/shell_header.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "sim/server/http_server.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/qt_printers.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

using vo::test::findByKey;
using vo::test::processUntil;
using namespace std::chrono_literals;

class AlertsScreenAgainstTheStandIn : public ::testing::Test {
protected:
    vo::test::ThemeScope theme{AppearanceMode::dark};
    vo::test::FakeClock faultTimers;
    vo::test::FakeClock backoff; // the transport's waits before a retry
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::unique_ptr<reactive::Container> container;
    std::vector<reactive::Subscription> subs;
    std::unique_ptr<SolvaneApp> app;

    AlertsScreenAgainstTheStandIn()
    {
        server.listenLoopback();
        server.faults().setTimers(faultTimers);
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{.seed = 1});
        prefs->set(kWhatsNewLastSeenSeq, 86);
        auto overrides = vo::test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"),
                                                        std::make_shared<InMemorySecureStorage>());
        for (auto &o : alertSourceOverrides())
            overrides.push_back(std::move(o));
        overrides.push_back(
            httpRetryTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&backoff)));
        container = std::make_unique<reactive::Container>(std::move(overrides));
        subs.push_back(container->listen(authProvider, [](const auto &) {}));
        processUntil([&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; });
        vo::test::runTask(container->notifier(authProvider)
                              .loginWithPassword(QStringLiteral("manager@demo.vorantis.test"),
                                                 QStringLiteral("Manager-demo-1")));
        app = std::make_unique<SolvaneApp>(*container);
        app->resize(1280, 800);
        app->show();
    }

    ~AlertsScreenAgainstTheStandIn() override
    {
        app.reset();
        subs.clear();
        vo::test::endClient(container);
        faultTimers.retire();
        backoff.retire();
    }

    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        server.faults().add(std::move(*parsed.rule));
    }

    AlertListScreen *screen() const { return app->findChild<AlertListScreen *>(); }
    const alerts::Alert *listed(const QString &name) const
    {
        const auto &value = container->read(alerts::activeAlertsProvider);
        if (const auto *list = value.valueOrNull())
            for (const alerts::Alert &a : *list)
                if (a.alertname == name)
                    return &a;
        return nullptr;
    }
    AlertRow *row(const QString &name) const
    {
        const alerts::Alert *a = listed(name);
        return a && screen() ? findByKey<AlertRow>(screen(), QStringLiteral("alert-") + a->fingerprint)
                             : nullptr;
    }
    QString snack() const
    {
        auto *host = SolvaneSnackHost::of(app.get());
        return host && host->isShowing() ? host->text() : QString();
    }
    // Lets the transport's three retries run out: each waits on the back-off
    // clock once the answer before it has come.
    void retriesRunOut()
    {
        for (int i = 0; i < 3; ++i) {
            processUntil([&] { return backoff.untilNextDue().has_value(); }, 3000);
            backoff.advance(5s);
        }
    }
    // The plant's readings cross their limits now and then, so other criticals
    // may stand beside tank 2's: they are acknowledged, so that the list opens
    // with tank 2's as its focus card.
    void acknowledgeCriticalsBut(const QString &kept)
    {
        QStringList others;
        if (const auto *list = container->read(alerts::activeAlertsProvider).valueOrNull())
            for (const alerts::Alert &a : *list)
                if (a.severity == alerts::AlertSeverity::critical && !a.acknowledged && a.alertname != kept &&
                    a.goAlertId)
                    others << a.alertname;
        for (const QString &name : others) {
            AlertRow *r = row(name);
            ASSERT_TRUE(r && r->card()->props().onAcknowledge) << name.toStdString();
            r->card()->props().onAcknowledge();
            ASSERT_TRUE(processUntil([&] {
                const alerts::Alert *a = listed(name);
                return !a || a->acknowledged;
            })) << name.toStdString();
        }
    }
};

TEST_F(AlertsScreenAgainstTheStandIn, TheBreachesLandingOpensTheRowsAndTheFocusCardShowsTheEvidence)
{
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return screen() && row(QStringLiteral("Tank 2 level high")); }));
    acknowledgeCriticalsBut(QStringLiteral("Tank 2 level high"));
    AlertListScreen *page = screen();
    app->router().go(QStringLiteral("/alerts?show=breaches"));
    EXPECT_EQ(screen(), page);
    // "show" is applied, then leaves the location.
    ASSERT_TRUE(processUntil([&] { return app->router().location() == QLatin1String("/alerts"); }));
    EXPECT_TRUE(page->body()->inputs().breachRowsOpen);

    // Tank 2 stands past its limit: the focus card draws its last hour.
    AlertRow *tank = row(QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(processUntil([&] { return tank->card()->props().series.has_value(); }));
    EXPECT_TRUE(tank->isFocus());
    EXPECT_EQ(tank->card()->props().comparisonWord, "above alarm limit");
    EXPECT_EQ(tank->card()->props().evidenceWindowText, "Last 1 h");
    EXPECT_TRUE(tank->card()->props().evidenceLimitText->startsWith("limit 90.0%"));
    EXPECT_TRUE(tank->card()->props().blooms());

    // Boiler 2 runs in its warning band, which no rule watches: a breach row.
    ASSERT_TRUE(processUntil([&] {
        for (const BreachRecord &b : page->body()->inputs().breaches)
            if (b.panel->title == QLatin1String("Boiler 2 water") && !b.critical)
                return findByKey(page, QStringLiteral("breach-") + QString::number(b.panel->id)) != nullptr;
        return false;
    }));
    EXPECT_EQ(page->body()->hero()->verdict().title, "Critical alarm standing");
    EXPECT_GE(page->body()->timelineCard()->props().events.size(), 1u);
    // The list scrolled to the breach header once it stood.
    QScrollBar *bar = page->body()->scrollArea()->verticalScrollBar();
    EXPECT_TRUE(processUntil([&] {
        QWidget *header = page->body()->breachHeader();
        return header && bar->value() > 0 &&
               bar->value() == std::min(bar->maximum(),
                                        header->mapTo(page->body()->scrollArea()->widget(), QPoint()).y());
    }));
    processUntil([&] { return tank->height() == tank->heightForWidth(tank->width()); }, 2000);
    vo::test::snapshot(app.get(), "alerts-standin-1280-breaches");
    bar->setValue(0);
    vo::test::drainEvents();
    vo::test::snapshot(app.get(), "alerts-standin-1280");

    // A query-only change keeps the page, with what it holds, and tells it.
    const alerts::Alert *acked = listed(QStringLiteral("Tank 3 level high"));
    ASSERT_TRUE(acked);
    page->body()->scrollArea()->verticalScrollBar()->setValue(120);
    app->router().go(QStringLiteral("/alerts?alertId=") + acked->fingerprint);
    vo::test::drainEvents();
    EXPECT_EQ(screen(), page);
    ASSERT_TRUE(processUntil([&] { return page->banner()->isVisible(); }));
    EXPECT_TRUE(page->banner()->text().startsWith("Opened from alert · Tank 3 level high · "));
    app->router().go(QStringLiteral("/alerts?show=critical&alertId=") + acked->fingerprint);
    ASSERT_TRUE(processUntil([&] {
        return page->state().filter == QSet<alerts::AlertSeverity>{alerts::AlertSeverity::critical};
    }));
    EXPECT_EQ(screen(), page);
    ASSERT_TRUE(processUntil(
        [&] { return app->router().location() == QStringLiteral("/alerts?alertId=") + acked->fingerprint; }));
}

TEST_F(AlertsScreenAgainstTheStandIn, AcknowledgeShelveForAnHourAndMuteForMe)
{
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return row(QStringLiteral("Tank 2 level high")); }));
    const QString site = QStringLiteral("north-works");

    // Acknowledged in GoAlert once; the row moves to the acknowledged zone.
    const qint64 tank = *listed(QStringLiteral("Tank 2 level high"))->goAlertId;
    row(QStringLiteral("Tank 2 level high"))->card()->props().onAcknowledge();
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(QStringLiteral("Tank 2 level high"));
        return a && a->acknowledged;
    }));
    int acks = 0;
    for (const sim::AckRecord &r : backend->alerts().book().ackLog())
        acks += r.clientId == site && r.alertId == tank;
    EXPECT_EQ(acks, 1);

    // Shelved for an hour: a silence of the alert's labels, ending an hour on.
    const auto silences = [&] { return backend->alerts().book().site(site)->silences.size(); };
    const std::size_t before = silences();
    AlertRow *warm = row(QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(warm && warm->card()->props().onShelve);
    warm->card()->props().onShelve();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "shelve-option-0") != nullptr; }));
    vo::test::snapshot(app.get(), "alerts-standin-shelve-sheet");
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    QTest::mouseClick(findByKey(app.get(), "shelve-option-0"), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return silences() == before + 1; }));
    const sim::Silence &made = backend->alerts().book().site(site)->silences.back();
    EXPECT_EQ(made.createdBy, "manager@demo.vorantis.test");
    EXPECT_EQ(made.comment, "Shelved from Vorantis");
    EXPECT_NEAR(double(made.endsAtMs - asked.toMSecsSinceEpoch()) / 1000, 3600, 10);
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(QStringLiteral("Boiler 1 running warm"));
        return a && a->isShelved();
    }));

    // Muted for me by equipment, for the end of the shift.
    AlertRow *pump = row(QStringLiteral("Pump 3 pressure elevated"));
    ASSERT_TRUE(pump && pump->card()->props().onMute);
    pump->card()->props().onMute();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "alarm-mute-scope-equipment") != nullptr; }));
    QTest::mouseClick(findByKey(app.get(), "alarm-mute-scope-equipment"), Qt::LeftButton);
    QTest::mouseClick(findByKey(app.get(), "alarm-mute-option-3"), Qt::LeftButton);
    const QString manager =
        backend->accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"))->userId;
    ASSERT_TRUE(processUntil([&] { return !backend->alerts().book().mutes(manager).isEmpty(); }));
    const sim::AlertMute mute = backend->alerts().book().mutes(manager).first();
    EXPECT_EQ(mute.scope, "equipment");
    EXPECT_EQ(mute.target, "Pump 3");
    EXPECT_EQ(mute.mutedUntilS, nextSixPm(QDateTime::currentDateTimeUtc()).toSecsSinceEpoch());
    ASSERT_TRUE(processUntil([&] {
        return pump->card()->props().mutedText &&
               pump->card()->props().mutedText->startsWith(QStringLiteral("Muted for you until "));
    }));
    EXPECT_TRUE(pump->card()->props().onUnmute);
}

// The operator acknowledges tank 2 at the site; the manager, who may read
// the site's team, sees her named as the team names her, on the alerts
// screen's card, in its timeline and on the overview's cards and rows.
TEST_F(AlertsScreenAgainstTheStandIn, SomeoneElsesAcknowledgementNamesThemAsTheTeamDoes)
{
    app->router().go(QStringLiteral("/alerts"));
    const QString tankHigh = QStringLiteral("Tank 2 level high");
    ASSERT_TRUE(processUntil([&] { return row(tankHigh); }));
    const qint64 tank = *listed(tankHigh)->goAlertId;
    ASSERT_EQ(backend->alerts()
                  .book()
                  .updateIncidents(QStringLiteral("north-works"), {tank}, sim::GoAlertIncident::Status::acknowledged,
                                   QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Olivia Operator"))
                  .size(),
              1);
    container->invalidate(alerts::activeAlertsProvider);
    const auto attribution = [&] {
        AlertRow *r = row(tankHigh);
        return r ? r->card()->props().ackAttribution.value_or(QString()) : QString();
    };
    ASSERT_TRUE(processUntil([&] { return attribution().startsWith(QStringLiteral("Acked by Olivia Operator")); }))
        << attribution().toStdString();

    // The timeline's acknowledgement of it names her the same way.
    const auto timelineActors = [&] {
        QStringList out;
        for (const alerts::AlertTimelineEvent &e : screen()->body()->timelineCard()->props().events)
            if (e.kind == alerts::AlertTimelineKind::acknowledged && e.alertId == QString::number(tank) && e.actor)
                out << *e.actor;
        return out;
    };
    container->invalidate(alerts::alertHistoryProvider);
    ASSERT_TRUE(processUntil([&] { return !timelineActors().isEmpty(); }));
    EXPECT_EQ(timelineActors(), QStringList{QStringLiteral("Olivia Operator")});

    // On the overview, the tank's card or row says who took it, by name.
    app->router().go(QStringLiteral("/"));
    const auto overviewAttributions = [&] {
        QStringList out;
        if (auto *band = app->findChild<overview::AlarmBand *>()) {
            for (auto *r : band->findChildren<AlarmRowCompact *>())
                if (r->props().ackAttribution)
                    out << *r->props().ackAttribution;
            for (auto *c : band->findChildren<EquipmentAlarmCard *>())
                if (c->content().ackAttribution)
                    out << *c->content().ackAttribution;
        }
        return out;
    };
    ASSERT_TRUE(processUntil([&] {
        return overviewAttributions().join(u'|').contains(QStringLiteral("Acked by Olivia Operator"));
    })) << overviewAttributions().join(u'|').toStdString();
    EXPECT_FALSE(overviewAttributions().join(u'|').contains(QStringLiteral("operator@")));
}

// "Just this alarm" on Boiler 1 at North Works mutes that alarm there and
// says until when; the same rule's alarm at the manager's other site stays
// unmuted.
TEST_F(AlertsScreenAgainstTheStandIn, AMuteForOneAlarmHoldsAtItsSiteAlone)
{
    const QString warm = QStringLiteral("Boiler 1 running warm");
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return row(warm); }));
    AlertRow *boiler = row(warm);
    ASSERT_TRUE(boiler && boiler->card()->props().onMute);
    EXPECT_FALSE(boiler->card()->props().mutedText);
    boiler->card()->props().onMute();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "alarm-mute-option-0") != nullptr; }));
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    QTest::mouseClick(findByKey(app.get(), "alarm-mute-option-0"), Qt::LeftButton); // just this alarm, 1 hour
    const QString manager =
        backend->accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"))->userId;
    ASSERT_TRUE(processUntil([&] { return !backend->alerts().book().mutes(manager).isEmpty(); }));
    const sim::AlertMute mute = backend->alerts().book().mutes(manager).first();
    EXPECT_EQ(mute.scope, "rule");
    EXPECT_EQ(mute.target, warm);
    EXPECT_EQ(mute.clientId, "north-works");
    const QString until = SolvaneFormats::clockTime(QDateTime::fromSecsSinceEpoch(mute.mutedUntilS, Qt::UTC));
    EXPECT_NEAR(double(mute.mutedUntilS - asked.toSecsSinceEpoch()), 3600, 10);
    ASSERT_TRUE(processUntil([&] {
        AlertRow *r = row(warm);
        return r && r->card()->props().mutedText == QStringLiteral("Muted for you until ") + until;
    })) << (row(warm) ? row(warm)->card()->props().mutedText.value_or(QString()).toStdString() : "");

    // River Plant's Boiler 1 alarm of the same rule is not muted.
    container->notifier(currentClientIdProvider).set(QStringLiteral("river-plant"));
    ASSERT_TRUE(processUntil([&] {
        const std::optional<Site> site = container->read(activeSiteProvider);
        AlertRow *r = row(warm);
        return site && site->slug == "river-plant" && r && screen()->isVisible();
    }));
    ASSERT_TRUE(processUntil([&] { return container->read(alerts::myAlertMutesProvider).hasValue() &&
                                          !container->read(alerts::myAlertMutesProvider).isLoading(); }));
    vo::test::drainEvents();
    AlertRow *theirs = row(warm);
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(theirs->card()->props().mutedText) << theirs->card()->props().mutedText->toStdString();
    EXPECT_TRUE(theirs->card()->props().onMute);
    EXPECT_TRUE(container->read(alerts::myAlertMutesProvider).valueOrNull()->isEmpty());
}

// Tank 2, the worst alarm, shelved for an hour from its card: it leaves the
// big card and the headline at once, in the overview and on the wall board,
// goes after every alarm nobody has answered, and is marked shelved there;
// the alerts screen's verdict no longer asks to acknowledge it.
TEST_F(AlertsScreenAgainstTheStandIn, AShelvedAlarmLeavesTheCardAndTheHeadlineAtOnce)
{
    const QString tank = QStringLiteral("Tank 2 level high");
    subs.push_back(container->listen(overview::overviewHeroStateProvider, [](const auto &) {}));
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return row(tank); }));
    acknowledgeCriticalsBut(tank);
    const auto worst = [&]() -> QString {
        const auto conditions = container->read(overview::alarmConditionsProvider);
        return conditions->worst ? conditions->worst->alertname : QString();
    };
    ASSERT_TRUE(processUntil([&] { return worst() == tank; }));
    const auto *hero = findByKey<AlarmStateHero>(screen(), QStringLiteral("alerts-hero"));
    ASSERT_TRUE(hero);
    ASSERT_TRUE(processUntil([&] { return hero->verdict().sentence().startsWith(tank); }));

    AlertRow *card = row(tank);
    ASSERT_TRUE(card && card->card()->props().onShelve);
    card->card()->props().onShelve();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "shelve-option-0") != nullptr; }));
    QTest::mouseClick(findByKey(app.get(), "shelve-option-0"), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] {
        const alerts::Alert *a = listed(tank);
        return a && a->isShelved();
    }));

    // Never the worst: no headline names it, no card shows it.
    EXPECT_NE(worst(), tank);
    const KardelHeroState state = container->read(overview::overviewHeroStateProvider);
    const auto *alarm = std::get_if<KardelHeroAlarm>(&state.value());
    ASSERT_TRUE(alarm);
    EXPECT_NE(alarm->worstLabel, tank);
    EXPECT_TRUE(processUntil([&] { return !hero->verdict().sentence().startsWith(tank); }))
        << hero->verdict().sentence().toStdString();
    EXPECT_FALSE(hero->verdict().sentence().contains(tank + QStringLiteral(", "))) << hero->verdict().sentence().toStdString();
    for (const auto layout : {overview::AlarmBandLayout::ledger, overview::AlarmBandLayout::stack}) {
        overview::AlarmBandInputs in;
        in.layout = layout;
        in.dashboardUid = QStringLiteral("north-works-overview");
        in.hasDrillPanel = true;
        const overview::OverviewSnapshotPtr snapshot = container->read(overview::overviewSnapshotProvider);
        in.snapshot = snapshot.get();
        in.activeAlerts = container->read(alerts::activeAlertsProvider).valueOrNull();
        in.conditions = container->read(overview::alarmConditionsProvider);
        in.viewerEmail = QStringLiteral("manager@demo.vorantis.test");
        const overview::AlarmBandBody body = overview::alarmBandBodyFor(in);
        bool seenAnswered = false;
        for (const overview::AlarmBandEntry &e : body.entries) {
            if (!e.alert || !e.critical)
                continue;
            const bool shelved = e.alert->alertname == tank;
            EXPECT_FALSE(shelved && e.card) << int(layout);
            if (shelved) {
                QStringList marks;
                for (const AlarmRowStatus &st : e.rowProps.statuses)
                    marks << st.text;
                EXPECT_TRUE(marks.join(u'|').contains(QStringLiteral("Shelved by you until")))
                    << int(layout) << " " << marks.join(u'|').toStdString();
            }
            // Behind every critical alarm nobody has answered.
            EXPECT_FALSE(seenAnswered && !e.alert->acknowledged && !e.alert->isShelved()) << int(layout);
            seenAnswered = seenAnswered || shelved || e.alert->acknowledged;
        }
    }
}

// GoAlert's reads slow after the acknowledgement: the row shows it
// acknowledged as soon as GoAlert answered, with no Acknowledge to press
// again, and the read, when it comes, only adds who did it.
TEST_F(AlertsScreenAgainstTheStandIn, AnAcknowledgementStaysShownWhileTheSlowReadAfterItIsOut)
{
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return row(QStringLiteral("Tank 2 level high")); }));
    const QString tankName = QStringLiteral("Tank 2 level high");
    const qint64 tank = *listed(tankName)->goAlertId;
    const auto acked = [&] {
        int n = 0;
        for (const sim::AckRecord &r : backend->alerts().book().ackLog())
            n += r.clientId == QLatin1String("north-works") && r.alertId == tank;
        return n;
    };
    int reads = 0;
    server.onRequest([&](const QHttpServerRequest &r) {
        reads += r.url().path().endsWith(QLatin1String("/graphql")) && r.body().contains("ActiveAlerts");
    });
    fault("GRAPHQL /goalert/*/graphql/alerts delay_ms=12000");

    row(tankName)->card()->props().onAcknowledge();
    ASSERT_TRUE(processUntil([&] { return acked() == 1 && reads > 0; }));
    ASSERT_TRUE(processUntil([&] {
        AlertRow *r = row(tankName);
        return r && !r->card()->props().acknowledgeBusy && r->alert().acknowledged &&
               !r->card()->props().onAcknowledge;
    })) << "the acknowledgement shows while the read after it is held";
    EXPECT_FALSE(listed(tankName)->ackBy) << "no read has come back yet";
    vo::test::snapshot(app.get(), "alerts-standin-acknowledged-read-slow");

    // The held answers go out; reads begun from now on (the socket's frame
    // may start one) answer at once.
    server.faults().clear();
    faultTimers.advance(12s);
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(tankName);
        return a && a->ackBy == QLatin1String("manager@demo.vorantis.test");
    }));
    EXPECT_TRUE(listed(tankName)->acknowledged);
    EXPECT_FALSE(row(tankName)->card()->props().onAcknowledge);
    EXPECT_EQ(acked(), 1);
}

// GoAlert's answer to the acknowledgement is slow while the acknowledgement
// itself is made at once: the socket's word and the read it brings say
// acknowledged first. Until the answer the alarm shows as being acknowledged
// (still standing, its Acknowledge turning), not as done.
TEST_F(AlertsScreenAgainstTheStandIn, AnAcknowledgementWaitingForItsAnswerShowsPendingUntilItComes)
{
    app->router().go(QStringLiteral("/alerts"));
    acknowledgeCriticalsBut(QStringLiteral("Tank 2 level high"));
    const QString tankName = QStringLiteral("Tank 2 level high");
    ASSERT_TRUE(processUntil([&] { return row(tankName); }));
    const alerts::Alert before = *listed(tankName);
    fault("GRAPHQL /goalert/*/graphql/updateAlerts delay_ms=8000");

    row(tankName)->card()->props().onAcknowledge();
    // A read begun after the acknowledgement was made says so.
    const auto readSaysAcknowledged = [&] {
        const auto &shown = container->read(alerts::alertFetchCoalescerProvider)->shown;
        if (shown)
            for (const alerts::Alert &a : shown->read.alerts)
                if (a.goAlertId == before.goAlertId)
                    return a.acknowledged;
        return false;
    };
    ASSERT_TRUE(processUntil(readSaysAcknowledged));
    const auto *hero = findByKey<AlarmStateHero>(screen(), QStringLiteral("alerts-hero"));
    ASSERT_TRUE(hero);
    // The screen has drawn that read: its hero lists what the list says.
    ASSERT_TRUE(processUntil([&] {
        for (const alerts::Alert &a : hero->props().alerts)
            if (a.goAlertId == before.goAlertId)
                return a.acknowledged == listed(tankName)->acknowledged;
        return false;
    }));
    vo::test::drainEvents();
    EXPECT_FALSE(listed(tankName)->acknowledged);
    EXPECT_TRUE(row(tankName)->card()->props().acknowledgeBusy);
    EXPECT_EQ(hero->verdict().kind, AlarmVerdictKind::standing) << hero->verdict().title.toStdString();
    vo::test::snapshot(app.get(), "alerts-standin-acknowledgement-pending");

    faultTimers.advance(8s);
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(tankName);
        AlertRow *r = row(tankName);
        return a && a->acknowledged && r && !r->card()->props().acknowledgeBusy;
    }));
    EXPECT_TRUE(processUntil([&] { return hero->verdict().kind == AlarmVerdictKind::acknowledged; }))
        << hero->verdict().title.toStdString() << ": " << hero->verdict().sentence().toStdString();
}

TEST_F(AlertsScreenAgainstTheStandIn, FailedWritesAndAFailedHistorySayWhatHappened)
{
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return row(QStringLiteral("Tank 2 level high")); }));

    // A write is sent once, and an answer with a status is a refusal: with
    // every route answering 503 the acknowledgement was not made, and the
    // user is told the server's fault, not that it may have gone through.
    int mutations = 0;
    server.onRequest([&](const QHttpServerRequest &r) {
        mutations += r.url().path().endsWith(QLatin1String("/graphql")) && r.body().contains("updateAlerts");
    });
    fault("* /** status=503");
    row(QStringLiteral("Tank 2 level high"))->card()->props().onAcknowledge();
    ASSERT_TRUE(processUntil([&] {
        return snack() == QLatin1String("Couldn't acknowledge this alarm: the server had a problem. Try again in "
                                        "a moment.");
    })) << snack().toStdString();
    EXPECT_EQ(mutations, 1);
    EXPECT_FALSE(listed(QStringLiteral("Tank 2 level high"))->acknowledged);
    EXPECT_TRUE(processUntil(
        [&] { return !row(QStringLiteral("Tank 2 level high"))->card()->props().acknowledgeBusy; }));
    // The outage ends; the reads it failed are answered on their next try.
    server.faults().clear();
    for (int i = 0; i < 4 && backoff.untilNextDue(); ++i) {
        backoff.advance(5s);
        processUntil([] { return false; }, 50);
    }

    // A mute answered 503 was not made either.
    fault("PUT /me/alert-mutes status=503");
    row(QStringLiteral("Boiler 1 running warm"))->card()->props().onMute();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "alarm-mute-option-0") != nullptr; }));
    QTest::mouseClick(findByKey(app.get(), "alarm-mute-option-0"), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return snack() == QLatin1String("Couldn't update your mute. Try again."); }))
        << snack().toStdString();

    // The history fails: the timeline still shows what stands, and says so.
    fault("GET /me/alerts/history status=503");
    AlertListScreen *page = screen();
    page->body()->timelineCard()->props().onPreset(QStringLiteral("7d"));
    retriesRunOut();
    ASSERT_TRUE(processUntil([&] { return page->body()->timelineCard()->props().historyFailed; }));
    EXPECT_TRUE(findByKey(page, "alerts-history-unavailable")->isVisible());
    EXPECT_FALSE(page->body()->timelineCard()->props().events.empty());
    EXPECT_EQ(page->body()->timelineCard()->props().preset.id, "7d");
}

// An answer that is not the list asked for (a gateway's page behind a 200,
// null, an object, the wrong things, a list cut short), from the alert
// manager or for its silences, is a failed read: the alarms last read stay as
// they were, criticals critical and unacknowledged ones unacknowledged, and
// the screen says the list could not be read, until a list comes again.
TEST_F(AlertsScreenAgainstTheStandIn, AnAnswerThatIsNoAlertListKeepsTheLastListAndSaysItCouldNotBeRead)
{
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] {
        return row(QStringLiteral("Tank 2 level high")) && row(QStringLiteral("Boiler 1 running warm"));
    }));
    const QLatin1String alerts("GET /grafana/*/api/alertmanager/grafana/api/v2/alerts status=200 body=");
    const QLatin1String silences("GET /grafana/*/api/alertmanager/grafana/api/v2/silences status=200 body=");
    struct Case {
        const char *name;
        QString rule;
    };
    const Case cases[] = {
        {"a page of HTML", alerts + QLatin1String("<html><body><h1>502 Bad Gateway</h1></body></html>")},
        {"null", alerts + QLatin1String("null")},
        {"an object", alerts + QLatin1String("{}")},
        {"a list of the wrong things", alerts + QLatin1String(R"(["Tank 2 level high"])")},
        {"a list cut short", alerts + QLatin1String(R"([{"fingerprint":"a1","labels":{"alertname")")},
        {"silences as a page of HTML", silences + QLatin1String("<html><body>Sign in</body></html>")},
        {"silences as an object", silences + QLatin1String(R"({"silences":[]})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<alerts::Alert> before =
            *container->read(alerts::activeAlertsProvider).valueOrNull();
        const std::optional<QDateTime> readAt = alerts::alertListReadAt(*container);
        fault(c.rule.toUtf8().constData());
        ShellHeader::refresh(*container);
        ASSERT_TRUE(processUntil([&] {
            const auto &v = container->read(alerts::activeAlertsProvider);
            return v.hasError() && !v.isLoading();
        }));
        const auto &value = container->read(alerts::activeAlertsProvider);
        ASSERT_TRUE(value.valueOrNull());
        EXPECT_EQ(*value.valueOrNull(), before);
        const alerts::Alert *tank = listed(QStringLiteral("Tank 2 level high"));
        ASSERT_TRUE(tank);
        EXPECT_EQ(tank->severity, alerts::AlertSeverity::critical);
        EXPECT_TRUE(listed(QStringLiteral("Boiler 1 running warm")));
        // The screen goes on showing that list, says above it that it could
        // not be read, and since when it stands; Try again reads it now.
        AlertListScreen *page = screen();
        ASSERT_TRUE(processUntil([&] { return page->staleNotice()->isVisible(); }));
        EXPECT_EQ(page->shownPart(), "body");
        EXPECT_TRUE(row(QStringLiteral("Tank 2 level high"))->isVisible());
        EXPECT_TRUE(row(QStringLiteral("Boiler 1 running warm"))->isVisible());
        EXPECT_EQ(page->body()->inputs().alerts, before);
        EXPECT_EQ(
            page->staleNotice()->failureText(),
            QStringLiteral("Couldn't load alerts. The server’s answer couldn’t be read. Try again later."));
        ASSERT_TRUE(readAt);
        EXPECT_EQ(alerts::alertListReadAt(*container), readAt) << "the failure is no read";
        EXPECT_EQ(page->staleNotice()->noteText(), QStringLiteral("Showing the alarms as of ") +
                                                       SolvaneFormats::clockTime(*readAt) +
                                                       QStringLiteral("; they may have changed since."));
        if (&c == &cases[0]) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            vo::test::snapshot(app.get(), "alerts-standin-1280-unreadable-list");
        }

        server.faults().clear();
        if (&c == &cases[0])
            QTest::mouseClick(page->staleNotice()->retryButton(), Qt::LeftButton);
        else
            ShellHeader::refresh(*container);
        ASSERT_TRUE(processUntil([&] {
            const auto &v = container->read(alerts::activeAlertsProvider);
            return v.hasValue() && !v.hasError() && !v.isLoading() &&
                   row(QStringLiteral("Tank 2 level high"));
        }));
        EXPECT_TRUE(processUntil([&] { return !page->staleNotice()->isVisible(); }));
    }
}

// The writes' answers lost on the way (the stand-in makes the change, then
// drops the connection) and a server error: each write reaches the stand-in
// once, the alerts are read back, and the user is told what happened.
// A failed acknowledgement is told on the screen it was made on: its message,
// with its "Try again", goes when the user moves to another screen, and it
// does not follow the user through sign-out onto the sign-in screen.
TEST_F(AlertsScreenAgainstTheStandIn, AFailedAcknowledgementIsToldOnlyWhereItWasMade)
{
    const QString tank = QStringLiteral("Tank 2 level high");
    const auto failed = [&] {
        auto *host = SolvaneSnackHost::of(app.get());
        return snack().startsWith(QLatin1String("Couldn't acknowledge this alarm")) &&
               host->actionLabel() == QLatin1String("Try again");
    };
    fault("GRAPHQL /goalert/*/graphql/updateAlerts status=503");
    struct Leave {
        const char *name;
        std::function<void()> go;
        QString lands;
    } ways[] = {
        {"another screen", [&] { app->router().go(QStringLiteral("/team")); }, QStringLiteral("/team")},
        {"sign-out", [&] { vo::test::runTask(container->notifier(authProvider).logout()); },
         QStringLiteral("/login")},
    };
    for (const Leave &way : ways) {
        SCOPED_TRACE(way.name);
        app->router().go(QStringLiteral("/alerts"));
        ASSERT_TRUE(processUntil([&] { return row(tank) && !row(tank)->card()->props().acknowledgeBusy; }));
        row(tank)->card()->props().onAcknowledge();
        ASSERT_TRUE(processUntil(failed)) << snack().toStdString();
        way.go();
        ASSERT_TRUE(processUntil([&] { return QUrl(app->router().location()).path() == way.lands; }));
        EXPECT_TRUE(processUntil([&] { return snack().isEmpty(); })) << snack().toStdString();
    }
}

TEST_F(AlertsScreenAgainstTheStandIn, WritesWhoseAnswersAreLostAreReadBackAndTold)
{
    QStringList writes; // "DELETE /grafana/north-works/…/silence/<id>"
    server.onRequest([&](const QHttpServerRequest &r) {
        const QString path = r.url().path();
        const bool mutation = path.endsWith(QLatin1String("/graphql")) && r.body().contains("updateAlerts");
        const bool write = r.method() != QHttpServerRequest::Method::Get;
        const bool silence = path.contains(QLatin1String("/alertmanager/")) && write;
        const bool mute = path == QLatin1String("/me/alert-mutes") && write;
        if (mutation || silence || mute)
            writes << QString::fromLatin1(r.method() == QHttpServerRequest::Method::Delete ? "DELETE "
                                          : r.method() == QHttpServerRequest::Method::Put  ? "PUT "
                                                                                           : "POST ") +
                          path;
    });
    const auto sentTo = [&](const QString &part) { return int(writes.filter(part).size()); };
    const auto hideSnack = [&] {
        if (auto *host = SolvaneSnackHost::of(app.get()))
            host->dismiss();
    };
    app->router().go(QStringLiteral("/alerts"));
    ASSERT_TRUE(processUntil([&] { return row(QStringLiteral("Pump 3 pressure elevated")); }));

    // Un-shelving answered by a gateway's error: its fault, never a permission.
    // Two silences shelve it: the first deletion is answered 502, the second
    // goes through; the alerts read back show it still shelved.
    fault("DELETE /grafana/*/api/alertmanager/grafana/api/v2/silence/* status=502 count=1");
    AlertRow *pump = row(QStringLiteral("Pump 3 pressure elevated"));
    ASSERT_TRUE(pump && pump->card()->props().onUnshelve);
    ASSERT_EQ(listed(QStringLiteral("Pump 3 pressure elevated"))->silencedBy.size(), 2);
    pump->card()->props().onUnshelve();
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(),
              "Couldn't un-shelve this alarm: the server had a problem and it is still shelved. Try again.");
    EXPECT_EQ(sentTo(QStringLiteral("/silence/")), 2);
    EXPECT_EQ(int(QSet<QString>(writes.begin(), writes.end()).size()), 2) << "each deletion sent once";
    // The row, not only the list, shows what was read back.
    ASSERT_TRUE(processUntil([&] {
        AlertRow *r = row(QStringLiteral("Pump 3 pressure elevated"));
        return r && r->alert().isShelved() && r->alert().silencedBy.size() == 1;
    }));
    hideSnack();

    // Un-shelving whose answer is lost: the silence left is removed, once.
    writes.clear();
    server.faults().clear();
    fault("DELETE /grafana/*/api/alertmanager/grafana/api/v2/silence/* commit_then_drop count=1");
    pump = row(QStringLiteral("Pump 3 pressure elevated"));
    ASSERT_TRUE(pump && pump->card()->props().onUnshelve);
    pump->card()->props().onUnshelve();
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "The answer was lost on the way, but this alarm is no longer shelved.");
    EXPECT_EQ(sentTo(QStringLiteral("/silence/")), 1);
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(QStringLiteral("Pump 3 pressure elevated"));
        return a && !a->isShelved();
    }));
    hideSnack();
    server.faults().clear();

    // Shelving whose answer is lost: the silence is made once, and it shows.
    writes.clear();
    fault("POST /grafana/*/api/alertmanager/grafana/api/v2/silences commit_then_drop count=1");
    AlertRow *warm = row(QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(warm && warm->card()->props().onShelve);
    warm->card()->props().onShelve();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "shelve-option-0") != nullptr; }));
    QTest::mouseClick(findByKey(app.get(), "shelve-option-0"), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "The answer was lost on the way, but this alarm is shelved.");
    EXPECT_EQ(sentTo(QStringLiteral("/silences")), 1);
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(QStringLiteral("Boiler 1 running warm"));
        return a && a->isShelved();
    }));
    hideSnack();

    // Acknowledging whose answer is lost: GoAlert acknowledges once, and it shows.
    writes.clear();
    fault("GRAPHQL /goalert/*/graphql/updateAlerts commit_then_drop count=1");
    const qint64 tank = *listed(QStringLiteral("Tank 2 level high"))->goAlertId;
    row(QStringLiteral("Tank 2 level high"))->card()->props().onAcknowledge();
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "The answer was lost on the way, but this alarm is acknowledged.");
    EXPECT_EQ(sentTo(QStringLiteral("/graphql")), 1);
    int acks = 0;
    for (const sim::AckRecord &r : backend->alerts().book().ackLog())
        acks += r.clientId == QLatin1String("north-works") && r.alertId == tank;
    EXPECT_EQ(acks, 1);
    ASSERT_TRUE(processUntil([&] {
        const auto *a = listed(QStringLiteral("Tank 2 level high"));
        return a && a->acknowledged;
    }));
    hideSnack();

    // Muting for oneself whose answer is lost: the mute is kept once, and the
    // user's mutes read back say so.
    writes.clear();
    fault("PUT /me/alert-mutes commit_then_drop count=1");
    AlertRow *boiler = row(QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(boiler && boiler->card()->props().onMute);
    boiler->card()->props().onMute();
    ASSERT_TRUE(processUntil([&] { return findByKey(app.get(), "alarm-mute-option-0") != nullptr; }));
    QTest::mouseClick(findByKey(app.get(), "alarm-mute-option-0"), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "The answer was lost on the way, but your mute is set.");
    EXPECT_EQ(sentTo(QStringLiteral("PUT /me/alert-mutes")), 1);
    const QString manager =
        backend->accounts().findByEmail(QStringLiteral("manager@demo.vorantis.test"))->userId;
    EXPECT_EQ(backend->alerts().book().mutes(manager).size(), 1);
    ASSERT_TRUE(processUntil([&] {
        AlertRow *r = row(QStringLiteral("Boiler 1 running warm"));
        return r && r->card()->props().mutedText &&
               r->card()->props().mutedText->startsWith(QStringLiteral("Muted for you until "));
    }));
}

} // namespace
} // namespace vo::alert_screens
