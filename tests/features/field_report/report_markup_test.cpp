// Marks on a report's picture: how a gesture becomes a mark, where the
// picture lies on the canvas, and what the sent picture holds once the marks
// are burnt in (hidden areas black, circles above them).

#include "app/features/field_report/report_annotator.h"
#include "app/features/field_report/report_markup.h"
#include "app/design_system/tokens/colors.h"
#include "tests/features/field_report/report_rig.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Follows a mark from gesture to picture: committedMark turns a stroke or rectangle into a mark,
// ReportMarkup collects the marks, and bakeMarkup or paintMarkupCanvas draws them. Marks are kept
// in picture pixels, so canvasToPicture and fittedFrame must agree on where the picture lies. The
// pixel tests compare exact colours, which is why decoded() brings each PNG to one opaque format
// first.
QImage decoded(const QByteArray &png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST(ReportMarkup, SummarisesItsMarks)
{
    ReportMarkup m;
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.summary(), QString());
    m.marks = {CircleMark{{{1, 1}, {5, 5}}}, RedactionMark{QRectF(0, 0, 10, 10)},
               RedactionMark{QRectF(20, 20, 5, 5)}};
    // Counts go by kind, whatever the order of the marks; a kind with none is left out, as the
    // next summary shows.
    EXPECT_EQ(m.summary(), QStringLiteral("1 circled · 2 hidden"));
    m.marks = {CircleMark{{{1, 1}, {5, 5}}}, CircleMark{{{2, 2}, {3, 3}}}};
    EXPECT_EQ(m.summary(), QStringLiteral("2 circled"));
    EXPECT_EQ(m.circles(), 2);
    EXPECT_EQ(m.redactions(), 0);
}

TEST(ReportMarkup, StrokesFollowThePictureWidthWithinBounds)
{
    // One 220th of the picture's width, held between 3 and 12: 440 gives 2 and is raised to 3,
    // 3000 gives about 13.6 and is cut to 12.
    EXPECT_NEAR(markStrokeWidth(1600), 1600.0 / 220.0, 1e-9);
    EXPECT_EQ(markStrokeWidth(440), 3);
    EXPECT_EQ(markStrokeWidth(100), 3);
    EXPECT_EQ(markStrokeWidth(3000), 12);
}

TEST(ReportMarkup, FitsThePictureWholeAndCentred)
{
    // The smaller ratio wins: 800/1600 = 0.5 against 800/1000 = 0.8. The picture becomes 800 by
    // 500, and half of the spare 300 goes above it.
    EXPECT_EQ(fittedFrame(QSizeF(1600, 1000), QSizeF(800, 800)),
              (FittedFrame{QRectF(0, 150, 800, 500), 0.5}));
    EXPECT_EQ(fittedFrame(QSizeF(100, 200), QSizeF(400, 200)), (FittedFrame{QRectF(150, 0, 100, 200), 1}));
    // An empty picture or a negative canvas side gives an empty frame with scale 1, not 0, so
    // dividing by the scale stays defined.
    EXPECT_EQ(fittedFrame(QSizeF(0, 200), QSizeF(400, 200)), (FittedFrame{QRectF(), 1}));
    EXPECT_EQ(fittedFrame(QSizeF(100, 100), QSizeF(400, -1)), (FittedFrame{QRectF(), 1}));
    // A point off the picture is held at its edge.
    EXPECT_EQ(canvasToPicture(QPointF(900, -20), QSizeF(1600, 1000), QSizeF(800, 800)), QPointF(1600, 0));
    // Undoes the fit: 400 / 0.5 = 800 across, and (400 - 150) / 0.5 = 500 down.
    EXPECT_EQ(canvasToPicture(QPointF(400, 400), QSizeF(1600, 1000), QSizeF(800, 800)), QPointF(800, 500));
}

