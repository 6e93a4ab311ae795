/*
 * Checks where a panel's frames come from (its own targets, a slice of the dashboard's
 * consolidated queries, pushed frames or the local cache) and what happens to retries, pins,
 * failing marks and the delivery count on the way. The fixture overrides clock, timers, store,
 * online status and data source, so retries and windows follow the fake clock. A test typically
 * loads a panel, changes one thing, then runs the event loop until a new query is seen, or drains
 * it to show that none comes. The staleness test at the end needs no container and works on
 * hand-built states.
 */
#include "app/core/error/app_exception.h"
#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/push_cache.h"
#include "app/data/grafana/template_variables.h"
#include "app/core/observability/panel_trace.h"
#include "app/grafana_compat/template_interpolation.h"
#include "tests/data/grafana/grafana_fixtures.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo {
namespace {

// Panel 1 has its own query, panel 2 sits inside the collapsed row 10, panel 3 is bound to the
// consolidated query trend, and panel 4 is bound to an id that no query has but carries targets of
// its own. Of the two consolidated queries only trend uses $__timeFilter, which makes it the
// windowed one. The list of site has stray spaces and an empty entry, and its saved value north is
// not among the options.
const char *kDashboard = R"J({"uid": "d1", "title": "Plant",
    "templating": {"list": [
        {"name": "site", "type": "custom", "query": "a, b,,c ", "current": {"value": "north"}},
        {"name": "tank", "type": "query", "query": "SELECT name FROM tanks WHERE site = '$site'"}]},
    "solvane": {"queries": [
        {"id": "trend", "sql": "SELECT ts, v FROM t WHERE $__timeFilter(ts)"},
        {"id": "now", "sql": "SELECT v FROM latest"}]},
    "panels": [
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "stat", "id": 1, "title": "Level", "targets": [{"refId": "A", "rawSql": "SELECT level"}]},
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "row", "id": 10, "title": "Pumps", "collapsed": true, "panels": [
            {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "gauge", "id": 2, "title": "Flow", "targets": [{"refId": "A", "rawSql": "SELECT flow"}]}]},
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "timeseries", "id": 3, "title": "Trend", "solvane": {"query": "trend"}},
        {"gridPos": {"h": 1, "w": 1, "x": 0, "y": 0}, "type": "stat", "id": 4, "title": "Unbound", "solvane": {"query": "missing"},
         "targets": [{"refId": "A", "rawSql": "SELECT own"}]}]})J";

// Member order matters. The clock, store, source and online flag are declared before the
// container, because overrides() uses them while the container is being constructed. The
// subscriptions are declared after it and are therefore destroyed first.
class PanelDataTest : public ::testing::Test {
protected:
    PanelDataTest()
        : store(std::make_shared<MemoryCacheStore>()), source(std::make_shared<test::FakeDataSource>()),
          container(overrides())
    {
        source->dashboard = [](QString) { return test::ready(test::dashboardFromText(kDashboard)); };
        // Gives one frame for each target. Its single value is the running query count, so the
        // first query answers 1 and the second 2, and a test can tell an answer read again from a
        // new one.
        source->answer = [this](const DataSourceRef &, const std::vector<Target> &targets,
                                const TimeRange &) {
            if (failNext) {
                auto error = failNext;
                // The failure in hand is counted too: with 5, five queries fail and the sixth
                // succeeds. failTimes is not reset afterwards, yet a later failNext still fails
                // once, since 0 then falls to -1.
                if (--failTimes <= 0)
                    failNext = nullptr;
                return failWith(error);
            }
            QueryResult r;
            for (const Target &t : targets) {
                DataFrame f = test::numberFrame({static_cast<double>(source->queryCalls)});
                f.refId = t.refId;
                r.frames.push_back(f);
            }
            // The key follows from the first target's SQL, so a test can push frames under a key
            // it knows beforehand, such as "key-SELECT level" for panel 1. The targets must not be
            // empty here.
            r.cacheKey = QStringLiteral("key-") + targets.front().rawSql;
            return test::ready(r);
        };
        // Held as a member so that the time range has a listener for as long as the fixture lives,
        // whichever panels a test loads.
        timeSub = container.listen(timeRangeProvider, [](const TimeRange &) {});
    }

