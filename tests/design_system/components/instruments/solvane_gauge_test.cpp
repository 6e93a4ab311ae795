// The gauge: its state, colour, band and layout rules as tables, the dial
// painted into an image (where the arc ends, which band is lit, the track of a
// gauge without value), the overflow chevrons found by key, the spoken value,
// and the value tween on the manual animation clock.

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/instruments/solvane_gauge.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/ui_context.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/non_finite.h"

#include <QAccessible>
#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace vo;
using vo::test::colorNear;
using vo::test::over;
using vo::test::pixelAt;

// The rules here are free functions of plain numbers and enums, so tables of cases reach them
// without a window, a theme or a clock.
TEST(GaugeRules, EffectiveStateClampAndActiveBands)
{
    // A value that is not finite overrides the requested state with noData, since there is nothing
    // to show; loading is the exception and survives NaN. A finite value leaves the state as
    // asked, even when the caller asks for noData next to a usable 3.
    EXPECT_EQ(gaugeEffectiveState(kNaN, GaugeState::normal), GaugeState::noData);
    EXPECT_EQ(gaugeEffectiveState(kInf, GaugeState::alarm), GaugeState::noData);
    EXPECT_EQ(gaugeEffectiveState(kNaN, GaugeState::loading), GaugeState::loading);
    EXPECT_EQ(gaugeEffectiveState(3, GaugeState::stale), GaugeState::stale);
    EXPECT_EQ(gaugeEffectiveState(3, GaugeState::noData), GaugeState::noData);

    // NaN and infinity both land on min: infinity in 10..100 gives 10, not 100. A range with max
    // at or below min also gives min, so 50 in 10..5 is 10. The results are one of the inputs
    // unchanged, which is why an exact comparison holds.
    struct ClampCase {
        double value, min, max, expected;
    } clamps[] = {{50, 0, 100, 50},    {120, 0, 100, 100}, {-5, 0, 100, 0}, {kNaN, 10, 100, 10},
                  {kInf, 10, 100, 10}, {50, 10, 10, 10},   {50, 10, 5, 10}};
    for (const ClampCase &c : clamps)
        EXPECT_EQ(gaugeClamp(c.value, c.min, c.max), c.expected)
            << c.value << " in " << c.min << ".." << c.max;
    // An empty range is widened to a span of one, here 10..11, so that a fraction of the range
    // never divides by zero. A proper range keeps its max.
    EXPECT_EQ(gaugeEffectiveMax(10, 10), 11);
    EXPECT_EQ(gaugeEffectiveMax(0, 100), 100);

    // A band holds its lower edge but not its upper one, so at a limit shared by two bands just
    // the upper band lights. The end of the axis is the exception: 100 still belongs to 50..100.
    // The value is limited to the axis before the test, so 130 counts as 100, which lies inside
    // 80..120 but below 110..120.
    struct BandCase {
        const char *name;
        GaugeBand band;
        double value;
        bool active;
    } bandCases[] = {
        {"inside", {0, 50, {}}, 25, true},
        {"upper edge is open", {0, 50, {}}, 50, false},
        {"top band holds the top", {50, 100, {}}, 100, true},
        {"value past the max counts as the max", {80, 120, {}}, 130, true},
        {"band above the max never holds it", {110, 120, {}}, 130, false},
        {"no value", {0, 100, {}}, kNaN, false},
    };
    for (const BandCase &c : bandCases)
        EXPECT_EQ(gaugeBandIsActive(c.band, c.value, 0, 100), c.active) << c.name;

    // Overflow looks at the raw value, before any limiting to the range. Infinity gives none
    // although it exceeds 100, in step with the state rule above that treats it as no data.
    EXPECT_EQ(gaugeOverflowOf(101, 0, 100), GaugeOverflow::high);
    EXPECT_EQ(gaugeOverflowOf(-1, 0, 100), GaugeOverflow::low);
    EXPECT_EQ(gaugeOverflowOf(kInf, 0, 100), GaugeOverflow::none);
    // An empty range still compares with the raw ends.
    EXPECT_EQ(gaugeOverflowOf(5, 10, 10), GaugeOverflow::low);
    // The text is the type's name, a dot and the enumerator's name; overloads on the enum type
    // serve both calls.
    EXPECT_EQ(diagnosticText(GaugeState::noData), QStringLiteral("GaugeState.noData"));
    EXPECT_EQ(diagnosticText(SolvaneGaugeSize::micro), QStringLiteral("SolvaneGaugeSize.micro"));
}

