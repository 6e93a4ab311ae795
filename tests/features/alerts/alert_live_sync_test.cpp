// The alert live sync over a socket the test drives: notifications where push
// cannot reach, one per alert however often its frame comes, refreshes for
// the active site only, acknowledgements shown before the read they start,
// catching up after gaps, and the lifecycle.

#include "app/core/network/network_providers.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/push/push_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/core/deep_links/navigation_target.h"
#include "app/features/alerts/alert_live_sync.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_socket.h"
#include "app/features/alerts/alert_source.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

using vo::test::runTask;
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

namespace vo::alerts {
namespace {

using test::drainEvents;
using test::processUntil;

// Both signals go out synchronously, inside connect(), disconnect(), open() or drop(), with
// m_connected already changed, so a listener that asks isConnected() from its handler sees the new
// state.
class FakeAlertSocket final : public AlertSocket {
public:
    // Opens at once, as a reachable backend does.
    QCoro::Task<> connect() override
    {
        // Counts each request, even one made while already connected; that request emits no
        // signal, so it cannot pass for a reopening.
        ++connects;
        m_stopped = false;
        if (!m_connected)
            open();
        co_return;
    }
    // A requested stop: m_stopped stays true until the next connect(). A stop while already down
    // is counted but emits nothing.
    QCoro::Task<> disconnect() override
    {
        ++disconnects;
        m_stopped = true;
        if (m_connected) {
            m_connected = false;
            emit connectionState(false);
        }
        co_return;
    }
    bool isConnected() const override { return m_connected; }
    bool isStopped() const override { return m_stopped; }
    // Opens without passing through connect(), as when a socket gets its connection back by
    // itself, so connects stays as it was.
    void open()
    {
        m_connected = true;
        emit connectionState(true);
    }
    // Leaves m_stopped alone, which is what tells a lost connection from a requested stop.
    void drop()
    {
        m_connected = false;
        emit connectionState(false);
    }
    // The frame must be one that tryParse accepts, since the result is dereferenced unchecked.
    // Frames that should be ignored are covered by the model tests.
    void push(const char *frame) { emit events(*AlertSocketEvent::tryParse(QString::fromUtf8(frame))); }

    int connects = 0;
    int disconnects = 0;

private:
    bool m_connected = false;
    bool m_stopped = false;
};

// Notifications as the desktop keeps them: one per tag, a newer one replacing it.
class FakeNotifier final : public LocalNotifier {
public:
    QCoro::Task<> show(QString title, QString body, std::optional<QString> payload,
                       std::optional<QString> tag) override
    {
        // Counts replacements too. The map alone could not reveal a repeat, because a second show
        // under the same tag leaves one entry.
        ++shows;
        // A notification without a tag is filed under its title, and one without a payload keeps
        // an empty string.
        shown[tag.value_or(title)] = {title, body, payload.value_or(QString())};
        co_return;
    }
    QCoro::Task<QStringList> activeTags() override { co_return QStringList(shown.keys()); }
    QCoro::Task<> cancelByTag(QString tag) override
    {
        shown.remove(tag);
        co_return;
    }
    struct Shown {
        QString title, body, payload;
    };
    QMap<QString, Shown> shown;
    int shows = 0;
};

class CountingSource final : public AlertSource {
public:
    int fetches = 0;
    std::vector<Alert> listed;
    // Set: every read waits for it, as reads behind a slow backend do.
    std::optional<async::Completer<std::vector<Alert>>> slow;
    QCoro::Task<std::vector<Alert>> activeAlerts() override
    {
        // Counted before any wait, so a test can tell that a read has begun while its answer is
        // still held back.
        ++fetches;
        if (slow) {
            auto waiting = slow->task();
            co_return co_await waiting;
        }
        co_return listed;
    }
    // The writes finish at once and leave the listed alerts as they are, so an acknowledgement
    // seen in a test cannot have come from here.
    QCoro::Task<> acknowledge(const Alert &) override { co_return; }
    QCoro::Task<> silence(const Alert &, std::optional<QString>, QDateTime) override { co_return; }
    QCoro::Task<> unsilence(const Alert &) override { co_return; }
};

// Members are destroyed in reverse order: the subscriptions go before the container they listen
// to, and the server goes last. pushSupported must be set before start(), which copies it into the
// container.
class LiveSyncTest : public ::testing::Test {
protected:
    test::TestServer server;
    // North's alert 1 is open from the start. It raises no notification by itself; only a frame
    // for it does.
    QByteArray openAlerts = R"({"alerts":[{"clientId":"north","alertId":"1"}]})";
    // Status and body are read anew for each request, so a test can change either after start()
    // and the next catch-up gets the new answer.
    int openAlertsStatus = 200;
    int openAlertsServed = 0;
    std::shared_ptr<FakeAlertSocket> socket = std::make_shared<FakeAlertSocket>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    std::shared_ptr<ManualAppLifecycle> lifecycle = std::make_shared<ManualAppLifecycle>();
    bool pushSupported = false;
    // Empty until the container builds the online status provider; tests may dereference it only
    // after start().
    std::optional<reactive::Emitter<bool>> online;
    std::unique_ptr<reactive::Container> container;
    std::vector<reactive::Subscription> subs;

