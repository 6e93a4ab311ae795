// The reading model's small rules: which band holds a value, the scale a set
// of bands and samples needs, when a mapped state colour counts as lit, the
// reading's equality, hash and diagnostic text, and the presentation scope.

#include "app/design_system/components/instruments/band_math.h"
#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/ui_context.h"
#include "tests/support/non_finite.h"

#include <QApplication>
#include <QColor>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using namespace vo;

// The index cases rely on list order, so the pairs are kept in the order given. One colour serves
// for all of them because the callers of this helper compare edges and positions, not colours.
std::vector<GaugeBand> bands(std::initializer_list<std::pair<double, double>> edges)
{
    std::vector<GaugeBand> out;
    for (const auto &[from, to] : edges)
        out.push_back({from, to, QColor(QColor::fromRgb(0x22, 0xC5, 0x5E))});
    return out;
}

// The cases pin half-open bands: 50 between {0, 50} and {50, 80} goes to index 1. The exception is
// the highest upper edge, which belongs to the band ending there, so 100 gives 2 rather than
// nothing. If two bands end at that edge, the first in the list wins. A NaN edge must not spoil
// the search for the top: with {50, NaN} in the list the top is 60, and {40, 60} still holds 60.
TEST(ActiveBandIndexOf, PicksTheFirstBandHoldingTheValue)
{
    const auto three = bands({{0, 50}, {50, 80}, {80, 100}});
    struct Case {
        const char *name;
        std::vector<GaugeBand> bands;
        double value;
        std::optional<int> expected;
    } cases[] = {
        {"lower edge belongs to the upper band", three, 50, 1},
        {"top band holds its upper edge", three, 100, 2},
        {"inner edge", three, 80, 2},
        {"below every band", three, -1, std::nullopt},
        {"above the top", three, 100.5, std::nullopt},
        {"NaN", three, kNaN, std::nullopt},
        {"infinity", three, kInf, std::nullopt},
        {"overlap: first in list order", bands({{0, 60}, {40, 100}}), 50, 0},
        {"two bands end at the top", bands({{0, 100}, {50, 100}}), 100, 0},
        {"a NaN edge is ignored for the top", bands({{0, 50}, {50, kNaN}, {40, 60}}), 60, 2},
        {"no bands", {}, 5, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(activeBandIndexOf(c.bands, c.value), c.expected) << c.name;
}

// The span runs over the finite band edges, samples and value, then grows by 5 % at both ends:
// bands 0 to 100 with value 120 span 0 to 120, so the pad is 6 and the result -6 to 126. A span of
// zero width is padded by 1 instead, as 5 gives 4 to 6, and with no finite number the domain falls
// back to 0 to 1. NaN and infinite inputs are skipped, since either would ruin the minimum, the
// maximum or the pad.
TEST(BandDomainOf, TakesInEveryFiniteNumberWithPadding)
{
    struct Case {
        const char *name;
        std::vector<GaugeBand> bands;
        std::vector<double> samples;
        double value;
        std::pair<double, double> expected;
    } cases[] = {
        {"nothing finite", {}, {}, kNaN, {0, 1}},
        {"only the value", {}, {}, 5, {4, 6}},
        {"value past the bands", bands({{0, 100}}), {}, 120, {-6, 126}},
        {"samples widen it", bands({{0, 10}}), {-10, kNaN, kInf}, 5, {-11, 11}},
        {"infinite band edges are skipped", bands({{-kInf, 10}, {10, kInf}}), {}, kNaN, {9, 11}},
    };
    for (const Case &c : cases) {
        const auto [lo, hi] = bandDomainOf(c.bands, c.samples, c.value);
        EXPECT_DOUBLE_EQ(lo, c.expected.first) << c.name;
        EXPECT_DOUBLE_EQ(hi, c.expected.second) << c.name;
    }
}

// The name is judged first, ignoring surrounding spaces and letter case and with one shade prefix
// taken off; a grey, "text" or "transparent" is then unlit even on a saturated red. Other names
// leave the answer to the colour. "light-dark-gray" loses "light-" and becomes "dark-gray", which
// is not among the grey names, so the red stays lit and the grey does not. A missing colour is
// unlit whatever the name says.
TEST(MappedStateIsLit, NamesOfGreysAndSaturationDecide)
{
    const QColor red = QColor::fromRgb(0xC4, 0x16, 0x2A);
    const QColor grey = QColor::fromRgb(0x80, 0x80, 0x80);
    QColor clearRed = red;
    // Clearing the alpha keeps the red channel values, so this case differs from the lit red in
    // opacity alone.
    clearRed.setAlpha(0);
    struct Case {
        const char *name;
        std::optional<QColor> color;
        std::optional<QString> colorName;
        bool lit;
    } cases[] = {
        {"saturated red named dark-red", red, QStringLiteral("dark-red"), true},
        {"semi-dark-gray", red, QStringLiteral("semi-dark-gray"), false},
        {"super-light-grey", red, QStringLiteral("super-light-grey"), false},
        {"text", red, QStringLiteral("text"), false},
        {"padded and upper case", red, QStringLiteral("  Light-Gray "), false},
        {"transparent by name", red, QStringLiteral("transparent"), false},
        {"hex name leaves it to the colour", grey, QStringLiteral("#808080"), false},
        {"hex name of a red", red, QStringLiteral("#C4162A"), true},
        {"only one prefix is removed", red, QStringLiteral("light-dark-gray"), true},
        {"light-dark-gray on a grey", grey, QStringLiteral("light-dark-gray"), false},
        {"fully transparent colour", clearRed, std::nullopt, false},
        {"no colour", std::nullopt, QStringLiteral("red"), false},
        {"no name, saturated", red, std::nullopt, true},
        {"empty name", red, QString(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mappedStateIsLit(c.color, c.colorName), c.lit) << c.name;
}

// A fully populated reading that the tests copy and change one part at a time. The suffix carries
// spaces on both sides on purpose, to exercise the trimming in unit(). Designated initialisers
// must stay in the order in which the struct declares its fields.
InstrumentReading boilerPressure()
{
    return InstrumentReading{
        .label = QStringLiteral("Boiler pressure"),
        .text = QStringLiteral("12.6"),
        .suffix = QStringLiteral(" bar "),
        .value = 12.6,
        .family = InstrumentFamily::warning,
        .direction = InstrumentDirection::high,
        .min = 0,
        .max = 16,
        .segments = {{{0, 12, QColor::fromRgb(0x22, 0xC5, 0x5E)}, InstrumentFamily::neutral},
                     {{12, 14, QColor::fromRgb(0xFF, 0xC5, 0x3D)}, InstrumentFamily::warning},
                     {{14, 16, QColor::fromRgb(0xD6, 0x35, 0x28)}, InstrumentFamily::alarm}},
        .activeBandIndex = 2,
        .limitText = QStringLiteral("12 bar"),
        .marks = {{12, QStringLiteral("12 bar")}},
    };
}

TEST(InstrumentReading, EqualityHashAndDerivedTexts)
{
    const InstrumentReading a = boilerPressure();
    EXPECT_EQ(a.valueText(), QStringLiteral("12.6"));
    EXPECT_EQ(a.unit(), QStringLiteral("bar"));

    // The prefix joins the figure directly, with no space between, while the suffix stays out of
    // valueText() and is read through unit().
    InstrumentReading prefixed = a;
    prefixed.prefix = QStringLiteral("~");
    EXPECT_EQ(prefixed.valueText(), QStringLiteral("~12.6"));

    InstrumentReading otherMarks = a;
    otherMarks.marks = {{14, QStringLiteral("14 bar")}};
    EXPECT_NE(a, otherMarks);
    // Marks count for equality but not for the hash. That is allowed, because unequal readings may
    // share a hash; the reverse, equal readings with different hashes, would break hashed lookups.
    EXPECT_EQ(hashOf(a), hashOf(otherMarks));

    InstrumentReading nan1 = a;
    nan1.value = kNaN;
    nan1.noData = true;
    InstrumentReading nan2 = nan1;
    // NaN compares unequal to itself, so a plain field comparison would make two identical no-data
    // readings differ. Negating it also flips the sign bit, which means a hash taken over the raw
    // bits would differ too; equality and hash both have to treat the two as one value.
    nan2.value = -kNaN;
    EXPECT_EQ(nan1, nan2);
    EXPECT_EQ(hashOf(nan1), hashOf(nan2));
    EXPECT_NE(a, nan1);

    // A change of band colour alone must make the reading differ, or a view that compares readings
    // would keep the old colour. The hash takes the colour in as well, unlike the marks.
    InstrumentReading recoloured = a;
    recoloured.segments[1].band.color = QColor::fromRgb(0xFF, 0x98, 0x30);
    EXPECT_NE(a, recoloured);
    EXPECT_NE(hashOf(a), hashOf(recoloured));

    InstrumentReading moved = a;
    moved.activeBandIndex = 1;
    EXPECT_NE(a, moved);
}

TEST(InstrumentReading, DiagnosticTexts)
{
    InstrumentReading r = boilerPressure();
    // Flags that are off leave no trace in the text, the padded suffix appears trimmed, and whole
    // numbers keep one decimal, as in 16.0.
    EXPECT_EQ(diagnosticText(r), QStringLiteral("InstrumentReading(Boiler pressure: \"12.6\" bar "
                                                "InstrumentFamily.warning InstrumentDirection.high "
                                                "active=2 domain=[0.0, 16.0])"));

    InstrumentReading flagged = r;
    // Turning on all five flags at once pins their order in the text, between the direction and
    // the active index. The optional fields reset below must print as null rather than as a zero
    // that could be mistaken for a real bound.
    flagged.outer = flagged.mapped = flagged.noData = flagged.stale = flagged.pegged = true;
    flagged.activeBandIndex.reset();
    flagged.min.reset();
    flagged.max.reset();
    EXPECT_TRUE(diagnosticText(flagged).endsWith(QStringLiteral(
        "InstrumentDirection.high outer mapped noData stale pegged active=null domain=[null, null])")));

    EXPECT_EQ(diagnosticText(
                  InstrumentSegment{{0, 50, QColor::fromRgb(0x5E, 0x6C, 0x76)}, InstrumentFamily::neutral}),
              QStringLiteral("InstrumentSegment([0.0, 50.0) InstrumentFamily.neutral)"));
    // The notation shows the half-open range and leaves the colour out, so an invalid QColor makes
    // no difference. Decimals are kept as needed: 2.25 is not rounded to one place.
    EXPECT_EQ(diagnosticText(InstrumentSegment{{-0.5, 2.25, QColor()}, InstrumentFamily::alarm}),
              QStringLiteral("InstrumentSegment([-0.5, 2.25) InstrumentFamily.alarm)"));
    EXPECT_EQ(diagnosticText(InstrumentForm::phone), QStringLiteral("InstrumentForm.phone"));
    EXPECT_EQ(diagnosticText(InstrumentDensity::comfortable),
              QStringLiteral("InstrumentDensity.comfortable"));
}

// The widgets form one chain, grid, tile, panel, inner, innerChild, with the scopes set on tile
// and inner. A lookup walks up to the nearest scope, and a listener is told when the presentation
// it would find has changed, not whenever some scope is touched.
TEST(InstrumentPresentationScope, NearestScopeWinsAndDependantsHearRealChanges)
{
    ScopedUiContext ui;
    QWidget grid;
    auto *tile = new QWidget(&grid);
    auto *panel = new QWidget(tile);
    auto *inner = new QWidget(panel);
    auto *innerChild = new QWidget(inner);

    EXPECT_FALSE(InstrumentPresentationScope::maybeOf(panel));

    int panelHeard = 0;
    int innerHeard = 0;
    // Both listeners register before a scope exists, so the first provide() has to reach
    // dependants that found nothing at the time.
    InstrumentPresentationScope::onChanged(panel, [&] { ++panelHeard; });
    InstrumentPresentationScope::onChanged(innerChild, [&] { ++innerHeard; });

    InstrumentPresentationScope::provide(tile, {InstrumentDensity::comfortable, false});
    EXPECT_EQ(InstrumentPresentationScope::maybeOf(panel),
              (InstrumentPresentation{InstrumentDensity::comfortable, false}));
    EXPECT_EQ(panelHeard, 1);
    EXPECT_EQ(innerHeard, 1);

    // The same presentation again is no change.
    InstrumentPresentationScope::provide(tile, {InstrumentDensity::comfortable, false});
    EXPECT_EQ(panelHeard, 1);

    // A closer scope shadows the outer one for its subtree.
    InstrumentPresentationScope::provide(inner, {InstrumentDensity::compact, true});
    EXPECT_EQ(InstrumentPresentationScope::maybeOf(innerChild),
              (InstrumentPresentation{InstrumentDensity::compact, true}));
    EXPECT_EQ(panelHeard, 1);
    EXPECT_EQ(innerHeard, 2);
    // The outer change reaches panel, but innerChild still resolves to the scope on inner, so its
    // count stays at 2.
    InstrumentPresentationScope::provide(tile, {InstrumentDensity::comfortable, true});
    EXPECT_EQ(panelHeard, 2);
    EXPECT_EQ(innerHeard, 2);

    // Without its own scope, innerChild falls back to what tile now provides, {comfortable, true}.
    // That differs from {compact, true}, so it counts as a change.
    InstrumentPresentationScope::remove(inner);
    EXPECT_EQ(InstrumentPresentationScope::maybeOf(innerChild),
              (InstrumentPresentation{InstrumentDensity::comfortable, true}));
    EXPECT_EQ(innerHeard, 3);

    // A dependant that is gone hears nothing and costs nothing.
    delete inner;
    // Deleting inner also deleted its child innerChild, and with it the second listener's widget.
    // Removing the last scope takes panel from a presentation to none, which is a change too and
    // brings its count to 3.
    InstrumentPresentationScope::remove(tile);
    EXPECT_EQ(panelHeard, 3);
    EXPECT_FALSE(InstrumentPresentationScope::maybeOf(panel));
}

} // namespace
