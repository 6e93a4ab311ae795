// The recorder as a dashboard panel: the "No data" text, when the legend
// shows and what it says, the grid's presentation, the inset per density,
// what a click hands the full screen (pan source, comparison tracks), the
// router's choice and in-place updates, and sheets of a tile per appearance.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/instruments/recorder_chart.h"
#include "app/rendering/instruments/recorder_panel.h"
#include "app/rendering/panel_router.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

namespace recorder_panel_test {

using namespace vo;

constexpr qint64 kT0 = 1773057600000; // 2026-03-09 12:00 UTC
constexpr qint64 kMinute = 60'000;

// The two JSON arguments go in as whole objects, while extra is pasted straight after the options
// object, inside the panel's outer braces. It therefore has to begin with a comma, as in ,
// "links": [...], or the parse fails.
Panel panelOf(const std::string &defaults = "{}", const std::string &options = "{}",
              const std::string &extra = "")
{
    const std::string text = R"({"type": "timeseries", "id": 7, "title": "Boiler temperatures", )"
                             R"("gridPos": {"h": 8, "w": 12, "x": 0, "y": 0}, "fieldConfig": {"defaults": )" +
                             defaults + R"(, "overrides": []}, "options": )" + options + extra + "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

// This is a complete defaults object, ready to pass as the first argument of panelOf. Its steps
// split readings at 80 and 90, so the base given to frameOf decides which step a pen ends up in.
const std::string kThresholds =
    R"({"unit": "celsius", "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},)"
    R"( {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}})";

// One frame of pens sampled every minute (or at the given times), shaped like a slow sine.
DataFrame frameOf(std::vector<QString> names, std::vector<qint64> times, double base = 60)
{
    // The time column comes first and each name adds one number column of the same length. An
    // empty list of times gives columns without samples.
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    for (std::size_t p = 0; p < names.size(); ++p) {
        std::vector<double> v;
        // The sine runs on the sample's index, not on its time, so uneven times change the spacing
        // but not the values. Pens sit 10 apart and are shifted by one radian each: with base 60,
        // the second pen starts at 60 + 10 + 12·sin(1), about 80.1.
        for (std::size_t i = 0; i < times.size(); ++i)
            v.push_back(base + 10 * p + 12 * std::sin(double(i) / 9 + double(p)));
        f.fields.push_back(
            Field{names[p], FieldType::number, Column::fromDoubles(std::move(v)), std::nullopt});
    }
    return f;
}

// Gives n times starting at kT0, so they span n - 1 minutes: 10 samples end 9 minutes after the
// start. Zero gives an empty list.
std::vector<qint64> everyMinute(int n)
{
    std::vector<qint64> t;
    for (int i = 0; i < n; ++i)
        t.push_back(kT0 + i * kMinute);
    return t;
}

SolvaneGrafanaTheme darkTheme()
{
    return SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
}

class RecorderPanelTest : public test::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Times that are formatted as local time would otherwise depend on the machine. The
        // variable belongs to the whole process, and tzset makes the C library read it again.
        qputenv("TZ", "UTC");
        tzset();
    }
    // The window is the parent and deletes the trend, so callers keep a plain pointer and must not
    // free it. The fixed size gives chart and legend the same room in each test; a test that needs
    // another place or parent changes it afterwards.
    RecorderTrend *trend(const Panel &panel, std::vector<DataFrame> frames, bool showLegend = true,
                         std::shared_ptr<const RecorderFeeds> feeds = {})
    {
        auto *t = new RecorderTrend(
            {panel, std::move(frames), darkTheme(), false, showLegend, std::move(feeds)}, window.get());
        t->resize(480, 240);
        return t;
    }
};

