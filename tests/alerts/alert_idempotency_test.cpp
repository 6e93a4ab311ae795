// The alert writes against the stand-in, with its faults: what may be sent
// again is sent again and lands once, what may not is not, and the lists tell
// the truth afterwards.

#include "app/core/config/app_config.h"
#include "app/core/error/app_exception.h"
#include "app/core/network/http_clients.h"
#include "app/core/network/network_providers.h"
#include "app/core/platform/app_lifecycle.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_socket.h"
#include "app/features/alerts/grafana_goalert_source.h"
#include "lib/json/value_text.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::alerts {
namespace {

using test::processUntil;

// Hands out the one token it was built with. A forced refresh returns the same token and a forced
// logout changes nothing, so the session stays as SetUp made it whatever the transport asks for.
class StandInSession final : public AuthTokenController {
public:
    explicit StandInSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

// Gives a task without a result the value true. A task that throws never reaches the co_return, so
// callers can tell success by a set `value` and failure by a set `error`.
QCoro::Task<bool> done(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

const QString kSite = QStringLiteral("north-works");

// Runs the real alert source against the simulator on two hand-driven clocks. Retry waits sit on
// `backoff`; timeouts, server faults and the source itself use `time`. Moving one leaves the other
// still, so a retry can come due without a timeout expiring on the way.
class AlertWritesAgainstTheStandIn : public ::testing::Test {
protected:
    test::SimHarness sim;
    test::FakeClock backoff;
    test::FakeClock time;
    QByteArray token;
    // Declared last and so destroyed first, while the clocks its HTTP clients point at still
    // exist.
    std::unique_ptr<GrafanaGoAlertSource> source;

    void SetUp() override
    {
        // Both sides must agree on the present, since the tests set deadlines relative to sim.now.
        time.set(sim.now);
        sim.server().faults().setTimers(time);
        token = sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1")).idToken;
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // session.
        ASSERT_FALSE(token.isEmpty());
        HttpClientDeps d;
        d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
        d.tokens = std::make_shared<StandInSession>(token);
        d.refreshHttp = makeRefreshHttp(&time);
        d.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        d.timers = &backoff;
        d.timeoutTimers = &time;
        auto orbend = makeOrbendHttp(d);
        source = std::make_unique<GrafanaGoAlertSource>(makeSiteApiHttp(d, kSite), goAlertClientFor(orbend, kSite),
                                                        orbend, kSite, time);
    }

    // Adds one fault rule to the server. The assertion leaves only this helper: a rule that does
    // not parse fails the test and is not added, but the caller carries on.
    void fault(const char *text)
    {
        sim::FaultRuleParse p = sim::parseFaultRule(QString::fromUtf8(text));
        ASSERT_TRUE(p.rule) << p.error.toStdString();
        sim.server().faults().add(std::move(*p.rule));
    }

    // Runs a task to its end, letting the transport's retries come due.
    template <typename T>
    std::shared_ptr<test::TaskOutcome<T>> settle(QCoro::Task<T> task)
    {
        // The task starts first, then events are processed until it finishes or a retry is
        // waiting. The clock then jumps straight to the moment that retry is due, so no real
        // waiting is spent on backoff. The loop ends only when the task is done, so callers may
        // read the outcome at once.
        auto out = test::startTask(std::move(task));
        while (!out->done) {
            processUntil([&] { return out->done || backoff.pendingTimers() > 0; });
            // Checked again because the task may have finished during the event processing, and
            // then no retry is left to wake.
            if (!out->done && backoff.untilNextDue())
                backoff.advance(*backoff.untilNextDue());
        }
        return out;
    }

    // A failed read comes back as an empty list, so the caller notices it when find() returns null
    // and its assertion stops the test.
    std::vector<Alert> alerts()
    {
        auto out = settle(source->activeAlerts());
        return out->value.value_or(std::vector<Alert>{});
    }

    // The pointer returned points into `list`, so the list must outlive it. That is why the tests
    // keep each list in a named variable instead of passing alerts() in directly.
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
        // Asks the simulator for its own record, not the client's list, so an acknowledgement
        // applied twice would count as 2. IDs are compared as text.
        const auto r = sim.get(QStringLiteral("/sim/alerts/acks?clientId=") + kSite);
        int n = 0;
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
    // The copy keeps the state from before the first write, so the second call also starts from an
    // alert that looks unacknowledged.
    const Alert target = *tank;
    EXPECT_TRUE(settle(done(source->acknowledge(target)))->value);
    // The second one finds it acknowledged: GoAlert changes nothing, and that is no failure.
    EXPECT_TRUE(settle(done(source->acknowledge(target)))->value);
    EXPECT_EQ(acksOf(*target.goAlertId), 1);
    // Read again from the server, because `tank` still describes the alert as it was before.
    const auto listAfter = alerts();
    const Alert *after = find(listAfter, QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->acknowledged);
    EXPECT_EQ(after->ackBy, "operator@demo.vorantis.test");
}

TEST_F(AlertWritesAgainstTheStandIn, AnAcknowledgementWhoseAnswerWasLostIsSentAgainAndLandsOnce)
{
    const auto list = alerts();
    const Alert *tank = find(list, QStringLiteral("Tank 2 level high"));
    ASSERT_TRUE(tank);
    const Alert target = *tank;
    // The server applies the change and then cuts the connection without answering. With count=1
    // only the first attempt is hit, so the repeat gets an answer.
    fault("GRAPHQL /goalert/*/graphql/updateAlerts commit_then_drop count=1");
    const auto out = settle(done(source->acknowledge(target)));
    EXPECT_TRUE(out->value) << "the retry should have succeeded";
    // Two requests reached GoAlert, but the second met an alert that was already acknowledged, so
    // the count stays at 1.
    EXPECT_EQ(acksOf(*target.goAlertId), 1);
}

TEST_F(AlertWritesAgainstTheStandIn, AShelveWhoseAnswerWasLostIsNotSentAgain)
{
    const auto list = alerts();
    const Alert *warm = find(list, QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(warm);
    ASSERT_FALSE(warm->isShelved());
    const Alert target = *warm;
    // The simulator may already hold silences, so the number is taken beforehand and only the
    // difference is judged.
    const auto before = sim.get(QStringLiteral("/grafana/") + kSite + "/api/alertmanager/grafana/api/v2/silences",
                                token);
    fault("POST /grafana/*/api/alertmanager/grafana/api/v2/silences commit_then_drop count=1");
    // The shelving is asked to last two hours, 7200 seconds from the simulator's present.
    const auto out = settle(done(source->silence(target, QStringLiteral("operator@demo.vorantis.test"),
                                                 sim.now.addSecs(7200))));
    // The user is told; nothing is sent a second time.
    ASSERT_TRUE(out->error);
    EXPECT_TRUE(out->failedWith<NetworkException>([](const NetworkException &e) { EXPECT_FALSE(e.message().isEmpty()); }));
    const auto after = sim.get(QStringLiteral("/grafana/") + kSite + "/api/alertmanager/grafana/api/v2/silences",
                               token);
    // Exactly one more: no increase would mean the write was lost before it was applied, and an
    // increase of two that it was sent again.
    EXPECT_EQ(after.json().as_array().size(), before.json().as_array().size() + 1);
    // The refreshed list shows it shelved, as it is.
    const auto refreshed = alerts();
    // The write reported an error, yet it had landed, so only a fresh read can show the true
    // state.
    const Alert *shelved = find(refreshed, QStringLiteral("Boiler 1 running warm"));
    ASSERT_TRUE(shelved);
    EXPECT_TRUE(shelved->isShelved());
    EXPECT_EQ(shelved->shelvedBy, "operator@demo.vorantis.test");
}

// Notifications as the desktop keeps them: one per tag.
class DesktopNotifications final : public LocalNotifier {
public:
    // A second call with the same tag overwrites the entry, and without a tag the title serves as
    // the key. `shows` counts every call, so it reveals a repeat that the map would hide.
    QCoro::Task<> show(QString title, QString, std::optional<QString>, std::optional<QString> tag) override
    {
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

TEST_F(AlertWritesAgainstTheStandIn, TheLiveSyncCatchesUpWithWhatHappenedWhileItWasAway)
{
    // The socket gets a clock of its own that this test does not advance, so the reconnection
    // below comes from the lifecycle change and not from a timer.
    test::FakeClock wsClock;
    auto notifications = std::make_shared<DesktopNotifications>();
    auto lifecycle = std::make_shared<ManualAppLifecycle>();
    HttpClientDeps d;
    d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
    d.tokens = std::make_shared<StandInSession>(token);
    d.refreshHttp = makeRefreshHttp(&time);
    d.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("0123456789abcdef0123456789abcdef"); };
    // The same clocks as in SetUp, so settle() also drives the retries of this second source.
    d.timers = &backoff;
    d.timeoutTimers = &time;
    auto orbend = makeOrbendHttp(d);
    const QString idToken = QString::fromLatin1(token);
    auto socket = std::make_shared<OrbendAlertSocket>(
        alertsWsUrl(sim.server().baseUrl().toString()),
        [idToken]() -> QCoro::Task<std::optional<QString>> { co_return idToken; },
        [&wsClock](const QUrl &url, const std::optional<QString> &t) { return connectAlertChannel(url, t, &wsClock); },
        wsClock);
    std::shared_ptr<AlertSource> alertSource = std::make_shared<GrafanaGoAlertSource>(
        makeSiteApiHttp(d, kSite), goAlertClientFor(orbend, kSite), orbend, kSite, time);
    // Swaps in the simulator-backed socket and source and the recording notifier, turns push off,
    // and fixes the site and an online state.
    reactive::Container container({
        alertSocketProvider.overrideWithValue(std::shared_ptr<AlertSocket>(socket)),
        localNotifierProvider.overrideWithValue(std::shared_ptr<LocalNotifier>(notifications)),
        alertSourceProvider.overrideWithValue(alertSource),
        appLifecycleProvider.overrideWithValue(std::shared_ptr<AppLifecycle>(lifecycle)),
        pushSupportedProvider.overrideWithValue(false),
        activeSiteProvider.overrideWithValue(std::optional<Site>(Site{"North Works", kSite})),
        orbendHttpProvider.overrideWithValue(orbend),
        onlineStatusProvider.overrideWith([](reactive::Ref &, reactive::Emitter<bool> send) { send(true); }),
    });
    // Listening is what starts the list and the sync and keeps them alive, so both subscriptions
    // are held to the end of the test.
    auto listSub = container.listen(activeAlertsProvider, [](const auto &) {});
    auto syncSub = container.listen(alertLiveSyncProvider, [](const auto &) {});
    // The alert may fire only once the socket is connected, or its frame would not travel over it.
    ASSERT_TRUE(processUntil([&] { return socket->isConnected(); }));
    ASSERT_TRUE(processUntil([&] { return container.read(activeAlertsProvider).hasValue(); }));

    // A frame sent twice is one notification.
    fault("WS /ws/alerts duplicate count=1");
    const auto fired = sim.postJson(QStringLiteral("/sim/alerts/fire"),
                                    {{"clientId", kSite.toStdString()}, {"rule", "Pump 1 pressure high"}});
    ASSERT_EQ(fired.status, 200) << fired.body.toStdString();
    // A tag is the site, a colon and the alert ID: ID 42 would give "north-works:42".
    const QString pumpTag = kSite + u':' + json::valueText(fired.json().at("alertId"));
    ASSERT_TRUE(processUntil([&] { return notifications->shown.contains(pumpTag); }));
    // Lets the duplicate frame arrive before counting; otherwise 1 might be read too early.
    test::drainEvents();
    EXPECT_EQ(notifications->shows, 1);

    // Away: the pump alert is acknowledged elsewhere and another rule fires.
    lifecycle->set(AppLifecycleState::paused);
    // From here until the resume nothing can arrive over the socket, so later changes must be
    // found by catching up.
    ASSERT_TRUE(processUntil([&] { return socket->isStopped() && !socket->isConnected(); }));
    std::optional<Alert> pump;
    // The list may still be refreshing, so it is polled. The alert is copied out because the list
    // can be replaced afterwards.
    ASSERT_TRUE(processUntil([&] {
        if (auto *v = container.read(activeAlertsProvider).valueOrNull())
            for (const Alert &a : *v)
                if (a.alertname == "Pump 1 pressure high")
                    pump = a;
        return pump.has_value();
    }));
    // Goes straight to the source, past the notifications, as an acknowledgement from another
    // device would.
    EXPECT_TRUE(settle(done(alertSource->acknowledge(*pump)))->value);
    const auto second = sim.postJson(QStringLiteral("/sim/alerts/fire"),
                                     {{"clientId", kSite.toStdString()}, {"rule", "Main flow high"}});
    ASSERT_EQ(second.status, 200) << second.body.toStdString();
    const QString flowTag = kSite + u':' + json::valueText(second.json().at("alertId"));

    // Catching up has to work both ways: show the alert that fired meanwhile and withdraw the one
    // that was acknowledged.
    lifecycle->set(AppLifecycleState::resumed);
    ASSERT_TRUE(processUntil([&] {
        return notifications->shown.contains(flowTag) && !notifications->shown.contains(pumpTag);
    }));
    // While the provider is loading it may still hold the old list, so that state is skipped. Both
    // changes must then appear in one and the same list.
    ASSERT_TRUE(processUntil([&] {
        auto *v = container.read(activeAlertsProvider).valueOrNull();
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

} // namespace
} // namespace vo::alerts
