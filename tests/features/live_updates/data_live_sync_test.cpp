// The data live sync over a socket the test drives: watched keys follow the
// panel key registry, pushed data reaches exactly the bound panels, and the
// lifecycle and reconnects catch everything up.

#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/time_range.h"
#include "app/features/live_updates/data_live_sync.h"
#include "app/features/live_updates/data_socket.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>

namespace vo::test {
namespace data_live_sync_test {

class FakeDataSocket final : public DataSocket {
public:
    QCoro::Task<> connect() override
    {
        ++connects;
        co_return;
    }
    QCoro::Task<> disconnect() override
    {
        ++disconnects;
        if (m_connected) {
            m_connected = false;
            emit connectionState(false);
        }
        co_return;
    }
    bool isConnected() const override { return m_connected; }
    void sendWatch(const QStringList &keys) override
    {
        if (m_connected && !keys.isEmpty())
            sent << QStringLiteral("watch ") + keys.join(QLatin1Char(','));
    }
    void sendUnwatch(const QStringList &keys) override
    {
        if (m_connected && !keys.isEmpty())
            sent << QStringLiteral("unwatch ") + keys.join(QLatin1Char(','));
    }

    void open()
    {
        m_connected = true;
        emit connectionState(true);
    }
    void drop()
    {
        m_connected = false;
        emit connectionState(false);
    }
    void push(const char *frame) { emit events(*tryParseDataSocketEvent(QString::fromUtf8(frame))); }

    int connects = 0;
    int disconnects = 0;
    QStringList sent;

private:
    bool m_connected = false;
};

const char *kSite = "north-works";
const char *kDash = "tanks";

QString dataFrame(const char *key, qint64 seq)
{
    return QStringLiteral(R"({"type":"data","key":"%1","seq":%2,"response":{"results":{"A":{"frames":[]}}}})")
        .arg(QString::fromUtf8(key))
        .arg(seq);
}

class DataLiveSyncTest : public ::testing::Test {
protected:
    FakeClock clock;
    std::shared_ptr<FakeDataSocket> socket = std::make_shared<FakeDataSocket>();
    std::shared_ptr<ManualAppLifecycle> lifecycle = std::make_shared<ManualAppLifecycle>();
    std::map<qint64, int> builds; // panel id -> data builds
    reactive::Container container{{
        timeRangeClockProvider.overrideWithValue(TimeRangeClock([this] { return clock.now(); })),
        grafanaTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
        dataSocketProvider.overrideWithValue(std::shared_ptr<DataSocket>(socket)),
        appLifecycleProvider.overrideWithValue(std::shared_ptr<AppLifecycle>(lifecycle)),
        panelDataProvider.overrideWith([this](reactive::Ref &, PanelKey key) -> QCoro::Task<PanelFrames> {
            ++builds[key.panelId];
            co_return PanelFrames{};
        }),
    }};
    std::vector<reactive::Subscription> subs;