TEST(ReportMarkup, KeepsOnlyGesturesThatMakeAMark)
{
    struct Case {
        const char *name;
        MarkupTool tool;
        QList<QPointF> stroke;
        // Filled for the redact tool only, as stroke is for the circle tool; the other one stays
        // empty.
        std::optional<QRectF> rect;
        std::optional<ReportMark> mark;
    };
    // A circle needs more than one point. A rectangle is normalised first, so width -20 and height
    // -30 from (30, 40) become 20 by 30 from (10, 10); 2 wide is dropped however tall, 3 by 3 is
    // kept.
    const std::vector<Case> cases{
        {"a stroke", MarkupTool::circle, {{1, 1}, {9, 9}, {1, 1}}, {}, CircleMark{{{1, 1}, {9, 9}, {1, 1}}}},
        {"a tap", MarkupTool::circle, {{4, 4}}, {}, std::nullopt},
        {"nothing", MarkupTool::circle, {}, {}, std::nullopt},
        {"a rectangle dragged backwards",
         MarkupTool::redact,
         {},
         QRectF(QPointF(30, 40), QPointF(10, 10)),
         RedactionMark{QRectF(10, 10, 20, 30)}},
        {"a sliver", MarkupTool::redact, {}, QRectF(0, 0, 2, 50), std::nullopt},
        {"the smallest kept", MarkupTool::redact, {}, QRectF(0, 0, 3, 3), RedactionMark{QRectF(0, 0, 3, 3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(committedMark(c.tool, c.stroke, c.rect), c.mark);
    }
}

TEST(BakeMarkup, AnEmptyMarkupSendsTheVeryBytes)
{
    const QByteArray png = samplePng();
    const auto baked = bakeMarkup(png, ReportMarkup{}, Qt::red);
    ASSERT_TRUE(baked);
    // Compares bytes, not pixels: decoding and encoding again could change the file even with
    // nothing drawn.
    EXPECT_EQ(*baked, png);
}

TEST(BakeMarkup, ErasesHiddenAreasAndDrawsCirclesAboveThem)
{
    const QByteArray png = samplePng(320, 200);
    ReportMarkup markup;
    // The circle first, the rectangle over it later: the circle still shows.
    markup.marks = {CircleMark{{{20, 100}, {300, 100}}}, RedactionMark{QRectF(10.4, 60.6, 100.2, 80.2)}};
    // The rectangle spans 10.4 to 110.6 across and 60.6 to 140.8 down, so it touches columns 10 to
    // 110 and rows 60 to 140. The corner pixels (10, 60) and (110, 140) are covered only in part
    // and must still be fully black.
    const auto baked = bakeMarkup(png, markup, QColor(0, 200, 255));
    ASSERT_TRUE(baked);
    EXPECT_NE(*baked, png);
    const QImage out = decoded(*baked);
    // Stops here on a wrong size, since the pixel reads below rely on it.
    ASSERT_EQ(out.size(), QSize(320, 200));
    // Every pixel the rectangle touches is black, its fractional edges too.
    for (const QPoint at : {QPoint(10, 60), QPoint(110, 140), QPoint(60, 70), QPoint(100, 130)})
        EXPECT_EQ(out.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
    EXPECT_EQ(out.pixelColor(QPoint(60, 100)), QColor(0, 200, 255)); // the circle over the black
    EXPECT_EQ(out.pixelColor(QPoint(200, 20)), QColor(30, 40, 50));  // untouched
    EXPECT_EQ(out.pixelColor(QPoint(5, 5)), QColor(200, 60, 60));
}

TEST(BakeMarkup, GivesNothingForAPictureItCannotRead)
{
    ReportMarkup markup;
    // One mark is needed, because an empty markup returns its input without having to read it.
    markup.marks = {RedactionMark{QRectF(0, 0, 10, 10)}};
    EXPECT_EQ(bakeMarkup(QByteArrayLiteral("not a png"), markup, Qt::red), std::nullopt);
}

TEST(MarkupCanvas, DrawsThePictureFittedAndTheMarksInItsPixels)
{
    const QImage picture = decoded(samplePng(320, 200));
    ReportMarkup markup;
    markup.marks = {RedactionMark{QRectF(160, 100, 160, 100)}};
    QImage canvas(QSize(640, 600), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    paintMarkupCanvas(p, {&picture, QSizeF(640, 600), &markup, std::nullopt, Qt::red, Qt::gray});
    p.end();
    // Fitted at twice its size, 100 down: the picture's bottom right quarter is hidden.
    EXPECT_EQ(canvas.pixelColor(QPoint(100, 150)), QColor(200, 60, 60));
    // Canvas (500, 400) is picture (250, 150), from 500 / 2 and (400 - 100) / 2, inside the hidden
    // quarter.
    EXPECT_EQ(canvas.pixelColor(QPoint(500, 400)), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(QPoint(320, 50)), QColor(Qt::white)); // above the picture
}

} // namespace
} // namespace vo::test
