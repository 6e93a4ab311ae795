#include "app/design_system/components/controls/solvane_scroll_affordance.h"

#include <QAbstractScrollArea>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vo {
namespace {

constexpr double kFadeLength = 16;
constexpr int kGutter = 5;
constexpr int kThickness = 3;

// Fades the child to transparent over its hidden edges. Painting into an
// image (a window's backing store, a rendered sheet), the child paints straight
// through and its two edge strips are then faded in place: what lay under a
// strip is kept first, and each pixel moved back towards it by the ramp (the
// child composed over what is under it, at alpha a, is a·painted + (1 − a)·under).
// Elsewhere (a pixmap, a printer) the strips are drawn offscreen and masked.
class EdgeFade : public QGraphicsEffect {
public:
    EdgeFade(QWidget *child, Qt::Orientation axis) : QGraphicsEffect(child), m_child(child), m_axis(axis) {}

    void setFlags(const ScrollFadeFlags &flags)
    {
        if (flags == m_flags)
            return;
        m_flags = flags;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        const QRect all = m_child->rect();
        const bool horizontal = m_axis == Qt::Horizontal;
        const int extent = horizontal ? all.width() : all.height();
        const int fade = int(std::ceil(scrollFadeFraction(extent) * extent));
        const int before = m_flags.before ? fade : 0;
        const int after = m_flags.after ? std::min(fade, extent - before) : 0;
        const QRect beforeStrip =
            before > 0 ? (horizontal ? QRect(0, 0, before, all.height()) : QRect(0, 0, all.width(), before))
                       : QRect();
        const QRect afterStrip = after > 0 ? (horizontal ? QRect(extent - after, 0, after, all.height())
                                                         : QRect(0, extent - after, all.width(), after))
                                           : QRect();
        if (fadeInPlace(painter, {beforeStrip, afterStrip}, extent))
            return;
        const QRect middle =
            horizontal ? all.adjusted(before, 0, -after, 0) : all.adjusted(0, before, 0, -after);
        if (!middle.isEmpty())
            m_child->render(painter, middle.topLeft(), QRegion(middle), QWidget::DrawChildren);
        if (!beforeStrip.isEmpty())
            drawStrip(painter, beforeStrip, extent);
        if (!afterStrip.isEmpty())
            drawStrip(painter, afterStrip, extent);
    }

private:
    // The ramp's alpha (0 … 1) at a point of the child along the axis, for a
    // child `extent` long whose fade is `length`.
    double alphaAt(double at, double extent, double length) const
    {
        double a = 1;
        if (m_flags.before)
            a = std::min(a, at / length);
        if (m_flags.after)
            a = std::min(a, (extent - at) / length);
        return std::clamp(a, 0.0, 1.0);
    }

