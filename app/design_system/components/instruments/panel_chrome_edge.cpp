#include "app/design_system/components/instruments/panel_chrome_parts.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

// One corner of the outline a rounded rectangle of radius `r` is stroked along,
// with a little of the straight edges either side so that, clipped to the
// corner, it strokes the pixels the whole outline would: top left, top right,
// bottom left, bottom right. The curve is the one rounded rectangles are drawn with.
namespace {

QPainterPath roundedCornerRun(const QRectF &rect, double r, int corner)
{
    constexpr double kKappa = 0.5522847498;
    constexpr double kRun = 2;
    const double x1 = rect.left(), x2 = rect.right(), y1 = rect.top(), y2 = rect.bottom();
    const double k = (1 - kKappa) * r;
    QPainterPath path;
    switch (corner) {
    case 0:
        path.moveTo(x1, y1 + r + kRun);
        path.lineTo(x1, y1 + r);
        path.cubicTo(x1, y1 + k, x1 + k, y1, x1 + r, y1);
        path.lineTo(x1 + r + kRun, y1);
        break;
    case 1:
        path.moveTo(x2 - r - kRun, y1);
        path.lineTo(x2 - r, y1);
        path.cubicTo(x2 - k, y1, x2, y1 + k, x2, y1 + r);
        path.lineTo(x2, y1 + r + kRun);
        break;
    case 2:
        path.moveTo(x1 + r + kRun, y2);
        path.lineTo(x1 + r, y2);
        path.cubicTo(x1 + k, y2, x1, y2 - k, x1, y2 - r);
        path.lineTo(x1, y2 - r - kRun);
        break;
    default:
        path.moveTo(x2, y2 - r - kRun);
        path.lineTo(x2, y2 - r);
        path.cubicTo(x2, y2 - k, x2 - k, y2, x2 - r, y2);
        path.lineTo(x2 - r - kRun, y2);
        break;
    }
    return path;
}

// A border's corners stroked along a rounded rectangle: stroked once on a
// small card with the same radius and width, each tile the pixels of its
// corner square that the border of any larger card has there.
CornerTiles borderCorners(const CornerTileKey &key)
{
    const double radius = key.radius;
    const QRectF card(0, 0, 2 * radius + 4, 2 * radius + 4);
    const QRectF corners[] = {QRectF(card.left(), card.top(), radius, radius),
                              QRectF(card.right() - radius, card.top(), radius, radius),
                              QRectF(card.left(), card.bottom() - radius, radius, radius),
                              QRectF(card.right() - radius, card.bottom() - radius, radius, radius)};
    const int side = int(std::lround(radius * key.scale));
    CornerTiles tiles;
    for (int i = 0; i < 4; ++i) {
        QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        {
            QPainter q(&tile);
            q.setTransform(
                QTransform::fromScale(key.scale, key.scale) *
                QTransform::fromTranslate(-corners[i].left() * key.scale, -corners[i].top() * key.scale));
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(QPen(QColor::fromRgba(key.colour), key.width));
            q.setBrush(Qt::NoBrush);
            q.setClipRect(corners[i]);
            const double h = key.width / 2;
            q.drawPath(roundedCornerRun(card.adjusted(h, h, -h, -h), std::max(0.0, radius - h), i));
        }
        tile.setDevicePixelRatio(key.scale);
        tiles[std::size_t(i)] = std::move(tile);
    }
    return tiles;
}

} // namespace

PanelChromeEdge::PanelChromeEdge(PanelChrome *chrome) : ThemedWidget(chrome), m_chrome(chrome)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
}

BorderSide PanelChromeEdge::side() const
{
    const auto &o = m_chrome->options();
    if (o.emphasis && o.emphasis->border)
        return *o.emphasis->border;
    return BorderSide{o.isStale ? colors().inactive : colors().border, elevation().borderWidth};
}

void PanelChromeEdge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double radius = elevation().radiusPanel;
    const BorderSide s = side();
    paintBorder(p, radius, s);
    p.translate(card.topLeft());
    paintTopHighlight(p, card.size(), radius, effects());
}

// The border as one stroke would draw it. On whole device pixels the
// straight runs are the same pixels filled as rectangles, and only the four
// corners are stroked (clipped to them): a stroke around the whole card
// rasterises every row of it, and on a page of panels that adds up.
void PanelChromeEdge::paintBorder(QPainter &p, double radius, const BorderSide &s)
{
    if (!s.color.isValid() || s.color.alpha() == 0 || s.width <= 0)
        return;
    const QTransform &t = p.deviceTransform();
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const QRectF device = t.mapRect(card);
    const bool aligned = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 &&
                         whole(device.left()) && whole(device.top()) && whole(device.right()) &&
                         whole(device.bottom()) && whole(s.width * t.m11()) && whole(s.width * t.m22()) &&
                         whole(radius * t.m11()) && whole(radius * t.m22());
    const double r = std::min({radius, card.width() / 2, card.height() / 2});
    if (!aligned || r != radius || card.width() <= 2 * r || card.height() <= 2 * r) {
        paintRoundedBox(p, card, radius, QColor(), s.color, s.width);
        return;
    }
    const QRectF corners[] = {
        QRectF(card.left(), card.top(), r, r), QRectF(card.right() - r, card.top(), r, r),
        QRectF(card.left(), card.bottom() - r, r, r), QRectF(card.right() - r, card.bottom() - r, r, r)};
    if (t.m11() == t.m22() && p.opacity() == 1 &&
        p.compositionMode() == QPainter::CompositionMode_SourceOver) {
        // The corners stroked once, kept as tiles.
        const CornerTiles &tiles = keptCornerTiles(
            borderCorners, {.colour = s.color.rgba(), .radius = r, .width = s.width, .scale = t.m11()});
        for (int i = 0; i < 4; ++i)
            p.drawImage(corners[i].topLeft(), tiles[std::size_t(i)]);
    } else {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.color, s.width));
        p.setBrush(Qt::NoBrush);
        const double h = s.width / 2;
        const QRectF outline = card.adjusted(h, h, -h, -h);
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.setClipRect(corners[i], Qt::IntersectClip);
            p.drawPath(roundedCornerRun(outline, std::max(0.0, r - h), i));
            p.restore();
        }
        p.restore();
    }
    const double w = s.width;
    p.fillRect(QRectF(card.left() + r, card.top(), card.width() - 2 * r, w), s.color);
    p.fillRect(QRectF(card.left() + r, card.bottom() - w, card.width() - 2 * r, w), s.color);
    // The side runs in pieces of 64 device rows: Qt hands a taller translucent
    // fill to its worker threads, and waking them costs more than a thin column.
    const double piece = 64 / t.m22();
    for (double y = card.top() + r; y < card.bottom() - r; y += piece) {
        const double h = std::min(piece, card.bottom() - r - y);
        p.fillRect(QRectF(card.left(), y, w, h), s.color);
        p.fillRect(QRectF(card.right() - w, y, w, h), s.color);
    }
}

PanelSurfacePlate::PanelSurfacePlate(PanelChrome *chrome) : QWidget(chrome), m_chrome(chrome)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
}

void PanelSurfacePlate::paintEvent(QPaintEvent *event)
{
    // Rectangle by rectangle of the region to paint: each lies inside the
    // painter's clip and fills as plain memory, where the whole widget
    // would be clipped to the region (the plate's corners cut away) span
    // by span.
    QPainter p(this);
    const QColor surface = m_chrome->surface();
    for (const QRect &r : event->region())
        p.fillRect(r, surface);
}

} // namespace vo
