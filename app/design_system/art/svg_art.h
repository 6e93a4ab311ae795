#pragma once

// The drawn pictures (safety glyphs, equipment art, ornaments, brand) are SVG
// resources compiled into the library. They are parsed once, rendered
// synchronously (so they appear in the first frame) and kept in a small cache
// per size and colour.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QSvgRenderer;

namespace vo::art {

// The parsed picture at a resource path (":/art/..."), or nullptr when missing.
QSvgRenderer *renderer(const QString &path);
bool exists(const QString &path);

// The picture's own aspect, fitted inside `box` and centred.
QRectF fitContain(const QSizeF &picture, const QRectF &box);

// The picture fitted into an image of `size` logical pixels at `dpr`, painted
// entirely in `tint` (its own colours replaced, alpha kept: source-in), or in
// its own colours without a tint.
QImage render(const QString &path, const QSizeF &size, qreal dpr, const std::optional<QColor> &tint);

// Paints the picture fitted and centred in `box`, at the painter's resolution.
void paint(QPainter &painter, const QRectF &box, const QString &path, const std::optional<QColor> &tint);

} // namespace vo::art
