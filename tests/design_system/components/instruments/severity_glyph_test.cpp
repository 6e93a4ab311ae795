// The severity glyph's outlines and how it is drawn per appearance, and the
// breach sparkline's range and drawing: where the dashes fall, the trend
// broken by values that are not numbers, and what it leaves out.

#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/instruments/severity_glyph.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/ui_context.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/non_finite.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace vo;
using vo::test::colorNear;
using vo::test::pixelAt;

std::vector<QPointF> corners(const QPainterPath &path)
{
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

TEST(SeverityGlyphPath, TriangleAndRegularOctagonInTheirBox)
{
    const auto triangle =
        corners(SeverityGlyphPainter::pathFor(SeverityGlyphShape::triangle, {12, 12}, 0.75));
    ASSERT_GE(triangle.size(), 3u);
    EXPECT_EQ(triangle[0], QPointF(6, 0.75));
    EXPECT_EQ(triangle[1], QPointF(11.25, 11.25));
    EXPECT_EQ(triangle[2], QPointF(0.75, 11.25));

    // Octagon in a 20 x 12 box: diameter 12, centred, corners at 22.5° + k × 45°.
    const auto octagon = corners(SeverityGlyphPainter::pathFor(SeverityGlyphShape::octagon, {20, 12}, 0));
    ASSERT_GE(octagon.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4 + std::numbers::pi / 8;
        EXPECT_NEAR(octagon[size_t(k)].x(), 10 + std::cos(a) * 6, 1e-9) << k;
        EXPECT_NEAR(octagon[size_t(k)].y(), 6 + std::sin(a) * 6, 1e-9) << k;
    }
    // Flat edges: the top pair and the right pair share a coordinate.
    EXPECT_NEAR(octagon[5].y(), octagon[6].y(), 1e-9);
    EXPECT_NEAR(octagon[7].x(), octagon[0].x(), 1e-9);
}

class GlyphWidget : public vo::test::ControlsTest {};

TEST_F(GlyphWidget, SolidOrOutlinedByAppearanceAndNoneForNeutral)
{
    struct Case {
        AppearanceMode mode;
        bool hollow;
    } cases[] = {
        {AppearanceMode::dark, false}, {AppearanceMode::light, false}, {AppearanceMode::highContrast, true}};
    for (const Case &c : cases) {
        setTheme(window.get(), vorantisTheme(c.mode));
        const VorantisColors &colors = VorantisColors::forAppearance(c.mode);
        const double typeScale = vorantisTheme(c.mode)->typography->scale;
        SeverityGlyph alarm({InstrumentFamily::alarm, std::nullopt, std::nullopt}, window.get());
        EXPECT_EQ(alarm.sizeHint(), QSize(int(std::ceil(10 * typeScale)), int(std::ceil(10 * typeScale))));
        const auto painter = alarm.painter();
        ASSERT_TRUE(painter);
        EXPECT_EQ(painter->shape, SeverityGlyphShape::octagon);
        EXPECT_EQ(painter->color, colors.alarmText);
        EXPECT_EQ(painter->hollow, c.hollow);

        // A 24 px glyph: the centre is filled only when solid; the edge always.
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.surface);
        QPainter p(&image);
        painter->paint(p, QSizeF(24, 24));
        p.end();
        EXPECT_EQ(colorNear(pixelAt(image, {12, 12}), colors.alarmText).operator bool(), !c.hollow);
        EXPECT_TRUE(colorNear(pixelAt(image, {1.5, 12}), colors.alarmText, 60));

        SeverityGlyph warning({InstrumentFamily::warning, colors.info, 16.0}, window.get());
        EXPECT_EQ(warning.sizeHint(), QSize(16, 16));
        EXPECT_EQ(warning.painter()->shape, SeverityGlyphShape::triangle);
        EXPECT_EQ(warning.painter()->color, colors.info);

        SeverityGlyph neutral({InstrumentFamily::neutral, std::nullopt, 16.0}, window.get());
        EXPECT_EQ(neutral.sizeHint(), QSize(0, 0));
        EXPECT_FALSE(neutral.painter());
    }
}

