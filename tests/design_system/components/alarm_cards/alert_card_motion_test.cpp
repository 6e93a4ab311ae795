// The alert card's motion with the animation clock stepped by hand: the
// entrance, breathing under the ambient budget, the de-glow on acknowledge,
// and reduced motion.

#include "app/design_system/components/alarm_cards/alert_card.h"

#include "tests/design_system/components/alarm_cards/alert_cards_fixture.h"

namespace vo {
namespace {

AlertCardProps blooming()
{
    AlertCardProps p;
    p.title = QStringLiteral("Boiler 1 pressure high");
    p.valueText = QStringLiteral("12.4 bar");
    p.limitText = QStringLiteral("10 bar");
    p.bloom = true;
    p.onAcknowledge = [] {};
    return p;
}

class AlertCardMotion : public test::AlertCardsTest {
protected:
    AlertCard *card(AlertCardProps props, int y = 40)
    {
        return place(new AlertCard(std::move(props)), 600, 40, y);
    }
};

TEST_F(AlertCardMotion, BloomingCardBreathesOnItsGlowLayerOnly)
{
    AlertCard *c = card(blooming());
    EXPECT_TRUE(c->holdsAmbientHandle());
    EXPECT_TRUE(c->isBreathing());
    QWidget *glow = c->glowLayer();
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->isVisible());
    EXPECT_TRUE(glow->geometry().contains(c->geometry()));

    // Between 0.7 and 1.0, eased both ways over 2 s each.
    EXPECT_NEAR(c->shellLook().glowOpacity, 0.7, 1e-9);
    step(1000);
    EXPECT_NEAR(c->shellLook().glowOpacity, 0.85, 1e-6);
    step(1000);
    EXPECT_NEAR(c->shellLook().glowOpacity, 1.0, 1e-6);
    step(1000);
    EXPECT_NEAR(c->shellLook().glowOpacity, 0.85, 1e-6);
    const QRect before = c->geometry();
    step(16);
    EXPECT_EQ(c->geometry(), before);