// Each row is checked in the three appearances, because the expected colours are read from that
// appearance's own set.
TEST(GaugeRules, ColoursFollowThePaletteAndState)
{
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const VorantisColors &c = VorantisColors::forAppearance(mode);
        const QColor custom = c.info;
        // Under the parity palette the state picks the arc and its text. Under the custom palette
        // an alarm does not change the colour, but stale still applies: the arc keeps its hue at
        // 0.85 alpha while the text drops to the noData colour.
        struct Case {
            const char *name;
            GaugePalette palette;
            GaugeState state;
            QColor arc;
            QColor text;
        } cases[] = {
            {"warning", GaugePalette::parity, GaugeState::warning, c.warning, c.warningText},
            {"alarm", GaugePalette::parity, GaugeState::alarm, c.alarm, c.alarmText},
            {"normal", GaugePalette::parity, GaugeState::normal, c.okDeep, textGradeOf(c.ok, c.surface)},
            {"stale", GaugePalette::parity, GaugeState::stale, withAlpha(c.okDeep, 0.85), c.noData},
            {"custom", GaugePalette::custom, GaugeState::alarm, custom, textGradeOf(custom, c.surface)},
            {"custom stale", GaugePalette::custom, GaugeState::stale, withAlpha(custom, 0.85), c.noData},
        };
        for (const Case &k : cases) {
            // The custom colour goes in on each call, so the parity rows also prove that it is
            // ignored there.
            const GaugeColors got = gaugeColorsFor(c, k.palette, custom, k.state);
            // Comparing rgba() reduces both sides to 8 bits a channel. QColor's own equality also
            // compares the finer stored components and the colour spec, which can differ for
            // colours that paint alike.
            EXPECT_EQ(got.arc.rgba(), k.arc.rgba()) << k.name << " in " << int(mode);
            EXPECT_EQ(got.text.rgba(), k.text.rgba()) << k.name << " in " << int(mode);
        }
    }
}

TEST(GaugeRules, FormFollowsTheSpaceGiven)
{
    // The input holds the size, the width and height on offer, the height of the value lockup and
    // the height of a range label; infinity means unbounded. A lockup of 60 in a ring of 100
    // leaves 40, so labels of 20 fit twice and labels of 21 do not. Limits are inclusive: a slot
    // of 59 is too low for a lockup of 60, while 84 in a ring of 84 still fits.
    struct Case {
        const char *name;
        SolvaneGaugeLayoutInput in;
        SolvaneGaugeForm form;
        double diameter;
        bool labels;
    } cases[] = {
        {"micro is always inline",
         {SolvaneGaugeSize::micro, kInf, kInf, 20, 12},
         SolvaneGaugeForm::inlineRow,
         0,
         false},
        {"unbounded: nominal ring",
         {SolvaneGaugeSize::l, kInf, kInf, 60, 12},
         SolvaneGaugeForm::ring,
         180,
         true},
        {"narrow width shrinks the ring",
         {SolvaneGaugeSize::m, 100, kInf, 40, 12},
         SolvaneGaugeForm::ring,
         100,
         true},
        {"low slot: ring at its height, no labels",
         {SolvaneGaugeSize::l, 300, 100, 60, 21},
         SolvaneGaugeForm::ring,
         100,
         false},
        {"low slot with room for labels",
         {SolvaneGaugeSize::l, 300, 100, 60, 20},
         SolvaneGaugeForm::ring,
         100,
         true},
        {"lower than the lockup: inline",
         {SolvaneGaugeSize::l, 300, 59, 60, 12},
         SolvaneGaugeForm::inlineRow,
         0,
         false},
        {"no width: inline", {SolvaneGaugeSize::s, 0, 200, 30, 12}, SolvaneGaugeForm::inlineRow, 0, false},
        {"small ring fits exactly",
         {SolvaneGaugeSize::s, 200, 200, 84, 13},
         SolvaneGaugeForm::ring,
         84,
         false},
    };
    for (const Case &c : cases) {
        const SolvaneGaugeLayout got = solvaneGaugeLayoutFor(c.in);
        EXPECT_EQ(got.form, c.form) << c.name;
        // The 0 in the inline rows is a filler: an inline form is not held to a diameter.
        if (c.form == SolvaneGaugeForm::ring) {
            EXPECT_DOUBLE_EQ(got.diameter, c.diameter) << c.name;
        }
        EXPECT_EQ(got.minMaxLabels, c.labels) << c.name;
    }
}

