/*
 * Checks the design tokens of the appearances against literal values and against one another.
 * Colours, spacing, elevation and data-visualisation values are fetched per appearance and blended
 * with lerp, so the tests fix both the end points and what lies between them. Effects are compared
 * by address as well, because their lerp hands back one of the two instances instead of a blend.
 * Typography is built from a scale factor and checked again after it has been turned into a QFont.
 * The tests share no mutable state, so their order does not matter.
 */
#include "app/design_system/tokens/tokens.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using namespace vo;

TEST(FormFactor, ThresholdsAt600And1200)
{
    // A threshold belongs to the wider class: 599.9 is compact and 600 medium, 1199.99 is still
    // medium and 1200 large. NaN must come out compact although it compares false with every
    // number; a chain of "less than" tests would let it fall through to large.
    const std::pair<double, SolvaneFormFactor> cases[] = {
        {0, SolvaneFormFactor::compact},
        {-10, SolvaneFormFactor::compact},
        {599.9, SolvaneFormFactor::compact},
        {600, SolvaneFormFactor::medium},
        {1199.99, SolvaneFormFactor::medium},
        {1200, SolvaneFormFactor::large},
        {4000, SolvaneFormFactor::large},
        {std::numeric_limits<double>::quiet_NaN(), SolvaneFormFactor::compact},
        {std::numeric_limits<double>::infinity(), SolvaneFormFactor::large},
    };
    for (const auto &[width, expected] : cases)
        EXPECT_EQ(formFactorFor(width), expected) << width;
    const VorantisSpacing &s = VorantisSpacing::regular();
    EXPECT_EQ(s.gutterFor(SolvaneFormFactor::compact), 16);
    EXPECT_EQ(s.gutterFor(SolvaneFormFactor::medium), 24);
    EXPECT_EQ(s.gutterFor(SolvaneFormFactor::large), 32);
}

TEST(Palette, SystemIsTheDarkInstance)
{
    // Compares addresses, not values: system has no palette of its own and must return the very
    // object that dark() returns.
    EXPECT_EQ(&VorantisColors::forAppearance(AppearanceMode::system), &VorantisColors::dark());
    EXPECT_NE(&VorantisColors::dark(), &VorantisColors::light());
    EXPECT_EQ(VorantisColors::dark().accent.rgba(), 0xFF14A5D8u);
    EXPECT_EQ(VorantisColors::light().warningText.rgba(), 0xFF6E4A00u);
    EXPECT_EQ(VorantisColors::highContrast().alarmDeep.rgba(), 0xFF8E1A1Au);
    // The literals are in ARGB order, so this border is white with alpha 0x29, 41/255 or about 16
    // percent.
    EXPECT_EQ(VorantisColors::dark().border.rgba(), 0x29FFFFFFu);
}

TEST(Palette, HighContrastInvariants)
{
    const VorantisColors &hc = VorantisColors::highContrast();
    EXPECT_EQ(hc.border.rgba(), 0xFF000000u);
    EXPECT_EQ(hc.hairline.rgba(), 0xFF000000u);
    // Slots an appearance does not use are empty optionals, not transparent colours, so code that
    // paints them has to test for a value first.
    EXPECT_FALSE(hc.hairlineFaint.has_value());
    EXPECT_FALSE(hc.accentTint.has_value());
    // lightnessF is the HSL lightness, the mean of the largest and smallest channel. A grey of
    // 0x59 gives 89/255 = 0.349 and just passes; anything paler fails.
    for (const QColor &text : {hc.textPrimary, hc.textSecondary, hc.textTertiary, hc.noData})
        EXPECT_LE(text.lightnessF(), 0.35) << text.name().toStdString();
    // The amber stays the same everywhere; its text variant is amber only in dark.
    EXPECT_EQ(hc.warning, VorantisColors::dark().warning);
    EXPECT_EQ(VorantisColors::light().warning, VorantisColors::dark().warning);
    EXPECT_NE(VorantisColors::light().warningText, VorantisColors::light().warning);
}