    // Can be called again for a second container, which then shares the clock, the store and the
    // source with the first. The online flag is read when the status provider runs, so a container
    // built after a change of the flag sees the new value.
    std::vector<reactive::Override> overrides()
    {
        return {
            timeRangeClockProvider.overrideWithValue(TimeRangeClock([this] { return clock.now(); })),
            grafanaTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
            grafanaCacheStoreProvider.overrideWithValue(std::shared_ptr<GrafanaCacheStore>(store)),
            onlineStatusProvider.overrideWith(
                [this](reactive::Ref &, reactive::Emitter<bool> send) { send(online); }),
            currentSiteConfigProvider.overrideWithValue(GrafanaConfig{QUrl(), QStringLiteral("s1")}),
            siteDataSourceProvider.overrideWith(
                [this](reactive::Ref &, QString) -> std::shared_ptr<DataSourceProvider> { return source; })};
    }

    // The co_return is never reached, but it makes the function a coroutine. The exception is
    // therefore kept in the task and surfaces where the task is awaited, not at the call.
    static QCoro::Task<QueryResult> failWith(std::exception_ptr e)
    {
        std::rethrow_exception(e);
        co_return QueryResult{};
    }

    // Subscribes to the panel on the first call for its id, then runs the event loop until the
    // provider is no longer loading. The result of the wait is not checked here, so a caller that
    // depends on it has to assert hasValue or hasError.
    const reactive::AsyncValue<PanelFrames> &load(qint64 panelId)
    {
        const auto provider =
            panelDataProvider(PanelKey{QStringLiteral("s1"), QStringLiteral("d1"), panelId});
        if (!subs.contains(panelId))
            subs[panelId] = std::make_shared<reactive::Subscription>(
                container.listen(provider, [](const reactive::AsyncValue<PanelFrames> &) {}));
        test::processUntil([&] { return !container.read(provider).isLoading(); });
        return container.read(provider);
    }

    QSet<PanelIdentity> failing() { return container.read(failingPanelsProvider); }

    test::FakeClock clock;
    std::shared_ptr<MemoryCacheStore> store;
    std::shared_ptr<test::FakeDataSource> source;
    bool online = true;
    std::exception_ptr failNext; // the next failTimes queries fail with it
    int failTimes = 1;
    reactive::Container container;
    reactive::Subscription timeSub;
    // A loaded panel keeps its listener until the test ends. The retry tests rely on this: they
    // advance the clock and expect new queries without loading the panel again.
    QHash<qint64, std::shared_ptr<reactive::Subscription>> subs;
};

// Follows one live load through its effects: the frames, one delivery counted and one trace. The
// trace has one point because the fake's frame holds a single value.
TEST_F(PanelDataTest, OwnQueryLiveWithTracesAndDeliverySignal)
{
    const auto &v = load(2); // inside a collapsed row
    ASSERT_TRUE(v.hasValue()) << async::describe(v.error()).toStdString();
    EXPECT_FALSE(v.valueOrNull()->fromCache);
    EXPECT_EQ(container.read(panelDeliverySignalProvider), 1);
    ASSERT_EQ(source->targets.back().size(), 1u);
    EXPECT_EQ(source->targets.back()[0].rawSql, QStringLiteral("SELECT flow"));
    const auto traces = container.read(panelTraceStoreProvider)->forDashboard(QStringLiteral("d1"));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].state, ReportPanelState::ok);
    EXPECT_EQ(traces[0].title, QStringLiteral("Flow"));
    EXPECT_EQ(traces[0].summary.pointCount, 1);
}

// Row 10 stands in the dashboard's panel list, yet loading it ends in PanelNotFoundError. That
// failure is marked and traced as well, with no series.
TEST_F(PanelDataTest, ARowIdIsNotAPanel)
{
    const auto &v = load(10);
    ASSERT_TRUE(v.hasError());
    try {
        // Rethrown to get at the typed error. An exception of another type passes the catch and
        // fails the test.
        std::rethrow_exception(v.error());
    } catch (const PanelNotFoundError &e) {
        EXPECT_STREQ(e.what(), "panel 10 not found in d1");
    }
    // PanelIdentity takes dashboard, panel, site, whereas PanelKey takes site, dashboard, panel.
    EXPECT_TRUE(failing().contains(PanelIdentity{QStringLiteral("d1"), 10, QStringLiteral("s1")}));
    const auto traces = container.read(panelTraceStoreProvider)->forDashboard(QStringLiteral("d1"));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].state, ReportPanelState::error);
    EXPECT_EQ(traces[0].summary.seriesCount, 0);
}

