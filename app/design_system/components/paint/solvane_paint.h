#pragma once

// Small painting helpers shared by the controls: colours at an alpha, the
// high-contrast test, rounded boxes, glyphs and one-line text.

#include "app/design_system/theme/vorantis_theme.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <limits>

class QFont;
class QPainter;

namespace vo {

// The colour with its alpha multiplied by `factor`.
QColor withAlpha(const QColor &color, double factor);
// The colour with its alpha set to `opacity`, clamped to [0, 1].
QColor withOpacity(const QColor &color, double opacity);
// Linear mix of two colours (components and alpha), t in [0, 1].
QColor mixColor(const QColor &a, const QColor &b, double t);

// High contrast is recognised by its alarm emphasis carrying neither a glow nor a fill.
bool hasFlatEffects(const VorantisEffects &effects);

// A rounded box: fill (when valid), then a border centred inside the outline.
void paintRoundedBox(QPainter &p, const QRectF &rect, double radius, const QColor &fill,
                     const QColor &border = QColor(), double borderWidth = 0);

// Whether an image the painter draws lands as the shapes it holds would, painted
// directly: the raster engine at full opacity, composing source over.
bool drawsImagesAsPainted(const QPainter &p);
// The same, and the painter maps whole pixels onto whole device pixels (a
// whole translation, one whole scale of at least 1): kept images of shapes
// rendered at that scale can stand for the shapes.
bool onWholeDevicePixels(const QPainter &p);

// Rounded corners on whole device pixels are the same pixels on every box of
// one look: rendered once, kept per thread, and copied onto each box.
// Top left, top right, bottom left, bottom right, at the key's pixel ratio.
struct CornerTileKey {
    QRgb colour = 0;
    double radius = 0;
    double width = 0; // of a stroke; 0 for a fill
    double scale = 1;
    bool operator==(const CornerTileKey &) const = default;
};
using CornerTiles = std::array<QImage, 4>;
using CornerTileMaker = CornerTiles (*)(const CornerTileKey &);
// The tiles `make` renders for the key, made once.
const CornerTiles &keptCornerTiles(CornerTileMaker make, const CornerTileKey &key);

// One line of text in a box, elided at its end when wider; returns the width painted.
double paintTextLine(QPainter &p, const QRectF &box, const TextStyle &style, const QString &text,
                     const QColor &color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
                     double textScale = 1.0);
// One line of plain text in `box`, in the painter's font and pen, placed by
// `align` and clipped to the box as QPainter::drawText(box, align |
// Qt::TextSingleLine, text) would; with `elide`, a line wider than the box
// ends in "…". Lines are shaped once per font and text and kept (per thread),
// so that a label painted again is not shaped again.
void drawTextLine(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text,
                  bool elide = false);
// The same from a point on the baseline, unclipped, as QPainter::drawText(baseline,
// text) draws it; a line wider than `maxWidth` ends in "…".
void drawTextLineAt(QPainter &p, const QPointF &baseline, const QString &text,
                    double maxWidth = std::numeric_limits<double>::infinity());
// The width of the text on one line in the style (remembered per thread).
double textWidth(const TextStyle &style, const QString &text, double textScale = 1.0);
// The same measured afresh every time.
double measureTextWidth(const TextStyle &style, const QString &text, double textScale = 1.0);
// The advance of the text on one line in the font, as QFontMetricsF::horizontalAdvance
// gives it (remembered per thread).
double textAdvance(const QFont &font, const QString &text);
// The height of one line in the style (remembered).
double textHeight(const TextStyle &style, double textScale = 1.0);
// The text in the style broken into lines no wider than `width`, as PaintedText
// lays it out with `maxLines` (0: all), `elide` and `textScale`: its height and
// line count and where its first baseline lies (remembered per thread).
struct TextBlockSize {
    double height = 0;
    int lineCount = 0;
    double firstBaseline = 0; // from the block's top
};
TextBlockSize textBlockSize(const TextStyle &style, const QString &text, double width, int maxLines,
                            bool elide, double textScale = 1.0);
// Drops every remembered measurement (the installed fonts changed).
void forgetMeasuredText();

} // namespace vo
