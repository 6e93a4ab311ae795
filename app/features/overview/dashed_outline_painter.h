#pragma once

// The dashed rounded outline that sets the unwatched breaches apart: 4 px
// dashes with 3 px gaps along the rectangle inset by half the stroke.

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace vo::overview {

struct DashedOutlinePainter {
    QColor color;
    double strokeWidth = 1;
    double radius = 16;

    // The rounded rectangle the dashes follow; empty for an empty size.
    QPainterPath outline(const QSizeF &size) const;
    // The dashes themselves, as open sub-paths along each contour.
    QPainterPath dashes(const QSizeF &size) const;
    // Nothing is drawn when the width or the height is not greater than 0.
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const DashedOutlinePainter &old) const;
};

inline constexpr double kOutlineDash = 4;
inline constexpr double kOutlineDashPeriod = 7;

} // namespace vo::overview
