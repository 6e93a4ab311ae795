// The recorder chart widget: wheel zoom, drag, double-click, hold and hover on
// the interactive chart, the window report, the cached base layer, the
// navigator's place, and when the pen tip breathes.

#include "app/design_system/theme/vorantis_theme.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_chart.h"
#include "app/rendering/instruments/recorder_navigator.h"
#include "app/rendering/instruments/recorder_window.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/snapshot.h"

#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QTest>

#include <cmath>
#include <ctime>

namespace recorder_chart_test {

using namespace vo;

constexpr double kMin = 60'000;
constexpr double kHour = 60 * kMin;
constexpr qint64 kCeiling = 1773057600000; // 2026-03-09 12:00 UTC

// One pen with a point per minute over ten hours, 601 in all, with values between 50 and 74. At
// the last point s is 0, so the value is 62 and agrees with the value text. Each call returns a
// new list, which a chart sees as fresh data even though the points are equal.
RecorderPens tenHours(QColor valueColor = QColor(0xECF2F6))
{
    std::vector<RecorderPoint> pts;
    // The ceiling itself is included, so the pen ends exactly at the live edge, where the tip is
    // drawn.
    for (qint64 t = kCeiling - qint64(10 * kHour); t <= kCeiling; t += qint64(kMin)) {
        const double s = double(t - kCeiling) / kHour;
        pts.push_back(RecorderPoint{t, 62 + 9 * std::sin(s * 2.1) + 3 * std::sin(s * 11)});
    }
    RecorderSeries s;
    s.name = QStringLiteral("Feed flow");
    s.seriesShort = s.name;
    s.points = RecorderPointList(std::move(pts));
    s.color = QColor(0x00CFF4);
    s.valueColor = valueColor;
    s.valueText = QStringLiteral("62.0 m³/h");
    // A caller that names no number of decimals gets one.
    s.format = [](double v, std::optional<int> d) { return QString::number(v, 'f', d.value_or(1)); };
    return std::make_shared<const std::vector<RecorderSeries>>(std::vector<RecorderSeries>{s});
}

class RecorderChartTest : public vo::test::ControlsTest {
protected:
    void SetUp() override
    {
        // Set before the base class builds its window, so that local times do not depend on the
        // machine's zone; tzset makes the C library take up the new value.
        qputenv("TZ", "UTC");
        tzset();
        ControlsTest::SetUp();
        window->resize(900, 420);
    }

    // Builds a chart as a child of the fixture's window and returns it with its parameters set.
    // With pannable it may move over the last 100 h and opens on the last hour; without, it has no
    // window and shows the whole extent. The reports list is written to from the chart's callback
    // and must live as long as that can run.
    RecorderChart *make(bool interactive, bool pannable,
                        std::vector<std::pair<double, double>> *reports = nullptr)
    {
        coverage = std::make_shared<Coverage>();
        // Coverage is half-open, so one millisecond is added to take in the last sample at the
        // ceiling.
        coverage->add(kCeiling - qint64(10 * kHour), kCeiling + 1);
        auto *c = new RecorderChart(window.get());
        c->resize(900, 420);
        // The fake clock goes in before the parameters, so that holds are timed by it and the
        // tests need not wait.
        c->setTimerSource(timers);
        RecorderChartParams p;
        p.series = pens;
        p.leftUnit = QStringLiteral(" m³/h");
        p.compact = !interactive;
        p.interactive = interactive;
        if (pannable) {
            p.panDomain = PanDomain{double(kCeiling) - 100 * kHour, double(kCeiling), coverage};
            p.initialWindow = RecorderWindow{double(kCeiling) - kHour, double(kCeiling)};
        }
        if (reports)
            p.onViewWindow = [reports](double s, double e) { reports->emplace_back(s, e); };
        c->setParams(std::move(p));
        return c;
    }

    // Reads the layout at the moment of the call, so a place worked out before a resize does not
    // follow it. A chart without a layout must not be asked.
    double plotX(RecorderChart *c, double fraction)
    {
        const QRectF plot = c->layout()->plot;
        return plot.left() + fraction * plot.width();
    }
    double plotY(RecorderChart *c) { return c->layout()->plot.center().y(); }

