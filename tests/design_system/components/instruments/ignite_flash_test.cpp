// The alarm-entry flash, stepped on the manual animation clock.

#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>

namespace {

using namespace vo;

// A plain block the flash goes over.
class Block : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill = QColor(0x12, 0x1A, 0x21);

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), fill); }
};

class IgniteFlashTest : public test::ControlsTest {
protected:
    IgniteFlash *flash(bool active)
    {
        child = new Block;
        auto *f = new IgniteFlash(child, active, 8, window.get());
        f->setGeometry(10, 10, 200, 100);
        f->show();
        return f;
    }
    Block *child = nullptr;
};

TEST_F(IgniteFlashTest, EnteringAlarmFlashesOnceAndFadesLinearly)
{
    IgniteFlash *f = flash(false);
    auto &clock = UiContext::current().animationClock();
    const int idle = clock.subscriberCount();
    f->setActive(true);
    EXPECT_DOUBLE_EQ(f->strength(), 1.0);
    step(50);
    EXPECT_NEAR(f->strength(), 0.5, 1e-9);

    // Halfway, the outline is the alarm red at half strength over the child.
    const QImage image = test::snapshot(f, QStringLiteral("ignite-flash-halfway"));
    const QColor expected = test::over(withAlpha(voColors(f).alarm, 0.5), child->fill);
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(100, 1)), expected, 6));
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(100, 50)), child->fill));

    step(60);
    EXPECT_EQ(f->strength(), 0.0);
    EXPECT_EQ(clock.subscriberCount(), idle);

    // Staying in alarm does not flash again; leaving and coming back does.
    f->setActive(true);
    EXPECT_FALSE(f->isFlashing());
    f->setActive(false);
    f->setActive(true);
    EXPECT_TRUE(f->isFlashing());
}

TEST_F(IgniteFlashTest, NoFlashWhenBuiltInAlarmWithoutAnimationsOrInHighContrast)
{
    IgniteFlash *built = flash(true);
    built->setActive(true);
    EXPECT_FALSE(built->isFlashing());

    IgniteFlash *still = flash(false);
    UiContext::current().setAnimationsDisabled(true);
    still->setActive(true);
    EXPECT_FALSE(still->isFlashing());
    UiContext::current().setAnimationsDisabled(false);

    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    IgniteFlash *flat = flash(false);
    flat->setActive(true);
    EXPECT_FALSE(flat->isFlashing());
    EXPECT_EQ(flat->strength(), 0.0);
}

TEST_F(IgniteFlashTest, RestartsOnANewEntryAndLetsPointerInputThrough)
{
    IgniteFlash *f = flash(false);
    f->setActive(true);
    step(80);
    f->setActive(false);
    f->setActive(true);
    EXPECT_DOUBLE_EQ(f->strength(), 1.0);
    // The outline ignores the pointer: what lies under a point is the child.
    EXPECT_EQ(f->childAt(QPoint(100, 50)), child);
    EXPECT_EQ(f->childAt(QPoint(1, 1)), child);
}

} // namespace