TEST(Palette, LerpFadesOneSidedSlotsAndKeepsEqualOnes)
{
    const VorantisColors mid = VorantisColors::dark().lerp(VorantisColors::light(), 0.5);
    // Only the dark palette has this slot. Blending towards a palette without it must yield a
    // colour with less alpha, not drop the slot at once.
    ASSERT_TRUE(mid.hairlineFaint.has_value());
    EXPECT_EQ(mid.hairlineFaint->rgb(), 0xFFFFFFFFu);
    // The dark alpha is 15/255 = 0.0588, so halfway it is 0.0294. The tolerance of 1e-4 is finer
    // than one 8-bit step (0.0039), which means the blend must not round alpha to 8 bits.
    EXPECT_NEAR(mid.hairlineFaint->alphaF(), 0x0F / 255.0 / 2, 1e-4);
    EXPECT_EQ(mid.brand.rgba(), 0xFF1F9352u);
    EXPECT_EQ(mid.warning.rgba(), 0xFFFFC53Du);

    // Light to high contrast: accentTint present only on the receiver fades by 1 - t.
    const VorantisColors quarter = VorantisColors::light().lerp(VorantisColors::highContrast(), 0.25);
    ASSERT_TRUE(quarter.accentTint.has_value());
    // 26/255 = 0.102, and three quarters of that is 0.0765.
    EXPECT_NEAR(quarter.accentTint->alphaF(), 0x1A / 255.0 * 0.75, 1e-4);
    // A slot that is empty on both sides stays empty; the blend must not invent a transparent
    // colour for it.
    EXPECT_FALSE(quarter.hairlineFaint.has_value());

    // At t = 0 the whole palette has to equal the receiver, optional slots included. At t = 1 only
    // one colour is compared, so nothing is claimed here about what a one-sided slot holds at that
    // end.
    EXPECT_EQ(VorantisColors::dark().lerp(VorantisColors::light(), 0), VorantisColors::dark());
    const VorantisColors end = VorantisColors::dark().lerp(VorantisColors::light(), 1);
    EXPECT_EQ(end.textPrimary.rgba(), VorantisColors::light().textPrimary.rgba());
}

TEST(Effects, GlowShadowsAndScaling)
{
    const GlowSpec glow{QColor::fromRgba(0xFF00CFF4), 12, GlowTechnique::bakedSprite, 0.8};
    const auto shadows = glow.toBoxShadows();
    // The first shadow takes 0.45 of the glow's opacity, 0.45 x 0.8 = 0.36, at the glow's own
    // blur. The second is fainter, 0.20, and spreads twice as far, 24 for a blur of 12.
    EXPECT_NEAR(shadows[0].color.alphaF(), 0.36, 1e-3);
    EXPECT_NEAR(shadows[1].color.alphaF(), 0.20, 1e-3);
    EXPECT_EQ(shadows[0].blurRadius, 12);
    EXPECT_EQ(shadows[1].blurRadius, 24);
    EXPECT_EQ(shadows[0].offset, QPointF());
    // Scaling a glow dims it without shrinking it: opacity goes from 0.8 to 0.4 while the blur
    // stays 12.
    EXPECT_NEAR(glow.scaled(0.5).opacity, 0.4, 1e-9);
    EXPECT_EQ(glow.scaled(0.5).blur, 12);
    // Alpha is set absolutely, not multiplied by the colour's own alpha.
    const GlowSpec translucent{QColor::fromRgba(0x40FF0000), 4, GlowTechnique::analyticRRect, 1.0};
    // The colour's own alpha is 0x40, about 0.25. Multiplying it in would give about 0.11 instead
    // of 0.45.
    EXPECT_NEAR(translucent.toBoxShadows()[0].color.alphaF(), 0.45, 1e-3);
}

TEST(Effects, PerAppearance)
{
    const auto dark = VorantisEffects::forAppearance(AppearanceMode::dark);
    EXPECT_EQ(dark, VorantisEffects::forAppearance(AppearanceMode::system));
    // Effects switch instead of blending: below t = 0.5 lerp returns the receiver itself, from 0.5
    // on the argument. It returns a reference, so both instances have to outlive the use of the
    // result.
    EXPECT_EQ(&dark->lerp(VorantisEffects::light(), 0.49), dark.get());
    EXPECT_EQ(&dark->lerp(VorantisEffects::light(), 0.5), &VorantisEffects::light());

    for (const VorantisEffects *e : {&VorantisEffects::light(), &VorantisEffects::highContrast()}) {
        EXPECT_FALSE(e->alarmTextGlow);
        EXPECT_FALSE(e->healthyGlow);
        EXPECT_FALSE(e->topHighlight);
        EXPECT_FALSE(e->ambientGradient);
        EXPECT_FALSE(e->signalEmphasis.glow);
    }
    // High contrast is recognised by an alarm emphasis without glow or fill.
    const EmphasisSpec &hcAlarm = VorantisEffects::highContrast().alarmEmphasis;
    // The three appearances differ in the alarm emphasis: dark has glow and fill, light has fill
    // only, high contrast has neither. Giving high contrast either one would break whatever tells
    // it apart this way.
    EXPECT_FALSE(hcAlarm.glow || hcAlarm.fill);
    EXPECT_TRUE(dark->alarmEmphasis.glow && dark->alarmEmphasis.fill);
    EXPECT_TRUE(VorantisEffects::light().alarmEmphasis.fill && !VorantisEffects::light().alarmEmphasis.glow);
    EXPECT_TRUE(VorantisEffects::light().signalEmphasis.isEmpty());
    EXPECT_EQ(VorantisEffects::highContrast().focusBorder.width, 3);
    ASSERT_TRUE(dark->ambientGradient);
    EXPECT_NEAR(dark->ambientGradient->center.alphaF(), 0.07, 1e-3);
    // The edge is fully transparent, so the gradient runs out without a visible rim.
    EXPECT_EQ(dark->ambientGradient->edge.alpha(), 0);
}

