/*
 * Turns a width and the hero's measures into one rectangle per part, in logical pixels from the
 * banner's top-left corner. In the command centre the width first picks the statistics
 * arrangement; a lockup of label, link, figure and verdict is then placed, and the trace and the
 * statistics go below it or beside it. The signature stacks everything at compact widths and
 * otherwise sets the label and figure beside the trace, with the verdict under both. Parts are
 * placed from top to bottom because each height depends on text at the width already chosen, and
 * the last one fixes the total height.
 */
#include "app/design_system/components/instruments/kardel_hero_geometry.h"

#include "app/design_system/components/instruments/hero_span_text.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/tokens/appearance.h"
#include "app/design_system/tokens/spacing.h"

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kTraceCaptionGap = 4;

} // namespace

HeroStatsArrangement heroStatsArrangementFor(double width)
{
    // The larger bound is tested first: a width of 1200 also passes the 840 test, so in the other
    // order the wide columns could not be reached.
    if (width >= 1100)
        return HeroStatsArrangement::wideColumns;
    if (width >= 840)
        return HeroStatsArrangement::narrowColumns;
    return HeroStatsArrangement::strip;
}

double heroStatsColumnWidth(HeroStatsArrangement arrangement)
{
    switch (arrangement) {
    case HeroStatsArrangement::wideColumns:
        return 504;
    case HeroStatsArrangement::narrowColumns:
        return 384;
    case HeroStatsArrangement::strip:
        return 0;
    }
    return 0;
}

double oneLineWidth(const QString &text, const TextStyle &style, double textScale)
{
    // Remembered: the hero measures its lockup on every paint.
    return textWidth(style, text, textScale);
}

