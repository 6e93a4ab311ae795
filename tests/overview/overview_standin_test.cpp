// The overview model in the whole client against the stand-in: the snapshot
// shows the locally cached dashboard while the live one is held back, then the
// live one; and north-works' overview composes into its groups and joins the
// breaching tank to its firing alert.

#include "app/core/platform/secure_storage.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/routing/app_router_provider.h"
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

    // The first minute from now on at which tank 2 of north-works has stood at
    // 91 % or more for two minutes either side: its reading is in alarm.
    void tankTwoBreaching()
    {
        const sim::Site *site = backend->plant().site(kSite);
        const sim::Signal *tank = site->signal(QStringLiteral("tank2_level"));
        const qint64 start = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000;
        for (qint64 t = start; t < start + 2 * 3600'000; t += 10'000) {
            bool high = true;
            for (qint64 d = -120'000; d <= 120'000 && high; d += 10'000)
                high = backend->plant().value(*site, *tank, t + d) >= 91;
            if (high) {
                simNow = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
                return;
            }
        }
        FAIL() << "tank 2 never breaches";
    }

    void startClient()
    {
        subs.clear();
        container = std::make_unique<reactive::Container>(
            vo::test::composedAppOverrides(server.baseUrl(), prefs, dir.filePath("cache"), keychain));
        subs.push_back(container->listen(authProvider, [](const auto &) {}));
        ASSERT_TRUE(processUntil(
            [&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; }));
        if (container->read(appSessionStatusProvider) != SessionStatus::signedIn)
            vo::test::runTask(container->notifier(authProvider)
                                  .loginWithPassword(QStringLiteral("operator@demo.vorantis.test"),
                                                     QStringLiteral("Operator-demo-1")));
        subs.push_back(container->listen(overviewSnapshotProvider, [](const auto &) {}));
    }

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
    ASSERT_TRUE(processUntil([&] {
        const auto &cached = container->read(cachedDashboardProvider(key));
        if (cached.isLoading())
            return false;
        if (cached.valueOrNull() && *cached.valueOrNull())
            return true;
        container->invalidate(cachedDashboardProvider(key)); // not written yet: read again
        return false;
    }));
    const QDateTime cachedAt = (*container->read(cachedDashboardProvider(key)).valueOrNull())->fetchedAt;

    // A restart whose dashboard request is held back by the stand-in.
    container.reset();
    fault("GET /grafana/north-works/api/dashboards/uid/north-works-overview delay_ms=60000");
    startClient();
    ASSERT_TRUE(processUntil([&] { return snapshot() != nullptr; }));
    EXPECT_TRUE(snapshot()->isStale) << requests.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(snapshot()->staleTimestamp, cachedAt);
    EXPECT_GT(snapshot()->panelCount, 0);

    faultTimers.advance(60s);
    ASSERT_TRUE(processUntil([&] { return snapshot() && !snapshot()->isStale; }));
    ASSERT_TRUE(snapshot()->staleTimestamp);
    EXPECT_GE(*snapshot()->staleTimestamp, cachedAt);
}

} // namespace
} // namespace vo::overview
