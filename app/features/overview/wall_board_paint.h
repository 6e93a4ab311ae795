#pragma once

// The top strip's own marks on any QPainter: a line of text (the site name,
// the clock) and the exit button with its glyph and label.

#include <QColor>
#include <QSize>
#include <QString>

class QFont;
class QPainter;
class QSizeF;

namespace vo {
struct VorantisColors;
struct VorantisSpacing;
struct VorantisTypography;
} // namespace vo

namespace vo::overview {

// One line of text from the left edge, centred in the height, cut with an
// ellipsis to the width when `elide`.
void paintBoardLine(QPainter &p, const QSizeF &size, const QString &text, const QFont &font,
                    const QColor &color, bool elide);

struct ExitBoardPaint {
    const VorantisColors *colors = nullptr;
    const VorantisTypography *typography = nullptr;
    const VorantisSpacing *spacing = nullptr;
    QSize size;
    QString label;
    double textScale = 1;
    bool highlighted = false; // hovered or pressed: on the overlay
};
// The glyph and the label centred, in the secondary text colour.
void paintExitBoard(QPainter &p, const ExitBoardPaint &ctx);
// Room for the glyph, the label and the side padding, at least a 48 px square.
QSize exitBoardSize(const VorantisTypography &typography, const VorantisSpacing &spacing, double textScale,
                    const QString &label);

} // namespace vo::overview
