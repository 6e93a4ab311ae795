/*
 * Loads SVG resources and turns them into images at the resolution they are shown at. paint() fits
 * the picture into its box, picks a pixel scale and asks render() for the image, which comes from
 * the image cache or is drawn by the parsed picture that renderer() keeps. Both caches are
 * function statics without a lock, so calls belong on one thread.
 */
#include "app/design_system/art/svg_art.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Resources of a static library register only when named from its code.
static void initArtResources()
{
    // The macro declares an external function, so it has to be used outside any namespace; hence
    // this global helper.
    Q_INIT_RESOURCE(art);
}

namespace vo::art {

namespace {

QHash<QString, std::shared_ptr<QSvgRenderer>> &renderers()
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    return cache;
}

QCache<QString, QImage> &images()
{
    static QCache<QString, QImage> cache(8 * 1024); // cost in KiB
    return cache;
}

} // namespace

// A missing or invalid file is remembered as a null entry, so it is looked for only once. Entries
// are never removed, so the returned pointer stays good while the cache lives; callers must not
// delete it.
QSvgRenderer *renderer(const QString &path)
{
    static const bool initialised = (initArtResources(), true);
    Q_UNUSED(initialised);
    auto &cache = renderers();
    if (auto it = cache.constFind(path); it != cache.cend())
        return it.value().get();
    std::shared_ptr<QSvgRenderer> r;
    if (QFile::exists(path)) {
        r = std::make_shared<QSvgRenderer>(path);
        if (!r->isValid())
            r.reset();
    }
    cache.insert(path, r);
    return r.get();
}

bool exists(const QString &path)
{
    return renderer(path) != nullptr;
}

QRectF fitContain(const QSizeF &picture, const QRectF &box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const double k = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF size = picture * k;
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QImage render(const QString &path, const QSizeF &size, qreal dpr, const std::optional<QColor> &tint)
{
    QSvgRenderer *r = renderer(path);
    if (!r || size.isEmpty() || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return {};
    const QSize pixels(std::max(1, int(std::ceil(size.width() * dpr))),
                       std::max(1, int(std::ceil(size.height() * dpr))));
    // Keyed by whole pixels, so widths 10.2 and 10.4 at dpr 2 share one 21 pixel image. The dpr is
    // included because the stored image carries it.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(path)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(tint ? QString::number(tint->rgba64(), 16) : QStringLiteral("-"))
                            .arg(dpr);
    if (const QImage *hit = images().object(key))
        return *hit;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, fitContain(r->defaultSize(), QRectF(QPointF(0, 0), QSizeF(pixels))));
        if (tint) {
            // Source-in keeps the tint only where the picture has already been drawn, so this must
            // follow the render; a translucent tint also thins the picture.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), *tint);
        }
    }
    image.setDevicePixelRatio(dpr);
    images().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

void paint(QPainter &painter, const QRectF &box, const QString &path, const std::optional<QColor> &tint)
{
    QSvgRenderer *r = renderer(path);
    if (!r)
        return;
    const QRectF target = fitContain(r->defaultSize(), box);
    if (target.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // An enlarged painter gets more pixels instead of a stretched image: 24 wide at zoom 1.5 and
    // dpr 2 is rendered 72 wide. Below 1 the zoom is ignored.
    const qreal scale = std::max(1.0, painter.transform().m11()) * dpr;
    const QImage image = render(path, target.size(), scale, tint);
    painter.drawImage(target, image);
}

} // namespace vo::art