    // Delivers the event synchronously: when the call returns, the widget has handled it and its
    // state can be checked at once. Work the widget queues still needs processEvents.
    static void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void press(QWidget *w, QPointF pos)
    {
        mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    }
    // A move carries no button of its own; the left button among those held is what tells a drag
    // from the hover below.
    static void dragTo(QWidget *w, QPointF pos)
    {
        mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
    }
    static void release(QWidget *w, QPointF pos)
    {
        mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    }
    static void hover(QWidget *w, QPointF pos)
    {
        mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    }
    // The angle is in eighths of a degree, 120 being one notch. Positive zooms in, negative zooms
    // out.
    static void wheel(QWidget *w, QPointF pos, int angleY)
    {
        QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    static double span(const RecorderChart *c) { return c->layout()->viewEndMs - c->layout()->viewStartMs; }

    RecorderPens pens = tenHours();
    std::shared_ptr<Coverage> coverage;
    vo::test::FakeClock timers;
};

// The wheel changes the window at once, but the report to onViewWindow is queued, so each check of
// the list runs the event loop first.
TEST_F(RecorderChartTest, WheelZoomsAboutThePointerAndReportsEachWindowOnce)
{
    std::vector<std::pair<double, double>> reports;
    RecorderChart *c = make(true, true, &reports);
    ASSERT_TRUE(c->layout());
    EXPECT_TRUE(reports.empty()) << "reported after the frame, not during it";
    QApplication::processEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].first, double(kCeiling) - kHour);
    EXPECT_DOUBLE_EQ(reports[0].second, double(kCeiling));

    // Wheel towards the user over the middle: 60 / 0.85 min, kept at the live edge.
    wheel(c, QPointF(plotX(c, 0.5), plotY(c)), -120);
    // One notch turns 60 min into 60 / 0.85 ≈ 70.6 min. About the middle, that would put the end
    // some 5.3 min past the ceiling, so the window is moved back to end there.
    EXPECT_NEAR(span(c), kHour / 0.85, 1);
    EXPECT_DOUBLE_EQ(c->layout()->viewEndMs, double(kCeiling));
    QApplication::processEvents();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_DOUBLE_EQ(reports[1].first, c->layout()->viewStartMs);

    // Zoomed in to the 5 s floor, further wheel-ups change nothing and report nothing.
    for (int i = 0; i < 80; ++i)
        wheel(c, QPointF(plotX(c, 0.5), plotY(c)), 120);
    EXPECT_NEAR(span(c), 5000, 1e-6);
    QApplication::processEvents();
    // Taken after the queue has run dry; a report still waiting from the loop would otherwise be
    // counted against the next wheel step.
    const std::size_t before = reports.size();
    wheel(c, QPointF(plotX(c, 0.5), plotY(c)), 120);
    QApplication::processEvents();
    EXPECT_EQ(reports.size(), before);

    // A change whose report is still queued when the chart goes is never told.
    wheel(c, QPointF(plotX(c, 0.5), plotY(c)), -120);
    // Deleted before the event loop runs again, with the report still queued: the callback must
    // not fire for a chart that is gone.
    delete c;
    QApplication::processEvents();
    EXPECT_EQ(reports.size(), before);
}

TEST_F(RecorderChartTest, DragPansBackAndDoubleClickReturnsToTheLiveEdge)
{
    RecorderChart *c = make(true, true);
    const double y = plotY(c);
    hover(c, QPointF(plotX(c, 0.3), y));
    // The cursor has to be there first, or its absence after the drag would prove nothing.
    ASSERT_TRUE(c->cursorTime());

    // A tenth of the plot to the right: six minutes back in time; the cursor goes.
    press(c, QPointF(plotX(c, 0.5), y));
    dragTo(c, QPointF(plotX(c, 0.55), y));
    dragTo(c, QPointF(plotX(c, 0.6), y));
    release(c, QPointF(plotX(c, 0.6), y));
    ASSERT_TRUE(c->window());
    EXPECT_NEAR(c->window()->startMs, double(kCeiling) - 66 * kMin, 1);
    EXPECT_NEAR(c->window()->endMs, double(kCeiling) - 6 * kMin, 1);
    EXPECT_FALSE(c->cursorTime());
    EXPECT_FALSE(c->pinnedTime());

    QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(int(plotX(c, 0.5)), int(y)));
    ASSERT_TRUE(c->window());
    EXPECT_DOUBLE_EQ(c->window()->startMs, double(kCeiling) - kHour);
    EXPECT_DOUBLE_EQ(c->window()->endMs, double(kCeiling));
}