TEST_F(PanelDataTest, ResolutionOrderSliceThenOwnQuery)
{
    const auto &bound = load(3);
    ASSERT_TRUE(bound.hasValue()) << async::describe(bound.error()).toStdString();
    ASSERT_EQ(source->targets.back().size(), 1u);
    EXPECT_EQ(source->targets.back()[0].refId, QStringLiteral("trend")); // the windowed kind only
    EXPECT_EQ(bound.valueOrNull()->value.size(), 1u);

    // Bound to an id the dashboard does not carry: the non-windowed consolidated
    // queries run, find nothing for it, and the panel's own targets are queried.
    const auto &unbound = load(4);
    ASSERT_TRUE(unbound.hasValue()) << async::describe(unbound.error()).toStdString();
    // The last recorded request is the panel's own query, which shows that it came after the
    // consolidated attempt.
    EXPECT_EQ(source->targets.back()[0].rawSql, QStringLiteral("SELECT own"));
    // The now query was asked earlier, so all recorded requests are searched instead of just the
    // last one.
    bool ranNow = false;
    for (const auto &t : source->targets)
        ranNow = ranNow || t[0].refId == QStringLiteral("now");
    EXPECT_TRUE(ranNow);
}

TEST_F(PanelDataTest, PushedFramesServeOnlyTheRequestTheyAnswer)
{
    load(1);
    const int calls = source->queryCalls;
    clock.advance(5s); // the live feed's next push
    auto push = container.read(dataPushCacheProvider);
    // This must be the key the fake gave to panel 1's answer. The pushed 42 cannot be confused
    // with a live value, which would be a small query count.
    push->store(QStringLiteral("key-SELECT level"), {test::numberFrame({42, 43})}, 1);
    container.invalidate(panelDataProvider(PanelKey{QStringLiteral("s1"), QStringLiteral("d1"), 1}));
    const auto &pushed = load(1);
    ASSERT_TRUE(pushed.hasValue());
    // The count has not moved, so the value came from the push. The delivery signal still goes
    // from 1 to 2, since a push is a delivery.
    EXPECT_EQ(source->queryCalls, calls);
    EXPECT_EQ(pushed.valueOrNull()->value[0].fields[1].values.toDouble(0), 42);
    EXPECT_EQ(container.read(panelDeliverySignalProvider), 2);

    // Another window is another request: the pushed frames do not answer it.
    clock.advance(2min);
    // The clock has to move before this call: the wait below sees a new query only if the slide
    // gives the panel a different window.
    container.notifier(timeRangeProvider).slideIfDue();
    test::processUntil([&] { return source->queryCalls > calls; });
    const auto &fresh = load(1);
    EXPECT_GT(source->queryCalls, calls);
    EXPECT_NE(fresh.valueOrNull()->value[0].fields[1].values.toDouble(0), 42);
}