// A point on the dial at a fraction of its sweep and a radius.
QPointF onDial(const QRectF &box, double fraction, double radius)
{
    // Fraction 0 is the start of the sweep and 1 its end. Image y grows downwards, so a growing
    // angle runs clockwise on screen and the sine needs no change of sign.
    const double a = (kGaugeStartAngle + kGaugeSweepAngle * fraction) * std::numbers::pi / 180;
    return box.center() + QPointF(std::cos(a) * radius, std::sin(a) * radius);
}

// Calls the dial's paint function directly, without a gauge widget, so a test can set value,
// displayed value and state independently of each other.
class GaugeDial : public vo::test::ControlsTest {
protected:
    QImage paint(const SolvaneGaugeDialPaint &ctx, const QColor &ground)
    {
        // One pixel per unit and no offset: a point in the box is also the pixel to probe. This
        // holds while the box starts at 0, 0.
        QImage image(int(ctx.box.width()), int(ctx.box.height()), QImage::Format_ARGB32_Premultiplied);
        // The ground is opaque so that translucent parts blend into a colour the tests can work
        // out.
        image.fill(ground);
        QPainter p(&image);
        paintSolvaneGaugeDial(p, ctx);
        return image;
    }
};

TEST_F(GaugeDial, ArcEndsAtTheValueAndTheHoldingBandIsLit)
{
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        const ThemePtr theme = vorantisTheme(mode);
        const auto &c = *theme->colors;
        const auto &dv = *theme->dataViz;
        SolvaneGaugeDialPaint ctx;
        ctx.theme = theme;
        ctx.box = QRectF(0, 0, 200, 200);
        // The nominal diameter differs from the box on purpose of the probes below: their radii
        // follow the box, whose radius is 100, and not the nominal 90.
        ctx.nominalDiameter = 180;
        ctx.min = 0;
        ctx.max = 100;
        ctx.bands = {{0, 50, c.ok}, {50, 100, c.alarm}};
        // The value picks the lit band and the displayed value sets the end of the arc. They
        // differ so that a mix-up shows: by the displayed 50 the second band would be lit, and by
        // the value 25 the arc would stop right at the first probe.
        ctx.value = 25;
        ctx.displayed = 50;
        ctx.effectiveState = GaugeState::normal;
        ctx.arcColor = c.okDeep;
        const QImage image = paint(ctx, c.surface);

        // Both radii run along the middle of their stroke, clear of the smoothed edges. The
        // track's outer radius is 84 and its width 10.92, giving 78.54; the band ring's outer
        // radius is 95 and its width 8.55, giving 90.725.
        const double track = 0.84 * 100 - 0.13 * 84 / 2;
        const double ring = 0.95 * 100 - 0.09 * 95 / 2;
        EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.25, track)), c.okDeep)) << int(mode);
        EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.75, track)), dv.gaugeTrack)) << int(mode);
        EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.25, ring)), c.ok)) << int(mode);
        // An unlit band is its own colour at the theme's band opacity, so the expected pixel is
        // that colour laid over the surface.
        QColor faded = c.alarm;
        faded.setAlphaF(dv.bandOpacity);
        EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.75, ring)), over(faded, c.surface)))
            << int(mode);
        // The opening at the foot stays empty.
        EXPECT_TRUE(colorNear(pixelAt(image, QPointF(100, 100 + track)), c.surface)) << int(mode);
        // The boundary tick where the second band starts.
        EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.5, 0.95 * 100 - 2)), dv.marker, 40))
            << int(mode);
    }
}