BreachSparklinePainter spark(std::vector<double> values, double limit)
{
    BreachSparklinePainter p;
    p.values = std::move(values);
    p.limit = limit;
    p.color = VorantisColors::dark().alarm;
    return p;
}

TEST(BreachSparklineRange, FiniteValuesAndTheLimitWithPadding)
{
    struct Case {
        const char *name;
        std::vector<double> values;
        double limit;
        std::pair<double, double> range;
    } cases[] = {
        {"flat values, no limit", {5, 5, 5}, kNaN, {4, 6}},
        {"limit above every value", {0, 10}, 20, {-1, 21}},
        {"first value NaN", {kNaN, 2, 4}, kNaN, {1.9, 4.1}},
        {"infinities are left out", {kInf, 2, -kInf, 4}, kNaN, {1.9, 4.1}},
        {"infinite limit is no limit", {2, 4}, kInf, {1.9, 4.1}},
        {"nothing finite", {kNaN}, kNaN, {0, 1}},
    };
    for (const Case &c : cases) {
        const auto [lo, hi] = spark(c.values, c.limit).verticalRange();
        EXPECT_NEAR(lo, c.range.first, 1e-9) << c.name;
        EXPECT_NEAR(hi, c.range.second, 1e-9) << c.name;
    }
}

QImage paint(const BreachSparklinePainter &painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

bool inked(const QImage &image, QPointF at)
{
    return pixelAt(image, at).alpha() > 100;
}

TEST(BreachSparklinePaint, DashesFallAtSevenPixelSteps)
{
    // The values sit near the top, so the limit's row holds only the dashes.
    const BreachSparklinePainter p = spark({10, 10.5}, 5);
    const auto [lo, hi] = p.verticalRange();
    const double y = 4 + (1 - (5 - lo) / (hi - lo)) * (40 - 8);
    const QImage image = paint(p, {10, 40});
    for (double x : {0.5, 1.5, 2.5, 3.5, 7.5, 8.5, 9.5})
        EXPECT_TRUE(inked(image, {x, y})) << x;
    for (double x : {4.5, 5.5, 6.5})
        EXPECT_FALSE(inked(image, {x, y})) << x;
}

TEST(BreachSparklinePaint, ANonNumberBreaksTheLineAndTooFewNumbersDrawNothing)
{
    const QColor red = VorantisColors::dark().alarm;
    // A dip to NaN in the middle: the stretch around it has no line.
    BreachSparklinePainter p = spark({1, 1, kNaN, 1, 1}, kNaN);
    // All 1s: the range is [0, 2] and the line runs at mid height (y = 20 of 40).
    QImage image = paint(p, {100, 40});
    EXPECT_TRUE(inked(image, {10, 20}));
    EXPECT_TRUE(inked(image, {90, 20}));
    EXPECT_FALSE(inked(image, {50, 20}));

    // Breach point and ring at the breaching sample; out-of-range index: none.
    p = spark({0, 2, 4}, kNaN);
    p.lineColor = VorantisColors::dark().accent;
    p.breachIndex = 1;
    image = paint(p, {100, 40});
    EXPECT_TRUE(colorNear(pixelAt(image, {50, 20}), red));
    p.breachIndex = 3;
    image = paint(p, {100, 40});
    EXPECT_FALSE(colorNear(pixelAt(image, {50, 20}), red, 10));

    // One finite value: nothing at all, not the limit line or the grid.
    for (const std::vector<double> &values : {std::vector<double>{3}, std::vector<double>{3, kNaN, kInf}}) {
        BreachSparklinePainter one = spark(values, 2);
        one.gridColor = VorantisColors::dark().hairline;
        const QImage blank = paint(one, {100, 40});
        EXPECT_EQ(vo::test::pixelsNear(blank, QRectF(0, 0, 100, 40), Qt::transparent, 0), 100 * 40);
    }

    // A list holding NaN always repaints.
    EXPECT_TRUE(spark({1, kNaN}, 2).shouldRepaint(spark({1, kNaN}, 2)));
    EXPECT_FALSE(spark({1, 2}, 2).shouldRepaint(spark({1, 2}, 2)));
    EXPECT_TRUE(spark({1, 2}, kNaN).shouldRepaint(spark({1, 2}, kNaN)));
}

} // namespace
