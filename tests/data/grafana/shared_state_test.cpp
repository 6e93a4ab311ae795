/*
 * Checks the state that Grafana panels share and the queries built on it: a sliding time window,
 * pins that tie a timed-out query to its window, load tracking, pushed data, retry rules and the
 * slicing of one consolidated result for several panels. In the timed tests a FakeClock supplies
 * the time and, where needed, the timers, so a test moves time by hand and then reads the state.
 * Queued work needs a drain, or runTask for a coroutine, before its effect is asserted.
 */
#include "app/data/grafana/pan_chunks.h"
#include "app/data/grafana/panel_query_retry.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/time_range.h"
#include "lib/async/microtask.h"
#include "tests/data/grafana/grafana_fixtures.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo {
namespace {

TimeRange window(qint64 fromMs, qint64 toMs, std::optional<qint64> interval = std::nullopt)
{
    return TimeRange{QDateTime::fromMSecsSinceEpoch(fromMs, Qt::UTC),
                     QDateTime::fromMSecsSinceEpoch(toMs, Qt::UTC), interval};
}

TEST(TimeRangeValue, IntervalIsAThousandthClampedOrTheOverride)
{
    // The interval is length / 1000, rounded and limited: 1'500 gives 1.5 and so 2, while 400
    // gives 0.4 and is lifted to 1, as are zero and negative lengths. The top is one day, which
    // 86'400'000'000 reaches exactly.
    const std::vector<std::pair<qint64, qint64>> cases{{3'600'000, 3'600},
                                                       {86'400'000, 86'400},
                                                       {604'800'000, 604'800},
                                                       {0, 1},
                                                       {-5'000, 1},
                                                       {400, 1},
                                                       {86'400'000'000, 86'400'000},
                                                       {86'400'000'000'000, 86'400'000},
                                                       {1'500, 2}};
    for (const auto &[length, interval] : cases)
        EXPECT_EQ(window(1'000'000, 1'000'000 + length).intervalMs(), interval) << length;
    EXPECT_EQ(window(0, 86'400'000, 7).intervalMs(), 7);
}

TEST(RenderablePanels, RowsAreReplacedByTheirMembers)
{
    // Only one level of rows is unfolded: row 1 gives way to panels 2 and 5, and 5 stays although
    // it is a row itself. Row 6 has no members and adds nothing.
    const Dashboard d = test::dashboardFromText(R"J({"uid": "d", "title": "t", "panels": [
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "row", "id": 1, "title": "r", "collapsed": true, "panels": [
            {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "stat", "id": 2, "title": "A"},
            {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "row", "id": 5, "title": "nested"}]},
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "row", "id": 6, "title": "empty"},
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "gauge", "id": 3, "title": "C"}]})J");
    std::vector<qint64> ids;
    for (const Panel &p : renderablePanels(d))
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<qint64>{2, 5, 3}));
    EXPECT_FALSE(findRenderablePanel(d, 1));
    EXPECT_TRUE(findRenderablePanel(d, 2));
}

class TimeRangeTest : public ::testing::Test {
protected:
    TimeRangeTest()
        : container({timeRangeClockProvider.overrideWithValue(TimeRangeClock([this] { return clock.now(); })),
                     grafanaTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock))})
    {
        sub = container.listen(timeRangeProvider, [](const TimeRange &) {});
    }
    TimeRangeNotifier &notifier() { return container.notifier(timeRangeProvider); }
    const TimeRange &range() { return container.read(timeRangeProvider); }
    int ticks() { return container.read(liveEdgeTickProvider); }

    // Declaration order matters: container holds a pointer to clock and a callback that reads it,
    // so clock is built first and destroyed last.
    test::FakeClock clock;
    reactive::Container container;
    reactive::Subscription sub;
};

TEST_F(TimeRangeTest, DefaultWindowSlidesOnItsIntervalAndBumpsTheLiveEdge)
{
    const QDateTime start = clock.now();
    EXPECT_EQ(range().to, start);
    EXPECT_EQ(range().durationMs(), 86'400'000);
    int slidAtTick = 0;
    // Zero in slidAtTick means no slide yet. The loop stops at the first slide, so the checks
    // below see the clock as it was then, and the bound of 8 makes a window that stays put fail
    // instead of looping on.
    for (int tick = 1; tick <= 8 && !slidAtTick; ++tick) {
        clock.advance(15s);
        notifier().slideIfDue();
        if (range().to != start)
            slidAtTick = tick;
    }
    EXPECT_EQ(slidAtTick, 6); // 90 s: the first 15 s tick on or after 86.4 s
    EXPECT_EQ(range().to, clock.now());
    EXPECT_EQ(ticks(), 1);
}

