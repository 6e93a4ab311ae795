/*
 * Runs the client against a simulated backend in the same process, over a loopback port. The
 * backend's clock and the client's dashboard window both read simNow, so moving that one field
 * moves both sides together. startClient builds a container, signs in and subscribes to the
 * snapshot, the alarm conditions and the health breakdown, which the reading helpers then take
 * from that container. Preferences, keychain and cache directory outlive a container, so a stop
 * followed by a start behaves as a restart of the client.
 */
#include "tests/features/overview/overview_standin_fixture.h"

#include "app/bootstrap.h"
#include "app/data/grafana/time_range.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/auth/auth_notifier.h"
#include "sim/backend.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"

namespace vo::overview {

OverviewAgainstTheStandIn::OverviewAgainstTheStandIn()
{
    server.onReply([this](const QByteArray &method, const QString &path, int) {
        requests << QString::fromLatin1(method) + QLatin1Char(' ') + path;
    });
    server.listenLoopback();
    server.faults().setTimers(faultTimers);
    // The clock reads simNow at each call instead of copying it, so a later change takes effect at
    // once. simNow is declared before the server and the backend and so is destroyed after both.
    backend = std::make_unique<sim::Backend>(
        server, sim::Backend::Options{.seed = 1, .clock = [this] { return simNow; }});
    simNow = QDateTime::currentDateTimeUtc();
}

OverviewAgainstTheStandIn::~OverviewAgainstTheStandIn()
{
    // The client winds down here while the server, the backend and simNow, which its clock
    // override reads through this, still exist.
    stopClient();
}

void OverviewAgainstTheStandIn::tankTwoBreaching()
{
    const sim::Site *site = backend->plant().site(kStandInSite);
    const sim::Signal *tank = site->signal(QStringLiteral("tank2_level"));
    // Integer division rounds down to the whole minute: 125000 ms gives 2 * 60000 = 120000.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000;
    for (qint64 t = start; t < start + 24 * 3'600'000; t += 10'000) {
        // Tank 2 high, and no other instrument at its alarm limit but those
        // of the plant's standing situation: its alarm is the one that moves.
        bool high = true;
        // 25 samples, ten seconds apart, cover two minutes either side of t; the first one that
        // fails ends the window.
        for (qint64 d = -120'000; d <= 120'000 && high; d += 10'000) {
            high = backend->plant().value(*site, *tank, t + d) >= 91;
            // Only instruments whose alarm lies above their warning are compared, because the test
            // below treats the alarm as an upper limit. One with warning 20 and alarm 10 is passed
            // over.
            for (const sim::Signal &other : site->instruments)
                if (high && &other != tank && other.kind != sim::Signal::Kind::valve &&
                    other.alarm > other.warn && !backend->plant().standing(*site, other, t + d))
                    high = backend->plant().value(*site, other, t + d) < other.alarm;
        }
        if (high) {
            simNow = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
            return;
        }
    }
    FAIL() << "tank 2 never breaches within a day";
}

void OverviewAgainstTheStandIn::startClient(const std::function<void()> &signedIn)
{
    // The subscriptions belong to the previous container, so they go before it is replaced.
    subs.clear();
    auto overrides = vo::test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain);
    for (auto &o : alertSourceOverrides()) // the alerts of the site's alert manager and GoAlert
        overrides.push_back(std::move(o));
    // The dashboards' window ends at the stand-in's time, which asks for its readings then.
    overrides.push_back(timeRangeClockProvider.overrideWithValue(TimeRangeClock([this] { return simNow; })));
    container = std::make_unique<reactive::Container>(std::move(overrides));
    subs.push_back(container->listen(authProvider, [](const auto &) {}));
    vo::test::signInDemoOperator(*container);
    // The callback runs before the overview is watched, so a clock moved in it already holds for
    // the overview's first requests.
    if (signedIn)
        signedIn();
    subs.push_back(container->listen(overviewSnapshotProvider, [](const auto &) {}));
    subs.push_back(container->listen(alarmConditionsProvider, [](const auto &) {}));
    subs.push_back(container->listen(overviewHealthBreakdownProvider, [](const auto &) {}));
}

void OverviewAgainstTheStandIn::stopClient()
{
    subs.clear();
    vo::test::endClient(container);
}

OverviewSnapshotPtr OverviewAgainstTheStandIn::snapshot()
{
    return container->read(overviewSnapshotProvider);
}

AlarmBandBody OverviewAgainstTheStandIn::ledgerBand()
{
    AlarmBandInputs in;
    in.layout = AlarmBandLayout::ledger;
    in.dashboardUid = kStandInOverview;
    in.hasDrillPanel = true;
    // The inputs take a plain pointer, so this shared pointer must live until the band has been
    // built.
    const OverviewSnapshotPtr s = snapshot();
    in.snapshot = s.get();
    const auto &alertsValue = container->read(alerts::activeAlertsProvider);
    in.activeAlerts = alertsValue.valueOrNull();
    in.conditions = container->read(alarmConditionsProvider);
    in.now = simNow;
    return alarmBandBodyFor(in);
}

bool OverviewAgainstTheStandIn::liveAndSettled()
{
    const OverviewSnapshotPtr s = snapshot();
    // Without the test for a positive panel count, a snapshot with no panels would pass as
    // settled, 0 being equal to 0.
    return s && !s->isStale && s->panelCount > 0 && s->settledCount == s->panelCount;
}

void OverviewAgainstTheStandIn::fault(const char *text)
{
    sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
    // A rule that does not parse ends this method with the parser's message, before the empty
    // result is dereferenced.
    ASSERT_TRUE(p.rule) << p.error.toStdString();
    server.faults().add(std::move(*p.rule));
}

} // namespace vo::overview