TEST_F(GaugeDial, NoValueShowsTheBareTrackAndAnEmptyRangeNoArc)
{
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    const auto &c = *theme->colors;
    SolvaneGaugeDialPaint ctx;
    ctx.theme = theme;
    ctx.box = QRectF(0, 0, 200, 200);
    ctx.nominalDiameter = 180;
    ctx.bands = {{0, 1, c.ok}};
    // NaN with noData is what separates this track from the one below: here the probe expects the
    // plain track colour, not the gauge track colour.
    ctx.value = kNaN;
    ctx.displayed = 0;
    ctx.effectiveState = GaugeState::noData;
    ctx.arcColor = c.okDeep;
    const double track = 0.84 * 100 - 0.13 * 84 / 2;
    const double ring = 0.95 * 100 - 0.09 * 95 / 2;
    QImage image = paint(ctx, c.surface);
    EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.1, track)), c.track));
    QColor faded = c.ok;
    faded.setAlphaF(theme->dataViz->bandOpacity);
    // NaN lies in no band, so even a band that spans the probe stays faded.
    EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.5, ring)), over(faded, c.surface)));

    // max <= min: the axes span [min, min + 1] and the arc is empty for any value.
    ctx.min = ctx.max = 10;
    // The value equals min, which is fraction 0 of the widened axis 10..11.
    ctx.value = ctx.displayed = 10;
    ctx.effectiveState = GaugeState::normal;
    image = paint(ctx, c.surface);
    // The probe sits just past the start of the sweep, where even a short stray arc would cover
    // it.
    EXPECT_TRUE(colorNear(pixelAt(image, onDial(ctx.box, 0.05, track)), theme->dataViz->gaugeTrack));
}

class GaugeWidget : public vo::test::ControlsTest {
protected:
    // The shared baseline: the bands meet at 80, so 40 is in the ok band and 90 in the alarm band.
    // The unit carries its own leading space, and the accent colour has no effect on the arc while
    // the palette is parity.
    SolvaneGaugeProps props(double value, SolvaneGaugeSize size = SolvaneGaugeSize::m)
    {
        SolvaneGaugeProps p;
        p.value = value;
        // A value that is not finite gets an empty text, so what is spoken for it must come from
        // the state.
        p.valueText = std::isfinite(value) ? QString::number(value) : QString();
        p.unit = QStringLiteral(" bar");
        p.min = 0;
        p.max = 100;
        p.bands = {{0, 80, colors().ok}, {80, 100, colors().alarm}};
        p.color = colors().accent;
        p.state = GaugeState::normal;
        p.palette = GaugePalette::parity;
        p.size = size;
        p.semanticLabel = QStringLiteral("Boiler pressure");
        return p;
    }
    // These are the dark colours whatever theme the window has, so a test that compares pixels
    // with them needs a dark window.
    const VorantisColors &colors() const { return VorantisColors::dark(); }
};