// The typography and spacing pointers and verdictHeight must be set, as both layouts use them.
// detailsWidth and statsHeight may be empty, which leaves out the link or the panel.
KardelHeroGeometry kardelHeroGeometry(const KardelHeroMeasures &m, double W)
{
    KardelHeroGeometry g;
    const VorantisTypography &t = *m.typography;
    const VorantisSpacing &s = *m.spacing;
    const double scale = m.textScale;
    const double tap = s.minTapTarget;
    const std::optional<QString> caption =
        m.layout == KardelHeroLayout::commandCenter ? m.caption : std::nullopt;
    // Call this only when there is a caption, since it dereferences it. The painter builds the
    // same SpanText with the same style, scale and last argument; change both together, or the
    // painted caption no longer matches the height reserved here.
    auto captionHeight = [&](double width) {
        hero_text::SpanText ct({{*caption, t.pill}}, scale, 2);
        ct.layout(std::max(1.0, width));
        return ct.height();
    };

    if (m.layout == KardelHeroLayout::commandCenter) {
        const HeroStatsArrangement arrangement = heroStatsArrangementFor(W);
        g.beat = W >= 600 ? 48 : 40;
        const bool stats = bool(m.statsHeight);
        // The panel is measured at the width it will get: the full width as a strip, 504 or 384 as
        // a column.
        const double statsHint = [&] {
            if (!stats)
                return 0.0;
            const double sw =
                arrangement == HeroStatsArrangement::strip ? W : heroStatsColumnWidth(arrangement);
            return m.statsHeight(sw);
        }();

        // The lockup inside a box of a given width, from a top-left corner.
        auto lockup = [&](double x, double y, double width) {
            const double capW = oneLineWidth(QStringLiteral("PLANT HEALTH"), t.overline, scale);
            const double capH = textHeight(t.overline, scale);
            double top = y;
            if (m.detailsWidth) {
                const double linkW = m.detailsWidth();
                // The link moves to a row of its own when label, link and a gap of 28 do not fit.
                // In a 320 px strip the lockup has 288, so a label of 110 and a link of 160 need
                // 298 and are stacked.
                g.stacked = capW + linkW + 28 > width;
                if (g.stacked) {
                    g.label = QRectF(x, top, width, capH);
                    top += capH;
                    g.details = QRectF(x, top, std::min(width, linkW), tap);
                    top += tap;
                } else {
                    g.label = QRectF(x, top, capW, tap);
                    g.details = QRectF(x + width - linkW, top, linkW, tap);
                    top += tap;
                }
            } else {
                // Without a link the row is still a tap target tall, so the figure starts at the
                // same height as beside an unstacked link.
                g.label = QRectF(x, top, width, tap);
                top += tap;
            }
            const double figH = textHeight(t.display, scale);
            g.figure = QRectF(x, top, width, figH);
            top += figH + 4;
            const double vh = m.verdictHeight(width, tap);
            g.verdict = QRectF(x, top, width, vh);
            top += vh;
            return top - y;
        };

        if (arrangement == HeroStatsArrangement::strip) {
            const double lockH = lockup(16, 16, std::max(1.0, W - 32));
            double y = 16 + lockH + 4;
            // Half a beat stays free to the right of the trace, besides the margin of 12. At 600
            // px the trace runs from 12 to 564, leaving 12 + 24.
            const double traceW = std::max(1.0, W - 24 - g.beat / 2);
            g.trace = QRectF(12, y, traceW, 96);
            y += 96;
            if (caption) {
                const double ch = captionHeight(W - 24);
                g.caption = QRectF(12, y + kTraceCaptionGap, W - 24, ch);
                y += kTraceCaptionGap + ch;
            }
            y += 8;
            if (stats) {
                g.stats = QRectF(0, y, W, statsHint);
                g.statsPanel = g.stats;
                g.stripStats = true;
                y += statsHint;
            }
            g.height = y;
        } else {
            const double statsW = stats ? heroStatsColumnWidth(arrangement) : 0;
            const double mainW = std::max(1.0, W - (stats ? 16 + statsW : 0));
            // At 1200 px the statistics take 504 and a gap of 16, leaving 680; the lockup takes
            // 336 and half a beat 24, so the trace gets 320. At 840 px the lower bound of 280
            // applies and the trace gets 136.
            const double lockW = std::clamp(0.28 * W, 280.0, 340.0);
            const double lockH = lockup(20, 20, lockW - 40) + 40;
            const double traceX = lockW;
            const double traceW = std::max(1.0, mainW - traceX - g.beat / 2);
            double traceBlock = 8 + 120;
            if (caption) {
                const double ch = captionHeight(traceW);
                traceBlock += kTraceCaptionGap + ch;
            }
            traceBlock += 8;
            const double h = std::max({lockH, traceBlock, statsHint});
            // The block of trace, caption and its margins of 8 is centred in the tallest part.
            // With a height of 200 and no caption the block is 136, so the trace runs from 40 to
            // 160.
            const double traceTop = (h - traceBlock) / 2 + 8;
            g.trace = QRectF(traceX, traceTop, traceW, 120);
            if (caption)
                g.caption = QRectF(traceX, traceTop + 120 + kTraceCaptionGap, traceW, captionHeight(traceW));
            if (stats) {
                g.stats = QRectF(W - statsW, 0, statsW, h);
                g.statsPanel = g.stats;
            }
            g.height = h;
        }
        return g;
    }

    // Signature.
    const SolvaneFormFactor form = formFactorFor(W);
    const double traceH = m.wallMount ? 160 : form == SolvaneFormFactor::compact ? 96 : 120;
    g.beat = form == SolvaneFormFactor::compact ? 40 : 48;
    // The painter must draw the figure at this size, since the box height and the column width
    // below are measured with it.
    g.figureSize = t.display.size * (m.wallMount ? 1.5 : 1.0);
    const TextStyle figure = t.display.withSize(g.figureSize);
    const double pad = 20;
    const double inner = std::max(1.0, W - 2 * pad);
    const double labelH = textHeight(t.overline, scale);
    const double figH = textHeight(figure, scale);
    const bool tappable = m.verdictTappable;
    if (form == SolvaneFormFactor::compact) {
        double y = pad;
        g.label = QRectF(pad, y, inner, labelH);
        y += labelH;
        g.figure = QRectF(pad, y, inner, figH);
        y += figH;
        const double vh = m.verdictHeight(inner, tappable ? tap : 0);
        g.verdict = QRectF(pad, y, inner, vh);
        y += vh + 8;
        g.trace = QRectF(pad, y, inner, traceH);
        y += traceH;
        g.height = y + pad;
    } else {
        // The column fits the wider of label and figure plus 8, up to 42% of the width. At 800 px
        // a text of 200 gives a column of 208, so the trace starts at 244 and is 536 wide; a very
        // wide figure stops at 336.
        const double colW =
            std::min(0.42 * W, std::max(oneLineWidth(QStringLiteral("PLANT HEALTH"), t.overline, scale),
                                        oneLineWidth(m.figure, figure, scale)) +
                                   8);
        const double colH = labelH + figH;
        const double rowH = std::max(colH, traceH);
        g.label = QRectF(pad, pad + (rowH - colH) / 2, colW, labelH);
        g.figure = QRectF(pad, g.label.bottom(), colW, figH);
        const double traceX = pad + colW + 16;
        g.trace = QRectF(traceX, pad + (rowH - traceH) / 2, std::max(1.0, W - pad - traceX), traceH);
        double y = pad + rowH + 4;
        const double vh = m.verdictHeight(inner, tappable ? tap : 0);
        g.verdict = QRectF(pad, y, inner, vh);
        y += vh;
        g.height = y + pad;
    }
    return g;
}

} // namespace vo