// A panel built again reads what it read before when nothing new came: the
// dashboard's consolidated result sliced once more, a pushed entry read once
// more. That is no delivery: the header's age follows the backend's answers.
TEST_F(PanelDataTest, AnAnswerReadAgainIsNoFreshDelivery)
{
    const auto deliveries = [&] { return container.read(panelDeliverySignalProvider); };
    // Builds just the panel again and leaves the consolidated queries alone, so the count can rise
    // only through what the test changed in between.
    const auto rebuild = [&](qint64 panelId) {
        container.invalidate(
            panelDataProvider(PanelKey{QStringLiteral("s1"), QStringLiteral("d1"), panelId}));
        return load(panelId).hasValue();
    };
    ASSERT_TRUE(load(3).hasValue());
    EXPECT_EQ(deliveries(), 1) << "the consolidated answer, sliced the first time";
    // Time passes before the rebuild, so a delivery wrongly tied to the moment of reading would
    // raise the count.
    clock.advance(15s);
    ASSERT_TRUE(rebuild(3));
    EXPECT_EQ(deliveries(), 1) << "the same answer sliced again";

    ASSERT_TRUE(load(1).hasValue());
    EXPECT_EQ(deliveries(), 2) << "the panel's own query";
    clock.advance(5s);
    container.read(dataPushCacheProvider)
        ->store(QStringLiteral("key-SELECT level"), {test::numberFrame({42})}, 1);
    ASSERT_TRUE(rebuild(1));
    EXPECT_EQ(deliveries(), 3) << "a push";
    clock.advance(15s);
    ASSERT_TRUE(rebuild(1));
    EXPECT_EQ(deliveries(), 3) << "the same push read again";

    // The consolidated queries run again: their new answer is fresh.
    container.invalidate(
        solvaneQueryDataProvider(ConsolidatedKey{QStringLiteral("s1"), QStringLiteral("d1"), true}));
    // The true in the key above picks the windowed queries, the kind trend belongs to. Their rerun
    // and the new slice take the count from 3 to 4.
    ASSERT_TRUE(rebuild(3));
    EXPECT_EQ(deliveries(), 4);
}

TEST_F(PanelDataTest, OfflineServesTheCacheWithoutADeliveryBump)
{
    // Both rows must be in the store before going offline: the dashboard row to find the panel,
    // the query row for its frames. The writes may end after the frames are shown, hence the wait.
    load(1);
    ASSERT_TRUE(
        test::processUntil([&] { return !store->queries.isEmpty() && !store->dashboards.isEmpty(); }));
    // The same device later, offline, over the same local cache.
    online = false;
    // The new container has no answers in memory and a delivery signal at 0, so its frames can
    // only come from the shared store. The query count stays at the 1 of the first load.
    reactive::Container offline(overrides());
    auto keepRange = offline.listen(timeRangeProvider, [](const TimeRange &) {});
    const auto provider = panelDataProvider(PanelKey{QStringLiteral("s1"), QStringLiteral("d1"), 1});
    auto sub = offline.listen(provider, [](const auto &) {});
    ASSERT_TRUE(test::processUntil([&] { return !offline.read(provider).isLoading(); }));
    const auto &v = offline.read(provider);
    ASSERT_TRUE(v.hasValue()) << async::describe(v.error()).toStdString();
    EXPECT_TRUE(v.valueOrNull()->fromCache);
    EXPECT_EQ(offline.read(panelDeliverySignalProvider), 0);
    EXPECT_EQ(source->queryCalls, 1);
}

TEST_F(PanelDataTest, UpstreamTimeOutPinsTheWindowThatTimedOut)
{
    // failTimes is still 1, so only this query fails and the one after the wait succeeds.
    failNext = std::make_exception_ptr(QueryTimeoutException(QStringLiteral("slow"), 20s));
    ASSERT_TRUE(load(1).hasError());
    const PanelIdentity id{QStringLiteral("d1"), 1, QStringLiteral("s1")};
    EXPECT_TRUE(failing().contains(id));
    EXPECT_TRUE(
        container.read(queryPinsProvider)->pendingForPanel(QStringLiteral("s1"), QStringLiteral("d1"), 1));
    // The fake records the window of a failed query too, which gives the value to compare with
    // after the wait.
    const TimeRange timedOut = source->ranges.back();
    const std::size_t calls = source->ranges.size();

    // A rebuild for a re-anchored window of the same length waits for the pin …
    clock.advance(6s);
    // The window keeps its 24 hours but now ends 6 s later. Without the pin, this change would
    // start a query at once.
    container.notifier(timeRangeProvider).setRelative(24h);
    // Drains the loop instead of waiting for a condition, because the point is that no query
    // arrives.
    test::drainEvents();
    EXPECT_EQ(source->ranges.size(), calls);
    // … and then asks for the window that timed out.
    clock.advance(14s);
    // 6 s and 14 s add up to the 20 s given to the exception, and only then is the panel queried
    // again.
    ASSERT_TRUE(test::processUntil([&] { return source->ranges.size() > calls; }));
    EXPECT_EQ(source->ranges.back(), timedOut);
    ASSERT_TRUE(load(1).hasValue());
    // The failing mark need not clear in the same step as the value appears, so pending events run
    // first.
    test::drainEvents();
    EXPECT_FALSE(failing().contains(id));
}