    // The child painted through, its strips faded where they landed; false
    // (nothing painted) when the painter does not draw into an image this can
    // read and write pixel for pixel.
    bool fadeInPlace(QPainter *painter, const std::array<QRect, 2> &strips, int extent)
    {
        QPaintDevice *device = painter->device();
        if (!device || device->devType() != QInternal::Image)
            return false;
        auto *image = static_cast<QImage *>(device);
        switch (image->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888_Premultiplied:
            break;
        default:
            return false;
        }
        // A shared image would be copied by the first write, away from the painter.
        const QTransform toDevice = painter->deviceTransform();
        if (!image->isDetached() || toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) ||
            !(toDevice.m22() > 0))
            return false;
        struct Under {
            QRect pixels; // on the device
            QImage kept;  // what lay there before the child painted
        };
        std::vector<Under> under;
        for (const QRect &strip : strips) {
            if (strip.isEmpty())
                continue;
            const QRect pixels = toDevice.mapRect(QRectF(strip)).toAlignedRect() & image->rect();
            if (!pixels.isEmpty())
                under.push_back({pixels, image->copy(pixels)});
        }
        drawSource(painter);
        const bool horizontal = m_axis == Qt::Horizontal;
        const double length = scrollFadeFraction(extent) * extent;
        // Device pixel centres back in the child's coordinates along the axis.
        const double scale = horizontal ? toDevice.m11() : toDevice.m22();
        const double shift = horizontal ? toDevice.dx() : toDevice.dy();
        for (const Under &u : under) {
            const int count = horizontal ? u.pixels.width() : u.pixels.height();
            const int first = horizontal ? u.pixels.left() : u.pixels.top();
            m_ramp.resize(std::size_t(count));
            for (int i = 0; i < count; ++i)
                m_ramp[std::size_t(i)] =
                    uint(std::lround(alphaAt((first + i + 0.5 - shift) / scale, extent, length) * 255));
            for (int y = 0; y < u.pixels.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image->scanLine(u.pixels.top() + y)) + u.pixels.left();
                const auto *kept = reinterpret_cast<const QRgb *>(u.kept.constScanLine(y));
                for (int x = 0; x < u.pixels.width(); ++x)
                    line[x] = between(kept[x], line[x], m_ramp[std::size_t(horizontal ? x : y)]);
            }
        }
        return true;
    }

    // The strip drawn offscreen, then its alpha ramped from nothing at a hidden
    // edge to full a fade's length inside (the mask's stops), pixel by pixel.
    void drawStrip(QPainter *painter, const QRect &strip, int extent)
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QSize size(int(std::ceil(strip.width() * dpr)), int(std::ceil(strip.height() * dpr)));
        if (m_strip.size() != size)
            m_strip = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_strip.setDevicePixelRatio(dpr);
        m_strip.fill(Qt::transparent);
        {
            QPainter p(&m_strip);
            m_child->render(&p, QPoint(), QRegion(strip), QWidget::DrawChildren);
        }
        const bool horizontal = m_axis == Qt::Horizontal;
        const double length = scrollFadeFraction(extent) * extent;
        const int count = horizontal ? size.width() : size.height();
        m_ramp.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            // The pixel's centre, in the child's coordinates along the axis.
            const double at = (horizontal ? strip.left() : strip.top()) + (i + 0.5) / dpr;
            m_ramp[std::size_t(i)] = uint(std::lround(alphaAt(at, extent, length) * 255));
        }
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_strip.scanLine(y));
            if (horizontal) {
                for (int x = 0; x < size.width(); ++x)
                    line[x] = scaled(line[x], m_ramp[std::size_t(x)]);
            } else {
                const uint a = m_ramp[std::size_t(y)];
                for (int x = 0; x < size.width(); ++x)
                    line[x] = scaled(line[x], a);
            }
        }
        painter->drawImage(strip.topLeft(), m_strip);
    }

    // From `from` towards `to` by a / 255, each channel rounded.
    static QRgb between(QRgb from, QRgb to, uint a)
    {
        if (a == 255)
            return to;
        if (a == 0)
            return from;
        QRgb out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int f = int((from >> shift) & 0xff), t = int((to >> shift) & 0xff);
            const int v = f + (2 * (t - f) * int(a) + (t >= f ? 255 : -255)) / 510;
            out |= QRgb(v) << shift;
        }
        return out;
    }

    // A premultiplied pixel times a / 255, each channel rounded.
    static QRgb scaled(QRgb pixel, uint a)
    {
        if (a == 255)
            return pixel;
        uint rb = (pixel & 0xff00ff) * a;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        uint ag = ((pixel >> 8) & 0xff00ff) * a;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return ag | rb;
    }

    QImage m_strip;           // kept between paints: a scrolled page reuses it
    std::vector<uint> m_ramp; // alpha along the axis, 0 … 255
    QWidget *m_child;
    Qt::Orientation m_axis;
    ScrollFadeFlags m_flags;
};

} // namespace

ScrollFadeFlags scrollFadeFlags(double position, double minExtent, double maxExtent)
{
    return {std::max(0.0, position - minExtent) > 0.5, std::max(0.0, maxExtent - position) > 0.5};
}

double scrollFadeFraction(double extent)
{
    if (extent <= 0)
        return 0;
    return std::clamp(kFadeLength / extent, 0.0, 0.5);
}

QGradientStops scrollFadeStops(const ScrollFadeFlags &flags, double extent)
{
    const double f = scrollFadeFraction(extent);
    // Stops of an alpha mask: only their alpha counts.
    const QColor clear(Qt::transparent);
    QColor opaque = clear;
    opaque.setAlpha(255);
    return {{0.0, flags.before ? clear : opaque},
            {f, opaque},
            {1.0 - f, opaque},
            {1.0, flags.after ? clear : opaque}};
}