    void start()
    {
        server.route("GET", "/me/alerts", [this](const sim::Call &) {
            ++openAlertsServed;
            return sim::Reply::json(openAlertsStatus, openAlerts);
        });
        http::ClientOptions options;
        options.baseUrl = server.baseUrl();
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            alertSocketProvider.overrideWithValue(std::shared_ptr<AlertSocket>(socket)),
            localNotifierProvider.overrideWithValue(std::shared_ptr<LocalNotifier>(notifier)),
            alertSourceProvider.overrideWithValue(std::shared_ptr<AlertSource>(source)),
            appLifecycleProvider.overrideWithValue(std::shared_ptr<AppLifecycle>(lifecycle)),
            pushSupportedProvider.overrideWithValue(pushSupported),
            activeSiteProvider.overrideWithValue(std::optional<Site>(Site{"North", "north"})),
            orbendHttpProvider.overrideWithValue(http::Client::create(options)),
            onlineStatusProvider.overrideWith([this](reactive::Ref &, reactive::Emitter<bool> send) {
                // Keeps the emitter for the test to switch connectivity later, then reports online
                // straight away, so each test begins connected.
                online = send;
                send(true);
            }),
        });
        // The subscriptions are held for the whole test so that both providers keep a listener, as
        // they would with the alerts on screen.
        subs.push_back(container->listen(activeAlertsProvider, [](const auto &) {}));
        subs.push_back(container->listen(alertLiveSyncProvider, [](const auto &) {}));
        // One read and one connect are the baseline of the counts in the tests: a later fetches ==
        // 2 means exactly one refresh since start(). A failed ASSERT here leaves only start(), not
        // the test that called it.
        ASSERT_TRUE(processUntil([&] { return source->fetches == 1 && socket->connects == 1; }));
        // Without push, the open alerts as they stand now are what a later gap
        // is measured against.
        if (!pushSupported) {
            // The count rises when the request arrives, before the client has the answer. The
            // reconcile below is therefore run to its end, so that no baseline read is still under
            // way when the test sends its first frame.
            ASSERT_TRUE(processUntil([&] { return openAlertsServed == 1; }));
            runTask(container->notifier(alertLiveSyncProvider).reconcile(false));
        }
    }
    // Runs the pending events, so notifications can be checked right after the call. List reads
    // may take longer, and tests wait for those with processUntil.
    void send(const char *frame)
    {
        socket->push(frame);
        drainEvents();
    }
};

