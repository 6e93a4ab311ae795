/*
 * Maps gestures on a scaled preview to marks in picture pixels, then paints those marks over the
 * picture. canvasToPicture undoes the placement computed by fittedFrame, committedMark decides
 * whether a finished gesture counts, and bakeMarkup runs paintMarks on the decoded PNG to make the
 * sent copy. Since marks are stored in picture pixels, the size of the preview does not affect the
 * result.
 */
#include "app/features/field_report/report_markup.h"

#include "app/design_system/tokens/colors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace vo {

namespace {

// The comparison is strict: a rectangle exactly 2 pixels wide or high is dropped as an accidental
// tap would be.
constexpr double kMinSide = 2;

} // namespace

int ReportMarkup::circles() const
{
    return int(std::count_if(marks.begin(), marks.end(),
                             [](const ReportMark &m) { return std::holds_alternative<CircleMark>(m); }));
}

int ReportMarkup::redactions() const
{
    return int(std::count_if(marks.begin(), marks.end(),
                             [](const ReportMark &m) { return std::holds_alternative<RedactionMark>(m); }));
}

QString ReportMarkup::summary() const
{
    QStringList parts;
    if (const int c = circles(); c > 0)
        parts << QString::number(c) + QStringLiteral(" circled");
    if (const int r = redactions(); r > 0)
        parts << QString::number(r) + QStringLiteral(" hidden");
    return parts.join(QStringLiteral(" · "));
}

// A picture 1100 wide gets 5-pixel strokes, one 400 wide is raised to 3, and one 4400 wide is held
// at 12.
double markStrokeWidth(double pictureWidth)
{
    return std::clamp(pictureWidth / 220.0, 3.0, 12.0);
}

// The smaller ratio wins so that both sides fit: 1000×500 in a 400×400 canvas gives scale 0.4 and
// a 400×200 frame starting at y = 100. An empty picture or canvas gives an empty frame at scale 1,
// which keeps the division in canvasToPicture defined.
FittedFrame fittedFrame(const QSizeF &picture, const QSizeF &canvas)
{
    if (picture.width() <= 0 || picture.height() <= 0 || canvas.width() <= 0 || canvas.height() <= 0)
        return {QRectF(), 1};
    const double scale = std::min(canvas.width() / picture.width(), canvas.height() / picture.height());
    const QSizeF size = picture * scale;
    return {QRectF(QPointF((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2), size),
            scale};
}

QPointF canvasToPicture(const QPointF &point, const QSizeF &picture, const QSizeF &canvas)
{
    const FittedFrame fit = fittedFrame(picture, canvas);
    // With 1000×500 on a 400×400 canvas, (200, 200) maps to (500, 250), while (0, 0) lies above
    // the frame, gives y = -250 and is clamped to 0.
    const QPointF local = (point - fit.frame.topLeft()) / fit.scale;
    return {std::clamp(local.x(), 0.0, std::max(0.0, picture.width())),
            std::clamp(local.y(), 0.0, std::max(0.0, picture.height()))};
}

void paintMarks(QPainter &p, const ReportMarkup &markup, const QColor &circleColor, double strokeWidth,
                const std::optional<ReportMark> &pending)
{
    // Holds pointers to the caller's marks, valid only for this call. The pending mark joins the
    // list so that it follows the same two passes as the committed ones.
    std::vector<const ReportMark *> all;
    all.reserve(markup.marks.size() + 1);
    for (const ReportMark &m : markup.marks)
        all.push_back(&m);
    if (pending)
        all.push_back(&*pending);
    p.save();
    // Every pixel a hidden area touches is wholly black: no blended edge keeps a trace of what was under it.
    p.setRenderHint(QPainter::Antialiasing, false);
    // toAlignedRect rounds outwards: a span from 10.4 to 20.2 blackens pixels 10 to 20 in full.
    for (const ReportMark *m : all)
        if (const auto *r = std::get_if<RedactionMark>(m))
            p.fillRect(QRectF(r->rect.toAlignedRect()), kErasedPixel);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(circleColor, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const ReportMark *m : all) {
        const auto *c = std::get_if<CircleMark>(m);
        if (!c || c->points.isEmpty())
            continue;
        QPainterPath path(c->points.first());
        for (qsizetype i = 1; i < c->points.size(); ++i)
            path.lineTo(c->points[i]);
        // A path with no line in it would draw nothing, so a stroke that has just begun is painted
        // as a dot.
        if (c->points.size() == 1)
            p.drawPoint(c->points.first());
        else
            p.drawPath(path); // open: a stroke that ends where it began is not closed
    }
    p.restore();
}

std::optional<QByteArray> bakeMarkup(const QByteArray &png, const ReportMarkup &markup,
                                     const QColor &circleColor)
{
    // The bytes are returned without being decoded, so an unreadable picture passes through here
    // when there are no marks.
    if (markup.isEmpty())
        return png;
    try {
        QImage image;
        {
            QByteArray copy = png;
            QBuffer in(&copy);
            in.open(QIODevice::ReadOnly);
            QImageReader reader(&in, "PNG");
            image = reader.read(); // the first frame
        }
        if (image.isNull())
            return std::nullopt;
        QImage out = image.convertToFormat(QImage::Format_ARGB32);
        // Releases the first image before painting. If the conversion left both sharing pixels,
        // the painter would otherwise have to copy them.
        image = QImage();
        {
            // The inner scope ends the painter before the image is saved.
            QPainter p(&out);
            paintMarks(p, markup, circleColor, markStrokeWidth(out.width()));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !out.save(&buffer, "PNG") || bytes.isEmpty())
            return std::nullopt;
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ReportMark> committedMark(MarkupTool tool, const QList<QPointF> &stroke,
                                        const std::optional<QRectF> &rect)
{
    // Each tool looks only at its own input. A drag up and to the left has negative sides, which
    // normalized() turns positive before the size test.
    if (tool == MarkupTool::circle) {
        if (stroke.size() >= 2)
            return CircleMark{stroke};
        return std::nullopt;
    }
    if (rect) {
        const QRectF r = rect->normalized();
        if (r.width() > kMinSide && r.height() > kMinSide)
            return RedactionMark{r};
    }
    return std::nullopt;
}

} // namespace vo
