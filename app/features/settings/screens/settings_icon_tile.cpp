/*
 * Paints a rounded tile with a glyph centred in it. Measurements and colours come from two plain
 * functions of size and theme, and the painting takes their results, so it also works on a painter
 * other than the widget's own. The widget stores just glyph, emphasis and size and derives the
 * rest on each paint.
 */
#include "app/features/settings/screens/settings_icon_tile.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"

#include <QPainter>

#include <cmath>

namespace vo {

SettingsIconTileMetrics settingsIconTileMetrics(SettingsIconTileSize size)
{
    switch (size) {
    case SettingsIconTileSize::header:
        return {44, 22, 10};
    case SettingsIconTileSize::headerCompact:
        return {40, 20, 10};
    case SettingsIconTileSize::row:
        break;
    }
    // The row size, which is also the fallback for a value outside the enumerators.
    return {28, 16, 8};
}

SettingsIconTileLook settingsIconTileLook(const VorantisColors &colors, const VorantisElevation &elevation,
                                          bool emphasised)
{
    if (emphasised)
        return {colors.accentTint.value_or(colors.surface), colors.accent, colors.accent, elevation.hairlineWidth};
    return {colors.surfaceVariant, colors.hairline, colors.textSecondary, elevation.hairlineWidth};
}

void paintSettingsIconTile(QPainter &p, const QRectF &box, char16_t glyph,
                           const SettingsIconTileMetrics &metrics, const SettingsIconTileLook &look)
{
    // Save and restore keep the antialiasing hint from leaking into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, box, metrics.radius, look.fill, look.border, look.borderWidth);
    icons::paintIcon(p, box, glyph, metrics.glyph, look.glyph);
    p.restore();
}

SettingsIconTile::SettingsIconTile(char16_t glyph, bool emphasised, SettingsIconTileSize size,
                                   QWidget *parent)
    : ThemedWidget(parent), m_glyph(glyph), m_emphasised(emphasised), m_size(size)
{
    setObjectName(QStringLiteral("settings-icon-tile"));
    // The row or header around it carries the text.
    hideFromAccessibility(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsIconTile::setEmphasised(bool emphasised)
{
    if (m_emphasised == emphasised)
        return;
    // Emphasis changes colours and not the side length, so a repaint is enough.
    m_emphasised = emphasised;
    update();
}

void SettingsIconTile::setTileSize(SettingsIconTileSize size)
{
    if (m_size == size)
        return;
    m_size = size;
    // The size hint changes with the tile size, from 28 to 44 between row and header, so the
    // layout has to be told before the repaint.
    updateGeometry();
    update();
}

QSize SettingsIconTile::sizeHint() const
{
    const int side = int(std::ceil(settingsIconTileMetrics(m_size).side));
    return QSize(side, side);
}

void SettingsIconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const SettingsIconTileMetrics m = settingsIconTileMetrics(m_size);
    // Centres the tile when the widget is larger than it: a width of 34 and a side of 28 leave 3
    // on either side.
    const QRectF box((width() - m.side) / 2, (height() - m.side) / 2, m.side, m.side);
    paintSettingsIconTile(p, box, m_glyph, m, settingsIconTileLook(colors(), elevation(), m_emphasised));
}

} // namespace vo

#include "moc_settings_icon_tile.cpp"
