#pragma once

// Boxes (pills, segments) left to right in lines of a given width, the next
// line begun when a box no longer fits after the ones already placed.

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace vo {

struct WrapLayout {
    QList<QRectF> rects; // one per box, in the wrap's own coordinates
    QSizeF size{0, 0};   // the widest line by the lines' total height
};
// Lines of at most maxWidth, boxes `gap` apart, lines `lineGap` apart, each
// box centred on its line; with alignEnd every line ends at maxWidth.
WrapLayout wrapLayout(const QList<QSizeF> &sizes, double maxWidth, double gap, double lineGap, bool alignEnd);

} // namespace vo