TEST(Typography, ScaleMultipliesSizesNotLetterSpacing)
{
    const auto regular = VorantisTypography::shared(AppearanceMode::dark);
    const auto hc = VorantisTypography::shared(AppearanceMode::highContrast);
    EXPECT_EQ(regular->scale, 1.0);
    EXPECT_EQ(hc->scale, 1.2);
    // 12 x 1.2 = 14.4 for the size. The letter spacing below must stay 0.6; scaled along with the
    // size it would be 0.72.
    EXPECT_NEAR(hc->caption.size, 14.4, 1e-9);
    EXPECT_EQ(hc->caption.letterSpacing, 0.6);
    EXPECT_EQ(regular->display.size, 44);
    EXPECT_EQ(regular->display.weight, 500);
    EXPECT_EQ(regular->display.opticalSize, 32);
    EXPECT_TRUE(regular->meta.tabularFigures);
    EXPECT_FALSE(regular->body.tabularFigures);
    EXPECT_TRUE(regular->mono.slashedZero && regular->mono.characterVariant5);
    EXPECT_EQ(regular->mono.family, QString(kInterDataFamily));
    EXPECT_EQ(regular->figureHero.family, QString(kInterTabularFamily));
    EXPECT_EQ(regular->display.family, QString(kInterDisplayTabularFamily));
    EXPECT_EQ(regular->overline.family, QString(kInterFamily));
}

TEST(Typography, WallMountHeroGrowsOnlyTheOverline)
{
    const VorantisTypography one = VorantisTypography::scaled(1.0).wallMountHero();
    EXPECT_NEAR(one.overline.size, 18, 1e-9);
    // The enlarged overline still follows the scale: 18 x 1.2 = 21.6.
    EXPECT_NEAR(VorantisTypography::scaled(1.2).wallMountHero().overline.size, 21.6, 1e-9);
    VorantisTypography rest = one;
    // With the one changed style put back, the whole set must equal the plain one, so a change to
    // some other style by wallMountHero fails here without being named.
    rest.overline = VorantisTypography::scaled(1.0).overline;
    EXPECT_EQ(rest, VorantisTypography::scaled(1.0));
}

TEST(Typography, FontCarriesSizeWeightAndSpacing)
{
    const TextStyle caption = VorantisTypography::scaled(1.2).caption;
    const QFont f = caption.font();
    EXPECT_NEAR(f.pointSizeF(), pixelsToPoints(14.4), 1e-6);
    EXPECT_EQ(f.weight(), QFont::Medium);
    // Qt keeps the spacing in steps of 1/64, so 0.6 (38.4 steps) comes back as about 0.594. An
    // exact comparison would fail.
    EXPECT_NEAR(f.letterSpacing(), 0.6, 1.0 / 64); // 26.6 fixed point
    EXPECT_EQ(f.families().first(), QStringLiteral("Inter"));
    // The first argument is a further factor on top of the scale already in the style: 14.4 x 2 =
    // 28.8. The second argument overrides the style's Medium weight with Bold.
    EXPECT_NEAR(caption.font(2.0).pointSizeF(), pixelsToPoints(28.8), 1e-6);
    EXPECT_EQ(caption.font(1.0, true).weight(), QFont::Bold);
}

