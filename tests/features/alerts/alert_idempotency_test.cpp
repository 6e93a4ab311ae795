// The alert writes against the stand-in, with its faults: each write is sent
// once, one whose answer was lost is not sent again, and the lists tell the
// truth afterwards, however many pages GoAlert's part of them takes. And
// the live sync's desktop notifications, down to the calls a notification
// daemon on the session bus receives.

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/deep_links/navigation_target.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/http_clients.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/app_lifecycle.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/push/local_notifier.h"
#include "app/core/push/push_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_socket.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "host/plugins/local_notifications_plugin.h"
#include "sim/alerts/alert_peers.h"
#include "lib/json/value_text.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/dbus_mock.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/task_outcome.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::alerts {
namespace {

using test::processUntil;

// Hands out the one token it was built with. A forced refresh returns that same token and a forced
// logout leaves it in place, so no request in these tests can be rescued by a newer token.
class StandInSession final : public AuthTokenController {
public:
    explicit StandInSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

// Gives a task without a result the value true, so that settle has something to report. If the
// task throws, co_await rethrows before the co_return and the outcome holds an error and no value,
// which is what EXPECT_TRUE on the outcome's value tells apart.
QCoro::Task<bool> done(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The one site of these tests. It appears in request paths, as the clientId of fired alerts and as
// the first half of a notification tag.
const QString kSite = QStringLiteral("north-works");

// Signs in to the simulated server and builds the alert source over HTTP clients as the app makes
// them. Two hand-driven clocks split the waiting: backoff runs the transport's retries, while time
// runs its timeouts, the server's fault timers and the source's own notion of now.
class AlertWritesAgainstTheStandIn : public ::testing::Test {
protected:
    test::SimHarness sim;
    // The clients' requests may outlive the test (see lastingClock).
    test::FakeClock &backoff = test::lastingClock();
    // Kept apart from backoff so that settle can skip through retry waits without also firing a
    // timeout or a server fault, or changing the hour the source works with.
    test::FakeClock &time = test::lastingClock();
    QByteArray token;
    std::unique_ptr<GrafanaGoAlertSource> source;

    ~AlertWritesAgainstTheStandIn() override
    {
        // The source was built on the time clock, so it goes before either clock is retired.
        source.reset();
        time.retire();
        backoff.retire();
    }

    void SetUp() override
    {
        // The client's clock starts at the simulated server's hour, so times such as a shelve's
        // end mean the same on both sides.
        time.set(sim.now);
        sim.server().faults().setTimers(time);
        token = sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"))
                    .idToken;
        // A fatal failure in SetUp keeps the test body from running, so a failed sign-in shows up
        // here and not as a puzzling error in a later request.
        ASSERT_FALSE(token.isEmpty());
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<StandInSession>(token);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("0123456789abcdef0123456789abcdef");
        };
        // Retries wait on the clock that settle advances. Timeouts use the other one, which stands
        // still unless a test moves it, so a slow machine can't turn a pending request into a
        // timeout.
        d.timers = &backoff;
        d.timeoutTimers = &time;
        auto orbend = makeOrbendHttp(d);
        source = std::make_unique<GrafanaGoAlertSource>(makeSiteApiHttp(d, kSite),
                                                        goAlertClientFor(orbend, kSite), orbend, kSite, time);
    }

    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        // ASSERT leaves only this helper. After a rule that doesn't parse, the test is marked as
        // failed but runs on without the fault.
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }

    // Runs a task to its end, letting the transport's retries come due.
    template <typename T> std::shared_ptr<test::TaskOutcome<T>> settle(QCoro::Task<T> task)
    {
        auto out = test::startTask(std::move(task));
        // Fake clocks don't move by themselves, so a request waiting to retry would wait forever.
        // Each round runs events until the task ends or a retry timer is waiting, then jumps
        // exactly to the next due time. A failure is kept in the outcome and not thrown, so the
        // caller must look at it.
        while (!out->done) {
            processUntil([&] { return out->done || backoff.pendingTimers() > 0; });
            // Checked again because the wait above also ends when the task is done; timers left by
            // other work are then not touched.
            if (!out->done && backoff.untilNextDue())
                backoff.advance(*backoff.untilNextDue());
        }
        return out;
    }