TEST_F(LiveSyncTest, ANewAlertNotifiesOnceWithItsTagAndTheAlertsLocation)
{
    start();
    // The active site is north, so south's alert notifies without touching the list. The empty
    // summary gives the stock title, and the tag is the site and the id joined by a colon.
    send(R"({"type":"alert","clientId":"south","alertId":9,"summary":""})");
    send(R"({"type":"alert","clientId":"south","alertId":9,"summary":""})"); // a repeated frame
    ASSERT_TRUE(notifier->shown.contains("south:9"));
    EXPECT_EQ(notifier->shows, 1);
    EXPECT_EQ(notifier->shown["south:9"].title, "New alert");
    EXPECT_EQ(notifier->shown["south:9"].body, "");
    EXPECT_EQ(decodeAppLinkTarget(notifier->shown["south:9"].payload),
              (NavigationTarget{QStringLiteral("south"), QStringLiteral("/alerts")}));
    // Another site's alert refreshes no list.
    EXPECT_EQ(source->fetches, 1);

    // Alert 1 was already open at the start, yet its frame still notifies, and as it belongs to
    // the active site it also starts the second read.
    send(R"({"type":"alert","clientId":"north","alertId":1,"summary":"Boiler hot"})");
    EXPECT_EQ(notifier->shown["north:1"].title, "Boiler hot");
    EXPECT_TRUE(processUntil([&] { return source->fetches == 2; }));

    // Taking the notification away must also forget that it was shown; otherwise the frame below
    // would be dropped as a repeat.
    send(R"({"type":"alert_status","status":"acknowledged","clientId":"south","alertId":9})");
    EXPECT_FALSE(notifier->shown.contains("south:9"));
    // Closed, then fired again: a new notification.
    send(R"({"type":"alert","clientId":"south","alertId":9,"summary":"again"})");
    EXPECT_EQ(notifier->shown["south:9"].title, "again");
}

// The frame that says an alert was acknowledged shows on the list at once,
// though the read it starts is slow and the list shown before it says firing.
TEST_F(LiveSyncTest, AnAcknowledgedFrameShowsBeforeTheReadItStartsComesBack)
{
    Alert tank;
    // Fingerprint and GoAlert id both carry 12, the id that the two frames below name.
    tank.fingerprint = QStringLiteral("12");
    tank.goAlertId = 12;
    tank.severity = AlertSeverity::critical;
    source->listed = {tank};
    start();
    // start() waits only until the read has begun, so the list itself may still be on its way.
    ASSERT_TRUE(processUntil([&] { return container->read(activeAlertsProvider).hasValue(); }));
    // From here on reads hang, so a change in the list can come only from a frame.
    source->slow.emplace();
    // Same id, other site: the id alone must not be enough to mark an alert.
    send(R"({"type":"alert_status","status":"acknowledged","clientId":"south","alertId":12})");
    EXPECT_FALSE(container->read(activeAlertsProvider).value().at(0).acknowledged) << "another site's alert";
    send(R"({"type":"alert_status","status":"acknowledged","clientId":"north","alertId":12})");
    // The refresh has begun and is still unanswered, so the flag checked below was set by the
    // frame.
    ASSERT_TRUE(processUntil([&] { return source->fetches == 2; }));
    const auto shown = container->read(activeAlertsProvider);
    ASSERT_TRUE(shown.hasValue());
    EXPECT_TRUE(shown.value().at(0).acknowledged);
    Alert acked = tank;
    acked.acknowledged = true;
    // Answers the held read, in agreement with the frame, so it does not stay suspended when the
    // test ends.
    source->slow->complete(std::vector<Alert>{acked});
    drainEvents();
}

TEST_F(LiveSyncTest, WithPushTheLiveSyncShowsNothing)
{
    pushSupported = true;
    start();
    send(R"({"type":"alert","clientId":"north","alertId":1,"summary":"x"})");
    EXPECT_TRUE(notifier->shown.isEmpty());
    // Push replaces the notifications only; the list of the active site is still refreshed by the
    // frame.
    EXPECT_TRUE(processUntil([&] { return source->fetches == 2; }));
}

TEST_F(LiveSyncTest, AReopenAfterADropCatchesUpAndRemovesClosedAlerts)
{
    start();
    send(R"({"type":"alert","clientId":"north","alertId":1})");
    send(R"({"type":"alert","clientId":"north","alertId":2})");
    // One read at the start and one for each frame make three. Waiting for them here means the
    // fourth can only be the catch-up.
    ASSERT_TRUE(processUntil([&] { return source->fetches == 3; }));
    socket->drop();
    drainEvents();
    // While down, alert 2 was acknowledged elsewhere; the backend lists only 1 as open.
    socket->open();
    ASSERT_TRUE(processUntil([&] { return !notifier->shown.contains("north:2"); }));
    EXPECT_TRUE(notifier->shown.contains("north:1"));
    EXPECT_TRUE(processUntil([&] { return source->fetches == 4; }));
}