TEST_F(RecorderChartTest, ZoomingOutToTheDefaultViewSurvivesNewData)
{
    RecorderChart *c = make(true, true);
    // An empty window stands for the whole extent and ends the loop. At 1 / 0.85 a notch, a
    // hundredfold span is reached after 29 notches, so 60 is ample and still keeps the loop
    // finite.
    for (int i = 0; i < 60 && c->window(); ++i)
        wheel(c, QPointF(plotX(c, 0.5), plotY(c)), -120);
    ASSERT_FALSE(c->window()) << "zoomed out to the whole extent";
    // Fresh pens arrive (a fetched chunk): the opening window does not come back.
    RecorderChartParams p = c->params();
    // The copied parameters still carry initialWindow. It applies when the chart opens and must
    // not override a view the user chose later.
    p.series = tenHours();
    c->setParams(p);
    EXPECT_FALSE(c->window());
}

// Each zoom event gives a change relative to the one before, so the factors multiply: (1 + 0.5) ×
// (1 + 1/3) = 2. The time under the pointer stays put: at a quarter of the plot that is 45 min
// before the ceiling, and the new half hour runs from 52.5 to 22.5 min before it.
TEST_F(RecorderChartTest, PinchZoomsAboutThePointer)
{
    RecorderChart *c = make(true, true);
    const QPointF at(plotX(c, 0.25), plotY(c));
    // Noted before the gesture, because the layout changes with it.
    const double anchored = c->layout()->timeAtXUnclamped(at.x());
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, c->mapToGlobal(at),
                              value, QPointF());
        QApplication::sendEvent(c, &e);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.5);
    send(Qt::ZoomNativeGesture, 1.0 / 3); // 1.5 × 4/3: twice as close
    send(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(span(c), kHour / 2, 1);
    EXPECT_NEAR(c->layout()->timeAtXUnclamped(at.x()), anchored, 1);
}

