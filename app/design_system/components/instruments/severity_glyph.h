#pragma once

// Safety meaning that does not rely on colour alone: an upward triangle for a
// warning, an octagon for an alarm, solid normally and outlined in high
// contrast. A neutral reading has no glyph and takes no space.

#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

class QPainter;

namespace vo {

// Declaration order is used as an index.
enum class SeverityGlyphShape { triangle, octagon };
QString diagnosticText(SeverityGlyphShape shape);

struct SeverityGlyphPainter {
    SeverityGlyphShape shape = SeverityGlyphShape::triangle;
    QColor color;
    bool hollow = false;
    double strokeWidth = 1.5;

    // The closed outline of the shape in a box of that size, inset on every side.
    static QPainterPath pathFor(SeverityGlyphShape shape, const QSizeF &size, double inset);
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const SeverityGlyphPainter &old) const;
};

struct SeverityGlyphProps {
    InstrumentFamily family = InstrumentFamily::neutral;
    std::optional<QColor> color; // default: the family's text colour
    std::optional<double> size;  // side of the square; default 10 × the type scale
};

class SeverityGlyph : public ThemedWidget {
    Q_OBJECT
public:
    explicit SeverityGlyph(SeverityGlyphProps props, QWidget *parent = nullptr);

    void setProps(SeverityGlyphProps props);
    const SeverityGlyphProps &props() const { return m_props; }
    // None for a neutral reading.
    std::optional<SeverityGlyphPainter> painter() const;
    double side() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SeverityGlyphProps m_props;
};

} // namespace vo
