// The full-screen recorder: its nameplate, pen rack and chart, hiding pens by
// name, the history it fetches on a fake feed, and closing it. Also the pen
// chip, painted on an image.

#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/font_files.h"
#include "app/rendering/instruments/recorder_chart.h"
#include "app/rendering/instruments/recorder_fullscreen.h"
#include "app/rendering/instruments/recorder_pen_chip.h"
#include "lib/async/shared_task.h"
#include "tests/rendering/instruments/pan_feed_fake.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <QAccessible>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace recorder_fullscreen_test {

using namespace vo;
using vo::test::findByKey;

// The tests and the fake feed must share this geometry: at() turns chunk numbers into times with
// it, and the view cuts its fetches by the copy it gets in the pan source.
const PanChunkGeometry kGeometry{60'000};
const qint64 kChunk = kGeometry.chunkLengthMs();

// Turns a chunk number into a time, fractions included: at(98.25) is a quarter of the way into
// chunk 98, and at(99) is both the end of chunk 98 and the start of chunk 99.
qint64 at(double chunks)
{
    return kGeometry.originMs + qint64(chunks * double(kChunk));
}

// A pen sampled once a minute over [from, to) chunks: a slow sine.
RecorderSeries pen(const QString &name, const QColor &color, double from, double to, double phase = 0)
{
    RecorderSeries s;
    s.name = name;
    s.seriesShort = name;
    s.color = color;
    s.valueColor = color;
    std::vector<RecorderPoint> points;
    // The end is left out, so a pen over chunks 0 to 1 has its last sample a minute before at(1).
    // That sample gives the 04:15:00 in the nameplate test.
    for (qint64 t = at(from); t < at(to); t += 60'000)
        points.push_back(RecorderPoint{
            t, 50 + 30 * std::sin(double(t - at(from)) / 3'600'000.0 * std::numbers::pi + phase)});
    // Must be built before the next line moves the points away, or it would read from an emptied
    // vector. A pen without samples reads 0.0.
    s.valueText = QString::number(points.empty() ? 0 : points.back().value, 'f', 1) + QStringLiteral(" m³/h");
    s.points = RecorderPointList(std::move(points));
    s.lastIndex = s.points.empty() ? std::nullopt : std::optional<std::size_t>(s.points.size() - 1);
    s.format = [](double v, std::optional<int>) { return QString::number(v, 'f', 1); };
    return s;
}

// The view and its chart share the pens as a constant list, so hiding a pen takes a new list and
// leaves the caller's untouched.
RecorderPens pens(std::vector<RecorderSeries> list)
{
    return std::make_shared<const std::vector<RecorderSeries>>(std::move(list));
}

using Frames = std::vector<DataFrame>;

// A feed whose fetches wait until the test settles them.
struct FakeFeed : test::PanFeedFake {
    // Builds the pan source around the fake's own floor loader and chunk fetcher. The ceiling is
    // the newest time the source knows; the tests pass the end of the tile's pens.
    RecorderPanSource source(qint64 ceilingMs, std::vector<RecorderSeries> templates) const
    {
        RecorderPanSource s;
        s.geometry = kGeometry;
        s.ceilingMs = ceilingMs;
        s.loadFloor = floorLoader();
        s.fetchChunk = chunkFetcher();
        // Every frame becomes the pen of the same name, with the frame's samples.
        s.toSeries = [templates](const Frames &frames) {
            std::vector<RecorderSeries> out;
            // Frames are matched to pens by name, so a frame that no template is named after is
            // dropped. The frame's first field must be the time and its second the value.
            for (const DataFrame &f : frames)
                for (const RecorderSeries &t : templates)
                    if (t.name == f.name.value_or(QString())) {
                        // Only the points are replaced. Colours, format and valueText remain the
                        // template's, and so does `visible`, which means the view must put its
                        // hidden pens back itself.
                        RecorderSeries p = t;
                        std::vector<RecorderPoint> points;
                        for (std::size_t r = 0; r < f.fields[0].values.size(); ++r)
                            points.push_back(RecorderPoint{qint64(f.fields[0].values.toDouble(r)),
                                                           f.fields[1].values.toDouble(r)});
                        p.points = RecorderPointList(std::move(points));
                        out.push_back(std::move(p));
                    }
            return out;
        };
        return s;
    }

    // Settles the fetches of a chunk with a sine sample a minute (or a step) for each name.
    void deliver(qint64 index, const QStringList &names, qint64 stepMs = 60'000)
    {
        Frames frames;
        for (const QString &name : names) {
            std::vector<double> times, values;
            // The chunk's end belongs to the next chunk, so neighbours delivered separately do not
            // repeat a sample where they meet.
            for (qint64 t = kGeometry.canonical(index).startMs; t < kGeometry.canonical(index).endMs;
                 t += stepMs) {
                times.push_back(double(t));
                // The sine runs on absolute time, not on time since the chunk's start, so the
                // curve carries on smoothly from one chunk to the next.
                values.push_back(50 + 20 * std::sin(double(t) / 5'400'000.0));
            }
            DataFrame f;
            f.name = name;
            f.fields.push_back(
                Field{QStringLiteral("time"), FieldType::time, Column::fromDoubles(times), std::nullopt});
            f.fields.push_back(Field{name, FieldType::number, Column::fromDoubles(values), std::nullopt});
            frames.push_back(std::move(f));
        }
        // Settles the fetches open for this chunk and leaves those of other chunks waiting. This
        // is how a test chooses the order of arrival, or leaves a gap.
        for (const auto &done : open(index))
            done.complete(frames);
    }
};

class RecorderFullscreenTest : public ::testing::Test {
protected:
    // Declared before the window so that it is destroyed after it: widgets may still use the
    // context while they go.
    ScopedUiContext ui;
    std::unique_ptr<QWidget> window;

    void SetUp() override
    {
        qputenv("TZ", "UTC");
        tzset();
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        // With the clock in manual mode a fade moves only through step(), so its progress can be
        // checked at an exact moment without waiting.
        UiContext::current().animationClock().setManual(true);
        UiContext::current().animationClock().setEnabled(true);
        UiContext::current().setAnimationsDisabled(false);
        window = std::make_unique<QWidget>();
        window->resize(1100, 640);
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    }
    void TearDown() override
    {
        // The window goes first and the events are drained after it, so that work queued by its
        // end runs while the UI context still exists. Views made with view() are gone by then, as
        // they are locals of the test body.
        window.reset();
        vo::test::drainEvents();
    }
    void step(int ms) { UiContext::current().animationClock().step(std::chrono::milliseconds(ms)); }

    // The view is a child of the window but owned by the caller. It must be destroyed before the
    // window, which would otherwise delete it a second time. Draining lets the work queued by
    // opening and showing run before the test looks.
    std::unique_ptr<RecorderFullscreen> view(RecorderFullscreenParams params)
    {
        auto v = std::make_unique<RecorderFullscreen>(std::move(params), window.get());
        v->setGeometry(window->rect());
        v->show();
        vo::test::drainEvents();
        return v;
    }
    // A view without pan source or history. Tests that need either add it to the result.
    static RecorderFullscreenParams params(std::vector<RecorderSeries> list)
    {
        RecorderFullscreenParams p;
        p.title = QStringLiteral("Feedwater flow");
        p.series = pens(std::move(list));
        p.leftUnit = QStringLiteral("m³/h");
        return p;
    }
    const VorantisColors &dark() const { return *vorantisTheme(AppearanceMode::dark)->colors; }
};

QList<RecorderPenChip *> chipsOf(QWidget *root)
{
    return root->findChildren<RecorderPenChip *>();
}

// Setpoint pens do not count towards the two: a flow with its setpoint gets no rack. With a level
// added, the setpoint is still skipped, and the chips keep the order of the pens, flow then level.
TEST_F(RecorderFullscreenTest, RackShowsOneChipPerPenOnlyWithTwoPens)
{
    const QColor c = dark().signal;
    auto one = view(params({pen(QStringLiteral("flow"), c, 0, 1)}));
    EXPECT_FALSE(findByKey(one.get(), QStringLiteral("solvane-recorder-pen-rack")));
    EXPECT_TRUE(chipsOf(one.get()).isEmpty());

    RecorderSeries setpoint = pen(QStringLiteral("flow SP"), c, 0, 1);
    setpoint.isSetpoint = true;
    auto withSetpoint = view(params({pen(QStringLiteral("flow"), c, 0, 1), setpoint}));
    EXPECT_FALSE(findByKey(withSetpoint.get(), QStringLiteral("solvane-recorder-pen-rack")));

    auto two =
        view(params({pen(QStringLiteral("flow"), c, 0, 1), setpoint, pen(QStringLiteral("level"), c, 0, 1)}));
    ASSERT_TRUE(findByKey(two.get(), QStringLiteral("solvane-recorder-pen-rack")));
    const QList<RecorderPenChip *> chips = chipsOf(two.get());
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->accessibleName(), "flow");
    EXPECT_EQ(chips[1]->accessibleName(), "level");
    // The chart starts below the rack.
    EXPECT_GT(two->chart()->geometry().top(),
              findByKey(two.get(), QStringLiteral("solvane-recorder-pen-rack"))->geometry().bottom());
}

// Assistive technology meets the view as a dialog named by its panel.
TEST_F(RecorderFullscreenTest, IsADialogNamedByItsPanel)
{
    auto v = view(params({pen(QStringLiteral("flow"), dark().signal, 0, 1)}));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(v.get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Dialog);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Feedwater flow"));
}

TEST_F(RecorderFullscreenTest, TheLastShownPenCannotBeHidden)
{
    const QColor c = dark().signal;
    auto v = view(params({pen(QStringLiteral("flow"), c, 0, 1), pen(QStringLiteral("level"), c, 0, 1)}));
    const QList<RecorderPenChip *> chips = chipsOf(v.get());
    ASSERT_EQ(chips.size(), 2);
    // The first tap hides pen 0. The tap on pen 1 is then refused, since it would leave an empty
    // chart, and the second tap on pen 0 shows it again.
    chips[0]->activate();
    EXPECT_EQ(v->hiddenPens(), std::set<int>{0});
    EXPECT_TRUE(chips[0]->isPenHidden());
    EXPECT_FALSE(v->chart()->params().series->at(0).visible);
    EXPECT_TRUE(v->chart()->params().series->at(1).visible);
    chips[1]->activate();
    EXPECT_EQ(v->hiddenPens(), std::set<int>{0});
    chips[0]->activate();
    EXPECT_TRUE(v->hiddenPens().empty());

    // The rule itself, with setpoint pens not counted.
    struct Case {
        // `hidden` is the set before the tap and `after` the set expected from it; `pens` is how
        // many could be shown. With {0, 1} of 3 hidden, tapping 2 changes nothing, but with just
        // {0} hidden it is accepted and gives {0, 2}.
        std::set<int> hidden;
        int tapped;
        std::size_t pens;
        std::set<int> after;
    };
    const Case cases[] = {
        {{}, 0, 2, {0}}, {{0}, 1, 2, {0}},       {{0}, 0, 2, {}},
        {{}, 0, 1, {}},  {{0, 1}, 2, 3, {0, 1}}, {{0}, 2, 3, {0, 2}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(recorderToggledPens(k.hidden, k.tapped, k.pens), k.after) << k.tapped;
}

// Hides a pen, lets the history floor and one older chunk arrive, and checks that the new pens
// respect the earlier choice. Each step drains the events, because the view picks up a settled
// fetch from the event loop and not at once.
TEST_F(RecorderFullscreenTest, HiddenPenStaysHiddenAfterStitchedPensArrive)
{
    const QColor c = dark().signal;
    std::vector<RecorderSeries> list = {pen(QStringLiteral("flow"), c, 99, 100),
                                        pen(QStringLiteral("level"), dark().warning, 99, 100)};
    // Declared before the view, and so destroyed after it: the view holds loaders made by the
    // feed.
    FakeFeed feed;
    RecorderFullscreenParams p = params(list);
    p.panSource = feed.source(at(100), list);
    auto v = view(std::move(p));
    chipsOf(v.get())[1]->activate();

    const RecorderChartParams &chart = v->chart()->params();
    ASSERT_TRUE(chart.panDomain);
    // Until the floor loader answers, panning reaches no further back than the tile's own data,
    // which starts at chunk 99.
    EXPECT_EQ(chart.panDomain->floorMs, double(at(99)));
    EXPECT_EQ(chart.initialWindow->startMs, double(at(99)));
    ASSERT_TRUE(chart.onViewWindow);
    feed.floor.complete(at(0));
    vo::test::drainEvents();
    EXPECT_EQ(v->chart()->params().panDomain->floorMs, double(at(0)));

    // The chart pans back a chunk: its chunks are fetched once the frame is done.
    // (The shown chart has reported its opening window already and fetched around it.)
    const std::size_t before = feed.calls().size();
    v->chart()->params().onViewWindow(double(at(98.25)), double(at(98.75)));
    // Reporting a window must not fetch from inside the call, which the chart may make while it is
    // drawing. The fetch waits for the event loop, so the count is still the same here and grows
    // after the drain.
    EXPECT_EQ(feed.calls().size(), before);
    vo::test::drainEvents();
    const auto asked = [&](qint64 index) {
        return std::count_if(feed.calls().begin(), feed.calls().end(),
                             [&](const FakeFeed::Call &c) { return c.index == index; });
    };
    // Chunk 98 had already been asked for around the opening window. The second report, which lies
    // wholly inside that chunk, must not ask for it again while it is open.
    ASSERT_EQ(asked(98), 1) << "each chunk is fetched once";
    feed.deliver(98, {QStringLiteral("flow"), QStringLiteral("level")});
    vo::test::drainEvents();

    const RecorderPens shown = v->chart()->params().series;
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ(shown->at(0).points[0].timeMs, at(98)); // stitched, not the tile's
    EXPECT_TRUE(shown->at(0).visible);
    EXPECT_EQ(shown->at(1).name, "level");
    // The templates were copied while both pens were visible, so the stitched pen arrives visible.
    // Only the view's own record of hidden pens can make this false.
    EXPECT_FALSE(shown->at(1).visible);
    EXPECT_TRUE(v->chart()->params().panDomain->coverage->covers(at(98), at(99)));
    // The nameplate still reads the tile's pens.
    EXPECT_EQ(v->readingText(), list[0].valueText);
}

TEST_F(RecorderFullscreenTest, ZoomingOutPastTheTilesSpanFetchesOlderHistory)
{
    const std::vector<RecorderSeries> list = {pen(QStringLiteral("flow"), dark().signal, 70, 100)};
    // The window must be shown here, unlike in most tests: a child of a hidden window is not
    // visible in Qt, and the test needs the chart's layout to aim the wheel.
    window->show();
    FakeFeed feed;
    RecorderFullscreenParams p = params(list);
    p.panSource = feed.source(at(100), list);
    auto v = view(std::move(p));
    // Far below what the test reaches, so that the floor does not stop the zoom.
    feed.floor.complete(at(-400));
    vo::test::drainEvents();
    RecorderChart *chart = v->chart();
    ASSERT_TRUE(chart->layout());
    // Every fetch is answered as soon as it starts (an answer starts the next).
    const auto settle = [&] {
        const auto answerOpen = [&] {
            bool any = false;
            // The size is read anew on each turn, so a fetch that begins during the loop is
            // answered as well.
            for (std::size_t i = 0; i < feed.calls().size(); ++i)
                if (!feed.calls()[i].done.isCompleted()) {
                    // A sample every 16 minutes instead of every minute keeps the many chunks
                    // small. What is checked is which chunks are fetched, not their values.
                    feed.deliver(feed.calls()[i].index, {QStringLiteral("flow")}, 16 * 60'000);
                    any = true;
                }
            return any;
        };
        // Drains first, so that queued fetches have begun, then answers them, and repeats until a
        // round finds nothing open. It could not end if the view kept asking for chunks it already
        // has.
        do {
            vo::test::drainEvents();
        } while (answerOpen());
    };
    settle();

    // The wheel turned towards the user at the live edge: the window grows
    // back in time, a step at a time, from the tile's 30 chunks to about 80.
    const QRectF plot = chart->layout()->plot;
    // One pixel inside the right edge, so the wheel falls on the plot and the time under it is
    // nearly the newest one.
    const QPointF edge(plot.right() - 1, plot.center().y());
    for (int i = 0; i < 6; ++i) {
        QWheelEvent e(edge, chart->mapToGlobal(edge), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &e);
        settle();
    }
    const RecorderLayout &l = *chart->layout();
    // Stops the test if the zoom did not take effect. The checks below would prove little on a
    // window that had hardly left the tile's 30 chunks.
    ASSERT_GT(l.viewEndMs - l.viewStartMs, 64.0 * double(kChunk));
    // The window can begin in the middle of a chunk, and that chunk must be fetched whole.
    const qint64 oldest = kGeometry.chunkIndexAt(qint64(l.viewStartMs));
    const auto asked = [&](qint64 index) {
        return std::count_if(feed.calls().begin(), feed.calls().end(),
                             [&](const FakeFeed::Call &c) { return c.index == index; });
    };
    EXPECT_EQ(asked(oldest), 1) << "the oldest chunk in view is fetched";
    // Covers the stretch from the window's start to the live edge without a gap, so a chunk
    // skipped in the middle fails here even when the oldest one has arrived.
    EXPECT_TRUE(chart->params().panDomain->coverage->covers(qint64(l.viewStartMs), at(100)))
        << "nothing in view is left unfetched";
}

// Without a source the chart gets neither a pan domain nor a window callback, so nothing could
// start a fetch. It remains the large interactive chart over the pen it was given.
TEST_F(RecorderFullscreenTest, WithoutAPanSourceNothingIsFetched)
{
    auto v = view(params({pen(QStringLiteral("flow"), dark().signal, 0, 1)}));
    const RecorderChartParams &chart = v->chart()->params();
    EXPECT_FALSE(chart.panDomain);
    EXPECT_FALSE(chart.onViewWindow);
    EXPECT_FALSE(chart.compact);
    EXPECT_TRUE(chart.interactive);
    EXPECT_EQ(chart.series->size(), 1u);
}

TEST_F(RecorderFullscreenTest, StaleReadingIsDrawnInStaleInk)
{
    // Put first in the list on purpose: the nameplate must pass over the setpoint and read the
    // flow, whose text and colour both differ from it.
    RecorderSeries setpoint = pen(QStringLiteral("SP"), dark().textSecondary, 0, 1);
    setpoint.isSetpoint = true;
    setpoint.valueText = QStringLiteral("SP text");
    RecorderSeries flow = pen(QStringLiteral("flow"), dark().signal, 0, 1);
    flow.valueColor = dark().alarm;
    RecorderFullscreenParams p = params({setpoint, flow});
    // Passes a copy, since the same parameters are used again below with just the stale flag
    // changed.
    auto fresh = view(p);
    EXPECT_EQ(fresh->readingText(), flow.valueText);
    EXPECT_EQ(fresh->readingColor(), dark().alarm);
    p.isStale = true;
    auto stale = view(p);
    // Staleness wins over the pen's own colour: a reading in alarm must not look current when its
    // data are old.
    EXPECT_EQ(stale->readingColor(), dark().noData);
}

TEST_F(RecorderFullscreenTest, HistoryNote)
{
    const std::vector<RecorderHistoryTrack> tracks = {
        {QStringLiteral("yesterday"), std::chrono::hours(24), {}},
        {QStringLiteral("last week"), std::chrono::hours(168), {}}};
    struct Case {
        // `loader` says whether the panel has a history loader at all; without one there is no
        // note, even with tracks. The loading and failure notes do not depend on finished tracks,
        // and the failure is told at a width of 300 too. The list of tracks needs 520: it shows at
        // 520 and is gone at 519.
        bool loader, loading, failed;
        bool withTracks;
        double width;
        std::optional<QString> note;
    };
    const Case cases[] = {
        {false, false, false, true, 900, std::nullopt},
        {true, true, false, false, 900, QStringLiteral("history…")},
        {true, false, true, false, 900, QStringLiteral("history unavailable")},
        {true, false, true, false, 300, QStringLiteral("history unavailable")},
        {true, false, false, true, 520, QStringLiteral("vs yesterday · last week")},
        {true, false, false, true, 519, std::nullopt},
        {true, false, false, false, 900, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recorderHistoryNote(c.loader, c.loading, c.failed,
                                      c.withTracks ? tracks : decltype(tracks){}, c.width),
                  c.note)
            << c.width;

    // On the view: loading, then the loader's outcome.
    async::Completer<std::vector<RecorderHistoryTrack>> load;
    RecorderFullscreenParams p = params({pen(QStringLiteral("flow"), dark().signal, 0, 1)});
    p.historyLoader = [load]() -> QCoro::Task<std::vector<RecorderHistoryTrack>> {
        // Taken into a local before the first suspension. A lambda's captures live in the lambda
        // object and not in the coroutine's frame, so reading `load` after the wait would depend
        // on that object still being there.
        const async::SharedTask<std::vector<RecorderHistoryTrack>> task = load.task();
        co_return co_await task;
    };
    auto v = view(p);
    EXPECT_EQ(v->historyNote(), QStringLiteral("history…"));
    load.fail(std::make_exception_ptr(std::runtime_error("offline")));
    vo::test::drainEvents();
    EXPECT_EQ(v->historyNote(), QStringLiteral("history unavailable"));
    // A failed load leaves the chart without history rather than with an empty one, and the pens
    // are still drawn.
    EXPECT_FALSE(v->chart()->params().history);
}

// The runs of ink across the nameplate's text band, left of the close button,
// as (left, right) columns: runs closer than 12 px are one item.
std::vector<std::pair<int, int>> nameplateItems(const QImage &img, const QColor &surface, int rightLimit)
{
    std::vector<std::pair<int, int>> items;
    // Starts large so that the first column with ink opens an item. This also means items.back()
    // below is not reached on an empty list.
    int gap = 1000;
    for (int x = 0; x < rightLimit; ++x) {
        bool ink = false;
        for (int y = 12; y < 44 && !ink; ++y) {
            const QColor c = img.pixelColor(x, y);
            // Sums the differences of the three channels, out of at most 765. The margin of 60
            // keeps faint smoothing at the edges of letters from counting as ink.
            ink = std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
                      std::abs(c.blue() - surface.blue()) >
                  60;
        }
        if (!ink) {
            ++gap;
            continue;
        }
        // Worked example: ink in columns 10 to 20 and again at 30 leaves 9 empty columns, so the
        // item grows to (10, 30). Ink at 43 comes after 12 empty columns and starts a new item.
        if (gap >= 12)
            items.emplace_back(x, x);
        items.back().second = x;
        gap = 0;
    }
    return items;
}

TEST_F(RecorderFullscreenTest, NameplateSaysTheViewHoldsStill)
{
    // The view shows the data as of its opening: the nameplate says so, with
    // the time of the reading it shows (the first pen that is not a setpoint).
    RecorderSeries setpoint = pen(QStringLiteral("SP"), dark().textSecondary, 0, 2);
    setpoint.isSetpoint = true;
    const RecorderSeries flow = pen(QStringLiteral("flow"), dark().signal, 0, 1); // last at 04:15:00
    RecorderSeries empty;
    empty.name = QStringLiteral("empty");
    EXPECT_EQ(recorderPausedNote({setpoint, flow}), QStringLiteral("paused · as of 04:15:00"));
    // A pen without samples has no time to give, and neither has an empty list, so the note stays
    // at the bare word.
    EXPECT_EQ(recorderPausedNote({empty}), QStringLiteral("paused"));
    EXPECT_EQ(recorderPausedNote({}), QStringLiteral("paused"));

    FakeFeed feed;
    RecorderFullscreenParams p = params({setpoint, flow});
    p.panSource = feed.source(at(1), {setpoint, flow});
    auto v = view(std::move(p));
    EXPECT_EQ(v->pausedNote(), QStringLiteral("paused · as of 04:15:00"));

    // Painted between the title and the reading.
    const QImage img = v->grab().toImage();
    // The close button would count as a fourth item, so the scan stops just short of it.
    const int closeLeft = findByKey(v.get(), QStringLiteral("solvane-recorder-fullscreen-close"))->x();
    const auto items = nameplateItems(img, dark().surface, closeLeft - 2);
    // Must stop the test on failure, as the lines below index the items.
    ASSERT_EQ(items.size(), 3u) << "title, note and reading";
    EXPECT_LT(items[0].second, 200) << "the title at the left";
    EXPECT_GT(items[1].first, 400) << "the note beside the reading";
}

// Follows one opening from start to end: fade in, a fetch, Escape, late answers, fade out. The
// probe runs the task that open() returns, which finishes when the view is closed.
TEST_F(RecorderFullscreenTest, OpenCoversTheWindowAndEscapeClosesIt)
{
    window->show();
    vo::test::drainEvents();
    FakeFeed feed;
    std::vector<RecorderSeries> list = {pen(QStringLiteral("flow"), dark().signal, 99, 100)};
    RecorderFullscreenParams p = params(list);
    p.panSource = feed.source(at(100), list);
    auto probe = vo::test::probe(RecorderFullscreen::open(window.get(), std::move(p)));
    vo::test::drainEvents();

    auto *page = findByKey<RecorderFullscreen>(window.get(), QStringLiteral("solvane-recorder-fullscreen"));
    ASSERT_TRUE(page);
    auto *route = findByKey(window.get(), QStringLiteral("solvane-recorder-fullscreen-route"));
    ASSERT_TRUE(route);
    EXPECT_EQ(page->geometry(), window->rect());
    // Fading in over 180 ms.
    step(90);
    auto *entry = static_cast<OverlayEntry *>(route);
    EXPECT_GT(entry->progress(), 0.5); // eased out: past half at half time
    EXPECT_LT(entry->progress(), 1.0);
    step(100);
    EXPECT_EQ(entry->progress(), 1.0);
    EXPECT_EQ(findByKey(page, QStringLiteral("solvane-recorder-fullscreen-close"))->toolTip(), "Close");

    page->chart()->params().onViewWindow(double(at(99.25)), double(at(99.75)));
    vo::test::drainEvents();
    // Counted before closing, to compare with the count after the late answers: a closed view must
    // not start new fetches.
    const std::size_t asked = feed.calls().size();
    EXPECT_GT(asked, 0u);

    // The key goes to the widget with the focus, as it would from a real keyboard. Where none has
    // it, as can happen without an active window, the page itself gets it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Escape);
    vo::test::drainEvents();
    // The task is done as soon as the view is told to close, before the clock moves on for the
    // fade out.
    EXPECT_TRUE(probe->done);
    EXPECT_FALSE(probe->failed()) << probe->errorText();
    // Chunks that arrive after the view closed change nothing.
    feed.deliver(99, {QStringLiteral("flow")});
    feed.floor.complete(at(0));
    vo::test::drainEvents();
    EXPECT_EQ(feed.calls().size(), asked);
    // Lets the fade out run to its end. The page is deleted by then, so `page`, `route` and
    // `entry` must not be used below.
    step(400);
    vo::test::drainEvents();
    EXPECT_FALSE(findByKey(window.get(), QStringLiteral("solvane-recorder-fullscreen")));
}

// The clock is not stepped in this test. With animations disabled the route must be fully shown
// after opening, and gone after closing, without any time passing.
TEST_F(RecorderFullscreenTest, CloseButtonClosesAndReducedMotionSkipsTheFade)
{
    UiContext::current().setAnimationsDisabled(true);
    window->show();
    auto probe = vo::test::probe(
        RecorderFullscreen::open(window.get(), params({pen(QStringLiteral("flow"), dark().signal, 0, 1)})));
    vo::test::drainEvents();
    auto *route = static_cast<OverlayEntry *>(
        findByKey(window.get(), QStringLiteral("solvane-recorder-fullscreen-route")));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->progress(), 1.0);
    auto *close =
        findByKey<SolvaneControl>(window.get(), QStringLiteral("solvane-recorder-fullscreen-close"));
    ASSERT_TRUE(close);
    close->activate();
    vo::test::drainEvents();
    EXPECT_TRUE(probe->done);
    EXPECT_FALSE(findByKey(window.get(), QStringLiteral("solvane-recorder-fullscreen")));
}

TEST_F(RecorderFullscreenTest, PenChipLook)
{
    for (const AppearanceMode mode :
         {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const ThemePtr theme = vorantisTheme(mode);
        const VorantisColors &c = *theme->colors;
        RecorderSeries p = pen(QStringLiteral("FT-101"), c.signal, 0, 0.1);
        // Differs from the pen's colour so that the checks can tell the two apart: the disc takes
        // the pen's colour, the value its own.
        p.valueColor = c.warning;
        const RecorderPenChipPaint shown = RecorderPenChipPaint::of(p, false, theme);
        const RecorderPenChipPaint hidden = RecorderPenChipPaint::of(p, true, theme);
        const RecorderPenChipLook a = recorderPenChipLook(shown);
        const RecorderPenChipLook b = recorderPenChipLook(hidden);
        EXPECT_EQ(a.opacity, 1.0);
        EXPECT_EQ(b.opacity, 0.4);
        EXPECT_EQ(a.discFill, c.signal);
        // An invalid colour means no fill. The border keeps the pen's colour, so a hidden pen can
        // still be recognised by its ring.
        EXPECT_FALSE(b.discFill.isValid());
        EXPECT_EQ(b.discBorder, c.signal);
        EXPECT_EQ(a.value, c.warning);
        EXPECT_EQ(b.value, c.textTertiary);
        EXPECT_EQ(a.label, c.textSecondary);

        // On an image: the disc's centre is filled when shown and empty when
        // hidden, and the hidden chip's border is fainter.
        const QSizeF size = recorderPenChipSize(shown);
        // Hiding a pen must not change the size of its chip, or the chips beside it would shift
        // under the pointer with each tap.
        EXPECT_EQ(size, recorderPenChipSize(hidden));
        const auto paint = [&](const RecorderPenChipPaint &ctx) {
            QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            // Painted on the surface colour, so that whatever the chip leaves empty reads back as
            // exactly that colour.
            img.fill(c.surface);
            QPainter painter(&img);
            paintRecorderPenChip(painter, ctx);
            return img;
        };
        const QImage on = paint(shown);
        const QImage off = paint(hidden);
        // The disc's centre is 13 px from the left at half height. The rim is sampled 4 px further
        // left, on the border.
        const QPoint centre(8 + 5, int(size.height() / 2));
        EXPECT_EQ(on.pixelColor(centre).rgb(), c.signal.rgb());
        EXPECT_EQ(off.pixelColor(centre).rgb(), c.surface.rgb());
        const QPoint rim(8 + 1, int(size.height() / 2));
        const auto distance = [](QColor x, QColor y) {
            return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) +
                   std::abs(x.blue() - y.blue());
        };
        // The fainter border is checked by comparison, not by an exact colour: at 0.4 opacity the
        // hidden rim must lie nearer to the surface than the shown one. This holds in light and
        // dark modes alike.
        EXPECT_LT(distance(off.pixelColor(rim), c.surface), distance(on.pixelColor(rim), c.surface));
    }
}

TEST_F(RecorderFullscreenTest, Snapshots)
{
    for (const AppearanceMode mode :
         {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const ThemePtr theme = vorantisTheme(mode);
        // Must come before the view is made, so that it is built and painted in this mode.
        setTheme(window.get(), theme);
        const VorantisColors &c = *theme->colors;
        std::vector<RecorderSeries> list = {pen(QStringLiteral("FT-101"), c.signal, 98.25, 100),
                                            pen(QStringLiteral("LT-204"), c.warning, 98.25, 100, 1.3)};
        FakeFeed feed;
        RecorderFullscreenParams p = params(list);
        p.title = QStringLiteral("Feedwater flow and drum level");
        p.panSource = feed.source(at(100), list);
        p.historyLoader = [] {
            // The loader is a plain function that starts an inner coroutine and returns its task.
            // The inner lambda is a temporary, which is fine as it captures nothing that the
            // coroutine could need later.
            return []() -> QCoro::Task<std::vector<RecorderHistoryTrack>> {
                co_return std::vector<RecorderHistoryTrack>{
                    {QStringLiteral("yesterday"), std::chrono::hours(24), {}}};
            }();
        };
        auto v = view(std::move(p));
        chipsOf(v.get())[1]->activate();
        feed.floor.complete(at(0));
        vo::test::drainEvents();
        // Of the chunks around the tile's span 97 and 99 arrive: 98 stays
        // hatched as unfetched between them.
        v->chart()->params().onViewWindow(double(at(98.25)), double(at(100)));
        vo::test::drainEvents();
        feed.deliver(97, {QStringLiteral("FT-101"), QStringLiteral("LT-204")});
        feed.deliver(99, {QStringLiteral("FT-101"), QStringLiteral("LT-204")});
        vo::test::drainEvents();
        ASSERT_TRUE(v->chart()->params().panDomain);
        // Makes sure the gap is there before the picture is taken; without it the snapshot would
        // not show the hatching.
        EXPECT_FALSE(v->chart()->params().panDomain->coverage->containsInstant(at(98.5)));
        // One name for each mode, so that the three pictures do not overwrite each other.
        const QString name = QStringLiteral("recorder_fullscreen_") +
                             (mode == AppearanceMode::dark    ? QStringLiteral("dark")
                              : mode == AppearanceMode::light ? QStringLiteral("light")
                                                              : QStringLiteral("high_contrast"));
        const QImage img = vo::test::snapshot(v.get(), name);
        EXPECT_FALSE(img.isNull());
        // The nameplate is the surface colour; the page around the box the background.
        EXPECT_EQ(img.pixelColor(4, 4).rgb(), c.surface.rgb());
        EXPECT_EQ(img.pixelColor(4, img.height() - 4).rgb(), c.background.rgb());
    }
}

} // namespace recorder_fullscreen_test