TEST_F(GaugeWidget, ChevronsShowOffTheRangeInTheRingOnly)
{
    struct Case {
        const char *name;
        double value;
        QSize size;
        bool high;
        bool low;
    } cases[] = {
        {"in range", 50, {200, 200}, false, false},
        {"above", 120, {200, 200}, true, false},
        {"below", -3, {200, 200}, false, true},
        {"no value", kNaN, {200, 200}, false, false},
        {"inline form has none", 120, {300, 30}, false, false},
    };
    // The window must be shown first: isVisible() is false for a child whose ancestors are hidden,
    // and the chevron checks would then fail.
    showWindow();
    for (const Case &c : cases) {
        // The window is the parent, but the pointer deletes the gauge at the end of each turn; a
        // deleted widget removes itself from its parent, so it is not freed twice.
        auto gauge = std::make_unique<SolvaneGauge>(props(c.value), window.get());
        gauge->resize(c.size);
        gauge->show();
        // Both chevrons exist in each form and are merely shown or hidden, so the lookup must
        // succeed even for the inline gauge.
        QWidget *high = vo::test::findByKey(gauge.get(), QStringLiteral("solvane-gauge-overflow-high"));
        QWidget *low = vo::test::findByKey(gauge.get(), QStringLiteral("solvane-gauge-overflow-low"));
        ASSERT_TRUE(high && low);
        EXPECT_EQ(high->isVisible(), c.high) << c.name;
        EXPECT_EQ(low->isVisible(), c.low) << c.name;
        if (!c.high && !c.low)
            continue;
        // 10 px square, its foot 0.1 d above the dial's foot, 0.1 d in from its side.
        const QRectF dial = gauge->dialRect();
        const QWidget *chevron = c.high ? high : low;
        EXPECT_NEAR(chevron->height(), 10, 1) << c.name;
        // QRect's bottom() and right() are the last pixel inside, one less than the true edge,
        // hence the + 1; left() needs none. For a dial 128 wide the inset is 12.8, and whole-pixel
        // geometry accounts for the tolerance of 1.
        EXPECT_NEAR(chevron->geometry().bottom() + 1, dial.bottom() - 0.1 * dial.width(), 1) << c.name;
        if (c.high)
            EXPECT_NEAR(chevron->geometry().right() + 1, dial.right() - 0.1 * dial.width(), 1) << c.name;
        else
            EXPECT_NEAR(chevron->geometry().left(), dial.left() + 0.1 * dial.width(), 1) << c.name;
        const QImage image = gauge->grab().toImage();
        const QPointF centre = QRectF(chevron->geometry()).center();
        // The triangle is filled in the arc colour.
        EXPECT_TRUE(colorNear(pixelAt(image, centre), colors().okDeep, 30)) << c.name;
    }
}

TEST_F(GaugeWidget, FormFollowsItsSlotAndSpeaksItsValue)
{
    showWindow();
    SolvaneGauge gauge(props(42), window.get());
    gauge.show();
    gauge.resize(300, 200);
    EXPECT_EQ(gauge.currentLayout().form, SolvaneGaugeForm::ring);
    // Spare room does not enlarge the ring: a slot of 300 by 200 still gives 128.
    EXPECT_DOUBLE_EQ(gauge.currentLayout().diameter, 128);
    gauge.resize(300, 24);
    EXPECT_EQ(gauge.currentLayout().form, SolvaneGaugeForm::inlineRow);
    // The dial yields to the value line, the line stays within width - 28.
    EXPECT_LE(gauge.dialRect().height(), 24);
    // The least width is more than the fixed 28 because the text adds to it, and it grows with the
    // digits. A unit of blanks measures as no unit at all.
    const double minWidth =
        SolvaneGauge::minInlineWidth(&gauge, QStringLiteral("42"), QStringLiteral(" bar"));
    EXPECT_GT(minWidth, 28);
    EXPECT_LT(minWidth,
              SolvaneGauge::minInlineWidth(&gauge, QStringLiteral("42000"), QStringLiteral(" bar")));
    EXPECT_DOUBLE_EQ(SolvaneGauge::minInlineWidth(&gauge, QStringLiteral("42"), QStringLiteral("  ")),
                     SolvaneGauge::minInlineWidth(&gauge, QStringLiteral("42"), QString()));

    // Qt owns and caches this interface, so it is not deleted here. It is fetched once and read
    // again after each setProps, which shows that the spoken value follows the current props.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&gauge);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Boiler pressure"));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("42 bar"));

    SolvaneGaugeProps blank = props(42);
    blank.unit = QStringLiteral("  ");
    gauge.setProps(blank);
    // Speech keeps the blanks that the width measurement ignores.
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("42  "));
    gauge.setProps(props(kNaN));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("no data"));
    // The same NaN is now spoken as loading, because loading outlives a missing value in the
    // effective state.
    SolvaneGaugeProps loading = props(kNaN);
    loading.state = GaugeState::loading;
    gauge.setProps(loading);
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("loading"));
}