// The counterpart of the test above: the clock does not move at all, yet the query for the new
// length goes out without waiting for the 20 s. One hour is 3,600,000 ms.
TEST_F(PanelDataTest, AnotherWindowLengthDropsThePin)
{
    failNext = std::make_exception_ptr(QueryTimeoutException(QStringLiteral("slow"), 20s));
    ASSERT_TRUE(load(1).hasError());
    const std::size_t calls = source->ranges.size();
    container.notifier(timeRangeProvider).setRelative(1h);
    ASSERT_TRUE(test::processUntil([&] { return source->ranges.size() > calls; }));
    EXPECT_EQ(source->ranges.back().durationMs(), 3'600'000);
}

TEST_F(PanelDataTest, OtherFailuresRetryAfterTwoThenFourSeconds)
{
    failNext = std::make_exception_ptr(std::runtime_error("hiccup"));
    // More than the three queries made here, so no success ends the retries early.
    failTimes = 5;
    ASSERT_TRUE(load(1).hasError());
    EXPECT_EQ(source->queryCalls, 1);
    // Stops 1 ms short of the first retry at 2 s, to show that it does not come too soon.
    clock.advance(1999ms);
    test::drainEvents();
    EXPECT_EQ(source->queryCalls, 1);
    clock.advance(1ms);
    // The second query has to happen before the clock moves on, since the 4 s wait for the third
    // one starts after it.
    ASSERT_TRUE(test::processUntil([&] { return source->queryCalls == 2; }));
    clock.advance(4s);
    ASSERT_TRUE(test::processUntil([&] { return source->queryCalls == 3; }));
    // After the third query even 30 s bring no further one: two automatic retries are the limit.
    clock.advance(30s);
    test::drainEvents();
    EXPECT_EQ(source->queryCalls, 3);
}

// A panel sliced from the consolidated queries, which keep failing: every
// retry of the panel fails too, at once when the consolidated queries have
// given up, and the panel stays among the failing ones through all of it, so
// that the header says so and a backend back again reads it once more.
TEST_F(PanelDataTest, APanelWhoseEveryRetryFailsStaysFailing)
{
    failNext = std::make_exception_ptr(std::runtime_error("outage"));
    // High enough to outlast every query in this test, so that no attempt succeeds.
    failTimes = 100;
    const PanelIdentity trend{QStringLiteral("d1"), 3, QStringLiteral("s1")};
    ASSERT_TRUE(load(3).hasError());
    EXPECT_TRUE(failing().contains(trend));
    // The first two steps match the retry delays, and the longer ones go well past them. The mark
    // is checked after each step, so one that is dropped by a single retry shows up, with the step
    // in the message.
    for (const auto step : {2s, 4s, 8s, 30s}) {
        clock.advance(step);
        test::drainEvents();
        EXPECT_TRUE(load(3).hasError()) << step.count();
        EXPECT_TRUE(failing().contains(trend)) << step.count();
    }
}

