// The threshold ribbon: its scale and active band, the strip painted into an
// image (lit band, faded bands, the marker inside the scale), where the edge
// labels land, and how the marker moves between values.

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/instruments/threshold_ribbon.h"
#include "app/design_system/theme/ui_context.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/non_finite.h"

#include <QPainter>

#include <limits>

namespace {

using namespace vo;
using vo::test::colorNear;
using vo::test::over;
using vo::test::pixelAt;

const VorantisColors &dark()
{
    return VorantisColors::dark();
}

// Sets value and displayed to the same number, so the marker is at rest on its value. Tests that
// want it under way change displayed afterwards.
ThresholdRibbonPainter strip(double value, std::vector<GaugeBand> bands)
{
    ThresholdRibbonPainter p;
    p.bands = std::move(bands);
    p.value = p.displayed = value;
    p.markerColor = dark().textPrimary;
    p.trackColor = VorantisDataViz::dark().gaugeTrack;
    // The factor comes from the theme while the tests expect 0.55 as a literal. A change of the
    // dark theme's dimOpacity therefore shows up as failing band colours.
    p.inactiveFactor = VorantisEffects::dark().dimOpacity;
    return p;
}

// The strip is 12 high, the height the widget test expects of a bare ribbon. The image starts out
// in the surface colour, so places the painter leaves alone differ from the track.
QImage paint(const ThresholdRibbonPainter &painter, double width = 200)
{
    QImage image(int(width), 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(dark().surface);
    QPainter p(&image);
    painter.paint(p, QSizeF(width, 12));
    return image;
}

TEST(ThresholdRibbonPainter, PaintsTheHoldingBandFullAndTheMarkerOnTheScale)
{
    const QColor track = VorantisDataViz::dark().gaugeTrack;
    // Domain: 0..100 padded by 5 → [-5, 105], 200 px wide.
    const auto x = [](double v) { return (v + 5) / 110 * 200; };
    ThresholdRibbonPainter p =
        strip(70, {{0, 60, dark().ok}, {60, 80, dark().warning}, {80, 100, dark().alarm}});
    EXPECT_EQ(p.domain(), std::make_pair(-5.0, 105.0));
    EXPECT_EQ(p.activeBandIndex(), 1);
    QImage image = paint(p);
    // Taken at 65 and not at the value itself, 70, where the marker covers the band. Both lie in
    // the band from 60 to 80.
    EXPECT_TRUE(colorNear(pixelAt(image, {x(65), 6}), dark().warning));
    // A faded band is blended over the track, not over the surface, so the expected colour is
    // built the same way.
    EXPECT_TRUE(colorNear(pixelAt(image, {x(30), 6}), over(withAlpha(dark().ok, 0.55), track)));
    EXPECT_TRUE(colorNear(pixelAt(image, {x(90), 6}), over(withAlpha(dark().alarm, 0.55), track)));
    // x(-3) is about 3.6 px, in the padding left of the lowest band, where just the track shows.
    EXPECT_TRUE(colorNear(pixelAt(image, {x(-3), 6}), VorantisDataViz::dark().gaugeTrack));
    EXPECT_TRUE(colorNear(pixelAt(image, {x(70), 1}), dark().textPrimary, 40));

    // Outside every band: all faded, the marker still on the scale.
    p = strip(130, {{0, 60, dark().ok}});
    EXPECT_EQ(p.activeBandIndex(), std::nullopt);
    image = paint(p);
    EXPECT_TRUE(colorNear(pixelAt(image, {50, 6}), over(withAlpha(dark().ok, 0.55), track)));
    EXPECT_GT(vo::test::pixelsNear(image, QRectF(150, 0, 50, 12), dark().textPrimary, 10), 0);

    // Open-ended bands run to the ends of the strip.
    p = strip(5, {{-kInf, 0, dark().ok}, {0, kInf, dark().alarm}});
    image = paint(p);
    EXPECT_TRUE(colorNear(pixelAt(image, {8, 6}), over(withAlpha(dark().ok, 0.55), track)));
    EXPECT_TRUE(colorNear(pixelAt(image, {170, 6}), dark().alarm));

    // Nothing at all: the bare track on [0, 1], no marker.
    p = strip(kNaN, {});
    EXPECT_EQ(p.domain(), std::make_pair(0.0, 1.0));
    image = paint(p);
    // The count must be exactly 176 x 12, so one marker pixel in the middle part would fail it.
    // Twelve px are left out at either end.
    EXPECT_EQ(vo::test::pixelsNear(image, QRectF(12, 0, 176, 12), VorantisDataViz::dark().gaugeTrack, 2),
              176 * 12);
}

TEST(ThresholdRibbonPainter, RepaintsOnlyWhenAnInputDiffers)
{
    const ThresholdRibbonPainter a = strip(5, {{0, 10, dark().ok}});
    // b goes back to a copy of a before a change, so that one difference alone has to cause the
    // repaint.
    ThresholdRibbonPainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.bands[0].color = dark().alarm;
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    b.displayed = 6;
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    b.samples = {kNaN};
    // c is an exact copy of b, yet the NaN among the samples makes the two compare as different.
    ThresholdRibbonPainter c = b;
    EXPECT_TRUE(c.shouldRepaint(b));
}

TEST(RibbonLabels, CentreOnTheirValueInsideTheEnds)
{
    const std::pair<double, double> domain{0, 100};
    struct Case {
        const char *name;
        double value;
        // Expected left edges for a label 20 wide on 200 px: the centre less 10, kept between 0
        // and 200 - 20 = 180. Value 50 gives 100 - 10 = 90; value 0 would give -10 and is held at
        // 0.
        std::optional<double> left;
    } cases[] = {
        {"centred", 50, 90},
        {"at the minimum starts at the left edge", 0, 0},
        {"at the maximum ends at the right edge", 100, 180},
        {"beyond the scale clamps", 140, 180},
        {"NaN is left out", kNaN, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ribbonLabelLeft(c.value, 20, 200, domain), c.left) << c.name;
    // A label wider than the layer stays at the left edge.
    EXPECT_EQ(ribbonLabelLeft(50, 300, 200, domain), 0.0);
}

class RibbonWidget : public vo::test::ControlsTest {
protected:
    // Two bands that meet at 50, so 10 and 90 fall on different sides and moving between them
    // changes the lit band.
    ThresholdRibbonProps props(double value, std::vector<RibbonLabel> labels = {})
    {
        return {value,
                {{0, 50, dark().ok}, {50, 100, dark().alarm}},
                dark().textPrimary,
                {},
                std::move(labels),
                QStringLiteral("Feed pump pressure")};
    }
};

TEST_F(RibbonWidget, MarkerSlidesBetweenValuesAndJumpsToOrFromNone)
{
    ThresholdRibbon ribbon(props(10), window.get());
    EXPECT_EQ(ribbon.painter().displayed, 10);
    ribbon.setProps(props(90));
    // The scale and the lit band follow the target at once; the marker slides.
    EXPECT_EQ(ribbon.painter().activeBandIndex(), 1);
    step(125);
    // Half way through, 0.875 is 1 - 0.5³, a slide that starts fast and slows down: 10 + 80 x
    // 0.875 = 80. The second 125 ms must end exactly on 90.
    EXPECT_NEAR(ribbon.painter().displayed, 10 + 80 * 0.875, 0.5);
    step(125);
    EXPECT_EQ(ribbon.painter().displayed, 90);

    ribbon.setProps(props(kNaN));
    EXPECT_TRUE(std::isnan(ribbon.painter().displayed));
    ribbon.setProps(props(40));
    // There is no position to slide from after NaN, so the marker stands at 40 at once, without a
    // step of the clock.
    EXPECT_EQ(ribbon.painter().displayed, 40);

    // With animations off the same kind of change, 40 to 60, that would slide otherwise has to be
    // finished when setProps returns.
    UiContext::current().setAnimationsDisabled(true);
    ribbon.setProps(props(60));
    EXPECT_EQ(ribbon.painter().displayed, 60);
}

TEST_F(RibbonWidget, LabelsAddTheirLayerAndTheGapStaysWhenNoneIsPlaced)
{
    ThresholdRibbon bare(props(10), window.get());
    EXPECT_EQ(bare.sizeHint().height(), 12);
    ThresholdRibbon labelled(props(10, {{50, QStringLiteral("50 bar"), std::nullopt}}), window.get());
    // 12 for the strip, 4 for the gap and more than 8 for the line of text. The exact text height
    // depends on the font, so it gets a lower bound.
    EXPECT_GT(labelled.sizeHint().height(), 12 + 4 + 8);
    // A label whose value is NaN has no place on the scale. It brings no text layer, but the
    // ribbon still counts as labelled and keeps the gap.
    ThresholdRibbon unplaced(props(10, {{kNaN, QStringLiteral("?"), std::nullopt}}), window.get());
    EXPECT_EQ(unplaced.sizeHint().height(), 12 + 4);
}

} // namespace
