#include "app/design_system/art/kardel_line_painter.h"

#include "app/design_system/art/blur.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

namespace {

constexpr double kStrokeWidth = 2;

QPen linePen(const QColor &color)
{
    QPen pen(color, kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

double KardelLinePainter::bump(double t)
{
    const double c = std::clamp(t, 0.0, 1.0);
    return 4 * c * (1 - c);
}

double KardelLinePainter::ecg(double f)
{
    if (f < 0.12)
        return 0;
    if (f < 0.2)
        return 0.15 * bump((f - 0.12) / 0.08); // P wave
    if (f < 0.3)
        return 0;
    if (f < 0.33)
        return -0.1 * (f - 0.3) / 0.03; // Q dip
    if (f < 0.36)
        return 1.1 * (f - 0.33) / 0.03 - 0.1; // R rise
    if (f < 0.39)
        return 1 - 1.25 * (f - 0.36) / 0.03; // R fall into S
    if (f < 0.42)
        return 0.25 * (f - 0.39) / 0.03 - 0.25; // S recovery
    if (f < 0.55)
        return 0;
    if (f < 0.75)
        return 0.3 * bump((f - 0.55) / 0.2); // T wave
    return 0;
}

int KardelLinePainter::segmentCount(double width)
{
    if (!std::isfinite(width))
        return width > 0 ? 2000 : 2;
    return int(std::clamp(width, 2.0, 2000.0));
}

QPainterPath KardelLinePainter::path(const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    const int n = segmentCount(w);
    QPainterPath p;
    for (int i = 0; i <= n; ++i) {
        const double x = double(i) / n * w;
        const double u = (w > 0 ? x / w : 0) * cycles + phase;
        const double f = u - std::floor(u);
        const double y = h / 2 - amplitude * (h / 2) * ecg(f);
        if (i == 0)
            p.moveTo(x, y);
        else
            p.lineTo(x, y);
    }
    return p;
}

void KardelLinePainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (size.isEmpty())
        return;
    const QPainterPath line = path(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (glow > 0) {
        // The underglow: the same stroke at half alpha, blurred, under the line.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const double margin = std::ceil(glow * 3 + kStrokeWidth);
        const QSizeF padded(size.width() + 2 * margin, size.height() + 2 * margin);
        // The stroke's coverage alone, blurred, then filled with the half-alpha colour.
        QImage coverage(QSize(int(std::ceil(padded.width() * dpr)), int(std::ceil(padded.height() * dpr))),
                        QImage::Format_Alpha8);
        coverage.fill(0);
        {
            QPainter g(&coverage);
            g.setRenderHint(QPainter::Antialiasing);
            g.scale(dpr, dpr);
            g.translate(margin, margin);
            QColor solid = color; // on a coverage image only the alpha counts
            solid.setAlphaF(1);
            g.strokePath(line, linePen(solid));
        }
        QColor half = color;
        half.setAlphaF(color.alphaF() * 0.5f);
        QImage under = art::blurredInColor(coverage, glow * dpr, half);
        under.setDevicePixelRatio(dpr);
        painter.drawImage(QPointF(-margin, -margin), under);
    }
    painter.strokePath(line, linePen(color));
    painter.restore();
}

// What a strip's picture was painted for; named, not file-local, since the
// picture, a type the header declares, holds it.
namespace kardel_strip {
struct StripKey {
    KardelLinePainter look; // phase 0
    QSizeF size;
    double dpr = 1;
    bool operator==(const StripKey &) const = default;
};
} // namespace kardel_strip

namespace {
using kardel_strip::StripKey;
} // namespace

struct KardelLineStrip::Picture {
    StripKey key;
    QImage image;
    double margin = 0;
};

namespace {

using Picture = KardelLineStrip::Picture;

// The most recently used first, and every picture some strip still holds;
// painted on the UI thread only.
struct Pictures {
    std::vector<std::shared_ptr<const Picture>> recent;
    std::vector<std::weak_ptr<const Picture>> held;
};
Pictures &pictures()
{
    static Pictures cache;
    return cache;
}
constexpr std::size_t kStripsKept = 12;

std::shared_ptr<const Picture> findPicture(const StripKey &key)
{
    Pictures &cache = pictures();
    auto it = std::find_if(cache.recent.begin(), cache.recent.end(),
                           [&](const auto &s) { return s->key == key; });
    if (it != cache.recent.end()) {
        std::rotate(cache.recent.begin(), it, it + 1);
        return cache.recent.front();
    }
    std::shared_ptr<const Picture> found;
    std::erase_if(cache.held, [&](const std::weak_ptr<const Picture> &w) {
        std::shared_ptr<const Picture> s = w.lock();
        if (s && !found && s->key == key)
            found = s;
        return !s;
    });
    return found;
}

void keepPicture(const std::shared_ptr<const Picture> &picture)
{
    Pictures &cache = pictures();
    auto it = std::find(cache.recent.begin(), cache.recent.end(), picture);
    if (it != cache.recent.end()) {
        std::rotate(cache.recent.begin(), it, it + 1);
        return;
    }
    if (cache.recent.size() >= kStripsKept)
        cache.recent.pop_back();
    cache.recent.insert(cache.recent.begin(), picture);
}

} // namespace

void KardelLineStrip::forgetUnheldPictures()
{
    Pictures &cache = pictures();
    // A picture in the recent list and nowhere else is held once, by the list.
    std::erase_if(cache.recent, [](const std::shared_ptr<const Picture> &p) { return p.use_count() == 1; });
    std::erase_if(cache.held, [](const std::weak_ptr<const Picture> &w) { return w.expired(); });
}

void KardelLineStrip::paint(QPainter &painter, const KardelLinePainter &line, const QSizeF &size)
{
    if (size.isEmpty() || !(line.cycles > 0) || !std::isfinite(line.cycles)) {
        line.paint(painter, size);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    KardelLinePainter look = line;
    look.phase = 0;
    // One cycle spans `period` px; the picture holds one more cycle than the
    // box, so any phase is a window onto it.
    const double period = size.width() / line.cycles;
    const StripKey key{look, size, dpr};
    if (!m_held || !(m_held->key == key)) {
        m_held = findPicture(key);
        if (m_held) {
            keepPicture(m_held);
        } else {
            auto strip = std::make_shared<Picture>(Picture{key, {}, std::ceil(line.glow * 3 + kStrokeWidth)});
            const double wide = size.width() + period;
            KardelLinePainter drawn = look;
            drawn.cycles = line.cycles * wide / size.width();
            strip->image = QImage(QSize(int(std::ceil((wide + 2 * strip->margin) * dpr)),
                                        int(std::ceil((size.height() + 2 * strip->margin) * dpr))),
                                  QImage::Format_ARGB32_Premultiplied);
            strip->image.fill(Qt::transparent);
            {
                QPainter g(&strip->image);
                g.scale(dpr, dpr);
                g.translate(strip->margin, strip->margin);
                drawn.paint(g, QSizeF(wide, size.height()));
            }
            // An image painted into keeps the painter's engine, and with it
            // the buffers the long line was stroked in, for as long as it
            // lives; the kept picture is a copy without them.
            strip->image = strip->image.copy();
            ++m_renders;
            m_held = strip;
            keepPicture(m_held);
            pictures().held.push_back(m_held);
        }
    }
    const Picture *it = m_held.get();
    const double f = line.phase - std::floor(line.phase);
    // Whole device pixels: the picture is copied, never resampled.
    const double shift = std::isfinite(f) ? std::round(f * period * dpr) / dpr : 0;
    const double m = it->margin;
    const QRectF target(-m, -m, size.width() + 2 * m, size.height() + 2 * m);
    const QRectF source(shift * dpr, 0, target.width() * dpr, target.height() * dpr);
    painter.drawImage(target, it->image, source);
}

} // namespace vo
