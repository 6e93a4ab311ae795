#include "app/design_system/components/paint/wrap_layout.h"

#include <algorithm>

namespace vo {

WrapLayout wrapLayout(const QList<QSizeF> &sizes, double maxWidth, double gap, double lineGap, bool alignEnd)
{
    // A box starts a new line when it would not fit after the boxes already
    // on the line; a line always takes at least one box, cut to the width.
    struct Line {
        int first = 0, count = 0;
        double width = 0, height = 0;
    };
    QList<Line> lines;
    for (int i = 0; i < sizes.size(); ++i) {
        const double w = std::min(sizes[i].width(), std::max(0.0, maxWidth));
        if (lines.isEmpty() || (lines.last().count > 0 && lines.last().width + gap + w > maxWidth))
            lines.push_back({i, 0, 0, 0});
        Line &line = lines.last();
        line.width += (line.count > 0 ? gap : 0) + w;
        line.height = std::max(line.height, sizes[i].height());
        ++line.count;
    }
    WrapLayout out;
    double y = 0;
    for (const Line &line : lines) {
        double x = alignEnd ? maxWidth - line.width : 0;
        for (int i = line.first; i < line.first + line.count; ++i) {
            const double w = std::min(sizes[i].width(), std::max(0.0, maxWidth));
            out.rects.push_back(QRectF(x, y + (line.height - sizes[i].height()) / 2, w, sizes[i].height()));
            x += w + gap;
        }
        out.size.setWidth(std::max(out.size.width(), line.width));
        y += line.height + lineGap;
    }
    out.size.setHeight(lines.isEmpty() ? 0 : y - lineGap);
    return out;
}

} // namespace vo