TEST_F(RecorderPanelTest, WithoutANumericValueShowsNoDataAndOpensNothing)
{
    // The number field exists and has two samples, but both are NaN. This tells "a field is there"
    // apart from "a value is there", which the case without frames cannot do.
    DataFrame blank;
    blank.fields = {
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s({kT0, kT0 + kMinute}),
              std::nullopt},
        Field{QStringLiteral("Flow"), FieldType::number, Column::fromDoubles({kNaN, kNaN}), std::nullopt}};
    struct Case {
        const char *what;
        std::string defaults;
        std::vector<DataFrame> frames;
        QString text;
    };
    const Case cases[] = {
        {"no frames", "{}", {}, QStringLiteral("No data")},
        {"only gaps", "{}", {blank}, QStringLiteral("No data")},
        {"noValue", R"({"noValue": "Pump stopped"})", {blank}, QStringLiteral("Pump stopped")},
    };
    // Each case gets its own trend under the same window, so no state carries over from the case
    // before.
    for (const Case &c : cases) {
        RecorderTrend *t = trend(panelOf(c.defaults), c.frames);
        EXPECT_FALSE(t->hasData()) << c.what;
        // The chart must be absent, not merely hidden: chart() gives null while the label stands
        // in for it.
        EXPECT_FALSE(t->chart()) << c.what;
        ASSERT_TRUE(t->noDataLabel()) << c.what;
        EXPECT_EQ(t->noDataLabel()->text(), c.text) << c.what;
        EXPECT_FALSE(t->fullscreenParams()) << c.what;
    }
    // Data arriving later replaces the text with the chart, in place.
    RecorderTrend *t = trend(panelOf(), {blank});
    // The same widget takes the new input, so both directions of the swap count: the chart must
    // come into being and the label must be gone, as noDataLabel() is expected to be null again.
    t->setInput({panelOf(), {frameOf({"Flow"}, everyMinute(10))}, darkTheme(), false, true, {}});
    EXPECT_TRUE(t->hasData());
    EXPECT_FALSE(t->noDataLabel());
    EXPECT_TRUE(t->fullscreenParams());
}

// The full screen opened by keyboard or by a click gives the keys back to the
// chart it came from, not to the control before it.
TEST_F(RecorderPanelTest, TheChartOpensItsFullScreenByKeyboardAndHasTheKeysBackWhenItCloses)
{
    // Qt's Tab order follows creation order by default, so the button has to be created before the
    // trend for one Tab to lead from it to the chart. It ends at y 48 and the chart starts at 64,
    // which keeps the click on the chart clear of it.
    auto *before = new SolvaneButton(QStringLiteral("Panels"), window.get());
    before->setOnPressed([] {});
    before->setGeometry(8, 8, 120, 40);
    RecorderTrend *t = trend(panelOf(), {frameOf({"Flow"}, everyMinute(30))});
    t->move(8, 64);
    showWindow();
    UiContext::current().setKeyboardFocusMode(true);
    // Searches the window's whole tree afresh at each call, because rings may come and go. A shown
    // ring on any widget counts, so the focus check before it is what ties the ring to the chart.
    const auto ringShown = [&] {
        const auto rings = window->findChildren<SolvaneFocusRing *>();
        return std::any_of(rings.begin(), rings.end(),
                           [](const SolvaneFocusRing *r) { return r->isShown(); });
    };
    struct Opening {
        const char *how;
        std::function<void()> open;
    };
    const std::vector<Opening> openings{
        {"Tab to the chart, then Enter",
         [&] {
             QTest::keyClick(before, Qt::Key_Tab);
             // Inside a lambda a failed ASSERT returns from the lambda alone. The loop below then
             // carries on and stops at its own check for the page.
             ASSERT_EQ(QApplication::focusWidget(), t) << "the chart is the next stop";
             EXPECT_TRUE(ringShown());
             EXPECT_EQ(QAccessible::queryAccessibleInterface(t)->role(), QAccessible::Button);
             QTest::keyClick(t, Qt::Key_Return);
         }},
        {"Tab to the chart, then Space",
         [&] {
             QTest::keyClick(before, Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
         }},
        {"a click on the chart", [&] { QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center()); }},
    };
    for (const Opening &o : openings) {
        SCOPED_TRACE(o.how);
        // Each round starts from the button, since the round before left the focus on the chart.
        // For the click this matters most: the focus was on the button beforehand, so finding it
        // on the chart afterwards shows that closing does not simply restore the earlier holder.
        before->setFocus(Qt::TabFocusReason);
        o.open();
        vo::test::drainEvents();
        step(400);
        QWidget *page = vo::test::findByKey(window.get(), QStringLiteral("solvane-recorder-fullscreen"));
        ASSERT_TRUE(page) << "the full screen opened";
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << "the keys are in the full screen";
        // The key goes to whichever widget inside the full screen holds the focus, as it would for
        // a user, rather than to the page directly.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        vo::test::drainEvents();
        step(400);
        // Drained once more after the step, so that anything posted during it has run before the
        // page is expected to be gone.
        vo::test::drainEvents();
        EXPECT_FALSE(vo::test::findByKey(window.get(), QStringLiteral("solvane-recorder-fullscreen")));
        EXPECT_EQ(QApplication::focusWidget(), t);
    }
    // Without data the chart is no stop: there is nothing to open.
    t->setInput({panelOf(), {}, darkTheme(), false, true, {}});
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), t);
}

