// Pull-to-refresh: the gesture's rules as a table, the indicator on an image,
// and wheel input on a real scroll area running and ending a refresh.

#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "lib/async/shared_task.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/fake_clock.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <vector>

using namespace vo;
using Phase = PullGesture::Phase;

namespace {

// One scroll event as the gesture sees it. A positive dy scrolls up, which is the direction that
// pulls; atTop says whether the view already stood at its start; momentum marks movement that goes
// on after the fingers have left.
struct Scroll {
    double dy;
    bool atTop;
    bool momentum = false;
};

// Table cases give a total scroll of 200 as enough to arm, while 100, 60 and a net 80 (200 up, 120
// back) fall short. Once a pull has begun, input is still taken with atTop false, so pushing back
// shrinks the pull instead of moving the view.
TEST(PullGesture, PullsOnlyPastTheTopAndRefreshesOnlyWhenArmed)
{
    struct Case {
        const char *name;
        std::vector<Scroll> input;
        bool taken; // the last input
        bool refreshes;
    };
    const std::vector<Case> cases = {
        {"a long pull at the top arms", {{100, true}, {100, true}}, true, true},
        {"a short pull snaps back", {{60, true}}, true, false},
        {"scrolling down at the top is the view's", {{-50, true}}, false, false},
        {"scrolling up below the top is the view's", {{200, false}}, false, false},
        {"a fling's momentum never starts a pull", {{400, true, true}}, false, false},
        {"pushing back disarms", {{200, true}, {-120, false}}, true, false},
        {"pushed back to nothing gives the view its scroll", {{40, true}, {-40, false}, {-10, false}}, false,
         false},
        {"the fling after a pull is swallowed, no further pull", {{100, true}, {400, true, true}}, true, false},
    };
    for (const Case &k : cases) {
        PullGesture g;
        // Overwritten by each input, so a case checks who got its last scroll; the answers to the
        // earlier ones go unchecked.
        bool taken = false;
        for (const Scroll &s : k.input)
            taken = g.scroll(s.dy, s.atTop, s.momentum);
        EXPECT_EQ(taken, k.taken) << k.name;
        // release() both answers whether a refresh begins and moves the phase, so it has to run
        // before the phase and pull checks below it.
        EXPECT_EQ(g.release(), k.refreshes) << k.name;
        EXPECT_EQ(g.phase(), k.refreshes ? Phase::refreshing : Phase::idle) << k.name;
        // A pull that did not arm has to fall back to exactly 0; for a refresh that has begun, the
        // table makes no claim about the pull.
        if (!k.refreshes) {
            EXPECT_EQ(g.pull(), 0) << k.name;
        }
    }
}

// start() begins a refresh without a pull. From then until finish(), a second start, a scroll and
// a release are all refused, and finish() leaves the gesture able to pull again.
TEST(PullGesture, ARefreshTakesNoInputAndCannotStartTwice)
{
    PullGesture g;
    ASSERT_TRUE(g.start());
    EXPECT_FALSE(g.start());
    EXPECT_FALSE(g.scroll(200, true, false)) << "the view scrolls while a refresh runs";
    EXPECT_FALSE(g.release());
    g.finish();
    EXPECT_EQ(g.phase(), Phase::idle);
    // The pull is capped, so the indicator never leaves the top of the view.
    EXPECT_TRUE(g.scroll(10'000, true, false));
    EXPECT_EQ(g.pull(), PullGesture::kMaxPull);
}

TEST(RefreshIndicator, TheArcGrowsWithThePullAndSpinsFullWhileRefreshing)
{
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    const QColor accent = theme->colors->accent;
    // Paints the indicator into a fresh 40 by 40 image and tells whether the pixel at the given
    // point is close to the accent colour. Untouched pixels read as transparent black, so the
    // check needs an accent well away from black.
    auto inkAt = [&](const RefreshIndicatorPaint &ctx, QPointF at) {
        // Two device pixels per logical one, so the image is 80 by 80 and a point is doubled
        // before it is read: (20, 12) becomes pixel (40, 24).
        QImage image(QSize(40, 40) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintRefreshIndicator(p, ctx, QSizeF(40, 40));
        p.end();
        const QColor c = image.pixelColor((at * 2).toPoint());
        // The three channel differences are summed and must stay under 60, which leaves room for
        // blending at the edge of the stroke.
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                   std::abs(c.blue() - accent.blue()) <
               60;
    };
    // The ring has an 8 px radius around the centre; the arc starts at the top
    // and runs clockwise.
    const QPointF top(20, 12), right(28, 20), left(12, 20);
    RefreshIndicatorPaint none{theme, 0, 0, false};
    EXPECT_FALSE(inkAt(none, top));
    RefreshIndicatorPaint half{theme, 0.5, 0, false};
    EXPECT_FALSE(inkAt(half, left)) << "half a pull draws less than half the ring";
    // With a third open the arc covers 240 degrees from the top, clockwise: right, at 90, is
    // inside and left, at 270, is in the gap.
    RefreshIndicatorPaint armed{theme, 1, 0, true};
    EXPECT_TRUE(inkAt(armed, top));
    EXPECT_TRUE(inkAt(armed, right));
    EXPECT_FALSE(inkAt(armed, left)) << "a third stays open";
    // A turn of 0.25 moves the start to 90 degrees and the end to 330, so left at 270 is now
    // covered.
    RefreshIndicatorPaint turned{theme, 1, 0.25, true};
    EXPECT_TRUE(inkAt(turned, left)) << "a quarter turn later the gap has moved on";
}

// Puts a real scroll area with taller content under a PullToRefresh, with time and the end of the
// refresh in the test's hands: clock.advance() lets the wheel's pause run out, done.complete()
// ends the running task.
class PullToRefreshTest : public test::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        area = new QScrollArea(window.get());
        area->setGeometry(0, 0, 400, 300);
        auto *content = new QWidget;
        // 1200 px of content in a 300 px area leaves something to scroll, which the test of
        // scrolled content needs.
        content->resize(380, 1200);
        area->setWidget(content);
        pull = new PullToRefresh(
            area,
            [this]() -> QCoro::Task<> {
                // Counted on entry, before the wait, so a refresh that is still running already
                // shows in runs.
                ++runs;
                co_await done.task();
            },
            clock);
        showWindow();
    }

    // Sends one wheel event to the middle of the viewport, handled before the call returns. A
    // mouse notch is an angle of 120 with no phase; a touchpad sends pixels with a phase, and its
    // ScrollEnd marks the fingers lifting.
    void wheel(int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixels = {})
    {
        const QPointF at(200, 150);
        QWheelEvent event(at, area->viewport()->mapToGlobal(at), pixels, QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(area->viewport(), &event);
    }

    test::FakeClock clock;
    QScrollArea *area = nullptr;
    PullToRefresh *pull = nullptr;
    async::Completer<void> done;
    int runs = 0;
};

TEST_F(PullToRefreshTest, AWheelPastTheTopRefreshesOnceAndTheIndicatorStaysUntilItEnds)
{
    for (int i = 0; i < 5; ++i)
        wheel(120); // 5 notches up at the top: 200 px scrolled, 100 px of pull
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(pull->isVisible());
    EXPECT_EQ(pull->gesture().phase(), Phase::pulling);
    // The wheel goes quiet: the pull is let go.
    clock.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(runs, 0) << "still within the wheel's pause";
    // 249 + 1 = 250 ms after the last notch. A plain wheel sends no end event, so silence is what
    // releases the pull.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(pull->isRefreshing());
    wheel(120);
    wheel(120);
    // Longer than the 250 ms pause, so a pull wrongly begun by these two notches would have been
    // released and counted by now.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(runs, 1) << "no second refresh while one runs";
    pull->trigger();
    EXPECT_EQ(runs, 1);
    // The checks that follow run no event loop, so the refresh has to end and hide the indicator
    // within this call.
    done.complete();
    EXPECT_FALSE(pull->isRefreshing());
    EXPECT_FALSE(pull->isVisible());
}

TEST_F(PullToRefreshTest, ScrolledContentScrollsAndATouchpadFlingDoesNotPull)
{
    area->verticalScrollBar()->setValue(300);
    wheel(120);
    EXPECT_LT(area->verticalScrollBar()->value(), 300) << "the view scrolled";
    EXPECT_EQ(pull->gesture().phase(), Phase::idle);

    // Back at the top, so that momentum is the one thing left to keep the fling from pulling.
    area->verticalScrollBar()->setValue(0);
    wheel(0, Qt::ScrollMomentum, QPoint(0, 400));
    EXPECT_EQ(pull->gesture().phase(), Phase::idle);
    // A short touchpad pull ends with the fingers: too short, nothing runs.
    wheel(0, Qt::ScrollBegin, QPoint(0, 0));
    wheel(0, Qt::ScrollUpdate, QPoint(0, 60));
    wheel(0, Qt::ScrollEnd, QPoint(0, 0));
    EXPECT_EQ(pull->gesture().phase(), Phase::idle);
    EXPECT_FALSE(pull->isVisible());
    // A long one runs the refresh when the fingers lift.
    wheel(0, Qt::ScrollBegin, QPoint(0, 0));
    wheel(0, Qt::ScrollUpdate, QPoint(0, 120));
    wheel(0, Qt::ScrollUpdate, QPoint(0, 120));
    wheel(0, Qt::ScrollEnd, QPoint(0, 0));
    // No clock.advance() comes before this: with a touchpad, ScrollEnd releases the pull at once.
    // The two updates add up to 240, past the 200 that arms in the table.
    EXPECT_EQ(runs, 1);
    done.complete();
    EXPECT_FALSE(pull->isRefreshing());
}

TEST_F(PullToRefreshTest, TheViewGoingAwayDuringARefreshIsHarmless)
{
    pull->trigger();
    EXPECT_EQ(runs, 1);
    // Deleting the area also takes it out of the window's children, so the window will not delete
    // it again. The task is still waiting at this point and resumes with the view gone.
    delete area;
    done.complete();
    QApplication::processEvents();
}

} // namespace
