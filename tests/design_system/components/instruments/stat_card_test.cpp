// The stat card's colours by mode, its layout, and its sparkline.

#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/instruments/stat_card.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace stat_card_test {

using namespace vo;

// Takes the colour by value and replaces its alpha instead of multiplying it, so the caller's
// theme colour stays as it was. at(c.ok, 0.12) has 12 % opacity whatever alpha c.ok came with.
QColor at(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// Cards are placed by hand at the window's origin and belong to the window. Several cards made in
// one test lie on top of each other, which does no harm because the checks read a card's own state
// or render it by itself.
class StatCardTest : public test::ControlsTest {
protected:
    // The default 220 x 120 leaves 196 x 96 inside the 12 px inset, the numbers the layout test
    // relies on. The window is the parent, so callers don't delete what they get.
    StatCard *card(StatCard::Content content, QSize size = QSize(220, 120))
    {
        auto *c = new StatCard(std::move(content), window.get());
        c->setGeometry(QRect(QPoint(0, 0), size));
        c->show();
        return c;
    }
    // Reads the theme the window has at the time of the call. A test that switches themes has to
    // call setTheme first if it wants the new colours.
    const VorantisColors &colors() { return voColors(window.get()); }
};

// Background mode has two recipes: the alarm colour floods the card and turns everything on it to
// onAccent, while another status gives a faint tint with a thin border and keeps its own colour
// for the line.
TEST_F(StatCardTest, BackgroundModeTakesTheStatusRecipe)
{
    const auto &c = colors();
    // The content sets the colour and the mode but leaves isRed alone. That look() still reports
    // red below shows that background mode derives it from the alarm colour.
    StatCard *red = card({.valueText = QStringLiteral("97.2 bar"),
                          .color = c.alarm,
                          .colorMode = StatColorMode::background,
                          .series = std::vector<double>{1, 2}});
    const StatCardLook l = red->look();
    EXPECT_EQ(l.fill, c.alarm);
    EXPECT_FALSE(l.border.has_value());
    EXPECT_EQ(l.figure, c.onAccent);
    // The fill is the alarm colour itself, so a sparkline in the status colour would vanish on it.
    // Line and area are taken from onAccent at 40 % and 15 % instead.
    EXPECT_EQ(l.sparkLine, at(c.onAccent, 0.4));
    EXPECT_EQ(l.sparkFillTop, at(c.onAccent, 0.15));
    EXPECT_TRUE(l.isRed);
    // Built red: no flash.
    EXPECT_FALSE(red->flash()->isFlashing());

    StatCard *green =
        card({.valueText = QStringLiteral("12"), .color = c.ok, .colorMode = StatColorMode::background});
    EXPECT_EQ(green->look().fill, at(c.ok, 0.12));
    // The border exists for the tinted recipe alone: the same colour as the fill at about twice
    // its opacity, 0.25 against 0.12, one pixel wide. The flooded card above has none.
    EXPECT_EQ(green->look().border, (BorderSide{at(c.ok, 0.25), 1}));
    EXPECT_EQ(green->look().sparkLine, c.ok);
    EXPECT_FALSE(green->look().isRed);

    // Turning red flashes once.
    StatCard::Content turned = green->content();
    // Only the colour differs from the content already shown, so the flash below comes from the
    // step from not red to red, and not from a rebuilt card.
    turned.color = c.alarm;
    green->setContent(turned);
    EXPECT_TRUE(green->flash()->isFlashing());
}

// In high contrast the status must not be carried by a flooded background. The card keeps a plain
// surface, primary text and a strong 2 px border even when its colour is the alarm one.
TEST_F(StatCardTest, HighContrastNeverFloodsOrFlashes)
{
    // The theme goes in before the colours are read and the cards are built, since the expected
    // values below come from the window's theme.
    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    const auto &c = colors();
    StatCard *s =
        card({.valueText = QStringLiteral("1"), .color = c.ok, .colorMode = StatColorMode::background});
    StatCard::Content red = s->content();
    red.color = c.alarm;
    // The same change from ok to alarm makes the dark card flash in the test above. Here look()
    // stays not red, so there is no turn to flash for.
    s->setContent(red);
    EXPECT_EQ(s->look().fill, c.surface);
    EXPECT_EQ(s->look().figure, c.textPrimary);
    EXPECT_EQ(s->look().border, (BorderSide{c.textPrimary, 2}));
    EXPECT_FALSE(s->look().isRed);
    EXPECT_FALSE(s->flash()->isFlashing());

    StatCard *valueMode = card({.valueText = QStringLiteral("1"), .color = c.alarm, .isRed = true});
    // Value mode still marks an alarm in high contrast, through its accent bar: 6 px wide, against
    // 3 px for the warning card of the value mode test.
    EXPECT_EQ(valueMode->look().accentBar, (BorderSide{c.alarm, 6}));
}

// Value mode colours the figure and the left accent bar and leaves the surface plain until the
// card is red, when the fill becomes the alarm tint.
TEST_F(StatCardTest, ValueModeTintsAndFlashesWhenItTurnsRed)
{
    const auto &c = colors();
    StatCard *s = card({.valueText = QStringLiteral("4.1"), .color = c.warning});
    EXPECT_EQ(s->look().fill, c.surface);
    EXPECT_EQ(s->look().figure, c.warning);
    EXPECT_EQ(s->look().accentBar, (BorderSide{c.warning, 3}));
    EXPECT_FALSE(s->look().border.has_value());

    StatCard::Content red = s->content();
    red.color = c.alarm;
    // Unlike the background mode test, which changes the colour alone, this one sets the flag as
    // well. Keep both in step when building a red value card here.
    red.isRed = true;
    s->setContent(red);
    EXPECT_EQ(s->look().fill, c.alarmTint);
    EXPECT_TRUE(s->flash()->isFlashing());
    // Without a label the accessible name is empty; the value text is not used in its place.
    // Setting the label afterwards, on a card that is already red, must update the name.
    EXPECT_EQ(s->accessibleName(), QString());
    red.label = QStringLiteral("Drum level");
    s->setContent(red);
    EXPECT_EQ(s->accessibleName(), QStringLiteral("Drum level"));
}

// The figure and the sparkline share the height inside the inset. The loop runs through the inputs
// that yield no line: no series at all, one value, and three values of which one is finite.
TEST_F(StatCardTest, FigureTakesTheWholeHeightWithoutASparkline)
{
    const auto &c = colors();
    // Fewer than two finite values draw no sparkline.
    for (const auto &series : {std::optional<std::vector<double>>(), std::optional(std::vector<double>{3}),
                               std::optional(std::vector<double>{3, NAN, INFINITY})}) {
        StatCard *s = card({.valueText = QStringLiteral("7"), .color = c.ok, .series = series});
        EXPECT_TRUE(s->sparklineRect().isEmpty());
        // 220 - 2 x 12 = 196 wide and 120 - 2 x 12 = 96 high: neither the gap nor the sparkline's
        // share is held back when there is no line to draw.
        EXPECT_EQ(s->figureRect(), QRectF(12, 12, 196, 96));
    }
    // Figure 7 parts, 4 px gap, sparkline 3 parts.
    StatCard *with =
        card({.valueText = QStringLiteral("7"), .color = c.ok, .series = std::vector<double>{1, 2}});
    // Of the 96 px inside the inset, 4 go to the gap and 92 are shared. The figure gets 64.4, the
    // sparkline starts at 12 + 64.4 + 4 = 80.4 and takes 27.6, ending at 108, which is the bottom
    // inset again.
    EXPECT_NEAR(with->figureRect().height(), 92 * 0.7, 1e-9);
    EXPECT_NEAR(with->sparklineRect().top(), 12 + 92 * 0.7 + 4, 1e-9);
    EXPECT_NEAR(with->sparklineRect().height(), 92 * 0.3, 1e-9);

    // 30 px high: the figure keeps 18 px, so the inset is 6.
    StatCard *low = card({.valueText = QStringLiteral("7"), .color = c.ok}, QSize(220, 30));
    // A 12 px inset would leave 30 - 24 = 6 px. The vertical inset gives way to (30 - 18) / 2 = 6,
    // while the horizontal one stays at 12.
    EXPECT_EQ(low->figureRect(), QRectF(12, 6, 196, 18));
}

TEST(StatSparkline, PointsSpanTheBoxAndNonFiniteValuesBreakTheLine)
{
    // The points keep 1.5 away from the top and the bottom so the stroke isn't cut off, which
    // makes y run from 1.5 to 21.5 in a box 23 high.
    const QSizeF box(30, 23); // usable height 20
    // Colours are left unset because runs() is about geometry alone. It returns one list of points
    // per unbroken stretch of finite values.
    const auto runs = [&](std::vector<double> v) {
        return StatSparklinePainter{std::move(v), {}, {}}.runs(box);
    };

    const auto rising = runs({0, 5, 10, 5});
    ASSERT_EQ(rising.size(), 1u);
    // Four values give three steps of 30 / 3 = 10 in x. The range is 0 to 10 over 20 px with y
    // growing downwards, so 5 lands at 21.5 - 10 = 11.5 and the maximum at 1.5.
    EXPECT_EQ(rising[0], (std::vector<QPointF>{{0, 21.5}, {10, 11.5}, {20, 1.5}, {30, 11.5}}));

    // A flat series runs through the middle.
    const auto flat = runs({4, 4, 4});
    ASSERT_EQ(flat.size(), 1u);
    for (const QPointF &p : flat[0])
        EXPECT_DOUBLE_EQ(p.y(), 11.5);

    // The range comes from finite values only; a gap splits the line.
    const auto broken = runs({NAN, 0, 10, INFINITY, 10, -INFINITY});
    ASSERT_EQ(broken.size(), 2u);
    // A missing value still takes up its place on the x axis. Six values are 30 / 5 = 6 apart, so
    // the 0 at index 1 sits at x = 6, not at the left edge. The infinities split the line without
    // stretching the range.
    EXPECT_EQ(broken[0], (std::vector<QPointF>{{6, 21.5}, {12, 1.5}}));
    // A finite value between two gaps is returned as a run of one point. Whoever draws the runs
    // has to cope with that; the reference drawing in the next test skips it.
    EXPECT_EQ(broken[1], (std::vector<QPointF>{{24, 1.5}}));
    for (const auto &run : broken) {
        for (const QPointF &p : run)
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    }

    // One finite value is too little for a line, with or without a NaN beside it, and a box
    // without width has no room for one. These give no runs at all, not a run with one point.
    EXPECT_TRUE(runs({1}).empty());
    EXPECT_TRUE(runs({1, NAN}).empty());
    EXPECT_TRUE((StatSparklinePainter{{1, 2}, {}, {}}.runs(QSizeF(0, 10)).empty()));
    // Values too far apart for a finite range draw flat, not NaN.
    const auto wide = runs({-1e308, 1e308});
    ASSERT_EQ(wide.size(), 1u);
    for (const QPointF &p : wide[0])
        EXPECT_TRUE(std::isfinite(p.y()));
}

// The line is rasterised column by column: the picture must be the area
// filled and the path stroked with round caps and joins, each pixel covered as
// much as the shapes cover it, within antialiasing noise, at any offset and
// pixel ratio, dense or sparse, broken by missing values or not. Off by a
// pixel, too thick, or the gradient upside down would each be far outside it.
TEST(StatSparkline, PaintsAsTheStrokedPathWould)
{
    std::vector<double> wave;
    // 3600 samples across 200 px are about 18 to a pixel column, and the spikes on each 7th and
    // 11th sample make the line go up and down many times within one column.
    for (int i = 0; i < 3600; ++i)
        wave.push_back(50 + 20 * std::sin(i / 40.0) + (i % 7 == 0 ? 15 : 0) - (i % 11 == 0 ? 12 : 0));
    std::vector<double> broken = wave;
    // Twenty missing samples leave 21 steps of 260 / 3599 px, about 1.5 px, between the two ends.
    // The round caps reach 0.75 px in from either side, so they nearly meet across the gap.
    for (int i = 1500; i < 1520; ++i)
        broken[std::size_t(i)] = NAN;
    std::vector<double> hour; // a demo hour: 800 samples of a slow drift with noise
    for (int i = 0; i < 800; ++i)
        hour.push_back(7.2 + 0.4 * std::sin(i / 90.0) + 0.05 * std::sin(i * 2.7));
    // Nine values over 120 px are 15 px apart, so here the slopes, joins and caps can be seen one
    // by one, which the dense series would hide.
    const std::vector<double> sparse = {3, 9, 1, 8, 8, 2, 10, 4, 6};
    struct Case {
        const char *name;
        // Points at the vectors above, which must outlive the cases; this saves copying 3600
        // values into each one.
        const std::vector<double> *values;
        QSizeF size;
        QPointF origin;
        double dpr;
    };
    const Case cases[] = {
        {"whole pixels", &wave, {200, 40}, {4, 6}, 1},
        {"fractional origin", &wave, {173.5, 31.25}, {10.3, 7.6}, 1},
        {"pixel ratio 2", &wave, {173.5, 31.25}, {10.3, 7.6}, 2},
        {"broken line", &broken, {260, 36}, {3.7, 2.2}, 1},
        {"demo hour in a low box", &hour, {372, 7}, {2, 3}, 1},
        {"demo hour", &hour, {372, 52}, {2, 3}, 1},
        {"sparse zigzag", &sparse, {120, 40}, {5.5, 4.25}, 1},
        {"sparse zigzag at 1.5", &sparse, {120, 40}, {5.5, 4.25}, 1.5},
    };
    for (const Case &c : cases) {
        const StatSparklinePainter painter{*c.values, QColor(30, 160, 220), at(QColor(30, 160, 220), 0.35)};
        // The 20 extra units hold the origin, at most 10.3, and leave ground on the far side for
        // strokes that stick out. They are added before the pixel ratio is applied: 173.5 wide at
        // ratio 2 gives 387 pixels.
        const QSize px = ((c.size + QSizeF(20, 20)) * c.dpr).toSize();
        QImage ours(px, QImage::Format_ARGB32_Premultiplied);
        ours.setDevicePixelRatio(c.dpr);
        ours.fill(QColor(24, 27, 31));
        {
            // The inner block ends the painter before the image's pixels are read further down.
            QPainter p(&ours);
            p.translate(c.origin);
            painter.paint(p, c.size);
        }
        // The reference: the same area filled and path stroked, each pixel
        // covered by what the shapes cover of it.
        const QImage expected = test::areaSampled(px, c.dpr, QColor(24, 27, 31), [&](QPainter &p) {
            p.translate(c.origin);
            QLinearGradient gradient(0, 0, 0, c.size.height());
            gradient.setColorAt(0, painter.fillTop);
            // The same colour at alpha 0, so that down the box the opacity changes and the hue
            // does not.
            gradient.setColorAt(1, at(painter.fillTop, 0));
            QPen pen(painter.line, 1.5);
            // A QPen starts with square caps and bevel joins. Both have to be set to round or the
            // reference would differ at each corner and end.
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            for (const auto &run : painter.runs(c.size)) {
                if (run.size() < 2)
                    continue;
                QPainterPath path(run.front());
                for (std::size_t i = 1; i < run.size(); ++i)
                    path.lineTo(run[i]);
                // The area is a copy, closed along the bottom of the box. The open path is kept
                // for the stroke; stroking the closed one would draw lines down the sides and
                // along the bottom.
                QPainterPath area = path;
                area.lineTo(run.back().x(), c.size.height());
                area.lineTo(run.front().x(), c.size.height());
                area.closeSubpath();
                p.fillPath(area, gradient);
                // The stroke comes after the fill because it lies over the upper edge of the area.
                // The other order would tint the lower half of the line.
                p.strokePath(path, pen);
            }
        });
        // Per pixel, the largest channel difference; then its mean and worst.
        double sum = 0, inked = 0;
        int worst = 0;
        for (int y = 0; y < px.height(); ++y) {
            // Rows are compared as raw QRgb. The ground is opaque, so the premultiplied values are
            // the plain colours.
            const QRgb *a = reinterpret_cast<const QRgb *>(ours.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < px.width(); ++x) {
                const int d =
                    std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
                sum += d;
                worst = std::max(worst, d);
                // Counts the reference pixels that differ from the ground. Dividing by these and
                // not by the whole image keeps the empty margin from watering down the mean.
                inked += b[x] != qRgb(24, 27, 31) ? 1 : 0;
            }
        }
        // The lower bound of 1 avoids a division by zero should the reference hold no ink.
        // Differences outside the ink still count in the sum, so stray marks on the ground raise
        // the mean.
        const double mean = sum / std::max(1.0, inked);
        EXPECT_LT(mean, 2.0) << c.name;
        EXPECT_LE(worst, 16) << c.name;
    }
}

TEST(StatSparkline, RepaintsOnAnyDifferenceAndAlwaysWithNaN)
{
    const StatSparklinePainter a{{1, 2, 3}, Qt::red, Qt::blue};
    EXPECT_FALSE(a.shouldRepaint(a));
    EXPECT_TRUE(a.shouldRepaint({{1, 2}, Qt::red, Qt::blue}));
    EXPECT_TRUE(a.shouldRepaint({{1, 2, 4}, Qt::red, Qt::blue}));
    EXPECT_TRUE(a.shouldRepaint({{1, 2, 3}, Qt::green, Qt::blue}));
    // NaN is unequal to itself, so a painter whose values hold one counts as changed even against
    // itself. That costs a repaint but can't leave an old line standing.
    const StatSparklinePainter n{{1, NAN}, Qt::red, Qt::blue};
    EXPECT_TRUE(n.shouldRepaint(n));
}

// The card keeps its painted surface between paints. After a change of colour,
// mode, alarm, size or appearance its surface must be the one a card built that
// way paints, and the kept surface the shapes painted in one go, to a few
// levels of rounding where translucent edges meet (the corners and the top
// highlight's ends are copied from tiles stroked once).
TEST_F(StatCardTest, RepaintedSurfaceFollowsTheLookAndSize)
{
    // The image is opaque and 20 units larger than the largest card in both directions, so edges
    // blend with a known ground and anything painted outside the card shows up as a difference.
    const auto surface = [](StatCard *c, double dpr) {
        QImage image(QSize(240, 140) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(34, 37, 43));
        QPainter p(&image);
        // Empty flags switch off DrawChildren, which is on by default, so child widgets stay out
        // of the picture and just the card's own painting is compared.
        c->render(&p, QPoint(4, 6), QRegion(), QWidget::RenderFlags()); // the surface, not the figure
        return image;
    };
    const auto &c = colors();
    struct Step {
        const char *name;
        StatCard::Content content;
        QSize size;
        AppearanceMode mode;
        double dpr;
    };
    // The steps run in order on one card, each changing something against the step before. Their
    // colours are read here, before the loop switches themes, so the light and high contrast steps
    // carry the earlier theme's ok colour. Both cards get the same content, so the comparison
    // holds.
    const Step steps[] = {
        {"first paint",
         {.valueText = QStringLiteral("7"), .color = c.ok},
         {220, 120},
         AppearanceMode::dark,
         1},
        {"other colour",
         {.valueText = QStringLiteral("8"), .color = c.warning},
         {220, 120},
         AppearanceMode::dark,
         1},
        {"red",
         {.valueText = QStringLiteral("9"), .color = c.alarm, .isRed = true},
         {220, 120},
         AppearanceMode::dark,
         1},
        {"background mode",
         {.valueText = QStringLiteral("9"), .color = c.ok, .colorMode = StatColorMode::background},
         {220, 120},
         AppearanceMode::dark,
         1},
        {"resized", {.valueText = QStringLiteral("7"), .color = c.ok}, {173, 61}, AppearanceMode::dark, 1},
        {"light", {.valueText = QStringLiteral("7"), .color = c.ok}, {173, 61}, AppearanceMode::light, 1},
        {"high contrast",
         {.valueText = QStringLiteral("7"), .color = c.ok},
         {173, 61},
         AppearanceMode::highContrast,
         1},
        {"pixel ratio 2",
         {.valueText = QStringLiteral("7"), .color = c.ok},
         {173, 61},
         AppearanceMode::dark,
         2},
    };
    StatCard *kept = card({.valueText = QStringLiteral("1"), .color = c.info});
    // The picture is thrown away. Painting once with a colour that none of the steps use gives the
    // card a stored surface that the first step has to replace.
    surface(kept, 1);
    for (const Step &step : steps) {
        setTheme(window.get(), vorantisTheme(step.mode));
        kept->setContent(step.content);
        kept->resize(step.size);
        const QImage again = surface(kept, step.dpr);
        // Built with the step's content and size under the step's theme, so it has no past. The
        // kept card must reach the same pixels by whatever route it came, for instance by turning
        // red instead of starting so.
        StatCard *fresh = card(step.content, step.size);
        EXPECT_EQ(again, surface(fresh, step.dpr)) << step.name;

        QImage whole(again.size(), QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(step.dpr);
        whole.fill(QColor(34, 37, 43));
        {
            QPainter p(&whole);
            p.translate(4, 6);
            p.setRenderHint(QPainter::Antialiasing);
            const StatCardLook l = fresh->look();
            const double radius = voElevation(fresh).radiusPanel;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), step.size), radius, radius);
            // Clipping to the rounded shape cuts the square accent bar at the card's corners,
            // since the bar is filled as a plain rectangle below.
            p.setClipPath(shape);
            p.setPen(Qt::NoPen);
            p.setBrush(l.fill);
            p.drawRoundedRect(QRectF(QPointF(0, 0), step.size), radius, radius);
            if (l.border) {
                // A pen is centred on its path. Moving the path in by half the width puts the
                // border's outer edge on the card's edge, and the radius shrinks by the same
                // amount to keep the corners concentric: 0.5 each for a 1 px border.
                const double h = l.border->width / 2;
                p.setPen(QPen(l.border->color, l.border->width));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(QPointF(0, 0), step.size).adjusted(h, h, -h, -h), radius - h,
                                  radius - h);
            }
            if (l.accentBar)
                p.fillRect(QRectF(0, 0, l.accentBar->width, step.size.height()), l.accentBar->color);
            if (const auto &top = voEffects(fresh).topHighlight) {
                QPen pen(*top, 1);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(topHighlightPath(QSizeF(step.size), radius, radius));
            }
        }
        int off = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QColor a = again.pixelColor(x, y), b = whole.pixelColor(x, y);
                // Three levels per channel are allowed for rounding, and a pixel beyond that in
                // one channel counts once. The kept and the fresh card were held to exact equality
                // above; this looser check is against the drawing made here.
                if (std::abs(a.red() - b.red()) > 3 || std::abs(a.green() - b.green()) > 3 ||
                    std::abs(a.blue() - b.blue()) > 3)
                    ++off;
            }
        EXPECT_EQ(off, 0) << step.name;
    }
}

} // namespace stat_card_test