    std::vector<Alert> alerts()
    {
        auto out = settle(source->activeAlerts());
        // A failed read becomes an empty list, so callers notice it when find returns null.
        return out->value.value_or(std::vector<Alert>{});
    }

    // Returns the first alert of that name, or null. The pointer leads into the given list, so
    // callers keep the list in a local variable and copy the alert before they read a new list.
    const Alert *find(const std::vector<Alert> &list, const QString &name)
    {
        for (const Alert &a : list)
            if (a.alertname == name)
                return &a;
        return nullptr;
    }

    // How many acknowledgements GoAlert applied to this alert.
    int acksOf(qint64 alertId)
    {
        const auto r = sim.get(QStringLiteral("/sim/alerts/acks?clientId=") + kSite);
        int n = 0;
        // Counts on the server's side, so it tells what was applied whatever the client was told.
        // The ids are compared as text.
        for (const auto &a : r.json().at("acks").as_array())
            if (json::valueText(a.at("alertId")) == QString::number(alertId))
                ++n;
        return n;
    }
};

TEST_F(AlertWritesAgainstTheStandIn, AcknowledgingTwiceAcknowledgesOnce)
{
    const auto list = alerts();
    const Alert *tank = find(list, QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(tank);
    ASSERT_TRUE(tank->canAcknowledge());
    // Both calls below send this same copy, which still says the alert is unacknowledged. The
    // second one therefore really reaches for the write and doesn't stop at a refreshed state.
    const Alert target = *tank;
    EXPECT_TRUE(settle(done(source->acknowledge(target)))->value);
    // The second one finds it acknowledged: GoAlert changes nothing, and that is no failure.
    EXPECT_TRUE(settle(done(source->acknowledge(target)))->value);
    // Two successful calls, one applied acknowledgement.
    EXPECT_EQ(acksOf(*target.goAlertId), 1);
    const auto listAfter = alerts();
    const Alert *after = find(listAfter, QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->acknowledged);
    EXPECT_EQ(after->ackBy, "operator@demo.vorantis.test");
}

TEST_F(AlertWritesAgainstTheStandIn, AnAcknowledgementWhoseAnswerWasLostIsNotSentAgain)
{
    const auto list = alerts();
    const Alert *tank = find(list, QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(tank);
    const Alert target = *tank;
    // Counts what arrives at the server, before any fault changes the answer. The body check
    // leaves out the GraphQL reads that share the path.
    int mutations = 0;
    sim.server().onRequest([&](const QHttpServerRequest &r) {
        mutations += r.url().path().endsWith(QLatin1String("/graphql")) && r.body().contains("updateAlerts");
    });
    // The server applies the write and then cuts the connection without an answer. With count=1 a
    // second send would meet no fault and succeed, so it would show up as two mutations and no
    // error.
    fault("GRAPHQL /goalert/*/graphql/updateAlerts commit_then_drop count=1");
    // settle would also let a retry's wait come due, so a resend would have its chance to happen
    // before the count is checked.
    const auto out = settle(done(source->acknowledge(target)));
    // The caller reads the alerts back; the source sends it once and says it was lost.
    ASSERT_TRUE(out->error);
    // The type of the error is all that matters here, so the check on its content is empty.
    EXPECT_TRUE(out->failedWith<NetworkException>([](const NetworkException &) {}));
    EXPECT_EQ(mutations, 1);
    // The write took effect although the caller got an error, which is why reading the list again
    // is the way to learn the outcome.
    EXPECT_EQ(acksOf(*target.goAlertId), 1);
    const auto listed = alerts();
    const Alert *after = find(listed, QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->acknowledged);
}

TEST_F(AlertWritesAgainstTheStandIn, EveryOpenIncidentPastTheFirstPageIsListedAndCanBeAcknowledged)
{
    // Incidents that GoAlert's other integrations opened: pages of them.
    sim::AlertBook::SiteBook &book = *sim.backend().alerts().book().site(kSite);
    QList<qint64> opened;
    for (int k = 0; k < 250; ++k) {
        sim::GoAlertIncident i;
        // Taken from the book's own counter, so these ids can't clash with incidents the server
        // opens later.
        i.id = book.nextIncidentId++;
        i.summary = QStringLiteral("Sensor %1 offline").arg(k);
        // Every third incident, starting with k = 0, is already acknowledged: 84 of the 250, which
        // leaves 166 open for acknowledgement. Both states must come through the paging.
        i.status =
            k % 3 ? sim::GoAlertIncident::Status::unacknowledged : sim::GoAlertIncident::Status::acknowledged;
        // Ids rise with k while creation times fall: k = 249 has the highest id of the batch and
        // lies 249 seconds before now.
        i.createdAtMs = time.now().toMSecsSinceEpoch() - k * 1000;
        book.incidents.push_back(i);
        opened << i.id;
    }

    const auto list = alerts();
    QList<qint64> listed;
    // Alerts without a GoAlert incident have no id to compare and are skipped.
    for (const Alert &a : list)
        if (a.goAlertId)
            listed << *a.goAlertId;
    // Exactly one, not at least one: a page that was never fetched gives 0, and two pages that
    // overlap give 2.
    for (const qint64 id : opened)
        EXPECT_EQ(listed.count(id), 1) << id;
    // The alert that was there before the 250 were added must still be listed and open for
    // acknowledgement among them.
    ASSERT_TRUE(find(list, QStringLiteral("Tank 2 level high")));
    EXPECT_TRUE(find(list, QStringLiteral("Tank 2 level high"))->canAcknowledge());

    // The oldest unacknowledged incident comes on GoAlert's second page.
    const Alert *oldest = find(list, QStringLiteral("Sensor 1 offline"));
    ASSERT_TRUE(oldest);
    ASSERT_TRUE(oldest->canAcknowledge());
    const Alert target = *oldest;
    EXPECT_TRUE(settle(done(source->acknowledge(target)))->value);
    EXPECT_EQ(acksOf(*target.goAlertId), 1);
    const auto listAfter = alerts();
    const Alert *after = find(listAfter, QStringLiteral("Sensor 1 offline"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->acknowledged);
}

TEST_F(AlertWritesAgainstTheStandIn, AShelveWhoseAnswerWasLostIsNotSentAgain)
{
    const auto list = alerts();
    const Alert *warm = find(list, QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(warm);
    // It must start unshelved, or the check at the end would pass without this write.
    ASSERT_FALSE(warm->isShelved());
    const Alert target = *warm;
    // Read straight from the simulated Grafana, past the source under test. Only the difference to
    // the later count is used, so silences that already exist don't matter.
    const auto before =
        sim.get(QStringLiteral("/grafana/") + kSite + "/api/alertmanager/grafana/api/v2/silences", token);
    fault("POST /grafana/*/api/alertmanager/grafana/api/v2/silences commit_then_drop count=1");
    const auto out = settle(
        done(source->silence(target, QStringLiteral("operator@demo.vorantis.test"), sim.now.addSecs(7200))));
    // The user is told; nothing is sent a second time.
    ASSERT_TRUE(out->error);
    EXPECT_TRUE(out->failedWith<NetworkException>(
        [](const NetworkException &e) { EXPECT_FALSE(e.message().isEmpty()); }));
    const auto after =
        sim.get(QStringLiteral("/grafana/") + kSite + "/api/alertmanager/grafana/api/v2/silences", token);
    // One more silence means the lost write was applied and not repeated; a resend would make it
    // two more.
    EXPECT_EQ(after.json().as_array().size(), before.json().as_array().size() + 1);
    // The refreshed list shows it shelved, as it is.
    const auto refreshed = alerts();
    const Alert *shelved = find(refreshed, QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(shelved);
    EXPECT_TRUE(shelved->isShelved());
    EXPECT_EQ(shelved->shelvedBy, "operator@demo.vorantis.test");
}

// Notifications as the desktop keeps them: one per tag.
class DesktopNotifications final : public LocalNotifier {
public:
    QCoro::Task<> show(QString title, QString, std::optional<QString>, std::optional<QString> tag) override
    {
        // Counts every call, while the map keeps one entry per tag. A second notification with the
        // same tag would be invisible in the map and shows only in this count. Without a tag, the
        // title serves as the key.
        ++shows;
        shown[tag.value_or(title)] = title;
        co_return;
    }
    QCoro::Task<QStringList> activeTags() override { co_return QStringList(shown.keys()); }
    QCoro::Task<> cancelByTag(QString tag) override
    {
        shown.remove(tag);
        co_return;
    }
    QMap<QString, QString> shown;
    int shows = 0;
};

// The client's alert live sync, signed in as the fixture's user, showing its
// notifications through the given notifier.
struct LiveSyncClient {
    // The clocks come first because members are destroyed in reverse order: the subscriptions end,
    // then the container, the source and the socket go, and only then the clocks they were given.
    test::FakeClock wsClock;
    test::FakeClock syncClock; // the live sync's own retries
    std::shared_ptr<ManualAppLifecycle> lifecycle = std::make_shared<ManualAppLifecycle>();
    std::shared_ptr<OrbendAlertSocket> socket;
    std::shared_ptr<AlertSource> alertSource;
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription listSub, syncSub;
};

// Builds the client and returns at once, before the socket is open or the list is read. Callers
// wait for the states they need, and a fault meant for the first connection has to be added before
// this call.
std::unique_ptr<LiveSyncClient> startLiveSync(test::SimHarness &sim, const QByteArray &token,
                                              test::FakeClock &backoff, test::FakeClock &time,
                                              std::shared_ptr<LocalNotifier> notifier)
{
    // On the heap because the socket and the container are given the addresses of its clocks,
    // which must stay put when the client is handed to the caller.
    auto client = std::make_unique<LiveSyncClient>();
    HttpClientDeps d;
    d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
    d.tokens = std::make_shared<StandInSession>(token);
    d.refreshHttp = makeRefreshHttp(&time);
    d.deviceId = []() -> QCoro::Task<QString> {
        co_return QStringLiteral("0123456789abcdef0123456789abcdef");
    };
    d.timers = &backoff;
    d.timeoutTimers = &time;
    auto orbend = makeOrbendHttp(d);
    const QString idToken = QString::fromLatin1(token);
    test::FakeClock *wsClock = &client->wsClock;
    client->socket = std::make_shared<OrbendAlertSocket>(
        alertsWsUrl(sim.server().baseUrl().toString()),
        [idToken]() -> QCoro::Task<std::optional<QString>> { co_return idToken; },
        [wsClock](const QUrl &url, const std::optional<QString> &t) {
            return connectAlertChannel(url, t, wsClock);
        },
        *wsClock);
    client->alertSource = std::make_shared<GrafanaGoAlertSource>(
        makeSiteApiHttp(d, kSite), goAlertClientFor(orbend, kSite), orbend, kSite, time);
    client->container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        alertSocketProvider.overrideWithValue(std::shared_ptr<AlertSocket>(client->socket)),
        localNotifierProvider.overrideWithValue(std::move(notifier)),
        alertSourceProvider.overrideWithValue(client->alertSource),
        appLifecycleProvider.overrideWithValue(std::shared_ptr<AppLifecycle>(client->lifecycle)),
        pushSupportedProvider.overrideWithValue(false),
        activeSiteProvider.overrideWithValue(std::optional<Site>(Site{"North Works", kSite})),
        orbendHttpProvider.overrideWithValue(orbend),
        onlineStatusProvider.overrideWith([](reactive::Ref &, reactive::Emitter<bool> send) { send(true); }),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&client->syncClock)),
    });
    // Both subscriptions are held by the client for as long as it lives. Their callbacks do
    // nothing, since the tests read the current state from the container.
    client->listSub = client->container->listen(activeAlertsProvider, [](const auto &) {});
    client->syncSub = client->container->listen(alertLiveSyncProvider, [](const auto &) {});
    return client;
}

TEST_F(AlertWritesAgainstTheStandIn, TheLiveSyncCatchesUpWithWhatHappenedWhileItWasAway)
{
    auto notifications = std::make_shared<DesktopNotifications>();
    auto client = startLiveSync(sim, token, backoff, time, notifications);
    auto &socket = client->socket;
    auto &lifecycle = client->lifecycle;
    auto &alertSource = client->alertSource;
    reactive::Container &container = *client->container;
    ASSERT_TRUE(processUntil([&] { return socket->isConnected(); }));
    ASSERT_TRUE(processUntil([&] { return container.read(activeAlertsProvider).hasValue(); }));

    // A frame sent twice is one notification.
    fault("WS /ws/alerts duplicate count=1");
    const auto fired = sim.postJson(QStringLiteral("/sim/alerts/fire"),
                                    {{"clientId", kSite.toStdString()}, {"rule", "Pump 1 pressure high"}});
    ASSERT_EQ(fired.status, 200) << fired.body.toStdString();
    // A tag is the site and the alert id joined by a colon, such as north-works:42 for alert 42.
    const QString pumpTag = kSite + u':' + json::valueText(fired.json().at("alertId"));
    ASSERT_TRUE(processUntil([&] { return notifications->shown.contains(pumpTag); }));
    // Lets the duplicate frame be handled before the count is taken; otherwise one show could just
    // mean that the second frame hadn't been reached yet.
    test::drainEvents();
    EXPECT_EQ(notifications->shows, 1);

    // Away: the pump alert is acknowledged elsewhere and another rule fires.
    lifecycle->set(AppLifecycleState::paused);
    // The socket has to be down before anything else happens. Otherwise the coming changes could
    // arrive as live frames and the catch-up would not be what is tested.
    ASSERT_TRUE(processUntil([&] { return socket->isStopped() && !socket->isConnected(); }));
    std::optional<Alert> pump;
    // The list's refresh after the firing may still be under way, so this waits until the pump
    // alert is in it. The alert is copied out because the container may replace its list.
    ASSERT_TRUE(processUntil([&] {
        if (auto *v = container.read(activeAlertsProvider).valueOrNull())
            for (const Alert &a : *v)
                if (a.alertname == "Pump 1 pressure high")
                    pump = a;
        return pump.has_value();
    }));
    // Goes to the source directly and not through the container, in place of someone acting
    // elsewhere.
    EXPECT_TRUE(settle(done(alertSource->acknowledge(*pump)))->value);
    const auto second = sim.postJson(QStringLiteral("/sim/alerts/fire"),
                                     {{"clientId", kSite.toStdString()}, {"rule", "Main flow high"}});
    ASSERT_EQ(second.status, 200) << second.body.toStdString();
    const QString flowTag = kSite + u':' + json::valueText(second.json().at("alertId"));

    lifecycle->set(AppLifecycleState::resumed);
    // The catch-up has to work in both directions: add what was fired in the gap and take away
    // what was acknowledged in it.
    ASSERT_TRUE(processUntil(
        [&] { return notifications->shown.contains(flowTag) && !notifications->shown.contains(pumpTag); }));
    ASSERT_TRUE(processUntil([&] {
        auto *v = container.read(activeAlertsProvider).valueOrNull();
        // While a refresh runs, the container can still hold the older list, so a value counts
        // only once loading is over.
        if (!v || container.read(activeAlertsProvider).isLoading())
            return false;
        bool flow = false, pumpAcked = false;
        for (const Alert &a : *v) {
            flow = flow || a.alertname == "Main flow high";
            pumpAcked = pumpAcked || (a.alertname == "Pump 1 pressure high" && a.acknowledged);
        }
        return flow && pumpAcked;
    }));
}

TEST_F(AlertWritesAgainstTheStandIn, AnAlertFiredWhileTheSocketWasDownIsNotifiedOnceTheCatchUpCanRead)
{
    // Added before the client starts, so that its first connection meets this rule and it sits at
    // index 0 of the server's rules. The five seconds run on the time clock, so the drop comes
    // when the test advances it.
    fault("WS /ws/alerts drop_after_s=5 count=1");
    auto notifications = std::make_shared<DesktopNotifications>();
    auto client = startLiveSync(sim, token, backoff, time, notifications);
    ASSERT_TRUE(processUntil([&] { return client->socket->isConnected(); }));
    // Its build is over once it has read what later gaps are measured against.
    ASSERT_TRUE(processUntil([&] { return client->container->read(alertLiveSyncProvider).hasValue(); }));
    ASSERT_TRUE(processUntil([&] { return client->container->read(activeAlertsProvider).hasValue(); }));

    // The socket drops, and the backend's open alerts answer busy eight
    // times: the reopen's catch-up and the list's refresh each meet four
    // (the transport retries three times), so the catch-up fails once.
    fault("GET /me/alerts status=503 count=8");
    time.advance(5s);
    // The alert must be fired only after the client has noticed the drop, or its frame could still
    // arrive over the old connection.
    ASSERT_TRUE(processUntil([&] { return !client->socket->isConnected(); }));
    const auto fired = sim.postJson(QStringLiteral("/sim/alerts/fire"),
                                    {{"clientId", kSite.toStdString()}, {"rule", "Pump 1 pressure high"}});
    ASSERT_EQ(fired.status, 200) << fired.body.toStdString();
    const QString tag = kSite + u':' + json::valueText(fired.json().at("alertId"));

    client->wsClock.advance(1s); // the socket's back-off is over: it opens again
    ASSERT_TRUE(processUntil([&] { return client->socket->isConnected(); }));
    // Let every wait that is due come due, as long as one is waiting.
    for (int step = 0; step < 40 && !notifications->shown.contains(tag); ++step) {
        // Gives up when neither the notification nor a waiting timer turns up within the limit.
        // Together with the 40 steps this ends the loop even if the notification never comes, and
        // the checks below then report it.
        if (!processUntil(
                [&] {
                    return notifications->shown.contains(tag) || backoff.pendingTimers() > 0 ||
                           client->syncClock.pendingTimers() > 0;
                },
                3000))
            break;
        // One clock moves per step, and the transport's goes first: the retries inside a read are
        // used up before the live sync's own wait for a new attempt is skipped.
        if (const auto due = backoff.untilNextDue())
            backoff.advance(*due);
        else if (const auto due = client->syncClock.untilNextDue())
            client->syncClock.advance(*due);
    }
    EXPECT_TRUE(notifications->shown.contains(tag)) << "the alert of the gap was never notified";
    EXPECT_TRUE(notifications->shown.value(tag).contains(QStringLiteral("Pump 1 pressure high")))
        << notifications->shown.value(tag).toStdString();
    // Index 1 is the busy rule, the second one added in this test.
    EXPECT_EQ(sim.server().faults().rules().at(1).hits, 8) << "every busy answer was met";
    EXPECT_EQ(client->syncClock.pendingTimers(), 0) << "caught up: no retry is left waiting";
    test::drainEvents();
    EXPECT_EQ(notifications->shows, 1);
}

// The whole way a desktop notification goes on Linux: the alert socket's
// frame, the live sync, the notifier, the host's plug-in and the session bus.
TEST_F(AlertWritesAgainstTheStandIn,
       AFiringRuleRaisesADesktopNotificationThatAnAcknowledgementElsewhereRemoves)
{
    // A notification daemon as the desktop has one, whose call log tells
    // what the client asked of it.
    test::DbusMock daemon(QStringLiteral("notification_daemon"),
                          QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/org/freedesktop/Notifications"));
    ASSERT_TRUE(daemon.ready()) << daemon.problem.toStdString();
    // The client reaches the desktop's session bus, as it does when started.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.address.toUtf8());
    // Declared before the notifier and the client, and so destroyed after them: the notifier keeps
    // a pointer to it.
    platform::ChannelRegistry registry;
    registry.registerChannel(std::make_shared<host::LocalNotificationsPlugin>());
    auto notifier = std::make_shared<PluginLocalNotifier>(&registry);
    // Run to its end before the live sync starts, so the first alert finds the notifier set up.
    test::runTask(notifier->initialize());
    QStringList taps;
    QObject::connect(notifier.get(), &LocalNotifier::taps, [&](const QString &payload) { taps << payload; });

    auto client = startLiveSync(sim, token, backoff, time, notifier);
    ASSERT_TRUE(processUntil([&] { return client->socket->isConnected(); }));

    const auto fired = sim.postJson(QStringLiteral("/sim/alerts/fire"),
                                    {{"clientId", kSite.toStdString()}, {"rule", "Pump 1 pressure high"}});
    ASSERT_EQ(fired.status, 200) << fired.body.toStdString();
    const QString alertId = json::valueText(fired.json().at("alertId"));
    QString summary;
    // The expected title is the summary the backend itself lists for this alert. If the alert
    // isn't in the list the summary stays empty, and the check below stops the test.
    for (const OpenAlert &a : openAlertsFrom(sim.get(QStringLiteral("/me/alerts"), token).json()))
        if (a.clientId == kSite && a.alertId == alertId)
            summary = a.summary;
    ASSERT_TRUE(summary.contains(QStringLiteral("Pump 1 pressure high"))) << summary.toStdString();

    QList<test::DbusMock::Call> notifies;
    // The condition also stores the calls it found, so the checks that follow look at the same log
    // that ended the wait.
    ASSERT_TRUE(
        processUntil([&] { return !(notifies = daemon.callsOf(QStringLiteral("Notify"))).isEmpty(); }));
    ASSERT_EQ(notifies.size(), 1);
    const QVariantList &n = notifies.first().args;
    // Notify takes eight arguments; those checked below are the id of the notification to replace
    // (1), the summary (3) and the body (4).
    ASSERT_EQ(n.size(), 8);
    EXPECT_EQ(n[1].toUInt(), 0u) << "a new alert replaces no notification";
    EXPECT_EQ(n[3].toString(), summary);
    EXPECT_EQ(n[4].toString(), QString());
    // The daemon numbers its notifications from 1: this one is the first.
    const uint shownId = 1;

    // Its click opens the site's alerts.
    // The daemon reports a click on the notification's default action.
    daemon.emitSignal(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                      QStringLiteral("us"), {QVariant::fromValue(shownId), QStringLiteral("default")});
    ASSERT_TRUE(processUntil([&] { return !taps.isEmpty(); }));
    // The tap must carry the encoded target for this site's alerts page, and exactly once.
    EXPECT_EQ(taps, QStringList{encodeAppLinkTarget(NavigationTarget{kSite, QStringLiteral("/alerts")})});

    // Another user acknowledges the alert at GoAlert.
    const QByteArray other =
        sim.signIn(QStringLiteral("manager@demo.vorantis.test"), QStringLiteral("Manager-demo-1")).idToken;
    ASSERT_FALSE(other.isEmpty());
    // Posted straight to GoAlert with the other user's token, so the client under test can learn
    // of it only from the server.
    const auto acked = sim.postJson(
        QStringLiteral("/goalert/") + kSite + QStringLiteral("/graphql"),
        {{"query", kAcknowledgeDocument},
         {"variables",
          {{"input", {{"alertIDs", {alertId.toLongLong()}}, {"newStatus", "StatusAcknowledged"}}}}}},
        other);
    ASSERT_EQ(acked.status, 200) << acked.body.toStdString();
    // GraphQL can report a failed operation in the body of a 200 answer, so the status alone
    // doesn't prove the acknowledgement.
    ASSERT_FALSE(acked.json().as_object().contains("errors")) << acked.body.toStdString();

    QList<test::DbusMock::Call> closes;
    ASSERT_TRUE(processUntil(
        [&] { return !(closes = daemon.callsOf(QStringLiteral("CloseNotification"))).isEmpty(); }));
    ASSERT_EQ(closes.size(), 1);
    // The close must name the id the daemon gave out when it showed the notification, not the
    // alert's id.
    EXPECT_EQ(closes.first().args.value(0).toUInt(), shownId);
    // The same frame refreshed the list: it shows the acknowledgement (and
    // nothing is left in flight when the test ends).
    ASSERT_TRUE(processUntil([&] {
        const auto &list = client->container->read(activeAlertsProvider);
        if (list.isLoading() || !list.valueOrNull())
            return false;
        // Once the alert is found, its own state decides whether to go on waiting. An alert that
        // isn't listed yet also keeps the wait going.
        for (const Alert &a : *list.valueOrNull())
            if (a.goAlertId && QString::number(*a.goAlertId) == alertId)
                return a.acknowledged && a.ackBy == "manager@demo.vorantis.test";
        return false;
    }));
    // Still the single call from the start: the acknowledgement closed the notification and raised
    // no new one.
    EXPECT_EQ(daemon.callsOf(QStringLiteral("Notify")).size(), 1);
}

} // namespace
} // namespace vo::alerts
