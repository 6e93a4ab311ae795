/*
 * Builds the text styles and turns them into QFont objects. scaled() fills a whole typography set
 * through one local helper, shared() keeps two such sets for the life of the program, and
 * wallMountHero() and lerp() derive changed copies without touching the set they start from. Sizes
 * stay in logical pixels until TextStyle::font() converts them to points.
 */
#include "app/design_system/tokens/typography.h"

#include "app/design_system/tokens/lerp.h"

#include <cmath>

namespace vo {

// At 96 dpi one pixel is 0.75 point, so 16 px gives 12 pt and 14.4 px gives 10.8 pt.
double pixelsToPoints(double px)
{
    return px * 72.0 / 96.0;
}

QFont TextStyle::font(double textScale, bool boldText) const
{
    QFont f;
    // The plain text cut stands in until the frozen families are registered.
    f.setFamilies({family, kInterFamily});
    // Qt accepts only point sizes above zero, so a zero or negative size, or a textScale of 0,
    // ends at half a point.
    f.setPointSizeF(std::max(0.5, pixelsToPoints(size * textScale)));
    // Bold text lifts lighter weights to 700 but leaves heavier ones alone: 400 becomes 700, 800
    // stays 800.
    f.setWeight(QFont::Weight(boldText ? std::max(weight, 700) : weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

TextStyle TextStyle::withSize(double px) const
{
    TextStyle s = *this;
    s.size = px;
    return s;
}

TextStyle TextStyle::withWeight(int w) const
{
    TextStyle s = *this;
    s.weight = w;
    return s;
}

TextStyle TextStyle::lerp(const TextStyle &o, double t) const
{
    // Family, feature flags and optical size cannot be blended, so they switch together at the
    // halfway point, with t = 0.5 already taking the other style's.
    TextStyle s = t < 0.5 ? *this : o;
    s.size = tokens::lerpDouble(size, o.size, t);
    s.letterSpacing = tokens::lerpDouble(letterSpacing, o.letterSpacing, t);
    // Rounded to whole hundreds, halves upwards: an interpolated 550 becomes 600, and 525 becomes
    // 500.
    s.weight = int(std::lround(tokens::lerpDouble(weight, o.weight, t) / 100.0)) * 100;
    return s;
}

namespace {

// The feature flags follow from the family, since the features are frozen into it. They must agree
// with the font files, as nothing here switches a feature on.
TextStyle style(QLatin1String family, double size, int weight, double letterSpacing = 0)
{
    TextStyle s;
    s.family = family;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.tabularFigures = family != kInterFamily;
    s.slashedZero = s.characterVariant5 = family == kInterDataFamily;
    return s;
}

} // namespace

VorantisTypography VorantisTypography::scaled(double k)
{
    VorantisTypography t;
    t.scale = k;
    t.display = style(kInterDisplayTabularFamily, 44 * k, 500);
    // Set after style(), which leaves the optical size at 0 for the text cuts.
    t.display.opticalSize = 32;
    t.figureLarge = style(kInterTabularFamily, 28 * k, 600);
    t.figureHero = style(kInterTabularFamily, 48 * k, 600);
    t.figureMedium = style(kInterTabularFamily, 24 * k, 600);
    t.figureSmall = style(kInterTabularFamily, 20 * k, 600);
    t.figureBody = style(kInterTabularFamily, 16 * k, 600);
    t.titleLarge = style(kInterFamily, 22 * k, 600);
    t.title = style(kInterFamily, 16 * k, 600);
    t.body = style(kInterFamily, 15 * k, 400);
    t.bodyFigure = style(kInterTabularFamily, 15 * k, 600);
    t.bodySmall = style(kInterFamily, 14 * k, 400);
    t.label = style(kInterFamily, 14 * k, 500);
    t.labelStrong = style(kInterFamily, 14 * k, 700);
    t.titleSmall = style(kInterFamily, 13 * k, 600);
    // Letter spacing is passed without k, so it stays 0.8 px at every scale.
    t.overline = style(kInterFamily, 13 * k, 600, 0.8);
    t.meta = style(kInterTabularFamily, 13 * k, 500);
    t.caption = style(kInterFamily, 12 * k, 500, 0.6);
    t.mono = style(kInterDataFamily, 12 * k, 500);
    t.micro = style(kInterTabularFamily, 11 * k, 400);
    t.pill = style(kInterFamily, 11 * k, 600);
    return t;
}

std::shared_ptr<const VorantisTypography> VorantisTypography::shared(AppearanceMode mode)
{
    // Both sets are built on the first call, whichever mode asks, and every later call shares the
    // same immutable objects.
    static const auto regular = std::make_shared<const VorantisTypography>(scaled(1.0));
    static const auto large = std::make_shared<const VorantisTypography>(scaled(1.2));
    return mode == AppearanceMode::highContrast ? large : regular;
}

VorantisTypography VorantisTypography::wallMountHero() const
{
    VorantisTypography t = *this;
    // A size that is not positive falls back to 13, the unscaled overline, giving 18. At scale 1.2
    // the size goes from 15.6 to 21.6.
    const double current = overline.size > 0 ? overline.size : 13;
    t.overline.size = current * 18.0 / 13.0;
    return t;
}

VorantisTypography VorantisTypography::lerp(const VorantisTypography &o, double t) const
{
    // Starts from default styles, so a style added to the struct needs its own line here and in
    // scaled(), or it comes out as plain 14 px text.
    VorantisTypography r;
    r.scale = tokens::lerpDouble(scale, o.scale, t);
    r.display = display.lerp(o.display, t);
    r.figureLarge = figureLarge.lerp(o.figureLarge, t);
    r.figureHero = figureHero.lerp(o.figureHero, t);
    r.figureMedium = figureMedium.lerp(o.figureMedium, t);
    r.figureSmall = figureSmall.lerp(o.figureSmall, t);
    r.figureBody = figureBody.lerp(o.figureBody, t);
    r.titleLarge = titleLarge.lerp(o.titleLarge, t);
    r.title = title.lerp(o.title, t);
    r.body = body.lerp(o.body, t);
    r.bodyFigure = bodyFigure.lerp(o.bodyFigure, t);
    r.bodySmall = bodySmall.lerp(o.bodySmall, t);
    r.label = label.lerp(o.label, t);
    r.labelStrong = labelStrong.lerp(o.labelStrong, t);
    r.titleSmall = titleSmall.lerp(o.titleSmall, t);
    r.overline = overline.lerp(o.overline, t);
    r.meta = meta.lerp(o.meta, t);
    r.caption = caption.lerp(o.caption, t);
    r.mono = mono.lerp(o.mono, t);
    r.micro = micro.lerp(o.micro, t);
    r.pill = pill.lerp(o.pill, t);
    return r;
}

} // namespace vo
