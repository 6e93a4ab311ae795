// The alert card's rules that need no widget: its spoken label, which actions
// it offers, the entrance curves, and the shell's look per state and appearance.

#include "app/design_system/art/glow.h"
#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vo {
namespace {

// Leaves the variant, direction and callbacks at their defaults, so a test that needs one of them
// sets it on its own copy.
AlertCardProps boiler()
{
    AlertCardProps p;
    p.severity = AlertSeverity::critical;
    p.lifecycle = AlertLifecycle::firing;
    p.title = QStringLiteral("Boiler pressure high");
    p.valueText = QStringLiteral("12.4 bar");
    p.limitText = QStringLiteral("10 bar");
    return p;
}

// The label is built in a fixed order: severity, state, a colon and the title, then the shelved
// and muted chips, then the value reading. That reading joins in only for the focus variant, and a
// firing alert is spoken as "unacknowledged".
TEST(AlertCardLabel, ReadsSeverityStateTitleChipsAndTheFocusReading)
{
    struct Case {
        const char *what;
        std::function<void(AlertCardProps &)> edit;
        // Converted with fromUtf8 before the comparison, so a non-ASCII character in an expected
        // label has to be stored as UTF-8.
        const char *expected;
    };
    const Case cases[] = {
        {"row: the value is not spoken", [](AlertCardProps &) {},
         "Critical alert, unacknowledged: Boiler pressure high"},
        {"focus, muted, with the screen's comparison word",
         [](AlertCardProps &p) {
             p.variant = AlertCardVariant::focus;
             p.mutedText = QStringLiteral("Muted for you");
             // The word goes between value and limit: "12.4 bar" + "above alarm limit" + "10 bar".
             // Without it the plain word "limit" takes that place, as the next case shows.
             p.comparisonWord = QStringLiteral("above alarm limit");
         },
         "Critical alert, unacknowledged: Boiler pressure high, Muted for you, 12.4 bar above alarm limit 10 "
         "bar"},
        {"focus without a comparison word says limit",
         [](AlertCardProps &p) { p.variant = AlertCardVariant::focus; },
         "Critical alert, unacknowledged: Boiler pressure high, 12.4 bar limit 10 bar"},
        {"focus at the limit leaves the limit out",
         [](AlertCardProps &p) {
             p.variant = AlertCardVariant::focus;
             // The limit text is still "10 bar" here. The direction alone turns the ending into
             // "at limit" and drops the number.
             p.direction = BreachDirection::at;
         },
         "Critical alert, unacknowledged: Boiler pressure high, 12.4 bar at limit"},
        {"shelved and muted: shelving first",
         [](AlertCardProps &p) {
             p.severity = AlertSeverity::warning;
             p.lifecycle = AlertLifecycle::acknowledged;
             p.shelvedText = QStringLiteral("Shelved by Ana until 14:00");
             p.mutedText = QStringLiteral("Muted for you");
         },
         "Warning alert, acknowledged: Boiler pressure high, Shelved by Ana until 14:00, Muted for you"},
        {"resolved info, focus without a value",
         [](AlertCardProps &p) {
             p.severity = AlertSeverity::info;
             p.lifecycle = AlertLifecycle::resolved;
             p.variant = AlertCardVariant::focus;
             // Without a value the whole reading goes, although the limit text is still set, and
             // no trailing comma is left behind.
             p.valueText.reset();
         },
         "Info alert, resolved: Boiler pressure high"},
        {"markup in the title is read as it stands",
         [](AlertCardProps &p) { p.title = QStringLiteral("<b>Tank</b> & vent"); },
         "Critical alert, unacknowledged: <b>Tank</b> & vent"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        AlertCardProps p = boiler();
        c.edit(p);
        EXPECT_EQ(alertSemanticsLabel(p), QString::fromUtf8(c.expected)) << c.what;
    }
}

// Shelve, mute and acknowledge need a firing alert. Unshelve and unmute depend only on the
// matching chip, so they stay available on an acknowledged or resolved card. Shelve and unshelve
// never appear together, nor do mute and unmute.
TEST(AlertCardActions, EachControlOnlyUnderItsConditionAndWithItsCallback)
{
    const auto fn = [] {};
    struct Case {
        AlertLifecycle lifecycle;
        bool shelved, muted;
        // The rows fill this by position, so reordering the members of AlertActionSet would change
        // what each row means and still compile.
        AlertActionSet expected; // shelve, unshelve, mute, unmute, acknowledge
    };
    const Case cases[] = {
        {AlertLifecycle::firing, false, false, {true, false, true, false, true}},
        {AlertLifecycle::firing, true, false, {false, true, true, false, true}},
        {AlertLifecycle::firing, false, true, {true, false, false, true, true}},
        {AlertLifecycle::firing, true, true, {false, true, false, true, true}},
        {AlertLifecycle::acknowledged, false, false, {}},
        {AlertLifecycle::acknowledged, true, true, {false, true, false, true, false}},
        {AlertLifecycle::resolved, true, false, {false, true, false, false, false}},
        {AlertLifecycle::resolved, false, true, {false, false, false, true, false}},
    };
    for (const Case &c : cases) {
        AlertCardProps p = boiler();
        p.lifecycle = c.lifecycle;
        // There is no separate flag for shelved or muted: the presence of the text is what marks
        // the state.
        if (c.shelved)
            p.shelvedText = QStringLiteral("Shelved");
        if (c.muted)
            p.mutedText = QStringLiteral("Muted for you");
        // With every callback present, only lifecycle and chips can decide the result. The
        // callbacks are never run here.
        p.onAcknowledge = p.onShelve = p.onUnshelve = p.onMute = p.onUnmute = fn;
        const AlertActionSet all = alertActions(p);
        EXPECT_EQ(all, c.expected) << int(c.lifecycle) << c.shelved << c.muted;
        EXPECT_EQ(all.any(), c.expected.any());

        // Without callbacks nothing is offered, whatever the state.
        AlertCardProps bare = p;
        bare.onAcknowledge = bare.onShelve = bare.onUnshelve = bare.onMute = bare.onUnmute = nullptr;
        EXPECT_FALSE(alertActions(bare).any());
        // One callback missing removes only its own control.
        AlertCardProps noAck = p;
        noAck.onAcknowledge = nullptr;
        // For rows that offer no acknowledge anyway, this copy equals the original expectation,
        // which checks that the missing callback disturbs nothing else.
        AlertActionSet expected = c.expected;
        expected.acknowledge = false;
        EXPECT_EQ(alertActions(noAck), expected);
    }
}

// The erupt runs in two stages over the progress v. The border comes in during the first quarter
// and the ramp starts only after it, easing out over the remaining three quarters. At v = 0.5 a
// third of that stretch has passed, so the ramp is 1 - (2/3)^3, about 0.704; at 0.75 it is 1 -
// (1/3)^3, about 0.963.
TEST(AlertCardEntrance, EruptAndArrivalCurves)
{
    struct Case {
        // borderIn and ramp come from alertEruptFactors, swell from alertArrivalSwell; they share
        // a table only because both take the same progress. The swell is not linear: at v = 0.125
        // it is 1.21875, a little under the 1.25 midway between 1.5 and 1.
        double v, borderIn, ramp, swell;
    };
    const Case cases[] = {
        {0, 0, 0, 1.5},
        {0.125, 0.5, 0, 1 + 0.875 * 0.5 * 0.5},
        {0.25, 1, 0, 1},
        {0.5, 1, 1 - std::pow(1 - 1.0 / 3, 3), 1.25},
        {0.75, 1, 1 - std::pow(1 - 2.0 / 3, 3), 1},
        {1, 1, 1, 1},
        {-1, 0, 0, 1.5}, // out of range is clamped
        {2, 1, 1, 1},
    };
    for (const Case &c : cases) {
        const AlertEruptFactors f = alertEruptFactors(c.v);
        EXPECT_NEAR(f.borderIn, c.borderIn, 1e-9) << c.v;
        EXPECT_NEAR(f.ramp, c.ramp, 1e-9) << c.v;
        EXPECT_NEAR(alertArrivalSwell(c.v), c.swell, 1e-9) << c.v;
    }
}

struct ShellCase {
    const char *what;
    AlertSeverity severity;
    AlertLifecycle lifecycle;
    bool bloom;
};

TEST(AlertCardShell, FillBorderStripeAndGlowPerStateInTheDarkAppearance)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    const auto &c = *dark->colors;
    const auto &fx = *dark->effects;
    // Dereferenced without a check, so the dark theme has to define an alarm fill for this test to
    // run.
    const QColor alarmFill = *fx.alarmEmphasis.fill;
    // Leaves the entrance, breath and de-glow inputs at their defaults, so it returns the look of
    // a card at rest.
    auto look = [&](AlertSeverity s, AlertLifecycle l, bool blooms) {
        AlertShellPaint ctx;
        ctx.theme = dark;
        ctx.size = QSizeF(400, 120);
        ctx.severity = s;
        ctx.lifecycle = l;
        ctx.blooms = blooms;
        return alertShellLook(ctx);
    };
    // Works out the expected fill by hand: the alarm tint laid over the surface, with the tint's
    // own alpha scaled first. With a tint alpha of 0.5 and a factor of 0.7, a is 0.35, so each
    // channel takes 35% tint and 65% surface.
    auto blended = [&](double alpha) {
        QColor f = alarmFill;
        f.setAlphaF(float(f.alphaF() * alpha));
        const double a = f.alphaF();
        return QColor::fromRgbF(float(f.redF() * a + c.surface.redF() * (1 - a)),
                                float(f.greenF() * a + c.surface.greenF() * (1 - a)),
                                float(f.blueF() * a + c.surface.blueF() * (1 - a)));
    };

    const AlertShellLook firing = look(AlertSeverity::critical, AlertLifecycle::firing, true);
    // rgb() compares 8-bit channels and ignores alpha. Comparing the QColor values directly would
    // use their 16-bit channels and could fail on float rounding alone.
    EXPECT_EQ(firing.fill.rgb(), blended(1).rgb());
    EXPECT_EQ(firing.border, fx.alarmEmphasis.border->color);
    EXPECT_EQ(firing.borderWidth, fx.alarmEmphasis.border->width);
    EXPECT_EQ(firing.stripe, c.alarm);
    EXPECT_EQ(firing.stripeWidth, 3);
    ASSERT_TRUE(firing.glow.has_value());
    EXPECT_EQ(*firing.glow, fx.alarmEmphasis.glow->scaled(fx.intensity));

    // Acknowledging keeps the alarm hue but weakens it: the tint drops to 70% and the border
    // changes from the emphasis token to a plain 1-wide alarm line.
    const AlertShellLook acked = look(AlertSeverity::critical, AlertLifecycle::acknowledged, false);
    EXPECT_EQ(acked.fill.rgb(), blended(0.7).rgb());
    EXPECT_EQ(acked.border, c.alarm);
    EXPECT_EQ(acked.borderWidth, 1);
    EXPECT_FALSE(acked.glow.has_value());

    // Once resolved, the severity no longer shows in the shell: even a critical card gets the
    // plain surface, the hairline border and the inactive stripe.
    const AlertShellLook resolved = look(AlertSeverity::critical, AlertLifecycle::resolved, false);
    EXPECT_EQ(resolved.fill, c.surface);
    EXPECT_EQ(resolved.border, c.hairline);
    EXPECT_EQ(resolved.stripe, c.inactive);
    EXPECT_DOUBLE_EQ(resolved.contentOpacity, 0.72);

    // A critical card without bloom has no glow; warnings are amber only while firing.
    EXPECT_FALSE(look(AlertSeverity::critical, AlertLifecycle::firing, false).glow.has_value());
    EXPECT_EQ(look(AlertSeverity::warning, AlertLifecycle::firing, false).border, c.warning);
    EXPECT_EQ(look(AlertSeverity::warning, AlertLifecycle::firing, false).fill, c.surface);
    EXPECT_EQ(look(AlertSeverity::warning, AlertLifecycle::acknowledged, false).border, c.hairline);
    for (auto l : {AlertLifecycle::firing, AlertLifecycle::acknowledged})
        EXPECT_EQ(look(AlertSeverity::info, l, false).border, c.hairline);
    // The border stays a hairline for info, so the stripe is what carries its colour.
    EXPECT_EQ(look(AlertSeverity::info, AlertLifecycle::firing, false).stripe, c.info);
}

TEST(AlertCardShell, LightAndHighContrastUseBorderAndRailWithoutGlow)
{
    for (auto mode : {AppearanceMode::light, AppearanceMode::highContrast}) {
        const ThemePtr theme = vorantisTheme(mode);
        const auto &em = theme->effects->alarmEmphasis;
        AlertShellPaint ctx;
        ctx.theme = theme;
        ctx.size = QSizeF(400, 120);
        // Bloom is asked for on purpose, so a missing glow can only come from the appearance.
        // Severity and lifecycle are left at their defaults, which the border check below relies
        // on being critical and firing.
        ctx.blooms = true;
        const AlertShellLook l = alertShellLook(ctx);
        EXPECT_FALSE(l.glow.has_value()) << int(mode);
        EXPECT_EQ(l.border, em.border->color) << int(mode);
        EXPECT_EQ(l.stripeWidth, em.stripe->width) << int(mode);
        // Acknowledged: the plain stripe of the token again.
        ctx.lifecycle = AlertLifecycle::acknowledged;
        // Bloom is still on in this context, so the narrower stripe follows from the lifecycle
        // alone.
        EXPECT_EQ(alertShellLook(ctx).stripeWidth, theme->elevation->emphasisBorderWidth) << int(mode);
    }
}

TEST(AlertCardShell, EntranceAndDeGlowScaleTheEmphasis)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    const auto &fx = *dark->effects;
    AlertShellPaint ctx;
    ctx.theme = dark;
    ctx.size = QSizeF(400, 120);
    ctx.blooms = true;