TEST_F(PanelDataTest, SettingAVariableRefreshesDependentOptions)
{
    const VariableKey tank{QStringLiteral("s1"), QStringLiteral("d1"), QStringLiteral("tank")};
    const VariableKey site{QStringLiteral("s1"), QStringLiteral("d1"), QStringLiteral("site")};
    // The three subscriptions stay in locals until the end of the test, so the options are still
    // being listened to when the variable changes.
    auto optionsSub = container.listen(variableOptionsProvider(tank), [](const auto &) {});
    auto siteSub = container.listen(variableOptionsProvider(site), [](const auto &) {});
    auto stateSub = container.listen(
        variableStateProvider(DashboardKey{QStringLiteral("s1"), QStringLiteral("d1")}), [](const auto &) {});
    test::processUntil([&] {
        return !container.read(variableOptionsProvider(tank)).isLoading() &&
               !container.read(variableOptionsProvider(site)).isLoading();
    });
    // The text "a, b,,c " is split at the commas, each part is trimmed and the empty one is
    // dropped.
    EXPECT_EQ(*container.read(variableOptionsProvider(site)).valueOrNull(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_TRUE(container.read(variableOptionsProvider(tank)).hasValue());
    // The saved value north goes into the SQL although the options are only a, b and c.
    EXPECT_EQ(source->targets.back()[0].rawSql,
              QStringLiteral("SELECT name FROM tanks WHERE site = 'north'"));
    const int calls = source->queryCalls;
    container.notifier(variableStateProvider(DashboardKey{QStringLiteral("s1"), QStringLiteral("d1")}))
        .setVariable(QStringLiteral("site"), QStringLiteral("b"));
    // Nothing is invalidated by hand here: the new query follows from the change of site alone,
    // because the SQL of tank names $site.
    test::processUntil([&] { return source->queryCalls > calls; });
    EXPECT_EQ(source->targets.back()[0].rawSql, QStringLiteral("SELECT name FROM tanks WHERE site = 'b'"));
}

TEST_F(PanelDataTest, OnlyOfferedSelectionsReachAQuery)
{
    // Replaces the fixture's dashboard before anything is loaded. Each variable stands for a
    // different rule on what may be selected.
    source->dashboard = [](QString) {
        return test::ready(test::dashboardFromText(R"J({"uid": "d1", "title": "Checked", "panels": [],
            "templating": {"list": [
                {"name": "site", "type": "custom", "query": "a, b,,c ", "current": {"value": "north"}},
                {"name": "unit", "type": "custom", "query": "p,q,r", "multi": true, "includeAll": true},
                {"name": "mode", "type": "constant", "query": "fixed", "current": {"value": "fixed"}},
                {"name": "ds", "type": "datasource", "current": {"value": "s1"}},
                {"name": "box", "type": "textbox", "current": {"value": "typed"}},
                {"name": "tank", "type": "query", "query": "SELECT name FROM tanks WHERE site = '$site'",
                 "options": [{"text": "T9", "value": "T9"}]}]}})J"));
    };
    const DashboardKey key{QStringLiteral("s1"), QStringLiteral("d1")};
    const VariableKey tank{QStringLiteral("s1"), QStringLiteral("d1"), QStringLiteral("tank")};
    auto stateSub = container.listen(variableStateProvider(key), [](const auto &) {});
    auto tankSub = container.listen(variableOptionsProvider(tank), [](const auto &) {});
    ASSERT_TRUE(test::processUntil([&] { return container.read(variableOptionsProvider(tank)).hasValue(); }));
    // The options come from the fake's frame, whose value is a query count, so the test takes the
    // first loaded option and does not name it.
    const QStringList loaded = *container.read(variableOptionsProvider(tank)).valueOrNull();
    // Needed before front() is used below, which must not be called on an empty list.
    ASSERT_FALSE(loaded.isEmpty());

    // Its quotes would end the string around $site and change the condition if the text reached
    // the SQL.
    const QString injection = QStringLiteral("x' OR '1'='1");
    // The rows run in order against one state, and kept is what the state must hold after each. A
    // refusal goes back to the saved value, not to the previous selection: site holds b when the
    // second row is refused, and ends at north. The variables unit and tank have no saved value
    // and end up empty. One bad part refuses a whole multiple selection, so "p," with the
    // injection does not leave p.
    const struct {
        const char *name;
        QString value;
        QString kept;
    } cases[] = {
        {"site", QStringLiteral("b"), QStringLiteral("b")},
        {"site", injection, QStringLiteral("north")},
        {"site", QStringLiteral("$__all"), QStringLiteral("north")}, // no "All" on this variable
        {"unit", QStringLiteral("p,r"), QStringLiteral("p,r")},
        {"unit", QStringLiteral("$__all"), QStringLiteral("$__all")},
        {"unit", QStringLiteral("p,") + injection, QString()},
        {"mode", QStringLiteral("fixed"), QStringLiteral("fixed")},
        {"mode", QStringLiteral("1; DROP TABLE t"), QStringLiteral("fixed")},
        {"ds", QStringLiteral("s1"), QStringLiteral("s1")},
        {"ds", QStringLiteral("other-site"), QStringLiteral("s1")},
        {"box", injection, QStringLiteral("typed")},
        {"tank", loaded.front(), loaded.front()},
        {"tank", QStringLiteral("T9"), QStringLiteral("T9")}, // saved with the dashboard
        {"tank", injection, QString()},
    };
    auto &state = container.notifier(variableStateProvider(key));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value.toStdString());
        state.setVariable(QString::fromLatin1(c.name), c.value);
        EXPECT_EQ(valueOf(container.read(variableStateProvider(key)), QString::fromLatin1(c.name)), c.kept);
    }

    // Neither a refused selection nor one under an undeclared name reaches the SQL.
    state.setVariable(QStringLiteral("site"), injection);
    state.setVariable(QStringLiteral("extra"), injection);
    const int calls = source->queryCalls;
    // The refused value leaves site at north, where it already was, so no change starts a query.
    // The invalidation forces one whose SQL can be inspected.
    container.invalidate(variableOptionsProvider(tank));
    ASSERT_TRUE(test::processUntil([&] { return source->queryCalls > calls; }));
    EXPECT_EQ(source->targets.back()[0].rawSql,
              QStringLiteral("SELECT name FROM tanks WHERE site = 'north'"));
    // No query of this dashboard names $extra, so the interpolation is called directly. The
    // placeholder must stay in the text as it was written.
    const Dashboard held = container.read(dashboardProvider(key)).valueOrNull()->value;
    EXPECT_EQ(interpolateVariables(QStringLiteral("x = '$extra'"),
                                   toHash(container.read(variableStateProvider(key))), held.templating),
              QStringLiteral("x = '$extra'"));
}