TEST_F(TimeRangeTest, ShortWindowsSlideAfterAMinuteAndSetRelativeReanchors)
{
    // An hour has an interval of 3.6 s, yet nothing moves at 59 s, so a one-minute floor applies
    // to the wait.
    notifier().setRelative(1h);
    const QDateTime anchored = range().to;
    clock.advance(59s);
    notifier().slideIfDue();
    EXPECT_EQ(range().to, anchored);
    clock.advance(1s);
    notifier().slideIfDue();
    EXPECT_EQ(range().to, clock.now());
    EXPECT_EQ(ticks(), 1);
    clock.advance(1s);
    notifier().setRelative(1h);
    EXPECT_EQ(range().to, clock.now());
    EXPECT_EQ(ticks(), 1); // setRelative never bumps
}

TEST_F(TimeRangeTest, LiveEdgeWaitsForFiveSecondsAndForWindowedLoads)
{
    const QDateTime anchored = range().to;
    clock.advance(4s);
    notifier().advanceLiveEdge();
    EXPECT_EQ(range().to, anchored);
    auto loads = container.read(windowedLoadsProvider);
    const QueryKey key = PanelIdentity{QStringLiteral("d"), 1, QStringLiteral("s")};
    // An unsettled windowed load holds the edge back however much time passes; an hour is well
    // beyond the five-second wait, so only the load explains the refusal.
    loads->begin(key);
    clock.advance(1h);
    notifier().advanceLiveEdge();
    EXPECT_EQ(range().to, anchored);
    loads->settle(key);
    notifier().advanceLiveEdge();
    EXPECT_EQ(range().to, clock.now());
}

TEST(QueryPinsTest, TakeMatchesTheWindowLengthAndPendingCoversConsolidatedKeys)
{
    test::FakeClock clock;
    QueryPins pins([&clock] { return clock.now(); });
    const QueryKey panel = PanelIdentity{QStringLiteral("d"), 1, QStringLiteral("s")};
    pins.pin(panel, window(0, 1000), 20s);
    // take uses up the pin even when it returns nothing: 2000 ms does not match the pinned 1000
    // ms, and the right length asked for next finds no pin.
    EXPECT_FALSE(pins.take(panel, window(0, 2000)));
    EXPECT_FALSE(pins.take(panel, window(0, 1000))); // dropped by the first take
    const QDateTime due = pins.pin(panel, window(0, 1000), 20s);
    EXPECT_EQ(due, clock.now().addSecs(20));
    // Only the length must agree, not the position. 5000 to 6000 lasts 1000 ms, so the caller gets
    // the pinned 0 to 1000 instead of the window it asked for.
    EXPECT_EQ(pins.take(panel, window(5000, 6000))->range, window(0, 1000));

    // A consolidated pin covers the whole dashboard, so it counts for panel 99, which was not
    // pinned itself. The data source must still match.
    pins.pin(ConsolidatedKey{QStringLiteral("s"), QStringLiteral("d"), false}, window(0, 1), 1s);
    EXPECT_TRUE(pins.pendingForPanel(QStringLiteral("s"), QStringLiteral("d"), 99));
    EXPECT_FALSE(pins.pendingForPanel(QStringLiteral("other"), QStringLiteral("d"), 99));
}

TEST(WindowedLoadsTest, WindowedStaysWindowedAndNotificationsCoalescePerTurn)
{
    WindowedLoads loads;
    int notified = 0;
    loads.addListener([&notified] { ++notified; });
    const QueryKey a = PanelIdentity{QStringLiteral("d"), 1, QStringLiteral("s")};
    const QueryKey b = PanelIdentity{QStringLiteral("d"), 2, QStringLiteral("s")};
    const QueryKey c = ConsolidatedKey{QStringLiteral("s"), QStringLiteral("d"), false};
    // Only a is windowed. Listeners are called from a microtask, not from begin, so three starts
    // in one turn give one notification.
    loads.begin(a);
    loads.begin(b, false);
    loads.begin(c, false);
    async::drainMicrotasks();
    EXPECT_EQ(notified, 1);
    loads.begin(a, false); // stays windowed
    loads.settle(PanelIdentity{QStringLiteral("x"), 9, QStringLiteral("s")});
    async::drainMicrotasks();
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(loads.allSettled());
    loads.settle(a);
    // allSettled looks at windowed loads alone and is true once a ends, while anyUnsettled still
    // counts b and c.
    EXPECT_TRUE(loads.allSettled());
    EXPECT_TRUE(loads.anyUnsettled());
    loads.dispose();
    async::drainMicrotasks();
    EXPECT_EQ(notified, 1); // nothing after dispose, even when scheduled
}