TEST_F(GaugeWidget, MeasuresWithTheThemeOfWhereItEndsUp)
{
    // Built inside a loose container that is placed in a high-contrast window
    // later: its text must be measured with that window's larger type.
    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    // The box has no parent yet, so the gauge inside cannot see the window's theme.
    auto *box = new QWidget;
    auto *moved = new SolvaneGauge(props(42, SolvaneGaugeSize::micro), box);
    // Asking for the size before the move matters: a measurement kept from here would be out of
    // date once the box joins the window.
    const QSize before = moved->sizeHint();
    // The window now owns the box and, through it, the gauge, so neither needs deleting here.
    box->setParent(window.get());
    auto *fresh = new SolvaneGauge(props(42, SolvaneGaugeSize::micro), window.get());
    EXPECT_EQ(moved->sizeHint(), fresh->sizeHint());
    // Without this check the equality above would also hold if both themes measured alike.
    EXPECT_GT(fresh->sizeHint().width(), before.width());
}

TEST_F(GaugeWidget, ValueTweensFromWhereTheArcStands)
{
    SolvaneGauge gauge(props(0), window.get());
    // A new gauge stands at its value at once; there is no tween from zero on creation.
    EXPECT_EQ(gauge.displayedValue(), 0);
    // This starts the tween, and step() then moves it by advancing the manual clock, so no real
    // time passes.
    gauge.setProps(props(100));
    step(125);
    // Ease-out cubic at half time: 1 - 0.5^3 of the way.
    EXPECT_NEAR(gauge.displayedValue(), 87.5, 0.5);
    // Interrupted: the new tween starts from where the arc is.
    gauge.setProps(props(0));
    // No step has run since the change, so this reads the starting point of the new tween. A
    // restart from 100 or a jump to 0 would fail here.
    EXPECT_NEAR(gauge.displayedValue(), 87.5, 0.5);
    // A step of the full duration lands on the target itself, so the next check can be exact.
    step(250);
    EXPECT_EQ(gauge.displayedValue(), 0);
    // Off the range: the arc stops at the end.
    gauge.setProps(props(250));
    step(250);
    EXPECT_EQ(gauge.displayedValue(), 100);

    // With animations off the value jumps without a step, and no tween may stay subscribed to the
    // clock.
    UiContext::current().setAnimationsDisabled(true);
    gauge.setProps(props(30));
    EXPECT_EQ(gauge.displayedValue(), 30);
    EXPECT_EQ(UiContext::current().animationClock().subscriberCount(), 0);
}

