#include "app/design_system/components/paint/solvane_selection_chrome.h"

#include "app/design_system/components/controls/keyed_part_sync.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vo {

SelectionChromeLook selectionChromeLook(const VorantisTheme &theme)
{
    const auto &c = *theme.colors;
    const auto &fx = *theme.effects;
    SelectionChromeLook look;
    if (!hasFlatEffects(fx)) {
        if (c.accentTint)
            look.fill = *c.accentTint;
        else if (fx.selectionEmphasis.fill)
            look.fill = *fx.selectionEmphasis.fill;
    }
    if (fx.selectionEmphasis.stripe) {
        look.edge = fx.selectionEmphasis.stripe->color;
        look.edgeWidth = fx.selectionEmphasis.stripe->width;
    } else {
        look.edge = c.accent;
        look.edgeWidth = theme.elevation->emphasisBorderWidth;
    }
    return look;
}

void paintSelectionChrome(QPainter &p, const QRectF &rect, const VorantisTheme &theme, bool rightToLeft)
{
    const SelectionChromeLook look = selectionChromeLook(theme);
    const double r = theme.elevation->radiusRow;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, r, r);
    p.setClipPath(clip, Qt::IntersectClip);
    if (look.fill)
        p.fillRect(rect, *look.fill);
    const double x = rightToLeft ? rect.right() - look.edgeWidth : rect.left();
    p.fillRect(QRectF(x, rect.top(), look.edgeWidth, rect.height()), look.edge);
    p.restore();
}

SelectionChromeParts::SelectionChromeParts(QWidget *owner, const QString &keyPrefix)
    : m_owner(owner), m_keyPrefix(keyPrefix)
{
}

void SelectionChromeParts::sync(bool selected)
{
    const ThemePtr theme = themeOf(m_owner);
    const QString tint = m_keyPrefix + QStringLiteral("-selection-tint");
    const QString bar = m_keyPrefix + QStringLiteral("-selection-bar");
    if (!selected || !theme) {
        syncKeyedPart(m_tint, m_owner, tint, false, {});
        syncKeyedPart(m_bar, m_owner, bar, false, {});
        return;
    }
    const SelectionChromeLook look = selectionChromeLook(*theme);
    const QRectF box(m_owner->rect());
    syncKeyedPart(m_tint, m_owner, tint, look.fill.has_value(), box);
    const bool rtl = m_owner->layoutDirection() == Qt::RightToLeft;
    syncKeyedPart(m_bar, m_owner, bar, true,
                  QRectF(rtl ? box.right() - look.edgeWidth : box.left(), box.top(), look.edgeWidth, box.height()));
}

QPainterPath topHighlightPath(const QSizeF &size, double radiusLeft, double radiusRight)
{
    QPainterPath path;
    const double w = size.width();
    if (w <= 2 || size.height() <= 2)
        return path;
    const double rl = std::clamp(radiusLeft, 0.0, w / 2);
    const double rr = std::clamp(radiusRight, 0.0, w / 2);
    if (rl > 0.5) {
        path.moveTo(0.5, rl);
        const double a = rl - 0.5;
        path.arcTo(QRectF(0.5, 0.5, 2 * a, 2 * a), 180, -90);
    } else {
        path.moveTo(std::max(rl, 0.5), 0.5);
    }
    path.lineTo(w - std::max(rr, 0.5), 0.5);
    if (rr > 0.5) {
        const double a = rr - 0.5;
        path.arcTo(QRectF(w - 0.5 - 2 * a, 0.5, 2 * a, 2 * a), 90, -90);
    }
    return path;
}

