/*
 * Turns an icon code point into a one-character string and paints it centred in a box, leaving the
 * painter's own font and pen as they were.
 */
#include "app/design_system/icons/icon_font.h"

#include "app/design_system/tokens/font_files.h"
#include "app/design_system/tokens/typography.h"

#include <QPainter>

namespace vo::icons {

QFont iconFont(double px, double textScale)
{
    QFont f(iconFontFamily());
    // QFont rejects point sizes of zero or less, so the floor keeps a zero px or textScale valid.
    f.setPointSizeF(std::max(0.5, pixelsToPoints(px * textScale)));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QString glyph(char16_t codePoint)
{
    return QString(QChar(codePoint));
}

void paintIcon(QPainter &painter, const QRectF &box, char16_t codePoint, double px, const QColor &color)
{
    painter.save();
    painter.setFont(iconFont(px));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph(codePoint));
    painter.restore();
}

} // namespace vo::icons