TEST_F(RecorderPanelTest, LegendShowsOnlyForSeveralPensItsPanelAllows)
{
    const auto one = std::vector<DataFrame>{frameOf({"B1"}, everyMinute(5))};
    const auto three = std::vector<DataFrame>{frameOf({"B1", "B2", "B3"}, everyMinute(5))};
    struct Case {
        const char *what;
        std::string options;
        std::vector<DataFrame> frames;
        bool showLegend;
        bool expected;
    };
    // Three things must agree: more than one pen, a panel that does not turn the legend off, and a
    // caller that allows it. The second case meets all three and each case after it breaks one,
    // while the first shows that a panel asking for a legend does not outweigh having a single
    // pen.
    const Case cases[] = {
        {"one pen, legend asked", R"({"legend": {"showLegend": true}})", one, true, false},
        {"three pens", "{}", three, true, true},
        {"three pens, showLegend false", R"({"legend": {"showLegend": false}})", three, true, false},
        {"three pens, hidden mode", R"({"legend": {"displayMode": "hidden"}})", three, true, false},
        {"three pens on the overview", "{}", three, false, false},
    };
    for (const Case &c : cases) {
        RecorderTrend *t = trend(panelOf("{}", c.options), c.frames, c.showLegend);
        EXPECT_EQ(t->legend() != nullptr, c.expected) << c.what;
    }
}