// A gauge keeps its dial faces between paints. Painted again after a change of
// value (into the other band and back, out of the range, to no value), of state, of
// size or of offset, it must look as a gauge built with the new settings does,
// and the kept face as the dial painted in one go does, to a step of rounding.
TEST_F(GaugeWidget, RepaintedAfterAChangeLooksAsAFreshGauge)
{
    // The kept gauge would otherwise be in mid-tween after setProps while a fresh one already
    // stands at its value, and the images could not match.
    UiContext::current().setAnimationsDisabled(true);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    const auto render = [](SolvaneGauge &g, QPoint at, double dpr) {
        // 200 by 200 logical pixels hold the largest slot, 170 by 171 at an offset of 3, and the
        // image grows with the pixel ratio.
        QImage image(QSize(200, 200) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(24, 27, 31));
        QPainter p(&image);
        // DrawChildren without the window background flag leaves the ground colour in place, as
        // the dial painted alone has it.
        g.render(&p, at, QRegion(), QWidget::DrawChildren);
        return image;
    };
    struct Step {
        const char *name;
        SolvaneGaugeProps props;
        QSize size;
        QPoint at;
        double dpr;
    };
    SolvaneGaugeProps stale = props(40);
    stale.state = GaugeState::stale;
    // The order is part of the test: each row starts from what the row before left in the gauge,
    // so a row moved or inserted changes which transition is tried.
    const Step steps[] = {
        {"first paint", props(40), {150, 150}, {3, 3}, 1},
        {"into the alarm band", props(90), {150, 150}, {3, 3}, 1},
        // Back and forth at the limit: each time the other kept face.
        {"back out of the alarm band", props(40), {150, 150}, {3, 3}, 1},
        {"into it again", props(90), {150, 150}, {3, 3}, 1},
        {"past the range", props(250), {150, 150}, {3, 3}, 1},
        {"no value", props(kNaN), {150, 150}, {3, 3}, 1},
        {"stale", stale, {150, 150}, {3, 3}, 1},
        // The same dial centred in a wider slot: the kept face moves with it.
        {"wider slot", props(40), {170, 150}, {3, 3}, 1},
        {"taller slot", props(40), {170, 171}, {3, 3}, 1},
        {"smaller", props(40), {121, 97}, {3, 3}, 1},
        {"moved", props(40), {121, 97}, {10, 7}, 1},
        {"pixel ratio 2", props(40), {121, 97}, {10, 7}, 2},
    };
    // Lives through all steps, whereas the fresh gauge below is built anew in each and has no
    // earlier face to reuse.
    SolvaneGauge kept(props(0), window.get());
    for (const Step &step : steps) {
        kept.setProps(step.props);
        kept.resize(step.size);
        const QImage again = render(kept, step.at, step.dpr);
        SolvaneGauge fresh(step.props, window.get());
        fresh.resize(step.size);
        // Compared pixel for pixel with no tolerance, since both images come from the same widget
        // code.
        EXPECT_EQ(again, render(fresh, step.at, step.dpr)) << step.name;

        // The dial alone, painted in one go where the gauge put it.
        SolvaneGaugeDialPaint dial;
        dial.theme = vorantisTheme(AppearanceMode::dark);
        dial.box = kept.dialRect();
        // Taken from the size setting, not from the laid-out box: in a slot of 121 by 97 the box
        // shrinks and this stays.
        dial.nominalDiameter = solvaneGaugeGeometryFor(step.props.size, 1.0).diameter;
        dial.min = step.props.min;
        dial.max = step.props.max;
        dial.bands = step.props.bands;
        dial.value = step.props.value;
        // Read back from the gauge because it is already limited to the range: for a value of 250
        // it is 100, while the raw 250 still goes in as the value.
        dial.displayed = kept.displayedValue();
        dial.effectiveState = gaugeEffectiveState(step.props.value, step.props.state);
        dial.arcColor =
            gaugeColorsFor(colors(), step.props.palette, step.props.color, dial.effectiveState).arc;
        QImage whole(QSize(200, 200) * step.dpr, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(step.dpr);
        whole.fill(QColor(24, 27, 31));
        {
            QPainter p(&whole);
            // The painter already scales by the pixel ratio, so the offset is in logical pixels,
            // as in the gauge's own render.
            p.translate(step.at);
            paintSolvaneGaugeDial(p, dial);
        }
        int off = 0;
        // Walks the physical pixels and maps each centre back into gauge coordinates. At ratio 2
        // and offset 10, 7 the pixel 26, 14 becomes 26.5 / 2 - 10 = 3.25 and 14.5 / 2 - 7 = 0.25.
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                // Only where the dial alone decides the pixel: not the value in the
                // middle, nor the range labels and chevrons along the bottom.
                const QPointF logical = QPointF(x + 0.5, y + 0.5) / step.dpr - QPointF(step.at);
                const double r = dial.box.width() / 2;
                // The track's inner edge lies at about 0.73 of the radius, so leaving out the
                // inner 0.6 removes the value text but keeps the whole width of track and bands.
                if (QLineF(logical, dial.box.center()).length() < 0.6 * r ||
                    logical.y() > dial.box.center().y() + 0.5 * r)
                    continue;
                // Mismatches are counted, so a wrong face reports once for its step instead of
                // once per pixel.
                if (!colorNear(again.pixelColor(x, y), whole.pixelColor(x, y), 2))
                    ++off;
            }
        EXPECT_EQ(off, 0) << step.name;
    }
}

} // namespace