TEST(PushCacheTest, SequenceRulesAndPushTime)
{
    test::FakeClock clock;
    DataPushCache cache([&clock] { return clock.now(); });
    const QString key = QStringLiteral("k");
    EXPECT_FALSE(cache.lookup(key));
    EXPECT_TRUE(cache.store(key, {test::numberFrame({1})}, 5));
    clock.advance(10s);
    // A sequence below the stored 5 is refused and leaves the entry alone. An equal one replaces
    // it and renews the push time.
    EXPECT_FALSE(cache.store(key, {test::numberFrame({2})}, 4));
    EXPECT_EQ(cache.lookup(key)->seq, 5);
    EXPECT_TRUE(cache.store(key, {test::numberFrame({3})}, 5));
    EXPECT_EQ(cache.lookup(key)->pushedAt, clock.now());
    // Removal forgets the sequence as well, so 1 is accepted after 5; clear does the same and lets
    // 0 follow 1. Otherwise a source that restarts its numbering would stay locked out.
    cache.remove(key);
    EXPECT_TRUE(cache.store(key, {}, 1));
    cache.clear();
    EXPECT_TRUE(cache.store(key, {}, 0));
}

TEST(PanelKeyRegistryTest, RecordsMoveKeysAndSendOneEventPerChange)
{
    PanelKeyRegistry registry;
    int events = 0;
    registry.listen([&events] { ++events; });
    registry.record(QStringLiteral("s"), QStringLiteral("d"), 1, QStringLiteral("K1"));
    registry.record(QStringLiteral("s"), QStringLiteral("d"), 1, QStringLiteral("K1"));
    registry.record(QStringLiteral("s"), QStringLiteral("e"), 1, QStringLiteral("K1"));
    test::drainEvents();
    EXPECT_EQ(events, 2);
    EXPECT_EQ(registry.panelsFor(QStringLiteral("K1")).size(), 2);
    // A panel has one key at a time, so recording K2 takes it out of K1. After both have moved, K1
    // has no panels and leaves liveKeys.
    registry.record(QStringLiteral("s"), QStringLiteral("d"), 1, QStringLiteral("K2"));
    registry.record(QStringLiteral("s"), QStringLiteral("e"), 1, QStringLiteral("K2"));
    test::drainEvents();
    EXPECT_EQ(events, 4);
    EXPECT_EQ(registry.liveKeys(), QSet<QString>{QStringLiteral("K2")});
    EXPECT_TRUE(registry.panelsFor(QStringLiteral("K1")).isEmpty());
    EXPECT_EQ(registry.allPanels().size(), 2u);
    registry.clear();
    registry.clear();
    test::drainEvents();
    EXPECT_EQ(events, 5);
    EXPECT_FALSE(registry.keyFor(PanelIdentity{QStringLiteral("d"), 1, QStringLiteral("s")}));
}

TEST(RetryPolicy, DecidesByErrorKindAndAttempt)
{
    // Taking error by value with its own type matters: through a base class parameter
    // make_exception_ptr would store a sliced copy, and the policy could not tell the kinds apart.
    // An empty result means no retry.
    auto delay = [](int n, auto error) { return panelQueryRetry(n, std::make_exception_ptr(error)); };
    http::TransportError timeout(http::TransportError::Kind::ReceiveTimeout, http::Request());
    http::TransportError notFound(http::TransportError::Kind::BadResponse, http::Request());
    notFound.response.emplace();
    notFound.response->status = 404;
    EXPECT_FALSE(delay(0, QueryCancelledException()));
    EXPECT_FALSE(delay(0, std::logic_error("bad state")));
    EXPECT_FALSE(delay(0, QueryRejectedException(403)));
    EXPECT_FALSE(delay(0, notFound));
    // A receive timeout in the transport is final, unlike QueryTimeoutException below, which earns
    // one retry after the delay it carries.
    EXPECT_FALSE(delay(0, timeout));
    EXPECT_EQ(delay(0, QueryTimeoutException(QStringLiteral("m"), 20s)), 20s);
    EXPECT_EQ(delay(0, QueryTimeoutException(QStringLiteral("m"), std::chrono::seconds::max())), 24h);
    EXPECT_FALSE(delay(1, QueryTimeoutException()));
    EXPECT_EQ(delay(0, std::runtime_error("offline")), 2s);
    EXPECT_EQ(delay(1, std::runtime_error("offline")), 4s);
    EXPECT_FALSE(delay(2, std::runtime_error("offline")));
}