    // Not blooming: a critical card without bloom, a warning, a dark-less appearance.
    AlertCardProps calm = blooming();
    calm.bloom = false;
    AlertCard *quiet = card(calm, 300);
    EXPECT_FALSE(quiet->holdsAmbientHandle());
    EXPECT_FALSE(quiet->isBreathing());
    EXPECT_FALSE(quiet->glowLayer()->isVisible());
    calm = blooming();
    calm.severity = AlertSeverity::warning;
    EXPECT_FALSE(card(calm, 500)->holdsAmbientHandle());
}

TEST_F(AlertCardMotion, AcknowledgingDeGlowsOver300msAndReleasesTheGrant)
{
    AlertCard *c = card(blooming());
    ASSERT_TRUE(c->isBreathing());
    const int heldBefore = ledger->liveCount();
    AlertCardProps p = blooming();
    p.lifecycle = AlertLifecycle::acknowledged;
    c->setProps(p);
    EXPECT_FALSE(c->isBreathing());
    EXPECT_FALSE(c->holdsAmbientHandle());
    EXPECT_EQ(ledger->liveCount(), heldBefore - 1);
    ASSERT_TRUE(c->isDeGlowing());
    EXPECT_TRUE(c->glowLayer()->isVisible());
    EXPECT_NEAR(c->shellLook().glowOpacity, 1.0, 1e-9);
    step(150);
    EXPECT_NEAR(c->shellLook().glowOpacity, 0.5, 1e-6);
    step(150);
    EXPECT_FALSE(c->isDeGlowing());
    EXPECT_FALSE(c->shellLook().glow.has_value());
    EXPECT_FALSE(c->glowLayer()->isVisible());
    // It keeps the faded alarm fill and a red border.
    EXPECT_EQ(c->shellLook().border, voColors(c).alarm);
    EXPECT_NE(c->shellLook().fill, voColors(c).surface);

    // With animations off the glow is gone at once.
    AlertCard *d = card(blooming(), 300);
    UiContext::current().setAnimationsDisabled(true);
    d->setProps(p);
    EXPECT_FALSE(d->isDeGlowing());
    EXPECT_FALSE(d->shellLook().glow.has_value());
}

TEST_F(AlertCardMotion, WithheldGrantGivesASteadyGlowUntilItArrives)
{
    auto a = ledger->acquire(AmbientPriority::alarmBreath);
    auto b = ledger->acquire(AmbientPriority::alarmBreath);
    AlertCard *c = card(blooming());
    QApplication::processEvents();
    EXPECT_TRUE(c->holdsAmbientHandle());
    EXPECT_FALSE(c->isBreathing());
    EXPECT_TRUE(c->shellLook().glow.has_value());
    EXPECT_DOUBLE_EQ(c->shellLook().glowOpacity, 1.0);
    step(500);
    EXPECT_DOUBLE_EQ(c->shellLook().glowOpacity, 1.0);

    // A holder lets go: the grant arrives and the card breathes.
    a.reset();
    QApplication::processEvents();
    EXPECT_TRUE(c->isBreathing());

    // Hidden, it gives the grant back; shown again, it asks anew.
    c->hide();
    EXPECT_FALSE(c->holdsAmbientHandle());
    EXPECT_FALSE(c->isBreathing());
    c->show();
    QApplication::processEvents();
    EXPECT_TRUE(c->holdsAmbientHandle());
}

TEST_F(AlertCardMotion, EruptRampsBorderThenFillAndHoldsTheBreathBack)
{
    AlertCardProps p = blooming();
    p.entrance = AlertEntrance::erupt;
    AlertCard *c = card(p);
    ASSERT_TRUE(c->isEntering());
    EXPECT_FALSE(c->isBreathing());
    const auto &fx = voEffects(c);
    EXPECT_EQ(c->shellLook().border.alpha(), 0);
    step(50); // an eighth: the border half in
    EXPECT_NEAR(c->shellLook().border.alphaF(), fx.alarmEmphasis.border->color.alphaF() * 0.5, 0.01);
    EXPECT_EQ(c->shellLook().fill, voColors(c).surface);
    step(150); // half-way: fill and glow partly up
    EXPECT_GT(c->shellLook().glow->opacity, 0);
    EXPECT_LT(c->shellLook().glow->opacity, fx.alarmEmphasis.glow->opacity);
    step(200);
    EXPECT_FALSE(c->isEntering());
    EXPECT_TRUE(c->isBreathing());

    // Arrival: the glow's strength swells 1.5 → 1 → 1.25 → 1 over 2 s.
    AlertCardProps q = blooming();
    q.entrance = AlertEntrance::arrival;
    AlertCard *d = card(q, 300);
    const double base = fx.alarmEmphasis.glow->opacity * fx.intensity;
    const double swells[] = {1.5, 1, 1.25, 1};
    for (double s : swells) {
        EXPECT_NEAR(d->shellLook().glow->opacity, base * s, 1e-6);
        step(500);
    }
    EXPECT_FALSE(d->isEntering());
}

TEST_F(AlertCardMotion, ReducedMotionNeverEruptsNorReplaysLater)
{
    UiContext::current().setAnimationsDisabled(true);
    AlertCardProps p = blooming();
    p.entrance = AlertEntrance::erupt;
    AlertCard *c = card(p);
    EXPECT_FALSE(c->isEntering());
    EXPECT_FALSE(c->isBreathing());
    EXPECT_FALSE(c->holdsAmbientHandle());
    // The glow stands still at full strength.
    EXPECT_DOUBLE_EQ(c->shellLook().glowOpacity, 1.0);
    EXPECT_EQ(c->shellLook().border, voEffects(c).alarmEmphasis.border->color);

    // Motion back on: the card breathes but the skipped entrance stays skipped.
    UiContext::current().setAnimationsDisabled(false);
    c->setProps(p);
    EXPECT_FALSE(c->isEntering());
    EXPECT_TRUE(c->isBreathing());

    // Only a change of entrance from none to another value plays it again.
    p.entrance = AlertEntrance::none;
    c->setProps(p);
    p.entrance = AlertEntrance::erupt;
    c->setProps(p);
    EXPECT_TRUE(c->isEntering());

    // Reduced motion switched on mid-entrance ends it at once.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_FALSE(c->isEntering());
    EXPECT_FALSE(c->isBreathing());
    EXPECT_FALSE(c->holdsAmbientHandle());
}

TEST_F(AlertCardMotion, WithoutABudgetAboveItACardBreathesFreely)
{
    QWidget host;
    setTheme(&host, vorantisTheme(AppearanceMode::dark));
    host.resize(700, 300);
    auto *c = new AlertCard(blooming(), &host);
    c->setGeometry(40, 40, 600, c->heightForWidth(600));
    host.show();
    QApplication::processEvents();
    EXPECT_FALSE(c->holdsAmbientHandle());
    EXPECT_TRUE(c->isBreathing());
    // The light appearance has no glow: nothing to breathe.
    setTheme(&host, vorantisTheme(AppearanceMode::light));
    QApplication::processEvents();
    EXPECT_FALSE(c->isBreathing());
    EXPECT_FALSE(c->shellLook().glow.has_value());
}

TEST_F(AlertCardMotion, DisposalGivesTheGrantBack)
{
    AlertCard *c = card(blooming());
    ASSERT_TRUE(c->holdsAmbientHandle());
    const int held = ledger->liveCount();
    const int subscribers = clock().subscriberCount();
    delete c;
    EXPECT_EQ(ledger->liveCount(), held - 1);
    EXPECT_LT(clock().subscriberCount(), subscribers);
}

} // namespace
} // namespace vo
