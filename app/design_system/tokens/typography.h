#pragma once

// Text styles. Qt 6.4 cannot switch OpenType features at run time, so each
// feature set is its own bundled family with the features frozen in:
// "Inter Tabular" (tnum), "Inter Data" (tnum, zero, cv05) and
// "Inter Display Tabular" (display optical size, tnum). Styles carry no
// colour: components paint them with a colour token.

#include "app/design_system/tokens/appearance.h"
#include "app/design_system/tokens/font_files.h"

#include <QFont>
#include <QString>

#include <memory>

namespace vo {

struct TextStyle {
    QString family = kInterFamily;
    double size = 14;         // logical pixels, already multiplied by the typography scale
    int weight = 400;         // 100 to 900
    double letterSpacing = 0; // logical pixels; not scaled
    bool tabularFigures = false;
    bool slashedZero = false;
    bool characterVariant5 = false;
    double opticalSize = 0; // the display cut's "opsz", 0 when the text cut is used

    bool operator==(const TextStyle &) const = default;

    // The font to paint and measure with; textScale multiplies the size (a
    // scaled subtree such as the wall-mount board), boldText forces weight 700.
    QFont font(double textScale = 1.0, bool boldText = false) const;

    TextStyle withSize(double px) const;
    TextStyle withWeight(int w) const;
    TextStyle lerp(const TextStyle &other, double t) const;
};

// Font pixel sizes are set in points at the 96 dpi logical resolution Qt uses
// for widgets, so fractional sizes (14.4 at scale 1.2) survive.
double pixelsToPoints(double px);

struct VorantisTypography {
    double scale = 1.0; // 1.2 in high contrast
    TextStyle display;
    TextStyle figureLarge;
    TextStyle figureHero;
    TextStyle figureMedium;
    TextStyle figureSmall;
    TextStyle figureBody;
    TextStyle titleLarge; // the title row of a full-page screen
    TextStyle title;
    TextStyle body;
    TextStyle bodyFigure;
    TextStyle bodySmall;
    TextStyle label;
    TextStyle labelStrong;
    TextStyle titleSmall;
    TextStyle overline; // section labels; callers upper-case the text
    TextStyle meta;     // clocks, freshness, timelines
    TextStyle caption;  // the most used style
    TextStyle mono;     // codes, table cells
    TextStyle micro;    // legends, axis marks
    TextStyle pill;     // count pills, chips

    bool operator==(const VorantisTypography &) const = default;

    // The whole set with every size multiplied by `scale`.
    static VorantisTypography scaled(double scale);
    static std::shared_ptr<const VorantisTypography> shared(AppearanceMode mode);

    // The wall-mount board's copy: only `overline` grows, by 18/13.
    VorantisTypography wallMountHero() const;

    VorantisTypography lerp(const VorantisTypography &other, double t) const;
};

} // namespace vo