// With nowhere to pan, a drag lays the caliper at once: the press pins one end and the pointer
// carries the other. A press and release without a move is a tap and clears both.
TEST_F(RecorderChartTest, WithoutAPanDomainADragMeasuresAndATapClears)
{
    RecorderChart *c = make(true, false);
    const double y = plotY(c);
    press(c, QPointF(plotX(c, 0.2), y));
    dragTo(c, QPointF(plotX(c, 0.5), y));
    dragTo(c, QPointF(plotX(c, 0.7), y));
    release(c, QPointF(plotX(c, 0.7), y));
    EXPECT_FALSE(c->window()) << "no pan without a domain";
    ASSERT_TRUE(c->pinnedTime());
    EXPECT_EQ(*c->pinnedTime(), c->layout()->timeAtX(plotX(c, 0.2)));
    EXPECT_EQ(*c->cursorTime(), c->layout()->timeAtX(plotX(c, 0.7)));

    // Hover leaves a pinned caliper alone; a tap clears it.
    hover(c, QPointF(plotX(c, 0.9), y));
    // The cursor is the caliper's second end while a pin is set, so neither hovering nor leaving
    // the chart may move or remove it.
    EXPECT_EQ(*c->cursorTime(), c->layout()->timeAtX(plotX(c, 0.7)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    EXPECT_TRUE(c->cursorTime());
    press(c, QPointF(plotX(c, 0.4), y));
    release(c, QPointF(plotX(c, 0.4), y));
    EXPECT_FALSE(c->pinnedTime());
    EXPECT_FALSE(c->cursorTime());

    // Zoom, then a double-click shows the whole extent again.
    wheel(c, QPointF(plotX(c, 0.5), y), 120);
    // Zooming works without a pan domain too and gives the chart a window; here the double-click
    // has no opening window to return to and drops it.
    ASSERT_TRUE(c->window());
    QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(int(plotX(c, 0.5)), int(y)));
    EXPECT_FALSE(c->window());
}

// Where a drag would pan, holding still for 500 ms starts the caliper instead. The clock is
// stopped one millisecond short to pin down the limit.
TEST_F(RecorderChartTest, HoldStartsTheCaliperAndTheHeldPointerMovesItsEnd)
{
    RecorderChart *c = make(true, true);
    const double y = plotY(c);
    const auto start = c->window();
    press(c, QPointF(plotX(c, 0.3), y));
    timers.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(c->pinnedTime());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(c->pinnedTime());
    EXPECT_EQ(*c->pinnedTime(), c->layout()->timeAtX(plotX(c, 0.3)));
    dragTo(c, QPointF(plotX(c, 0.6), y));
    release(c, QPointF(plotX(c, 0.6), y));
    // Once the hold has fired, the same press measures until it is released, and the window stays
    // as it was.
    EXPECT_TRUE(sameRecorderWindow(c->window(), start)) << "the held pointer measures, it does not pan";
    EXPECT_EQ(*c->cursorTime(), c->layout()->timeAtX(plotX(c, 0.6)));

    // A release before the hold is a tap: it clears the caliper.
    press(c, QPointF(plotX(c, 0.5), y));
    timers.advance(std::chrono::milliseconds(100));
    release(c, QPointF(plotX(c, 0.5), y));
    // Advancing well past the hold after the release shows that the release cancelled it; a timer
    // left running would pin a new caliper here.
    timers.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(c->pinnedTime());
    EXPECT_FALSE(c->cursorTime());
}

// The pointer may stray a little beside the plot, so that the first and last instants can be
// reached. Within that margin the time is held to the window's edge: 5 px to the left reads the
// start. At 10 px there is no cursor.
TEST_F(RecorderChartTest, HoverFollowsWithinEightPixelsOfThePlot)
{
    RecorderChart *c = make(true, true);
    const QRectF plot = c->layout()->plot;
    const double y = plotY(c);
    hover(c, QPointF(plot.left() - 5, y));
    ASSERT_TRUE(c->cursorTime());
    EXPECT_EQ(*c->cursorTime(), qint64(c->layout()->viewStartMs));
    hover(c, QPointF(plot.left() - 10, y));
    EXPECT_FALSE(c->cursorTime());
    hover(c, QPointF(plotX(c, 0.5), y));
    EXPECT_TRUE(c->cursorTime());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    EXPECT_FALSE(c->cursorTime());
}

// The same widget as a compact tile: wheel and hover go to it but change neither window nor
// cursor.
TEST_F(RecorderChartTest, TheTileTakesNoGesturesAndHasNoNavigator)
{
    RecorderChart *c = make(false, false);
    ASSERT_TRUE(c->layout());
    EXPECT_FALSE(c->navigator());
    wheel(c, QPointF(plotX(c, 0.5), plotY(c)), 120);
    hover(c, QPointF(plotX(c, 0.5), plotY(c)));
    EXPECT_FALSE(c->window());
    EXPECT_FALSE(c->cursorTime());
    EXPECT_TRUE(c->isBreathing()) << "the tile's pen tip breathes too";
}

TEST_F(RecorderChartTest, NavigatorSitsUnderThePlotAndPansTheWindow)
{
    RecorderChart *c = make(true, true);
    RecorderNavigator *nav = c->navigator();
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->isVisibleTo(c));
    const QRectF plot = c->layout()->plot;
    EXPECT_EQ(nav->x(), qRound(plot.left()));
    // Both edges are rounded and then subtracted; rounding the width by itself could leave the
    // strip a pixel off the plot's right edge.
    EXPECT_EQ(nav->width(), qRound(plot.right()) - qRound(plot.left()));
    EXPECT_EQ(nav->height(), 34);
    // QRect::bottom() is the last row inside, hence the + 1: the strip ends 4 px above the chart's
    // lower edge.
    EXPECT_EQ(nav->geometry().bottom() + 1, c->height() - 4);
    EXPECT_LE(plot.bottom() + c->layout()->timeBand + 8, nav->y() + 0.5) << "clear of the time labels";

    // Drag the brush left by a tenth of the strip.
    const NavigatorPainter &np = nav->painter();
    const double full = np.extentEndMs - np.extentStartMs;
    // The middle of the brush in the strip's pixels, from its share of the whole extent. A press
    // there grabs the brush itself; 17 is half the strip's height of 34.
    const double brushMid = ((np.viewStartMs + np.viewEndMs) / 2 - np.extentStartMs) / full * nav->width();
    const double before = c->layout()->viewStartMs;
    press(nav, QPointF(brushMid, 17));
    dragTo(nav, QPointF(brushMid - 0.1 * nav->width(), 17));
    release(nav, QPointF(brushMid - 0.1 * nav->width(), 17));
    // The strip shows the whole extent, so a tenth of its width is a tenth of the extent, not of
    // the visible window.
    EXPECT_NEAR(c->layout()->viewStartMs, before - 0.1 * full, 1);
    EXPECT_EQ(nav->dragMode(), RecorderNavigatorDrag::Mode::none);
}

