#pragma once

// The glyph that marks critical, warning and informational states: a stop
// octagon, a warning triangle and an information disc, each filled or hollow.

#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QString>

#include <optional>

namespace vo {

enum class SafetySeverity { critical, warning, info };

QString safetySeverityName(SafetySeverity severity); // "critical", "warning", "info"

// "criticalFilled", "warningHollow", ...
QString safetyGlyphKey(SafetySeverity severity, bool filled);
QString safetyGlyphPath(SafetySeverity severity, bool filled);

// The colour a glyph takes without one of its own: alarmText, warningText, info.
QColor safetyGlyphColor(SafetySeverity severity, const VorantisColors &colors);

// Paints the glyph fitted and centred in `box`, entirely in `color`.
void paintSafetyGlyph(QPainter &painter, const QRectF &box, SafetySeverity severity, bool filled,
                      const QColor &color);

class SafetyGlyph : public ThemedWidget {
    Q_OBJECT
public:
    explicit SafetyGlyph(SafetySeverity severity, bool filled = true, double size = 20,
                         QWidget *parent = nullptr);

    SafetySeverity severity() const { return m_severity; }
    bool filled() const { return m_filled; }
    double glyphSize() const { return m_size; }
    // The colour painted: the one given, else the severity's token.
    QColor effectiveColor() const;

    void setSeverity(SafetySeverity severity);
    void setFilled(bool filled);
    void setGlyphSize(double size);
    void setColor(std::optional<QColor> color);
    // Spoken label; the severity's name when none is given.
    void setSemanticLabel(std::optional<QString> label);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void updateLabel();

    SafetySeverity m_severity;
    bool m_filled;
    double m_size;
    std::optional<QColor> m_color;
    std::optional<QString> m_label;
};

} // namespace vo