// The clock does not move here, unlike in the timed retry. The pin is gone as soon as
// retryPanelData returns, and the new query follows through the event loop.
TEST_F(PanelDataTest, UserRetryClearsPinsAndReloads)
{
    failNext = std::make_exception_ptr(QueryTimeoutException(QStringLiteral("slow"), 20s));
    ASSERT_TRUE(load(1).hasError());
    const int calls = source->queryCalls;
    retryPanelData(container, QStringLiteral("s1"), QStringLiteral("d1"), 1);
    EXPECT_FALSE(
        container.read(queryPinsProvider)->pendingForPanel(QStringLiteral("s1"), QStringLiteral("d1"), 1));
    test::processUntil([&] { return source->queryCalls > calls; });
    EXPECT_TRUE(load(1).hasValue());
}

// Frames on show that no longer arrive are stale: a copy from the local cache,
// or what an earlier read gave once the latest one failed (while it is tried
// again too). Fresh frames being read again are not.
TEST(FramesAreStale, CachedOrKeptAfterAFailedRead)
{
    using V = reactive::AsyncValue<PanelFrames>;
    const QDateTime at = QDateTime::currentDateTimeUtc();
    // These two differ only in the last field, the cache flag. They share one time, so age plays
    // no part in the outcome.
    const PanelFrames live{{}, at, false};
    const PanelFrames cached{{}, at, true};
    const auto failure = std::make_exception_ptr(ApiException(QStringLiteral("API error: 503"), {}, 503));
    // withPrevious nests the states a provider goes through. In the last case live data lies under
    // an error, which lies under a loading state, so the failure has to be found through the
    // loading state. Live data directly under a loading state is not stale.
    const std::vector<std::tuple<const char *, V, bool>> cases{
        {"nothing yet", V::loading(), false},
        {"failed without data", V::error(failure), false},
        {"live", V::data(live), false},
        {"live, read again", V::loading().withPrevious(V::data(live)), false},
        {"from the local cache", V::data(cached), true},
        {"kept after a failed read", V::error(failure).withPrevious(V::data(live)), true},
        {"kept while a failed read is tried again",
         V::loading().withPrevious(V::error(failure).withPrevious(V::data(live))), true},
    };
    for (const auto &[name, state, stale] : cases)
        EXPECT_EQ(framesAreStale(state), stale) << name;
}

} // namespace
} // namespace vo