TEST_F(LiveSyncTest, AfterAGapNotificationsMatchTheOpenAlerts)
{
    start();
    // Shown first, so that the catch-up has a notification to take away as well as two to add.
    send(R"({"type":"alert","clientId":"north","alertId":1,"summary":"Hot"})");
    ASSERT_TRUE(notifier->shown.contains("north:1"));
    socket->drop();
    drainEvents();
    // While the socket was down: 1 was acknowledged, 5 and 6 fired.
    openAlerts = R"({"alerts":[{"clientId":"north","alertId":"1","ackedBy":"op@x","ackedAt":5},
                               {"clientId":"north","alertId":"5","summary":"Pump 1 pressure high"},
                               {"clientId":"east","alertId":6}]})";
    // The new list has to be in place before this, because reopening is what starts the catch-up
    // read. Alert 1 is still listed, but ackedBy makes it count as handled; east's alert shows
    // that the catch-up is not limited to the active site.
    socket->open();
    ASSERT_TRUE(processUntil([&] { return notifier->shown.size() == 2 && !notifier->shown.contains("north:1"); }));
    EXPECT_EQ(notifier->shown["north:5"].title, "Pump 1 pressure high");
    EXPECT_EQ(notifier->shown["east:6"].title, "New alert");
    // Caught up: the next catch-up shows nothing again.
    const int shows = notifier->shows;
    // The server's list is unchanged, so a second pass finds 5 and 6 already notified.
    runTask(container->notifier(alertLiveSyncProvider).reconcile(false));
    EXPECT_EQ(notifier->shows, shows);
}

TEST_F(LiveSyncTest, AnUnreadableOpenListLeavesEveryNotification)
{
    start();
    // Neither this alert nor the next is in the served list, which holds only north's 1. A
    // readable answer would clear both, so their survival below is due to the failed read alone.
    send(R"({"type":"alert","clientId":"north","alertId":2})");
    send(R"({"type":"alert","clientId":"east","alertId":3})");
    openAlertsStatus = 500;
    runTask(container->notifier(alertLiveSyncProvider).reconcile(true));
    EXPECT_EQ(notifier->shown.size(), 2);
    openAlertsStatus = 200;
    runTask(container->notifier(alertLiveSyncProvider).reconcile(false));
    // Both are gone, and north's 1 is not shown in their place, since it was already open at the
    // start.
    EXPECT_TRUE(notifier->shown.isEmpty());
}

TEST_F(LiveSyncTest, MinimisedStaysConnectedWithoutPushAndSuspendDisconnects)
{
    start();
    // Neither inactive nor hidden may close the socket here: without push it is the only way to
    // hear of a new alert.
    lifecycle->set(AppLifecycleState::inactive);
    lifecycle->set(AppLifecycleState::hidden);
    drainEvents();
    EXPECT_EQ(socket->disconnects, 0);
    EXPECT_TRUE(socket->isConnected());

    lifecycle->set(AppLifecycleState::paused);
    drainEvents();
    EXPECT_EQ(socket->disconnects, 1);
    const int fetches = source->fetches;
    lifecycle->set(AppLifecycleState::resumed);
    ASSERT_TRUE(processUntil([&] { return socket->connects == 2; }));
    EXPECT_TRUE(processUntil([&] { return source->fetches == fetches + 1; }));
    // processUntil returns as soon as the count fits, so the events are run once more to give a
    // second read the chance to show itself.
    drainEvents();
    EXPECT_EQ(source->fetches, fetches + 1); // one catch-up, not two
}

TEST_F(LiveSyncTest, WithPushHidingDisconnects)
{
    pushSupported = true;
    start();
    // With push, hidden is already enough to disconnect, where the test above needed paused.
    lifecycle->set(AppLifecycleState::hidden);
    drainEvents();
    EXPECT_EQ(socket->disconnects, 1);
}

TEST_F(LiveSyncTest, RegainedConnectivityReconnectsAndCatchesUp)
{
    start();
    socket->drop(); // the network went; the socket is backing off
    drainEvents();
    (*online)(false);
    drainEvents();
    // Taken after the drop and the offline report, so neither can account for the increases below.
    // The fake never reconnects by itself; a new connect must come from the live sync.
    const int connects = socket->connects;
    const int fetches = source->fetches;
    (*online)(true);
    ASSERT_TRUE(processUntil([&] { return socket->connects == connects + 1; }));
    EXPECT_TRUE(processUntil([&] { return source->fetches == fetches + 1; }));
}

} // namespace
} // namespace vo::alerts