TEST_F(RecorderPanelTest, LegendWithLastShowsEachReadingInItsColourAndADashWithout)
{
    DataFrame f = frameOf({"Boiler 1", "Boiler 2"}, everyMinute(6));
    // Six NaNs match the six times from everyMinute(6), so the column lines up with the others but
    // has no last reading to show.
    f.fields.push_back(Field{QStringLiteral("Boiler 3"), FieldType::number,
                             Column::fromDoubles({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}), std::nullopt});
    // The "lastNotNull" calc is what puts values next to the names; the second half of this test
    // covers the legend without them.
    RecorderTrend *t = trend(panelOf(kThresholds, R"({"legend": {"calcs": ["lastNotNull"]}})"), {f});
    ASSERT_TRUE(t->legend());
    const std::vector<RecorderLegendEntry> &entries = t->legend()->entries();
    // Entries and pens are compared by index, so the legend must keep the order of the pens. Both
    // references point into what the trend holds and are read before it gets any new input.
    const std::vector<RecorderSeries> &pens = *t->pens();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].name, pens[i].seriesShort);
        EXPECT_EQ(entries[i].color, pens[i].color);
        EXPECT_FALSE(entries[i].bar);
        EXPECT_EQ(entries[i].swatch.size(), QSizeF(8, 8));
        EXPECT_EQ(entries[i].valueColor, pens[i].valueColor) << i;
        EXPECT_FALSE(entries[i].valueRect.isEmpty());
        // 4 between swatch and name and between name and value; 12 between pens.
        EXPECT_EQ(entries[i].nameRect.left(), entries[i].swatch.right() + 4);
        EXPECT_EQ(entries[i].valueRect.left(), entries[i].nameRect.right() + 4);
        if (i > 0) {
            // The positions form a chain, each measured from the rectangle before it. If a swatch
            // runs from 0 to 8, its name starts at 12, and a value ending at 90 puts the next
            // swatch at 102.
            EXPECT_EQ(entries[i].swatch.left(), entries[i - 1].valueRect.right() + 12);
        }
    }
    EXPECT_NE(entries[0].value, QStringLiteral("—"));
    // The sign comes from the panel's "celsius" unit, so the value is formatted text and not the
    // bare number.
    EXPECT_TRUE(entries[0].value.contains(QStringLiteral("°C"))) << entries[0].value.toStdString();
    EXPECT_EQ(entries[2].value, QStringLiteral("—"));

    // Without "last" in the calcs, names only; a setpoint pen gets a bar.
    std::vector<RecorderSeries> plain = pens;
    plain[1].isSetpoint = true;
    const auto names = recorderLegendEntries(plain, false, voType(window.get()).micro.font(), 14);
    EXPECT_TRUE(names[0].valueRect.isEmpty());
    EXPECT_TRUE(names[1].bar);
    EXPECT_EQ(names[1].swatch.size(), QSizeF(10, 2));
    // The bar is centred in the height of 14 passed in: half of it is 7, so a bar 2 high runs from
    // 6 to 8.
    EXPECT_EQ(names[1].swatch.center().y(), 7);
}

TEST_F(RecorderPanelTest, OnAGridTheChartGetsShadingAndAnEndpointFamilyAndNoneElsewhere)
{
    const Panel panel = panelOf(kThresholds);
    // With base 85 the last of the 30 samples is 85 + 12·sin(29/9), about 84.0. That lies between
    // the steps at 80 and 90, so the newest reading is in a threshold state and a family other
    // than neutral can be expected.
    const std::vector<DataFrame> frames{frameOf({"Boiler 1"}, everyMinute(30), 85)};
    // The window provides no scope, so this trend stands for a recorder outside a grid.
    RecorderTrend *bare = trend(panel, frames, false);
    ASSERT_TRUE(bare->chart());
    EXPECT_FALSE(bare->chart()->params().instrument);

    auto *tile = new QWidget(window.get());
    InstrumentPresentationScope::provide(tile, {InstrumentDensity::compact, false});
    RecorderTrend *onGrid = trend(panel, frames);
    // The trend was built under the window and joins the tile only now, so it has to look for the
    // scope again when its parent changes, not just when it is constructed.
    onGrid->setParent(tile);
    const std::optional<RecorderInstrumentPresentation> &p = onGrid->chart()->params().instrument;
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->shading);
    EXPECT_NE(p->endpointFamily, SafetyFamily::neutral);
    EXPECT_TRUE(onGrid->chart()->params().compact);
    EXPECT_FALSE(onGrid->chart()->params().interactive);

    // A scope set after the trend joined its tile reaches it too.
    RecorderTrend *late = trend(panel, frames);
    auto *other = new QWidget(window.get());
    late->setParent(other);
    // Moving to a parent without a scope changes nothing. This check makes sure that the
    // presentation seen below comes from the scope provided afterwards and not from the move.
    EXPECT_FALSE(late->chart()->params().instrument);
    InstrumentPresentationScope::provide(other, {InstrumentDensity::comfortable, false});
    EXPECT_TRUE(late->chart()->params().instrument);
}