TEST(PinWait, WaitsUntilDueForThePinnedWindowAndPutsThePinBackOnCancel)
{
    test::FakeClock clock;
    auto pins = std::make_shared<QueryPins>([&clock] { return clock.now(); });
    const QueryKey key = PanelIdentity{QStringLiteral("d"), 1, QStringLiteral("s")};
    const TimeRange timedOut = window(0, 3'600'000);
    pins->pin(key, timedOut, 20s);
    auto cancel = std::make_shared<QueryCancel>();
    std::optional<TimeRange> got;
    // The coroutine takes its shared pointers and key by value so that its frame owns them across
    // the suspension. t and out point at locals of the test, which must outlive the wait.
    auto run = [](std::shared_ptr<QueryPins> p, QueryKey k, std::shared_ptr<QueryCancel> c,
                  async::TimerSource *t, std::optional<TimeRange> *out) -> QCoro::Task<> {
        *out = co_await windowFor(p, k, window(60'000, 3'660'000), c, t);
    };
    // The requested window is an hour long like the pin, so windowFor waits out the pin's 20 s and
    // then returns the pinned range, not the requested one.
    auto task = run(pins, key, cancel, &clock, &got);
    clock.advance(19s);
    EXPECT_FALSE(got);
    clock.advance(1s);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, timedOut);

    pins->pin(key, timedOut, 20s);
    const QDateTime due = clock.now().addSecs(20);
    bool cancelled = false;
    auto waiter = [](std::shared_ptr<QueryPins> p, QueryKey k, std::shared_ptr<QueryCancel> c,
                     async::TimerSource *t, bool *out) -> QCoro::Task<> {
        try {
            co_await windowFor(p, k, window(0, 3'600'000), c, t);
        } catch (const QueryCancelledException &) {
            *out = true;
        }
    };
    // The assignment inside the call puts a fresh token in cancel as well as in the coroutine, so
    // cancel() below reaches this waiter.
    auto task2 = waiter(pins, key, cancel = std::make_shared<QueryCancel>(), &clock, &cancelled);
    clock.advance(5s);
    cancel->cancel();
    test::drainEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(pins->pending(key));
    // The pin returns with its first due time, 20 s after it was set, not 20 s after the cancel at
    // 5 s; otherwise repeated cancels could put the retry off without end.
    EXPECT_EQ(pins->take(key, timedOut)->due, due);
}

TEST(SliceForPanel, SeriesAndColumnBindings)
{
    DataFrame frame = test::numberFrame({1, 2, 3}, QStringLiteral("S"));
    frame.refId = QStringLiteral("q");
    ColumnBuilder value, min;
    value.appendDouble(1);
    value.appendNull();
    value.appendDouble(3);
    min.appendDouble(0.5);
    frame.fields[1].values = value.finish();
    frame.fields.push_back(Field{QStringLiteral("S min"), FieldType::number, min.finish(), std::nullopt});

    SolvaneBinding series;
    series.query = QStringLiteral("q");
    series.series = QStringList{QStringLiteral("S"), QStringLiteral("absent")};
    const auto sliced = sliceForPanel({frame}, series);
    ASSERT_EQ(sliced.size(), 1u);
    EXPECT_EQ(sliced[0].name, QStringLiteral("S"));
    ASSERT_EQ(sliced[0].fields.size(), 3u);
    EXPECT_EQ(sliced[0].fields[0].values.size(), 2u); // the null position is dropped
    // Positions 0 and 2 survive, so index 1 now stands for source position 2: 3 in S, and nothing
    // in S min, which ends at position 0.
    EXPECT_EQ(sliced[0].fields[1].values.toDouble(1), 3);
    EXPECT_TRUE(sliced[0].fields[2].values.isNull(1)); // past the end of " min"

    DataFrame noTime = frame;
    noTime.fields.erase(noTime.fields.begin());
    EXPECT_TRUE(sliceForPanel({noTime}, series).empty());

    SolvaneBinding columns;
    columns.column = QStringLiteral("S");
    columns.as = QStringLiteral("B");
    columns.columns = std::vector<SolvaneColumn>{SolvaneColumn{QStringLiteral("time"), std::nullopt}};
    const auto cut = sliceForPanel({frame}, columns);
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(cut[0].fields.size(), 2u);
    EXPECT_EQ(cut[0].fields[0].name, QStringLiteral("B"));
    EXPECT_EQ(cut[0].fields[1].name, QStringLiteral("time"));

    SolvaneBinding plain;
    EXPECT_EQ(sliceForPanel({frame, frame}, plain).size(), 2u);
}

TEST(ConsolidatedChoices, WindowedMacrosAndDataSources)
{
    EXPECT_TRUE(
        isWindowedSolvaneQuery(SolvaneQuery{QStringLiteral("a"), QStringLiteral("WHERE $__TIMEFILTER(ts)")}));
    EXPECT_FALSE(
        isWindowedSolvaneQuery(SolvaneQuery{QStringLiteral("a"), QStringLiteral("WHERE site = $site")}));
    const Dashboard d = test::dashboardFromText(R"J({"uid": "d", "title": "t", "panels": [],
        "templating": {"list": [{"name": "ds0", "type": "datasource"}, {"name": "ds1", "type": "datasource"},
                                {"name": "ds2", "type": "datasource", "current": {"value": "s1"}}]}})J");
    const QString site = QStringLiteral("s1");
    const DataSourceRef unknown{QStringLiteral("unknown"), QStringLiteral("mysql")};
    const VariableValues values{{QStringLiteral("ds0"), QString()}, {QStringLiteral("ds1"), site}};
    EXPECT_EQ(resolveDatasource(std::nullopt, {}, values, d, site),
              (DataSourceRef{site, QStringLiteral("mysql")}));
    const DataSourceRef own{QStringLiteral("own"), QStringLiteral("x")};
    // Without selections the caller's source wins, or unknown if it has none. The default of ds2
    // equals the site but is not used: it only stands in for a refused selection.
    EXPECT_EQ(resolveDatasource(own, {}, {}, d, site), own);
    EXPECT_EQ(resolveDatasource(std::nullopt, {}, {}, d, site), unknown);
    // A selection that is not the site's data source never becomes the uid: the
    // variable's default takes its place, or, without a usable default, nothing.
    EXPECT_EQ(
        resolveDatasource(std::nullopt, {}, {{QStringLiteral("ds1"), QStringLiteral("other-site")}}, d, site),
        unknown);
    EXPECT_EQ(
        resolveDatasource(own, {}, {{QStringLiteral("ds2"), QStringLiteral("other-site")}}, d, site).uid,
        site);
    EXPECT_EQ(
        resolveDatasource(own, {}, {{QStringLiteral("ds2"), QStringLiteral("s1")}}, d, QStringLiteral("s2")),
        own);
}

