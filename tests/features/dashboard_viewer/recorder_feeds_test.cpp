// The history feeds a recorder tile hands its full screen, against the
// stand-in: a bound time-series tile gets a pan feed and a comparison loader
// that fetch real frames; other panels get none.

#include "app/bootstrap.h"
#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/data/local/solvane_database_provider.h"
#include "app/feature_bindings.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/instruments/recorder_panel.h"
#include "app/routing/app_router_provider.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace vo;

const DashboardKey kOverview{QStringLiteral("north-works"), QStringLiteral("north-works-overview")};

class RecorderFeedsTest : public test::ControlsTest {
protected:
    // The backend is built on the server and the container is given paths in the directory, so the
    // order of these members matters: they are destroyed from last to first, users before what
    // they use.
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::unique_ptr<reactive::Container> container;
    // Method and path of the server's replies, joined by a space, in the order they were reported.
    QStringList requests;
    reactive::Subscription keepDashboard;

    void SetUp() override
    {
        ControlsTest::SetUp();
        server.onReply([this](const QByteArray &method, const QString &path, int) {
            requests << QString::fromLatin1(method) + QLatin1Char(' ') + path;
        });
        // Listening comes before baseUrl() is read, since the config and the session overrides are
        // built from that address.
        server.listenLoopback();
        backend = std::make_unique<sim::Backend>(server, sim::Backend::Options{});
        const QUrl base = server.baseUrl();
        auto config = std::make_shared<ProdConfig>(base);
        std::vector<reactive::Override> o{
            appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(config)),
            sharedPreferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(dir.filePath("prefs.ini"))),
            solvaneDatabaseDirectoryProvider.overrideWithValue(dir.filePath("cache")),
            platformAppearanceSignalsProvider.overrideWithValue(
                PlatformAppearanceSignals{PlatformBrightness::dark}),
            platformReduceMotionProvider.overrideWithValue(true),
        };
        // The session gets a new in-memory secure storage, so a test starts without a saved login.
        for (auto &s : sessionOverrides(*config, nullptr, std::make_shared<InMemorySecureStorage>(), base))
            o.push_back(std::move(s));
        for (auto &b : featureBindings())
            o.push_back(std::move(b));
        for (auto &b : sessionBindings())
            o.push_back(std::move(b));
        container = std::make_unique<reactive::Container>(std::move(o));
        // Held for the rest of SetUp, so that authentication has a listener while the session
        // status settles and the login runs.
        auto keep = container->listen(authProvider, [](const auto &) {});
        // The login waits until the session has left its loading state, so that the two do not
        // overlap.
        ASSERT_TRUE(test::processUntil(
            [&] { return container->read(appSessionStatusProvider) != SessionStatus::loading; }));
        test::runTask(container->notifier(authProvider)
                          .loginWithPassword(QStringLiteral("operator@demo.vorantis.test"),
                                             QStringLiteral("Operator-demo-1")));
        // The dashboard is asked for after the login. Waiting for its value here lets
        // panelTitled() dereference it without a check.
        keepDashboard = container->listen(dashboardProvider(kOverview), [](const auto &) {});
        ASSERT_TRUE(
            test::processUntil([&] { return container->read(dashboardProvider(kOverview)).hasValue(); }));
    }
    void TearDown() override
    {
        keepDashboard = {};
        ControlsTest::TearDown();
    }

    // Returns the first panel with this title. With no match it records a failure that does not
    // stop the test, and the caller carries on with a default Panel.
    Panel panelTitled(const QString &title)
    {
        for (const Panel &p : container->read(dashboardProvider(kOverview)).valueOrNull()->value.panels)
            if (p.title == title)
                return p;
        ADD_FAILURE() << "no panel " << title.toStdString();
        return {};
    }
};

