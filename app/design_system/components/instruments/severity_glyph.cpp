/*
 * Draws the small warning or alarm mark of an instrument's reading. painter() turns the props and
 * the theme into a shape, a colour and a filled or hollow style, or into nothing for the neutral
 * family; paintEvent draws that value, and setProps compares it before and after to decide on a
 * repaint. side() gives the size to both layout and painting, so the two agree.
 */
#include "app/design_system/components/instruments/severity_glyph.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace vo {

QString diagnosticText(SeverityGlyphShape shape)
{
    return shape == SeverityGlyphShape::triangle ? QStringLiteral("SeverityGlyphShape.triangle")
                                                 : QStringLiteral("SeverityGlyphShape.octagon");
}

QPainterPath SeverityGlyphPainter::pathFor(SeverityGlyphShape shape, const QSizeF &size, double inset)
{
    const double i = inset;
    const double w = size.width() - 2 * i;
    const double h = size.height() - 2 * i;
    const double cx = i + w / 2;
    QPainterPath path;
    if (shape == SeverityGlyphShape::triangle) {
        path.moveTo(cx, i);
        path.lineTo(i + w, i + h);
        path.lineTo(i, i + h);
        path.closeSubpath();
        return path;
    }
    // A regular octagon with flat edges at top, bottom and both sides.
    const double d = std::min(w, h);
    const double cy = i + h / 2;
    for (int k = 0; k < 8; ++k) {
        // Starting at 22.5 degrees puts corners on either side of each axis, which makes the edges
        // there flat. The corners lie on a circle of diameter d: for d 10 the first is 4.62 right
        // of and 1.91 below the centre.
        const double a = k * std::numbers::pi / 4 + std::numbers::pi / 8;
        const QPointF corner(cx + std::cos(a) * d / 2, cy + std::sin(a) * d / 2);
        if (k == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    path.closeSubpath();
    return path;
}

void SeverityGlyphPainter::paint(QPainter &p, const QSizeF &size) const
{
    // Written as negated comparisons so that NaN is rejected along with zero and negative sizes.
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hollow) {
        // Inset by half the stroke so the outline stays inside the box.
        QPen pen(color, strokeWidth);
        // A mitred join would push the triangle's sharp corners past the box; a round one reaches
        // half a stroke at most.
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(pathFor(shape, size, strokeWidth / 2), pen);
    } else {
        p.fillPath(pathFor(shape, size, 0), color);
    }
    p.restore();
}

bool SeverityGlyphPainter::shouldRepaint(const SeverityGlyphPainter &old) const
{
    return shape != old.shape || color != old.color || hollow != old.hollow;
}

SeverityGlyph::SeverityGlyph(SeverityGlyphProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("severity-glyph"));
    // The reading it marks is spoken by its instrument.
    hideFromAccessibility(this);
    // Exactly its side, read from the theme in force each time it is asked.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SeverityGlyph::setProps(SeverityGlyphProps props)
{
    // Taken before the props are replaced, since painter() reads them.
    const std::optional<SeverityGlyphPainter> before = painter();
    m_props = std::move(props);
    updateGeometry();
    const std::optional<SeverityGlyphPainter> after = painter();
    // When both agree on having a value and after has one, before has one too, so the dereference
    // is valid.
    if (before.has_value() != after.has_value() || (after && after->shouldRepaint(*before)))
        update();
}

double SeverityGlyph::side() const
{
    if (m_props.family == InstrumentFamily::neutral)
        return 0;
    // An explicit size is used as it stands; otherwise a type scale of 1.5 gives 15.
    return m_props.size.value_or(10 * typography().scale);
}

std::optional<SeverityGlyphPainter> SeverityGlyph::painter() const
{
    if (m_props.family == InstrumentFamily::neutral)
        return std::nullopt;
    const bool alarm = m_props.family == InstrumentFamily::alarm;
    SeverityGlyphPainter out;
    out.shape = alarm ? SeverityGlyphShape::octagon : SeverityGlyphShape::triangle;
    out.color = m_props.color.value_or(alarm ? colors().alarmText : colors().warningText);
    out.hollow = hasFlatEffects(effects());
    return out;
}

QSize SeverityGlyph::sizeHint() const
{
    // Rounded up, so a side of 12.5 gets 13 pixels and is not cut off.
    const int s = int(std::ceil(side()));
    return QSize(s, s);
}

void SeverityGlyph::paintEvent(QPaintEvent *)
{
    const std::optional<SeverityGlyphPainter> glyph = painter();
    if (!glyph)
        return;
    QPainter p(this);
    const double s = side();
    glyph->paint(p, QSizeF(s, s));
}

} // namespace vo

#include "moc_severity_glyph.cpp"
