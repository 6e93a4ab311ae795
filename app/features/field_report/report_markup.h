#pragma once

// The marks a user draws on a report's screenshot: free-hand circles around
// what is wrong, and rectangles over what must not leave the plant. They are
// kept as vector data in the screenshot's own pixels while the user edits and
// burnt into the PNG only when the report is sent. Hidden areas are erased:
// opaque black in the sent picture, so nothing under them leaves the device.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace vo {

struct CircleMark {
    QList<QPointF> points; // one stroke, at least two points once committed
    bool operator==(const CircleMark &) const = default;
};

struct RedactionMark {
    QRectF rect; // wider and higher than 2 pixels
    bool operator==(const RedactionMark &) const = default;
};

using ReportMark = std::variant<CircleMark, RedactionMark>;

struct ReportMarkup {
    std::vector<ReportMark> marks; // oldest first

    bool isEmpty() const { return marks.empty(); }
    int circles() const;
    int redactions() const;
    // "2 circled · 1 hidden", either part alone, or empty.
    QString summary() const;
    bool operator==(const ReportMarkup &) const = default;
};

enum class MarkupTool { circle, redact };

// The width of circle strokes on a picture this wide: a 220th, within 3 to 12 pixels.
double markStrokeWidth(double pictureWidth);

struct FittedFrame {
    QRectF frame;
    double scale = 1;
    bool operator==(const FittedFrame &) const = default;
};
// Where a picture lies when fitted whole into the canvas, centred.
FittedFrame fittedFrame(const QSizeF &picture, const QSizeF &canvas);
// A point on the canvas in picture pixels, kept inside the picture.
QPointF canvasToPicture(const QPointF &point, const QSizeF &picture, const QSizeF &canvas);

// The marks in picture coordinates: every hidden area first, in opaque black,
// then every circle as an open round-capped stroke, so circles always show.
void paintMarks(QPainter &p, const ReportMarkup &markup, const QColor &circleColor, double strokeWidth,
                const std::optional<ReportMark> &pending = std::nullopt);

// The marked-up PNG at the input's pixel size; the very input for an empty
// markup; none when the picture cannot be read or written.
std::optional<QByteArray> bakeMarkup(const QByteArray &png, const ReportMarkup &markup,
                                     const QColor &circleColor);

// What a finished gesture leaves: a circle of at least two points, or a
// rectangle of more than 2 by 2 pixels; else nothing.
std::optional<ReportMark> committedMark(MarkupTool tool, const QList<QPointF> &stroke,
                                        const std::optional<QRectF> &rect);

} // namespace vo