TEST_F(RecorderFeedsTest, ABoundTimeSeriesTileFetchesChunksAndTracksFromTheStandIn)
{
    const Panel trend = panelTitled(QStringLiteral("Tank levels"));
    ASSERT_EQ(trend.type, QStringLiteral("timeseries"));
    auto *tile = new DashboardPanelTile(*container, kOverview, trend, window.get());
    tile->resize(600, 300);
    // The content is looked at as a RecorderPanel only after the data has arrived, because a
    // loading tile has another body.
    ASSERT_TRUE(test::processUntil([&] { return tile->body() == PanelTileBody::panel; }));
    auto *recorder = qobject_cast<RecorderPanel *>(tile->content());
    ASSERT_TRUE(recorder);
    const std::shared_ptr<const RecorderFeeds> feeds = recorder->trend()->input().feeds;
    ASSERT_TRUE(feeds);
    ASSERT_TRUE(feeds->panFeed);
    ASSERT_TRUE(feeds->historyLoader);
    const TimeRange range = container->read(timeRangeProvider);
    // Panning starts from the end of the time range now selected.
    EXPECT_EQ(feeds->panFeed->latestMs, range.to.toMSecsSinceEpoch());

    // The loaders do no work until called.
    requests.clear();
    // Asks for 256 buckets of 60'000 ms that end at the newest time of the range: 256 minutes, or
    // 4 hours 16 minutes. The request list was cleared above, so a non-empty list shows that this
    // call reached the server.
    const qint64 end = feeds->panFeed->latestMs;
    const qint64 bucket = 60'000;
    const std::vector<DataFrame> frames =
        test::runTask(feeds->panFeed->fetchChunk(0, end - 256 * bucket, end, bucket));
    EXPECT_FALSE(requests.isEmpty());
    ASSERT_FALSE(frames.empty());
    // Takes the longest field over the frames, so the check does not depend on which frame or
    // column holds the data.
    std::size_t rows = 0;
    for (const DataFrame &f : frames)
        for (const Field &field : f.fields)
            rows = std::max(rows, field.values.size());
    EXPECT_GT(rows, 10u);
    // The chunk's frames make the same pens as the tile's.
    const std::optional<RecorderFullscreenParams> params = recorder->trend()->fullscreenParams();
    ASSERT_TRUE(params);
    // The pens are compared only when the full screen has a pan source.
    if (params->panSource) {
        EXPECT_EQ(params->panSource->toSeries(frames).size(), recorder->trend()->pens()->size());
    }

    // The floor has to lie before the end, or there would be no history to pan through.
    const qint64 floor = test::runTask(feeds->panFeed->loadFloor());
    EXPECT_LT(floor, end);

    const std::vector<RecorderHistoryFrames> tracks = test::runTask(feeds->historyLoader());
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks.front().label, QStringLiteral("30d"));
    EXPECT_FALSE(tracks.front().frames.empty());
}

TEST_F(RecorderFeedsTest, OnlyBoundTimeSeriesPanelsGetFeeds)
{
    EXPECT_TRUE(recorderFeedsFor(*container, kOverview, panelTitled(QStringLiteral("Tank levels"))));
    // A stat panel bound to a query, and the same trend without its binding.
    const Panel stat = panelTitled(QStringLiteral("Tank 1 level"));
    ASSERT_EQ(stat.type, QStringLiteral("stat"));
    EXPECT_FALSE(recorderFeedsFor(*container, kOverview, stat));
    Panel unbound = panelTitled(QStringLiteral("Tank levels"));
    // Type and title stay the same, so the missing binding alone explains the null result.
    unbound.solvane.reset();
    EXPECT_FALSE(recorderFeedsFor(*container, kOverview, unbound));
    // Bound to a query that is not windowed: comparison tracks, no panning.
    Panel latest = unbound;
    // The binding names a query and leaves its other four members empty, so the result is a feeds
    // object with one part missing, not a null pointer.
    latest.solvane =
        SolvaneBinding{QStringLiteral("now"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const std::shared_ptr<const RecorderFeeds> feeds = recorderFeedsFor(*container, kOverview, latest);
    ASSERT_TRUE(feeds);
    EXPECT_TRUE(feeds->historyLoader);
    EXPECT_FALSE(feeds->panFeed);
}

} // namespace