// A caliper measures two instants of the window it was laid in: moving the
// window with the navigator takes it away, as a drag on the plot does,
// instead of leaving it pinned at the plot's edge.
TEST_F(RecorderChartTest, PanningWithTheNavigatorClearsTheCaliper)
{
    RecorderChart *c = make(true, true);
    const double y = plotY(c);
    press(c, QPointF(plotX(c, 0.3), y));
    // The caliper needs the hold here: the chart has a pan domain, and a plain drag would move the
    // window.
    timers.advance(std::chrono::milliseconds(500));
    dragTo(c, QPointF(plotX(c, 0.6), y));
    release(c, QPointF(plotX(c, 0.6), y));
    ASSERT_TRUE(c->pinnedTime());

    RecorderNavigator *nav = c->navigator();
    ASSERT_TRUE(nav);
    const NavigatorPainter &np = nav->painter();
    const double full = np.extentEndMs - np.extentStartMs;
    const double brushMid = ((np.viewStartMs + np.viewEndMs) / 2 - np.extentStartMs) / full * nav->width();
    const double before = c->layout()->viewStartMs;
    press(nav, QPointF(brushMid, 17));
    dragTo(nav, QPointF(brushMid - 0.2 * nav->width(), 17));
    release(nav, QPointF(brushMid - 0.2 * nav->width(), 17));
    // Makes sure the window really moved; otherwise a caliper cleared by the press alone would
    // pass the checks below.
    ASSERT_LT(c->layout()->viewStartMs, before);
    EXPECT_FALSE(c->pinnedTime());
    EXPECT_FALSE(c->cursorTime());
}

// The chart keeps the picture of grid and pens and draws cursor and pen tip over it. The counter
// shows which changes cost a new base picture: the view and the theme do, hovering and breathing
// do not.
TEST_F(RecorderChartTest, BaseLayerIsPaintedOnlyWhenItChanges)
{
    RecorderChart *c = make(true, true);
    (void)c->grab();
    (void)c->grab();
    EXPECT_EQ(c->baseLayerPaints(), 1);
    hover(c, QPointF(plotX(c, 0.5), plotY(c)));
    // Lets the breath move on, so that the next grab has a changed tip to draw.
    step(500);
    (void)c->grab();
    EXPECT_EQ(c->baseLayerPaints(), 1) << "cursor and breath repaint only the layers above";
    wheel(c, QPointF(plotX(c, 0.5), plotY(c)), -120);
    (void)c->grab();
    EXPECT_EQ(c->baseLayerPaints(), 2);
    setTheme(window.get(), vorantisTheme(AppearanceMode::light));
    (void)c->grab();
    EXPECT_EQ(c->baseLayerPaints(), 3) << "a theme switch repaints in the new colours";
}

// Hiding releases the kept picture. Showing the chart again must rebuild it from the parameters
// alone, with nothing lost that only the old picture held.
TEST_F(RecorderChartTest, AHiddenChartLetsItsPictureGoAndPaintsTheSameOneWhenShownAgain)
{
    RecorderChart *c = make(true, true);
    window->show();
    const QImage before = c->grab().toImage();
    EXPECT_EQ(c->baseLayerPaints(), 1);
    window->hide(); // its page goes into the background
    window->show();
    const QImage after = c->grab().toImage();
    EXPECT_EQ(c->baseLayerPaints(), 2) << "drawn afresh after it was hidden";
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(before == after) << "pixel for pixel the same picture";
    (void)c->grab();
    EXPECT_EQ(c->baseLayerPaints(), 2) << "and kept while shown";
}

