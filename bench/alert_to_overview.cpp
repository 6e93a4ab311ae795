// A critical alarm fired on the stand-in while the whole client shows "/" of
// north-works, offscreen at 1440 × 900: from the rule firing (its frame on the
// alert socket) until every surface of the overview tells it, the hero naming
// it, the alarm band leading with its card, the stat strip and the rail badge
// counting it, and the screen painted once with it. Budget: 250 ms (an HMI
// shows a new alarm within a second).

#include "app/app.h"
#include "app/bootstrap.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_screen.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/shell/shell_alert_badge.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "bench/bench_main.h"
#include "bench/support/bench_client.h"
#include "lib/router/router.h"
#include "sim/alerts/alert_book.h"
#include "sim/backend.h"
#include "tests/app/composed_app.h"
#include "tests/support/event_loop.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vo;

const QString kSite = QStringLiteral("north-works");

// A signed-in operator on a settled overview.
struct Client : bench::BenchClient {
    Client()
        : BenchClient(QSize(1440, 900), alertSourceOverrides())
    {
        vo::test::processUntil([&] { return settled(); }, 20000);
    }

    QWidget *page() const
    {
        auto *screen = app->findChild<overview::CommandCenterScreen *>();
        return screen && screen->isVisible() ? screen->body() : nullptr;
    }

    bool settled() const
    {
        const overview::OverviewSnapshotPtr s = container->read(overview::overviewSnapshotProvider);
        return page() && s && !s->isStale && s->panelCount > 0 && s->settledCount == s->panelCount &&
               container->read(alerts::activeAlertsProvider).hasValue();
    }

    // The hero names the alarm, the band's card is its panel's, the counts
    // and the badge have it.
    bool tells(const QString &name, int panelId, int critical) const
    {
        const KardelHeroState hero = container->read(overview::overviewHeroStateProvider);
        const auto *alarm = std::get_if<KardelHeroAlarm>(&hero.value());
        if (!alarm || alarm->worstLabel != name || alarm->alarms != critical)
            return false;
        auto *band = page()->findChild<overview::AlarmBand *>();
        if (!band || band->displayKeys().value(0) != QStringLiteral("p:") + QString::number(panelId))
            return false;
        const auto badge = container->read(shellAlertBadgeProvider);
        return badge && badge->count == container->read(overview::alarmConditionsProvider)->unackedCount;
    }
};

void BM_AlertToOverview(benchmark::State &state)
{
    auto client = std::make_unique<Client>();
    if (!client->settled()) {
        state.SkipWithError("the overview did not settle");
        return;
    }
    sim::AlertBook &book = client->backend->alerts().book();
    const QStringList rules{QStringLiteral("Pump 1 pressure high"), QStringLiteral("Boiler 2 temperature high"),
                            QStringLiteral("Tank 1 level high"), QStringLiteral("Pump 2 pressure high"),
                            QStringLiteral("Main flow high")};
    QImage image;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = rules[next++ % rules.size()];
        const sim::AlertRule *rule = book.findRule(*book.site(kSite), name);
        const int critical = client->container->read(overview::alarmConditionsProvider)->critical() + 1;
        state.ResumeTiming();

        if (!rule || book.fire(kSite, name) != sim::AlertBook::Outcome::done) {
            state.SkipWithError("the rule did not fire");
            return;
        }
        if (!vo::test::processUntil([&] { return client->tells(name, rule->panelId, critical); }, 10000)) {
            state.SkipWithError("the overview did not tell the new alarm");
            return;
        }
        QWidget *page = client->page();
        bench::paintOnce(page, image);

        // Quiet again before the next one.
        state.PauseTiming();
        book.resolve(kSite, name);
        vo::test::processUntil(
            [&] { return client->container->read(overview::alarmConditionsProvider)->critical() < critical; },
            10000);
        state.ResumeTiming();
    }
    client.reset();
    vo::test::drainEvents();
}
BENCHMARK(BM_AlertToOverview)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(5))->UseRealTime();

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QApplication>(argc, argv); }
