// Outside text with controls that turn its direction round is drawn as the
// characters it holds: "\u202Egnp.exe" paints as "gnp.exe" does, never as
// "exe.png", by every way a line of text is painted.

#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/tokens/typography.h"
#include "app/domain/entities/inert_text.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace inert_directions_test {

using namespace vo;

using Paint = std::function<void(QPainter &, const QString &)>;

// Draws one string onto a fresh image. Size, pen and font are the same on each call, so two
// results differ only by what paint drew.
QImage painted(const Paint &paint, const QString &text)
{
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill two pictures of the same text
    // could compare unequal.
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(VorantisTypography::scaled(1.0).body.font());
    paint(p, text);
    return image;
}

TEST(InertDirections, TextThatTurnsItsDirectionRoundPaintsAsItIsWritten)
{
    const TextStyle style = VorantisTypography::scaled(1.0).body;
    struct Way {
        const char *name;
        Paint paint;
    };
    const Way ways[] = {
        {"a line in a box",
         [](QPainter &p, const QString &t) { drawTextLine(p, QRectF(4, 4, 230, 30), Qt::AlignLeft, t); }},
        {"a line from its baseline",
         [](QPainter &p, const QString &t) { drawTextLineAt(p, QPointF(4, 28), t); }},
        {"a styled line",
         [&](QPainter &p, const QString &t) {
             paintTextLine(p, QRectF(4, 4, 230, 30), style, t, Qt::white);
         }},
        {"laid-out text",
         [&](QPainter &p, const QString &t) {
             PaintedText text(style, t, {});
             text.layout(230);
             text.paint(p, QPointF(4, 4), Qt::white);
         }},
    };
    struct Case {
        const char *name;
        QString text;
        QString asWritten;
    };
    const Case cases[] = {
        {"an override", QStringLiteral("\u202Egnp.exe"), QStringLiteral("gnp.exe")},
        {"an override ended", QStringLiteral("report\u202Efdp.\u202Cexe"), QStringLiteral("reportfdp.exe")},
        {"an embedding", QStringLiteral("Tank \u202B2 level\u202C high"),
         QStringLiteral("Tank 2 level high")},
        {"an isolate", QStringLiteral("Pump \u2067A\u2069 \u2066B\u2069 \u2068C\u2069"),
         QStringLiteral("Pump A B C")},
    };
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            // Both pictures come from the same way of painting, so the ways may place their text
            // differently without upsetting the comparison.
            EXPECT_EQ(painted(way.paint, c.text), painted(way.paint, c.asWritten));
        }
        // Two blank pictures would pass the comparison above. This one needs differing pixels, so
        // a way that paints nothing fails here.
        SCOPED_TRACE(way.name);
        // What an override would have shown is another picture.
        EXPECT_NE(painted(way.paint, QStringLiteral("\u202Egnp.exe")),
                  painted(way.paint, QStringLiteral("exe.png")));
    }
}

TEST(InertDirections, ALabelShowsTheTextAsWrittenAndKeepsTheMarks)
{
    SolvaneTextLabel label(QStringLiteral("\u202Egnp.exe"), QStringLiteral("title"),
                           &VorantisTypography::body, &VorantisColors::textPrimary);
    EXPECT_EQ(label.text(), QStringLiteral("gnp.exe"));
    // The isolates U+2067 and U+2069 go, while the marks U+200F and U+200E stay in the label's
    // text.
    label.setText(QStringLiteral("\u2067\u05E9\u05DC\u05D5\u05DD\u2069 \u200Fok\u200E"));
    EXPECT_EQ(label.text(), QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u200Fok\u200E"));
    // The text still holds both marks at this point, so hasDirectionControls must not count them
    // as controls.
    EXPECT_FALSE(hasDirectionControls(label.text()));
}

} // namespace inert_directions_test