TEST(Tokens, NumericFamiliesInterpolateLinearly)
{
    const VorantisSpacing mid = VorantisSpacing::regular().lerp(VorantisSpacing::highContrast(), 0.5);
    // Regular is 44 and high contrast 48, which makes 46 halfway. The value below is 16 on both
    // sides and must not move.
    EXPECT_EQ(mid.minTapTarget, 46);
    EXPECT_EQ(mid.lg, 16);
    const VorantisElevation e = VorantisElevation::dark().lerp(VorantisElevation::highContrast(), 0.5);
    EXPECT_EQ(e.borderWidth, 1.5);
    EXPECT_EQ(e.emphasisBorderWidth, 4.5);
    const VorantisDataViz d = VorantisDataViz::dark().lerp(VorantisDataViz::light(), 0.5);
    EXPECT_NEAR(d.bandOpacity, 0.325, 1e-9);
    const TextStyle s = VorantisTypography::scaled(1).body.lerp(VorantisTypography::scaled(1.2).body, 0.5);
    // The body size is 15 at scale 1 and 18 at scale 1.2, so the midpoint is 16.5.
    EXPECT_NEAR(s.size, 16.5, 1e-9);
    EXPECT_EQ(VorantisElevation::light().dialogElevation, 2);
    EXPECT_EQ(VorantisSpacing::highContrast().minTapTarget, 48);
}

TEST(Tokens, InterpolatingAnInstanceWithItselfKeepsEverySlot)
{
    // A slot left out of a family's lerp would come back default-constructed
    // (an invalid colour) in the middle of an appearance change.
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        SCOPED_TRACE(appearanceModeName(mode));
        const VorantisColors &c = VorantisColors::forAppearance(mode);
        // The fraction 0.3 lies away from both ends, so a shortcut for t = 0 or t = 1 cannot
        // answer in place of the real blend.
        EXPECT_EQ(c.lerp(c, 0.3), c);
        const VorantisElevation &e = *VorantisElevation::shared(mode);
        EXPECT_EQ(e.lerp(e, 0.3), e);
        const VorantisSpacing &s = *VorantisSpacing::shared(mode);
        // For spacing this check is weak by itself, since a forgotten slot whose default equals
        // the regular value would still compare equal. SpacingInterpolatesEverySlot uses values
        // that differ from the defaults.
        EXPECT_EQ(s.lerp(s, 0.3), s);
        const VorantisDataViz &d = *VorantisDataViz::shared(mode);
        EXPECT_EQ(d.lerp(d, 0.3), d);
    }
}

TEST(Tokens, HighContrastSpacingDiffersOnlyInTheTapTarget)
{
    VorantisSpacing hc = VorantisSpacing::highContrast();
    EXPECT_EQ(hc.minTapTarget, 48);
    // Works on a copy: once the tap target is put back, any other difference between the two sets
    // makes the comparison fail.
    hc.minTapTarget = VorantisSpacing::regular().minTapTarget;
    EXPECT_EQ(hc, VorantisSpacing::regular());
}

TEST(Tokens, SpacingInterpolatesEverySlot)
{
    // Every slot is a length. Between a set and one three times as large,
    // halfway is twice as large in every slot; a slot left out of lerp would
    // keep its default instead.
    static_assert(std::is_trivially_copyable_v<VorantisSpacing>);
    // The struct is read below as a flat array of doubles. Trivial copyability makes memcpy legal,
    // and the size check catches a member that breaks the multiple. A member that is not a double
    // does not belong in this comparison and needs a change here.
    static_assert(sizeof(VorantisSpacing) % sizeof(double) == 0);
    constexpr std::size_t n = sizeof(VorantisSpacing) / sizeof(double);
    const VorantisSpacing &a = VorantisSpacing::regular();
    std::array<double, n> lengths{};
    std::memcpy(lengths.data(), &a, sizeof a);
    std::array<double, n> tripled = lengths;
    for (double &v : tripled)
        v *= 3;
    VorantisSpacing b;
    // The cast to void * marks the overwriting of the object's bytes as intended, which keeps
    // compilers from warning about memcpy into a class type.
    std::memcpy(static_cast<void *>(&b), tripled.data(), sizeof b);
    // For a slot of 16 the other side is 48 and the midpoint 32, twice the original. A slot
    // missing from lerp would come back as 16.
    const VorantisSpacing mid = a.lerp(b, 0.5);
    std::array<double, n> got{};
    std::memcpy(got.data(), &mid, sizeof mid);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(got[i], 2 * lengths[i]) << "slot " << i;
}

TEST(Motion, CurveIsEaseOutCubic)
{
    const VorantisMotion &m = VorantisMotion::standardSet();
    EXPECT_EQ(m.fast.count(), 150);
    EXPECT_EQ(m.breath.count(), 2000);
    EXPECT_EQ(m.repeatCount, 2);
    const QEasingCurve c = m.curve();
    EXPECT_NEAR(c.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(c.valueForProgress(1), 1, 1e-6);
    // Ease-out: well ahead of linear at the midpoint (the CSS curve gives about 0.87).
    EXPECT_NEAR(c.valueForProgress(0.5), 0.87, 0.03);
}

} // namespace