namespace {

bool wholeNumber(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

// Whether the line's straight run lands on whole device pixels: then it is one
// full row of pixels, and only the two rounded ends need the stroker.
bool straightRunOnWholePixels(const QTransform &t, const QSizeF &size, double radius)
{
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22())
        return false;
    const double s = t.m11();
    return wholeNumber(s) && wholeNumber(t.dx()) && wholeNumber(t.dy()) && wholeNumber(size.width() * s) &&
           wholeNumber(radius * s) && radius > 0.5 && size.width() > 2 * radius + 4;
}

// The round caps and their soft edges reach this far past the line's ends.
constexpr double kHighlightReach = 2;

struct HighlightEnd {
    QRectF clip; // the end's columns
    QPainterPath path;
};

// The top highlight's two ends on a card `w` wide, each as its arc and a little
// of the straight run, with the box that keeps it to its own columns.
std::array<HighlightEnd, 2> highlightEndsAt(double r, double w)
{
    const double corner = r + 1;
    const double reach = kHighlightReach;
    const double a = r - 0.5;
    QPainterPath left(QPointF(0.5, r));
    left.arcTo(QRectF(0.5, 0.5, 2 * a, 2 * a), 180, -90);
    left.lineTo(corner + reach, 0.5);
    QPainterPath right(QPointF(w - corner - reach, 0.5));
    right.lineTo(w - r, 0.5);
    right.arcTo(QRectF(w - 0.5 - 2 * a, 0.5, 2 * a, 2 * a), 90, -90);
    return {HighlightEnd{QRectF(-reach, -reach, corner + reach, r + 2 * reach), left},
            HighlightEnd{QRectF(w - corner, -reach, corner + reach, r + 2 * reach), right}};
}

// The two ends stroked once, each into a tile of its box (left, right; the
// other two tiles stay empty). The right end is stroked at a card's width of
// nought: whole-pixel widths move it by whole pixels.
CornerTiles highlightEnds(const CornerTileKey &key)
{
    QPen pen(QColor::fromRgba(key.colour), key.width);
    pen.setCapStyle(Qt::RoundCap);
    CornerTiles tiles;
    const auto ends = highlightEndsAt(key.radius, 0);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const QRectF &box = ends[i].clip;
        QImage tile((box.size() * key.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        {
            QPainter q(&tile);
            q.setRenderHint(QPainter::Antialiasing);
            q.scale(key.scale, key.scale);
            q.translate(-box.topLeft());
            q.setPen(pen);
            q.setBrush(Qt::NoBrush);
            q.drawPath(ends[i].path);
        }
        tile.setDevicePixelRatio(key.scale);
        tiles[i] = std::move(tile);
    }
    return tiles;
}

} // namespace

void paintTopHighlight(QPainter &p, const QSizeF &size, double radius, const VorantisEffects &effects)
{
    if (!effects.topHighlight)
        return;
    const QPainterPath path = topHighlightPath(size, radius, radius);
    if (path.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(*effects.topHighlight, 1);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = std::clamp(radius, 0.0, size.width() / 2);
    if (!straightRunOnWholePixels(p.deviceTransform(), size, r)) {
        p.drawPath(path);
        p.restore();
        return;
    }
    // Stroking the whole line walks every pixel of it through the stroker; the
    // straight run between the corners is the same top row of pixels filled.
    // Each end is stroked as its arc and a little of the run, clipped to the
    // end's columns: the same pixels on every card of one look, so each end is
    // stroked once into a tile of its columns and copied.
    const double corner = r + 1;
    const double w = size.width();
    if (drawsImagesAsPainted(p) && r <= 64) {
        const CornerTiles &tiles = keptCornerTiles(highlightEnds, {.colour = effects.topHighlight->rgba(),
                                                                   .radius = r,
                                                                   .width = 1,
                                                                   .scale = p.deviceTransform().m11()});
        p.drawImage(QPointF(-kHighlightReach, -kHighlightReach), tiles[0]);
        p.drawImage(QPointF(w - corner, -kHighlightReach), tiles[1]);
    } else {
        for (const HighlightEnd &end : highlightEndsAt(r, w)) {
            p.save();
            p.setClipRect(end.clip, Qt::IntersectClip);
            p.drawPath(end.path);
            p.restore();
        }
    }
    p.fillRect(QRectF(corner, 0, size.width() - 2 * corner, 1), *effects.topHighlight);
    p.restore();
}

} // namespace vo