    void SetUp() override
    {
        subs.push_back(container.listen(dataLiveSyncProvider, [](const auto &) {}));
        drainEvents();
    }
    PanelKeyRegistry &registry() { return *container.read(panelKeyRegistryProvider); }
    DataPushCache &cache() { return *container.read(dataPushCacheProvider); }
    int pushSignal() { return container.read(dataPushSignalProvider); }
    // Binds a panel to a key and keeps its data watched, as a tile would.
    void bind(qint64 panelId, const char *key)
    {
        registry().record(QString::fromUtf8(kSite), QString::fromUtf8(kDash), panelId,
                          QString::fromUtf8(key));
        if (!builds.count(panelId))
            subs.push_back(
                container.listen(panelDataProvider(PanelKey{kSite, kDash, panelId}), [](const auto &) {}));
        drainEvents();
    }
    void send(const QString &frame)
    {
        socket->push(frame.toUtf8().constData());
        drainEvents();
    }
    void openSocket()
    {
        socket->open();
        drainEvents();
    }
};

TEST_F(DataLiveSyncTest, WatchedKeysFollowTheRegistryOnlyWhileConnected)
{
    bind(1, "a");
    EXPECT_TRUE(socket->sent.isEmpty()); // not connected: nothing is sent
    bind(2, "b");
    openSocket();
    EXPECT_EQ(socket->sent, QStringList{QStringLiteral("watch a,b")});

    socket->sent.clear();
    bind(1, "c"); // panel 1's query now yields another key
    EXPECT_EQ(socket->sent, (QStringList{QStringLiteral("watch c"), QStringLiteral("unwatch a")}));

    socket->sent.clear();
    bind(3, "c"); // a second panel on a watched key changes nothing on the wire
    EXPECT_TRUE(socket->sent.isEmpty());
}

TEST_F(DataLiveSyncTest, PushedDataRefreshesExactlyTheBoundPanelsInSeqOrder)
{
    bind(1, "k");
    bind(2, "k");
    bind(3, "k");
    bind(4, "other");
    openSocket();
    const auto before = builds;

    send(dataFrame("k", 5));
    EXPECT_EQ(builds[1], before.at(1) + 1);
    EXPECT_EQ(builds[2], before.at(2) + 1);
    EXPECT_EQ(builds[3], before.at(3) + 1);
    EXPECT_EQ(builds[4], before.at(4));
    EXPECT_EQ(pushSignal(), 1); // once for the three panels
    ASSERT_TRUE(cache().lookup(QStringLiteral("k")));
    EXPECT_EQ(cache().lookup(QStringLiteral("k"))->seq, 5);

    send(dataFrame("k", 4)); // older than the last accepted
    EXPECT_EQ(pushSignal(), 1);
    send(dataFrame("k", 5)); // the same number is accepted again
    EXPECT_EQ(pushSignal(), 2);
    EXPECT_EQ(builds[1], before.at(1) + 2);

    send(
        QStringLiteral(R"({"type":"data","key":"k","seq":9,"response":{"results":{"A":{"error":"boom"}}}})"));
    EXPECT_EQ(pushSignal(), 2); // a response the frame parser rejects
    EXPECT_EQ(cache().lookup(QStringLiteral("k"))->seq, 5);
}

TEST_F(DataLiveSyncTest, KeepsPushedFramesOnlyForKeysThisConnectionWatches)
{
    bind(1, "a");
    bind(2, "b");
    openSocket();
    ASSERT_EQ(socket->sent, QStringList{QStringLiteral("watch a,b")});
    send(dataFrame("a", 1));
    send(dataFrame("b", 1));
    ASSERT_TRUE(cache().lookup(QStringLiteral("a")));
    ASSERT_TRUE(cache().lookup(QStringLiteral("b")));

    // Keys of the server's choosing, however many, take no room.
    for (int i = 0; i < 50; ++i)
        send(dataFrame(QStringLiteral("made-up-%1").arg(i).toUtf8().constData(), 1));
    EXPECT_FALSE(cache().lookup(QStringLiteral("made-up-0")));
    EXPECT_FALSE(cache().lookup(QStringLiteral("made-up-49")));

    // Panel 1 now reads c: a is unwatched, its frames go, and a late one is not kept.
    bind(1, "c");
    ASSERT_EQ(socket->sent.last(), QStringLiteral("unwatch a"));
    EXPECT_FALSE(cache().lookup(QStringLiteral("a")));
    const int signal = pushSignal();
    send(dataFrame("a", 2));
    EXPECT_FALSE(cache().lookup(QStringLiteral("a")));
    EXPECT_EQ(pushSignal(), signal);

    // What is watched still lands.
    send(dataFrame("c", 1));
    send(dataFrame("b", 2));
    ASSERT_TRUE(cache().lookup(QStringLiteral("c")));
    EXPECT_EQ(cache().lookup(QStringLiteral("b"))->seq, 2);
    EXPECT_EQ(pushSignal(), signal + 2);
}

TEST_F(DataLiveSyncTest, InvalidateDropsPushedFramesAndRefreshesBoundPanels)
{
    bind(1, "k");
    openSocket();
    send(dataFrame("k", 3));
    send(dataFrame("loose", 2));
    ASSERT_EQ(pushSignal(), 1);
    const int built = builds[1];

    send(QStringLiteral(R"({"type":"invalidate"})"));
    EXPECT_EQ(pushSignal(), 1);
    send(QStringLiteral(R"({"type":"invalidate","keys":["loose"]})"));
    EXPECT_FALSE(cache().lookup(QStringLiteral("loose")));
    EXPECT_EQ(pushSignal(), 1); // no bound panel, no signal
    send(QStringLiteral(R"({"type":"invalidate","keys":["k"]})"));
    EXPECT_FALSE(cache().lookup(QStringLiteral("k")));
    EXPECT_EQ(builds[1], built + 1);
    // An invalidation carries no data: what the panel reads again counts when it comes.
    EXPECT_EQ(pushSignal(), 1);
    send(dataFrame("k", 1)); // its number was forgotten with it
    EXPECT_EQ(pushSignal(), 2);
}

TEST_F(DataLiveSyncTest, AReconnectRewatchesCatchesUpAndForgetsOldNumbers)
{
    EXPECT_EQ(container.read(dataFeedStatusProvider), std::nullopt);
    bind(1, "a");
    bind(2, "b");
    openSocket();
    EXPECT_EQ(container.read(dataFeedStatusProvider), std::optional<bool>(true));
    send(dataFrame("a", 40));

    socket->drop();
    drainEvents();
    EXPECT_EQ(container.read(dataFeedStatusProvider), std::optional<bool>(false));
    socket->sent.clear();
    const auto before = builds;
    openSocket();
    EXPECT_EQ(socket->sent, QStringList{QStringLiteral("watch a,b")});
    EXPECT_EQ(builds[1], before.at(1) + 1); // every registered panel catches up
    EXPECT_EQ(builds[2], before.at(2) + 1);
    EXPECT_FALSE(cache().lookup(QStringLiteral("a")));

    // A restarted backend numbers from 1 again; its data must not be refused.
    const int signal = pushSignal();
    send(dataFrame("a", 1));
    EXPECT_EQ(pushSignal(), signal + 1);
}

TEST_F(DataLiveSyncTest, FollowsTheApplicationLifecycle)
{
    const int connects = socket->connects;
    lifecycle->set(AppLifecycleState::inactive);
    drainEvents();
    EXPECT_EQ(socket->disconnects, 0);
    EXPECT_EQ(socket->connects, connects);

    for (const auto away :
         {AppLifecycleState::hidden, AppLifecycleState::paused, AppLifecycleState::detached}) {
        const int disconnects = socket->disconnects;
        lifecycle->set(away);
        drainEvents();
        EXPECT_EQ(socket->disconnects, disconnects + 1);
        lifecycle->set(AppLifecycleState::resumed);
        drainEvents();
    }
    EXPECT_EQ(socket->connects, connects + 3);
}

} // namespace data_live_sync_test
} // namespace vo::test
