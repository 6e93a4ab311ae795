#pragma once

// The recorder's overlay layers, painted by RecorderPainter with overlayOnly:
// the breathing pen tip on the newest reading of the primary pen, the cursor
// with its dots and read-out card, and the caliper that measures each pen's
// change between two instants. The pieces below are open to tests.

#include "app/rendering/instruments/recorder_painter.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace vo {

// The overlay of `painter` (its pen tip, cursor or caliper).
void paintRecorderOverlay(const RecorderPainter &painter, QPainter &p);

// A pen's reading in its own format, with its decimals (1 when it has none).
QString recorderCursorValue(const RecorderSeries &pen, double value);
// The caliper's change of a pen from `from` to `to`: "+" or "−" and the size.
QString recorderDeltaValue(const RecorderSeries &pen, double from, double to);
// "2h 5m", "3m 12s", "45s": hours drop the seconds, nothing is zero-padded.
QString recorderFmtDuration(qint64 ms);
// The card's content width for the kept value columns and the widest tag.
double recorderCardContentWidth(const std::vector<double> &columnWidths, double tagWidth);

// One pen's line of the read-out card: its colour, short name and one text per
// column (none for an empty cell).
struct RecorderReadoutRow {
    QColor color;
    QString tag;
    std::vector<std::optional<QString>> values;
};

// Where the card goes and which columns it keeps.
struct RecorderReadoutGeometry {
    QRectF card;
    std::size_t keptColumns = 0;      // of the column labels; 0 without labels
    std::vector<double> columnRights; // right edge of each kept column
    double tagWidth = 0;
    double headerHeight = 0;
    double labelBand = 0;
    std::vector<double> rowHeights;
};

RecorderReadoutGeometry recorderReadoutGeometry(const RecorderStyle &style, const QRectF &plot,
                                                const QString &header,
                                                const std::vector<RecorderReadoutRow> &rows, double anchorX,
                                                const std::vector<QString> &columnLabels = {});
void recorderPaintReadout(QPainter &p, const RecorderStyle &style, const QRectF &plot, const QString &header,
                          const std::vector<RecorderReadoutRow> &rows, double anchorX,
                          const std::vector<QString> &columnLabels = {});

// The three circles of the pen tip.
struct RecorderPenTipLook {
    double haloRadius = 0;
    QColor halo;
    double ringRadius = 0;
    QColor ring;
    double coreRadius = 0;
    QColor core;
};

RecorderPenTipLook recorderPenTipLook(const RecorderStyle &style, const QColor &penColor, bool compact,
                                      bool isStale, double breath);

// What the pen tip can cover at any breath (none when no tip is drawn): the
// part of the chart that a breath repaints.
std::optional<QRectF> recorderPenTipBounds(const RecorderPainter &rp);

} // namespace vo