TEST_F(RecorderPanelTest, PanSourceOnlyWithAFeedAndRegularSamples)
{
    RecorderPanFeed feed;
    feed.latestMs = kT0 + 3'600'000;
    int chunkCalls = 0;
    // The counter is captured by reference and lives in the lambda, not in the coroutine's frame,
    // so the lambda has to outlive the task it returns. The feed keeps it for the whole test.
    feed.fetchChunk = [&chunkCalls](qint64, qint64, qint64, qint64) -> QCoro::Task<std::vector<DataFrame>> {
        ++chunkCalls;
        co_return std::vector<DataFrame>{};
    };
    feed.loadFloor = []() -> QCoro::Task<qint64> { co_return kT0 - 86'400'000; };
    auto feeds = std::make_shared<RecorderFeeds>();
    // The feed is copied here, so its fields must be filled in before this line; a later change to
    // the local one would not reach the trends.
    feeds->panFeed = feed;

    const Panel panel = panelOf(kThresholds);
    RecorderTrend *regular = trend(panel, {frameOf({"B1", "B2"}, everyMinute(20))}, true, feeds);
    std::optional<RecorderFullscreenParams> params = regular->fullscreenParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->title, QStringLiteral("Boiler temperatures"));
    // Compares the pointers, not the contents: the full screen shares the tile's list of pens
    // instead of getting a copy.
    EXPECT_EQ(params->series, regular->pens());
    EXPECT_EQ(params->leftUnit, regular->chart()->params().leftUnit);
    // These feeds carry a pan feed but no history loader, and one must not bring the other with
    // it.
    EXPECT_FALSE(params->historyLoader);
    ASSERT_TRUE(params->panSource);
    // The first value is the sample spacing worked out from the frames: 20 samples a minute apart
    // have 19 equal gaps of 60,000 ms.
    EXPECT_EQ(params->panSource->geometry, (PanChunkGeometry{kMinute, 946'857'600'000, 256, 1}));
    EXPECT_EQ(params->panSource->ceilingMs, feed.latestMs);
    // The frames that come back are empty and are dropped. What counts is that the call reaches
    // the feed's own function, which the counter shows.
    test::runTask(params->panSource->fetchChunk(0, 0, 1, kMinute));
    EXPECT_EQ(chunkCalls, 1);
    // Frames fetched later become pens the way the tile's own frames do.
    const std::vector<RecorderSeries> stitched =
        params->panSource->toSeries({frameOf({"B1", "B2"}, everyMinute(3))});
    ASSERT_EQ(stitched.size(), 2u);
    EXPECT_EQ(stitched[1].color, (*regular->pens())[1].color);

    // No gap occurs more than twice: no bucket to align chunks to.
    const std::vector<qint64> irregular{kT0, kT0 + 1000, kT0 + 3500, kT0 + 9000, kT0 + 9100, kT0 + 20'000};
    RecorderTrend *ragged = trend(panel, {frameOf({"B1"}, irregular)}, true, feeds);
    params = ragged->fullscreenParams();
    ASSERT_TRUE(params);
    EXPECT_FALSE(params->panSource);

    // Without a feed there is nothing to pan over either.
    RecorderTrend *unfed = trend(panel, {frameOf({"B1"}, everyMinute(20))});
    // The optional is read without a check because twenty finite samples are enough for the trend
    // to have parameters; only the source inside them is missing.
    EXPECT_FALSE(unfed->fullscreenParams()->panSource);
}

TEST_F(RecorderPanelTest, HistoryLoaderMapsEachTrackToPensInOrder)
{
    auto feeds = std::make_shared<RecorderFeeds>();
    // The feed's loader delivers raw frames per period. The trend wraps it in a loader of its own
    // that turns them into pens, and that wrapper is what the full screen receives.
    feeds->historyLoader = []() -> QCoro::Task<std::vector<RecorderHistoryFrames>> {
        std::vector<RecorderHistoryFrames> out;
        out.push_back({QStringLiteral("30d"),
                       std::chrono::milliseconds(2'592'000'000LL),
                       {frameOf({"B1", "B2"}, everyMinute(4))}});
        // A period without frames must stay in the result as a track with no pens. Dropping it
        // would leave one track instead of two.
        out.push_back({QStringLiteral("1y"), std::chrono::milliseconds(31'536'000'000LL), {}});
        co_return out;
    };
    RecorderTrend *t = trend(panelOf(), {frameOf({"B1", "B2"}, everyMinute(20))}, true, feeds);
    std::optional<RecorderFullscreenParams> params = t->fullscreenParams();
    ASSERT_TRUE(params && params->historyLoader);
    const std::vector<RecorderHistoryTrack> tracks = test::runTask(params->historyLoader());
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].label, QStringLiteral("30d"));
    EXPECT_EQ(tracks[0].offset, std::chrono::milliseconds(2'592'000'000LL));
    ASSERT_EQ(tracks[0].series.size(), 2u);
    EXPECT_EQ(tracks[0].series[0].name, QStringLiteral("B1"));
    // The older pen has the colour of the live pen at the same position, so the two can be
    // recognised as the same series.
    EXPECT_EQ(tracks[0].series[1].color, (*t->pens())[1].color);
    EXPECT_EQ(tracks[1].label, QStringLiteral("1y"));
    EXPECT_TRUE(tracks[1].series.empty());
}

TEST_F(RecorderPanelTest, DensityChoosesTheInsetAndTheTitleBar)
{
    // The link is pasted in through extra, hence the leading comma. It is there for the hasLinks
    // check below.
    const Panel panel = panelOf(kThresholds, "{}", R"(, "links": [{"title": "Plant", "url": "/d/x"}])");
    const std::vector<DataFrame> frames{frameOf({"B1"}, everyMinute(10))};
    struct Case {
        std::optional<InstrumentDensity> density;
        int inset;
        bool dense;
    };
    // The last case provides no scope at all and must come out like the comfortable one: an inset
    // of 12 and no dense title bar.
    for (const Case &c : {Case{InstrumentDensity::compact, 8, true},
                          Case{InstrumentDensity::comfortable, 12, false}, Case{std::nullopt, 12, false}}) {
        auto *tile = new QWidget(window.get());
        // The scope is set before the panel is built, so the panel finds it through its parent
        // during construction.
        if (c.density)
            InstrumentPresentationScope::provide(tile, {*c.density, false});
        auto *p = new RecorderPanel(frames, panel, darkTheme(), true, QDateTime::fromMSecsSinceEpoch(kT0), {},
                                    tile);
        EXPECT_EQ(p->inset(), c.inset);
        EXPECT_EQ(p->options().dense, c.dense);
        EXPECT_TRUE(p->options().hasLinks);
        EXPECT_TRUE(p->options().isStale);
        EXPECT_EQ(p->options().staleTimestamp, QDateTime::fromMSecsSinceEpoch(kT0));
        EXPECT_EQ(p->options().title, panel.title);
        // Staleness is handed down from the panel's options to the trend's input and on to the
        // chart's parameters, and the checks follow it through all three.
        EXPECT_TRUE(p->trend()->input().isStale);
        EXPECT_TRUE(p->trend()->chart()->params().isStale);
    }
}

TEST_F(RecorderPanelTest, RouterDrawsTimeseriesAsARecorderAndUpdatesItInPlace)
{
    const Panel panel = panelOf();
    auto feeds = std::make_shared<RecorderFeeds>();
    PanelBuildOptions options;
    options.recorderFeeds = feeds;
    // The built panel has no parent here, so the pointer owns it; recorder and chart below are
    // borrowed from it and are valid only as long as it lives.
    std::unique_ptr<QWidget> built(
        buildPanel({frameOf({"B1", "B2"}, everyMinute(10))}, panel, darkTheme(), TimeRange{}, options));
    // The cast is the check of the router's choice: it gives null if a "timeseries" panel was
    // turned into any other widget.
    auto *recorder = dynamic_cast<RecorderPanel *>(built.get());
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->trend()->input().feeds, feeds);
    RecorderChart *chart = recorder->trend()->chart();
    ASSERT_TRUE(chart);

    // New data keeps the chart: it takes the new pens.
    PanelBuildOptions fresh;
    fresh.isStale = true;
    ASSERT_TRUE(updatePanel(built.get(), {frameOf({"B1", "B2"}, everyMinute(12))}, panel, darkTheme(),
                            TimeRange{}, fresh));
    // The same address means that the chart was kept, and 12 points instead of 10 mean that it
    // shows the new data. Neither check would be enough alone.
    EXPECT_EQ(recorder->trend()->chart(), chart);
    EXPECT_EQ((*chart->params().series)[0].points.size(), 12u);
    EXPECT_TRUE(chart->params().isStale);
    EXPECT_FALSE(recorder->trend()->input().feeds);
    // Another panel is built afresh.
    Panel other = panel;
    // The title is the sole difference from the panel that was built. A false result tells the
    // caller to build a new widget instead of updating this one.
    other.title = QStringLiteral("Other");
    EXPECT_FALSE(updatePanel(built.get(), {}, other, darkTheme(), TimeRange{}, fresh));
}

class RecorderPanelSnapshots : public test::ControlsTest,
                               public ::testing::WithParamInterface<AppearanceMode> {};

TEST_P(RecorderPanelSnapshots, TileWithLegendAndNoDataTile)
{
    // This fixture does not derive from RecorderPanelTest, so the time zone has to be set here
    // again for the time labels to be the same on each machine.
    qputenv("TZ", "UTC");
    tzset();
    setTheme(window.get(), vorantisTheme(GetParam()));
    window->setAutoFillBackground(true);
    window->resize(980, 300);
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(GetParam());
    auto *grid = new QWidget(window.get());
    grid->setGeometry(0, 0, 980, 300);
    InstrumentPresentationScope::provide(grid, {InstrumentDensity::compact, false});
    // The pens swing by 12 around 72, 82 and 92. Together they cover about 60 to 104, so the
    // picture has lines on both sides of the steps at 80 and 90.
    DataFrame f = frameOf({"Boiler 1", "Boiler 2", "Boiler 3"}, everyMinute(90), 72);
    const Panel panel = panelOf(kThresholds, R"({"legend": {"calcs": ["lastNotNull"]}})");
    auto *tile = new RecorderPanel({f}, panel, theme, false, std::nullopt, {}, grid);
    tile->setGeometry(8, 8, 620, 284);
    auto *empty = new RecorderPanel({}, panelOf(), theme, false, std::nullopt, {}, grid);
    // The tiles leave 8 on all sides and between them: the first ends at 8 + 620 = 628, the second
    // runs from 636 to 972 in a width of 980, and both end at 292 of 300.
    empty->setGeometry(636, 8, 336, 284);
    showWindow();
    ASSERT_TRUE(tile->trend()->legend());
    EXPECT_GT(tile->trend()->legend()->height(), 0);
    // For a QRect, bottom() is top plus height minus one, so a chart that touches the legend still
    // passes while one that overlaps it by two pixels does not.
    EXPECT_LE(tile->trend()->chart()->geometry().bottom(), tile->trend()->legend()->geometry().top());
    // The appearance is part of the name, so the runs do not write over each other's picture.
    const QImage image = test::snapshot(
        window.get(), QStringLiteral("recorder-panel-%1").arg(QLatin1String(appearanceModeName(GetParam()))));
    EXPECT_FALSE(image.isNull());
}

// The appearances are listed by hand, so a new mode gets its picture only once it is added here.
INSTANTIATE_TEST_SUITE_P(AllAppearances, RecorderPanelSnapshots,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast));

} // namespace recorder_panel_test