SolvaneScrollAffordance::SolvaneScrollAffordance(QAbstractScrollArea *child, Qt::Orientation axis,
                                                 QWidget *parent)
    : ThemedWidget(parent), m_child(child), m_axis(axis)
{
    setObjectName(QStringLiteral("solvane-scroll-affordance"));
    child->setParent(this);
    QScrollBar *bar = axis == Qt::Horizontal ? child->horizontalScrollBar() : child->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { refresh(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { refresh(); });
    // Our own thin bar runs along the edge of the whole affordance, over the
    // child (or in its gutter) and outside the fade; it drives the child's
    // scroll position, the one both share.
    m_bar = new QScrollBar(axis, this);
    m_bar->setObjectName(QStringLiteral("solvane-scroll-affordance-bar"));
    m_bar->hide();
    auto sync = [this, bar] {
        const QSignalBlocker block(m_bar);
        m_bar->setRange(bar->minimum(), bar->maximum());
        m_bar->setPageStep(bar->pageStep());
        m_bar->setSingleStep(bar->singleStep());
        m_bar->setValue(bar->value());
    };
    connect(bar, &QScrollBar::valueChanged, this, sync);
    connect(bar, &QScrollBar::rangeChanged, this, sync);
    connect(m_bar, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    sync();
    applyScrollbar();
    refresh();
}

void SolvaneScrollAffordance::setShowScrollbar(bool show)
{
    m_showScrollbar = show;
    applyScrollbar();
    resizeEvent(nullptr);
}

void SolvaneScrollAffordance::setScrollbarGutter(bool gutter)
{
    m_gutter = gutter;
    resizeEvent(nullptr);
}

void SolvaneScrollAffordance::refresh()
{
    QScrollBar *bar =
        m_axis == Qt::Horizontal ? m_child->horizontalScrollBar() : m_child->verticalScrollBar();
    const ScrollFadeFlags flags = scrollFadeFlags(bar->value(), bar->minimum(), bar->maximum());
    if (flags == m_flags && (m_mask && m_mask->isEnabled()) == (flags.before || flags.after))
        return;
    m_flags = flags;
    applyMask();
}

void SolvaneScrollAffordance::applyMask()
{
    const bool fade = m_flags.before || m_flags.after;
    if (!m_mask) {
        if (!fade)
            return;
        m_mask = new EdgeFade(m_child, m_axis);
        m_child->setGraphicsEffect(m_mask);
    }
    // Once made, the fade stays with the child and is only switched off. The
    // range that ends it can change while Qt is showing the child's children
    // (a scroll area hears its viewport's resize then), and Qt goes on through
    // a copy of the child's list of children, the fade among them.
    static_cast<EdgeFade *>(m_mask)->setFlags(m_flags);
    m_mask->setEnabled(fade);
}

void styleSolvaneScrollBar(QScrollBar *bar, const VorantisColors &colors, int thickness)
{
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    const QString thumb = colors.textTertiary.name(QColor::HexArgb);
    const QString dim = horizontal ? QStringLiteral("height") : QStringLiteral("width");
    const QString sheet =
        QStringLiteral("QScrollBar { background: transparent; %1: %2px; margin: 0; border: none; }"
                       "QScrollBar::handle { background: %3; border-radius: %4px; min-%1: %2px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(dim)
            .arg(thickness)
            .arg(thumb)
            .arg(thickness / 2.0);
    // Setting a style sheet polishes the bar again, even when it is the same.
    if (bar->styleSheet() != sheet)
        bar->setStyleSheet(sheet);
}

void SolvaneScrollAffordance::applyScrollbar()
{
    const bool horizontal = m_axis == Qt::Horizontal;
    m_bar->setVisible(m_showScrollbar);
    if (m_showScrollbar) {
        // The child's own bar gives way to ours.
        (horizontal ? m_child->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff)
                    : m_child->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff));
    }
    styleSolvaneScrollBar(m_bar, colors(), kThickness);
}

void SolvaneScrollAffordance::appearanceChanged()
{
    applyScrollbar();
    ThemedWidget::appearanceChanged();
}

void SolvaneScrollAffordance::resizeEvent(QResizeEvent *)
{
    QRect r = rect();
    if (m_showScrollbar && m_gutter)
        r.adjust(0, 0, m_axis == Qt::Vertical ? -kGutter : 0, m_axis == Qt::Horizontal ? -kGutter : 0);
    m_child->setGeometry(r);
    const QRect all = rect();
    m_bar->setGeometry(m_axis == Qt::Horizontal
                           ? QRect(0, all.height() - kThickness, all.width(), kThickness)
                           : QRect(all.width() - kThickness, 0, kThickness, all.height()));
    m_bar->raise();
    applyMask();
}

} // namespace vo

#include "moc_solvane_scroll_affordance.cpp"
