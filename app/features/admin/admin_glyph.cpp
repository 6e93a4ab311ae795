/*
 * Paints one glyph of the icon font in a square whose side is the glyph size rounded up, looking
 * up its colour in the theme at each paint.
 */
#include "app/features/admin/admin_glyph.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/icons/icon_font.h"

#include <QPainter>

namespace vo {

AdminGlyph::AdminGlyph(char16_t glyph, double px, QColor VorantisColors::*color, QWidget *parent)
    : ThemedWidget(parent), m_glyph(glyph), m_px(px), m_color(color)
{
    setFixedSize(sizeHint());
    hideFromAccessibility(this);
}

QSize AdminGlyph::sizeHint() const
{
    // A size of 13.5 gives a 14 by 14 square.
    return QSize(int(std::ceil(m_px)), int(std::ceil(m_px)));
}

void AdminGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    icons::paintIcon(p, rect(), m_glyph, m_px, colors().*m_color);
}

} // namespace vo