    // Early in the erupt: the border half in, no fill tint, no glow strength yet.
    ctx.erupting = true;
    // Progress 0.125 lies inside the border stage, giving borderIn 0.5 and ramp 0. Fill and glow
    // follow the ramp, so both are still at nothing.
    ctx.erupt = alertEruptFactors(0.125);
    AlertShellLook l = alertShellLook(ctx);
    // Alpha is a whole number from 0 to 255, so the half has to be rounded the same way: 255 * 0.5
    // = 127.5 becomes 128.
    EXPECT_EQ(l.border.alpha(), qRound(fx.alarmEmphasis.border->color.alpha() * 0.5));
    EXPECT_EQ(l.fill, dark->colors->surface);
    // The glow is present with zero strength during this stage, so has_value() alone does not tell
    // whether it can be seen.
    EXPECT_DOUBLE_EQ(l.glow->opacity, 0);
    // A warning card runs the erupt without showing it.
    ctx.severity = AlertSeverity::warning;
    // The erupt factors are still set to half-way in, yet the warning border has its full colour.
    EXPECT_EQ(alertShellLook(ctx).border, dark->colors->warning);
    ctx.severity = AlertSeverity::critical;
    ctx.erupting = false;

    // The arrival swells the glow's strength.
    ctx.swell = 1.5;
    // The swell multiplies the glow's own opacity on top of the theme's intensity, and so stays
    // separate from glowOpacity, which breathing uses.
    EXPECT_DOUBLE_EQ(alertShellLook(ctx).glow->opacity, fx.alarmEmphasis.glow->opacity * fx.intensity * 1.5);
    ctx.swell = 1;