TEST(PanChunks, PannabilityMonthsAndShifts)
{
    auto pannable = [](const char *sql) {
        return isPannableSolvaneQuery(SolvaneQuery{QStringLiteral("q"), QString::fromLatin1(sql)});
    };
    // Panning needs a time macro and no window function, since a function over neighbouring rows
    // would see only those of one chunk.
    EXPECT_TRUE(pannable("SELECT $__timeGroup(ts, '1m'), avg(v) FROM t GROUP BY 1"));
    EXPECT_FALSE(pannable("SELECT sum(v) Over ( PARTITION BY x) FROM t WHERE $__timeFilter(ts)"));
    EXPECT_TRUE(pannable("SELECT carryover(x), take_over (y) FROM t WHERE $__timeFilter(ts)"));
    EXPECT_FALSE(pannable("SELECT 1 FROM t WHERE $__timeFilter(ts) ROWS   \n BETWEEN 1 AND 2"));
    EXPECT_FALSE(pannable("SELECT 1 FROM t"));

    // Months are calendar steps. The day is cut to the last one the target month has, so 31 August
    // less six months is 28 February in 2025 and 29 February in 2024; the time of day stays.
    const QDateTime aug31(QDate(2025, 8, 31), QTime(10, 0));
    EXPECT_EQ(minusMonths(aug31, 6), QDateTime(QDate(2025, 2, 28), QTime(10, 0)));
    EXPECT_EQ(minusMonths(QDateTime(QDate(2024, 8, 31), QTime(10, 0)), 6),
              QDateTime(QDate(2024, 2, 29), QTime(10, 0)));
    EXPECT_EQ(minusMonths(QDateTime(QDate(2024, 2, 29), QTime(1, 2)), 12),
              QDateTime(QDate(2023, 2, 28), QTime(1, 2)));
    EXPECT_EQ(minusMonths(QDateTime(QDate(2025, 1, 15), QTime(0, 0)), 1),
              QDateTime(QDate(2024, 12, 15), QTime(0, 0)));

    const TimeRange current{aug31, aug31.addSecs(3600), std::nullopt};
    const auto shifts = solvaneHistoryShifts(current);
    ASSERT_EQ(shifts.size(), 3u);
    // This shift is a fixed 30 * 86'400'000 ms, whereas the next is measured back to the date six
    // calendar months earlier, so its length depends on the start.
    EXPECT_EQ(shifts[0].shift, std::chrono::milliseconds(2'592'000'000LL));
    EXPECT_EQ(current.from.addMSecs(-shifts[1].shift.count()), QDateTime(QDate(2025, 2, 28), QTime(10, 0)));
}

TEST(PanChunks, FloorChunksAndTracksOverTheQueryService)
{
    const Dashboard d = test::dashboardFromText(R"J({"uid": "d", "title": "t",
        "solvane": {"queries": [{"id": "q", "sql": "SELECT ts, v FROM t WHERE $__timeFilter(ts)"}]},
        "panels": [{"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "timeseries", "id": 1, "title": "p", "solvane": {"query": "q"}}]})J");
    const Panel panel = d.panels[0];
    auto source = std::make_shared<test::FakeDataSource>();
    // The counter runs on across fetches. History asks for its three windows in order, so call 2
    // is the middle one; the floor fetch comes later and gets frames again.
    int call = 0;
    source->answer = [&call](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        ++call;
        if (call == 2)
            return test::ready(QueryResult{}); // the "6mo" window has nothing
        return test::ready(QueryResult{std::nullopt, {test::numberFrame({1, 2})}});
    };
    const DataSourceRef ds = solvaneDatasource(QStringLiteral("s"));
    const TimeRange current{QDateTime(QDate(2025, 8, 31), QTime(10, 0)),
                            QDateTime(QDate(2025, 8, 31), QTime(11, 0)), std::nullopt};
    const auto tracks = test::runTask(fetchSolvaneHistory(d, ds, panel, source, {}, current));
    // An empty window is dropped rather than returned as an empty track, so 1y moves up to index 1
    // and the label has to tell which track is which.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].label, QStringLiteral("30d"));
    EXPECT_EQ(tracks[1].label, QStringLiteral("1y"));

    const qint64 floor = test::runTask(fetchSolvaneFloorMs(d, ds, panel, source, {}, current.to));
    EXPECT_EQ(floor, 1000 + 604'800'000); // the earliest time value plus one weekly bucket
    // A week exceeds the one-day limit on derived intervals, so it must be sent as an explicit
    // override.
    EXPECT_EQ(source->ranges.back().intervalMs(), 604'800'000);

    source->answer = [](const DataSourceRef &, const std::vector<Target> &, const TimeRange &) {
        return test::ready(QueryResult{});
    };
    const auto chunk = test::runTask(fetchSolvanePanChunk(d, ds, panel, source, {}, 0, 60'000, 500));
    // An empty answer still yields a chunk; no chunk at all means the panel has no binding, as
    // with unbound below.
    ASSERT_TRUE(chunk);
    EXPECT_TRUE(chunk->frames.empty());
    EXPECT_EQ(source->ranges.back().intervalMs(), 500);
    Panel unbound = panel;
    unbound.solvane.reset();
    EXPECT_FALSE(test::runTask(fetchSolvanePanChunk(d, ds, unbound, source, {}, 0, 60'000, 500)));
    // Without rows there is no earliest time, so the fetch throws instead of returning a number
    // such as 0 that would pass for a floor.
    EXPECT_THROW(test::runTask(fetchSolvaneFloorMs(d, ds, panel, source, {}, current.to)), std::logic_error);
}

} // namespace
} // namespace vo