// The breath rises from 0 to 1 in 2000 ms and falls back in the same time: 0.5 after 1000 ms, and
// 1 − 500 / 2000 = 0.75 after 2500 ms. High contrast, stale data or disabled animations each stop
// it, and it starts again when the cause is gone.
TEST_F(RecorderChartTest, PenTipBreathesOnlyWhenMotionIsAllowedInColourAndLive)
{
    RecorderChart *c = make(true, true);
    ASSERT_TRUE(c->isBreathing());
    step(1000);
    EXPECT_NEAR(c->breath(), 0.5, 1e-9);
    step(1500);
    EXPECT_NEAR(c->breath(), 0.75, 1e-9) << "on its way back";

    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    EXPECT_FALSE(c->isBreathing());
    // Stopping also sets the breath back to 0, so the tip does not freeze halfway.
    EXPECT_EQ(c->breath(), 0);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    EXPECT_TRUE(c->isBreathing());

    RecorderChartParams p = c->params();
    p.isStale = true;
    c->setParams(p);
    EXPECT_FALSE(c->isBreathing());
    p.isStale = false;
    c->setParams(p);
    EXPECT_TRUE(c->isBreathing()) << "stale to live starts it";

    UiContext::current().setAnimationsDisabled(true);
    EXPECT_FALSE(c->isBreathing());
    // The switch belongs to the shared UiContext, not to this chart, so it has to be set back for
    // tests that run later.
    UiContext::current().setAnimationsDisabled(false);
    EXPECT_TRUE(c->isBreathing());
}

// An animation that runs all the time must stay cheap: it may repaint only a small square round
// the tip, and only when the step can be seen.
TEST_F(RecorderChartTest, ABreathRepaintsTheTipAloneAtTheStepsThatShow)
{
    RecorderChart *c = make(false, false);
    showWindow();
    struct Paints : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent *>(e)->rect());
            // Returning false passes the event on, so the chart still paints while it is being
            // watched.
            return false;
        }
    } paints;
    c->installEventFilter(&paints);
    // Half a breath at 60 frames a second.
    const int frames = 125;
    for (int i = 0; i < frames; ++i) {
        step(16);
        QApplication::processEvents();
    }
    c->removeEventFilter(&paints);
    ASSERT_FALSE(paints.rects.empty());
    EXPECT_LE(paints.rects.size(), 40u) << "about 16 frames a second, not every tick";
    const RecorderLayout &l = *c->layout();
    const RecorderPoint last = (*pens)[0].points[(*pens)[0].points.size() - 1];
    // The tip worked out from the layout: the last point's time and value on the left scale.
    const QPointF tip(l.xOfMs(double(last.timeMs)), l.yOf(last.value, *l.leftScale));
    for (const QRect &r : paints.rects) {
        EXPECT_TRUE(r.contains(tip.toPoint())) << "the tip's square";
        EXPECT_LE(r.width(), 28);
        EXPECT_LE(r.height(), 28);
    }
}

TEST_F(RecorderChartTest, InteractiveChartWithNavigatorSnapshots)
{
    const std::pair<AppearanceMode, const char *> modes[] = {{AppearanceMode::dark, "dark"},
                                                             {AppearanceMode::light, "light"},
                                                             {AppearanceMode::highContrast, "high_contrast"}};
    for (const auto &[mode, name] : modes) {
        setTheme(window.get(), vorantisTheme(mode));
        // The value's ink depends on the theme, so the pens are rebuilt before make() hands them
        // to the chart.
        pens = tenHours(RecorderStyle::of(*vorantisTheme(mode)).ink);
        // Two hours of the ten fetched are missing.
        RecorderChart *c = make(true, true);
        // The chart's pan domain shares this coverage object, so the hole reaches it without a new
        // domain; setting the parameters again makes the chart look at them afresh.
        coverage->remove(kCeiling - qint64(5 * kHour), kCeiling - qint64(3 * kHour));
        RecorderChartParams p = c->params();
        c->setParams(p);
        wheel(c, QPointF(plotX(c, 0.5), plotY(c)), -120);
        // Two notches widen the hour to 60 / 0.85² ≈ 83 min, so the hole, 3 to 5 h back, lies to
        // the left of what the plot shows.
        wheel(c, QPointF(plotX(c, 0.5), plotY(c)), -120);
        const QImage image = vo::test::snapshot(window.get(), QStringLiteral("recorder_chart_%1").arg(name));
        EXPECT_FALSE(image.isNull());
        // The window is reused for the next theme, and a chart left in it would still be among its
        // children in that snapshot.
        delete c;
    }
}

} // namespace recorder_chart_test