    // Breathing and de-glow act on the layer's opacity only.
    ctx.breath = 0.8;
    EXPECT_DOUBLE_EQ(alertShellLook(ctx).glowOpacity, 0.8);
    ctx.breath = 1;
    ctx.blooms = false;
    ctx.lifecycle = AlertLifecycle::acknowledged;
    // The de-glow keeps a glow alive on a card that no longer blooms. Its layer opacity is 1 -
    // deGlow, here 1 - 0.25 = 0.75.
    ctx.deGlowing = true;
    ctx.deGlow = 0.25;
    l = alertShellLook(ctx);
    ASSERT_TRUE(l.glow.has_value());
    EXPECT_DOUBLE_EQ(l.glowOpacity, 0.75);
    // deGlow is still 0.25, but the flag decides: once it is cleared the glow is gone, whatever
    // the progress says.
    ctx.deGlowing = false;
    EXPECT_FALSE(alertShellLook(ctx).glow.has_value());
}

TEST(AlertCardShell, PaintsStripeFillAndGlowAroundTheCard)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    AlertShellPaint ctx;
    ctx.theme = dark;
    ctx.size = QSizeF(200, 80);
    ctx.blooms = true;
    const AlertShellLook look = alertShellLook(ctx);
    const double m = alertGlowMargin(look);
    ASSERT_GT(m, 0);
    // The margin is added on both sides so that the glow has room to fall outside the card, which
    // then starts at (m, m).
    QImage image(QSize(int(200 + 2 * m), int(80 + 2 * m)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The glow goes first so that the shell covers it. It takes its rectangle in image
        // coordinates, whereas the shell is given only a size, so the painter is moved to the
        // card's corner before it is drawn.
        paintAlertGlow(p, QRectF(m, m, 200, 80), look);
        p.translate(m, m);
        paintAlertShell(p, ctx);
    }
    // Glow outside the card, stripe at its leading edge, fill in its middle.
    const QColor outside = image.pixelColor(int(m / 2), int(m + 40));
    EXPECT_GT(outside.alpha(), 0);
    EXPECT_GT(outside.red(), outside.green());
    // One pixel in from the card's edge falls inside the stripe, which is 3 wide in this state.
    EXPECT_EQ(image.pixelColor(int(m + 1), int(m + 40)).rgb(), dark->colors->alarm.rgb());
    EXPECT_EQ(image.pixelColor(int(m + 100), int(m + 40)).rgb(), look.fill.rgb());
}

} // namespace
} // namespace vo

