// The alerts screen under an alarm flood.
//
// "Body rebuild": the scrolling body holds 500 alerts (a third critical, a
// third acknowledged) and a few breaches on a large screen; each iteration
// changes one alert's summary, as a re-evaluation does, and times the body's
// rebuild with its layout pass (painting is not timed). The counter "widgets"
// is how many rows or headers an iteration made: the keys stay the same, so
// it should be 0. Aim: 8 ms. "A second later" does the same on a clock that
// moves on a second between rebuilds, as the client's does (within one
// minute: each row's age, "5m ago", reads the same; the focus card's evidence
// window moves on).
//
// "Timeline card": a card over 2,000 events (the history's cap) spread over
// the last week, made and laid out at the width it has beside the zones.
// "Timeline new events" times giving an existing card a new list. Aim: 50 ms.

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/alert_screens/alert_list_body.h"
#include "app/features/alert_screens/components/alert_timeline_card.h"
#include "app/features/alerts/alert_history.h"
#include "bench/bench_main.h"
#include "tests/features/alert_screens/alert_screens_fixture.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;
using namespace vo::alert_screens;
using alerts::Alert;
using alerts::AlertSeverity;
namespace fx = vo::alert_screens::test;

constexpr int kAlerts = 500;
constexpr int kEvents = 2000;

void layoutPass()
{
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

alerts::HistoryPreset preset(const QString &id)
{
    for (const alerts::HistoryPreset &p : alerts::historyPresets())
        if (p.id == id)
            return p;
    return {};
}

std::vector<Alert> flood()
{
    std::vector<fx::AlertShape> shapes;
    for (int i = 0; i < kAlerts; ++i)
        shapes.push_back({QString::number(1000 + i), AlertSeverity(i % 3), i % 3 == 1, true, 5 + i});
    return fx::alertsOf(shapes);
}

AlertsBodyInputs bodyInputs(const std::vector<Alert> &alerts)
{
    AlertsBodyInputs in;
    in.alerts = alerts;
    for (int i = 0; i < 6; ++i)
        in.breaches.push_back(fx::breachOf(200 + i, i < 2 ? 95 : 85));
    in.breachRowsOpen = true;
    in.onSeverity = [](AlertSeverity) {};
    in.onToggleBreaches = [] {};
    in.onShowBreaches = [] {};
    in.onPreset = [](const QString &) {};
    in.preset = preset(QStringLiteral("24h"));
    in.inset = 32;
    in.formFactor = SolvaneFormFactor::large;
    return in;
}

void bodyRebuild(benchmark::State &state, bool clockMoves)
{
    fx::ScreenRig rig;
    rig.alerts = flood();
    rig.window->resize(1440, 900);
    auto *column = new QVBoxLayout(rig.window.get());
    auto *body = new AlertsBody(*rig.container, [](const QString &) {});
    column->addWidget(body);
    rig.window->show();
    std::vector<Alert> alerts = rig.alerts;
    body->setInputs(bodyInputs(alerts));
    rig.settle();
    layoutPass();
    const int before = body->widgetsCreated();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Alert &changed = alerts[std::size_t((i++ * 7) % kAlerts)];
        changed.summary = QStringLiteral("Re-evaluated %1").arg(i);
        if (clockMoves)
            rig.clock.set(fx::tenAm().addSecs(1 + i % 50));
        AlertsBodyInputs in = bodyInputs(alerts);
        state.ResumeTiming();
        body->setInputs(std::move(in));
        layoutPass();
        state.PauseTiming();
        QApplication::processEvents(); // paint, untimed
        state.ResumeTiming();
    }
    state.counters["widgets"] =
        benchmark::Counter(double(body->widgetsCreated() - before) / double(std::max(1, i)));
}

void BM_BodyRebuildWithOneAlertChanged(benchmark::State &state)
{
    bodyRebuild(state, false);
}
BENCHMARK(BM_BodyRebuildWithOneAlertChanged)->Unit(benchmark::kMillisecond);

void BM_BodyRebuildWithOneAlertChangedASecondLater(benchmark::State &state)
{
    bodyRebuild(state, true);
}
BENCHMARK(BM_BodyRebuildWithOneAlertChangedASecondLater)->Unit(benchmark::kMillisecond);

std::vector<alerts::AlertTimelineEvent> week(const QDateTime &now)
{
    std::vector<alerts::AlertTimelineEvent> out;
    for (int i = 0; i < kEvents; ++i) {
        alerts::AlertTimelineEvent e;
        e.kind = alerts::AlertTimelineKind(i % 5);
        e.at = now.addSecs(-300LL * i); // one every five minutes: about a week
        e.alertId = QString::number(i % 40);
        e.name = QStringLiteral("Tank %1 level high").arg(i % 40);
        e.severity = AlertSeverity(i % 3);
        e.matched = i % 7 == 0 ? std::optional<bool>(true) : std::nullopt;
        if (e.kind == alerts::AlertTimelineKind::acknowledged || e.kind == alerts::AlertTimelineKind::shelved)
            e.actor = QStringLiteral("shift.lead@north.example");
        if (e.kind == alerts::AlertTimelineKind::shelved)
            e.until = e.at.addSecs(3600);
        if (e.kind == alerts::AlertTimelineKind::resolved)
            e.clearedAfter = std::chrono::minutes(12 + i % 50);
        e.fromHistory = true;
        out.push_back(std::move(e));
    }
    return out;
}

struct TimelineRig {
    fx::ScreenRig rig;
    AlertTimelineCardProps props;

    TimelineRig()
    {
        props.events = week(fx::tenAm());
        props.preset = preset(QStringLiteral("7d"));
        props.onPreset = [](const QString &) {};
        props.now = fx::tenAm();
        rig.window->resize(600, 900);
        rig.window->show();
    }
};

void BM_TimelineCardBuildAndLayout(benchmark::State &state)
{
    TimelineRig t;
    for (auto _ : state) {
        auto *card = new AlertTimelineCard(t.props, t.rig.window.get());
        card->setGeometry(0, 0, 560, card->heightForWidth(560));
        card->show();
        layoutPass();
        state.PauseTiming();
        delete card;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TimelineCardBuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_TimelineNewEvents(benchmark::State &state)
{
    TimelineRig t;
    auto *card = new AlertTimelineCard(t.props, t.rig.window.get());
    card->setGeometry(0, 0, 560, card->heightForWidth(560));
    card->show();
    layoutPass();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AlertTimelineCardProps next = t.props;
        next.events.front().name = QStringLiteral("Changed %1").arg(++i);
        state.ResumeTiming();
        card->setProps(std::move(next));
        card->setGeometry(0, 0, 560, card->heightForWidth(560));
        layoutPass();
    }
}
BENCHMARK(BM_TimelineNewEvents)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
