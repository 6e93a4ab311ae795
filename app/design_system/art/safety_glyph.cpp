/*
 * Maps a severity and a fill state to an SVG resource and a theme colour, and shows the result in
 * a fixed-size widget. The severity's name is the root of it all: the key, the resource path and
 * the default spoken label are built from it. The widget stores only its settings and works out
 * path and colour at each paint, so a setter just asks for a repaint, plus a new layout or label
 * where that depends on the value.
 */
#include "app/design_system/art/safety_glyph.h"

#include "app/design_system/art/accessible_image.h"
#include "app/design_system/art/svg_art.h"

#include <QPainter>

#include <cmath>

namespace vo {

// These strings are part of the resource file names, so changing one means renaming its SVGs. A
// value outside the enum ends up as "info".
QString safetySeverityName(SafetySeverity severity)
{
    switch (severity) {
    case SafetySeverity::critical:
        return QStringLiteral("critical");
    case SafetySeverity::warning:
        return QStringLiteral("warning");
    case SafetySeverity::info:
        break;
    }
    return QStringLiteral("info");
}

QString safetyGlyphKey(SafetySeverity severity, bool filled)
{
    return safetySeverityName(severity) + (filled ? QStringLiteral("Filled") : QStringLiteral("Hollow"));
}

QString safetyGlyphPath(SafetySeverity severity, bool filled)
{
    return QStringLiteral(":/art/glyphs/") + safetyGlyphKey(severity, filled) + QStringLiteral(".svg");
}

QColor safetyGlyphColor(SafetySeverity severity, const VorantisColors &colors)
{
    switch (severity) {
    case SafetySeverity::critical:
        return colors.alarmText;
    case SafetySeverity::warning:
        return colors.warningText;
    case SafetySeverity::info:
        break;
    }
    return colors.info;
}

void paintSafetyGlyph(QPainter &painter, const QRectF &box, SafetySeverity severity, bool filled,
                      const QColor &color)
{
    art::paint(painter, box, safetyGlyphPath(severity, filled), color);
}

SafetyGlyph::SafetyGlyph(SafetySeverity severity, bool filled, double size, QWidget *parent)
    : ThemedWidget(parent), m_severity(severity), m_filled(filled), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateLabel();
}

// Looked up at each call rather than stored, so without a colour of its own the glyph paints with
// the current theme's token.
QColor SafetyGlyph::effectiveColor() const
{
    return m_color ? *m_color : safetyGlyphColor(m_severity, colors());
}

void SafetyGlyph::setSeverity(SafetySeverity severity)
{
    m_severity = severity;
    updateLabel();
    update();
}

void SafetyGlyph::setFilled(bool filled)
{
    m_filled = filled;
    update();
}

// The size policy is Fixed, so the layout must be told to ask sizeHint() again; a repaint alone
// would keep the old extent.
void SafetyGlyph::setGlyphSize(double size)
{
    m_size = size;
    updateGeometry();
    update();
}

void SafetyGlyph::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

void SafetyGlyph::setSemanticLabel(std::optional<QString> label)
{
    m_label = std::move(label);
    updateLabel();
}

// A label that was given outlasts changes of severity; clearing it brings the severity's name
// back.
void SafetyGlyph::updateLabel()
{
    art::markAsImage(this, m_label ? *m_label : safetySeverityName(m_severity));
}

QSize SafetyGlyph::sizeHint() const
{
    const int side = int(std::ceil(std::max(0.0, m_size)));
    return {side, side};
}

// Centred at the exact size, not the rounded hint: 20.5 in a 21 pixel widget starts at 0.25. A
// size of zero or less gives an empty box, and nothing is drawn.
void SafetyGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF square(QRectF(rect()).center() - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size));
    paintSafetyGlyph(p, square, m_severity, m_filled, effectiveColor());
}

} // namespace vo

#include "moc_safety_glyph.cpp"