namespace vo {
namespace {

TEST(AlertCardShell, GlowOfAnySizeMatchesTheFullBlur)
{
    // The glow is blurred once at its corners and stretched along the edges;
    // around a card of any size it must look as if the whole card were blurred.
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    AlertShellPaint ctx;
    ctx.theme = dark;
    ctx.blooms = true;
    // Different widths, heights and proportions stretch the edge pieces by different amounts,
    // while the corners should stay the same.
    for (const QSizeF card : {QSizeF(640, 220), QSizeF(300, 90), QSizeF(1000, 400)}) {
        ctx.size = card;
        const AlertShellLook look = alertShellLook(ctx);
        const double m = alertGlowMargin(look);
        const QSize canvas(int(card.width() + 2 * m), int(card.height() + 2 * m));
        QImage stretched(canvas, QImage::Format_ARGB32_Premultiplied);
        QImage full(canvas, QImage::Format_ARGB32_Premultiplied);
        stretched.fill(Qt::transparent);
        full.fill(Qt::transparent);
        const QRectF at(QPointF(m, m), card);
        {
            QPainter p(&stretched);
            paintAlertGlow(p, at, look);
        }
        {
            QPainter p(&full);
            // The reference: the same rectangle, radius and glow, blurred directly for the whole
            // card.
            art::paintGlow(p, at, look.radius, *look.glow);
        }
        // Probes all round the card, in the glow band.
        for (double fx : {0.05, 0.3, 0.5, 0.93})
            for (double d : {2.0, 10.0, 30.0}) {
                // fx is the position along an edge and d the distance outwards from it, probed on
                // all four sides. On the 640-wide card 0.05 is 32 px from the corner, near where
                // corner and stretched edge meet, and 0.5 is mid-edge.
                for (const QPointF pt : {QPointF(m + fx * card.width(), m - d),
                                         QPointF(m + fx * card.width(), m + card.height() + d),
                                         QPointF(m - d, m + fx * card.height()),
                                         QPointF(m + card.width() + d, m + fx * card.height())}) {
                    const QColor a = stretched.pixelColor(pt.toPoint());
                    const QColor b = full.pixelColor(pt.toPoint());
                    // Both images paint the same glow, so alpha is enough to compare its shape.
                    // The tolerance of 3 steps out of 255 leaves room for rounding and resampling.
                    EXPECT_NEAR(a.alpha(), b.alpha(), 3)
                        << card.width() << "x" << card.height() << " at " << pt.x() << "," << pt.y();
                }
            }
    }
}

} // namespace
} // namespace vo
