// The closed value axis of a reading: where its ends come from and how the
// threshold steps cut it into bands.

#include "app/rendering/readings/band_domain.h"
#include "tests/support/non_finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace vo;

// A step without a value is the base step: its band runs from the lower end of the axis up to the
// first numbered step.
ThresholdStep step(const char *color, std::optional<double> value = std::nullopt)
{
    return ThresholdStep{QString::fromLatin1(color), value};
}

// Red and orange grade as alarm and warning. Every other name falls through to neutral, so green
// and blue steps differ here by colour and step index, not by family.
SafetyFamily familyByName(const QString &name)
{
    return name == QLatin1String("red")      ? SafetyFamily::alarm
           : name == QLatin1String("orange") ? SafetyFamily::warning
                                             : SafetyFamily::neutral;
}

QColor colorByName(const QString &name)
{
    return QColor(name);
}

// Takes min before max, as the expectations are written, and swaps them for resolveBandDomain,
// which wants max first. Both are optional doubles, so a mix-up would still compile. An argument
// left out stands for an end the author did not set.
std::optional<BandDomain> domainOf(std::vector<ThresholdStep> steps, std::optional<double> min = std::nullopt,
                                   std::optional<double> max = std::nullopt,
                                   ThresholdsMode mode = ThresholdsMode::absolute,
                                   std::optional<QString> unit = std::nullopt)
{
    return resolveBandDomain(familyByName, max, min, mode, colorByName, steps, unit);
}

struct DomainCase {
    const char *what;
    std::optional<BandDomain> domain;
    double min, max;
    DomainEndSource minSource, maxSource;
    // The bands need not cover the whole axis: a single step at zero without a base step leaves
    // the stretch from -1 to 0 without a band.
    std::vector<std::pair<double, double>> bands;
};

TEST(BandDomain, EndsComeFromAuthorUnitOrThresholds)
{
    using S = DomainEndSource;
    // The inferred ends fit a padding of one quarter. Steps at -10 and 50 span 60, so the lower
    // end is -10 - 15 = -25; the upper end then pads the span from there, 50 + 75 / 4 = 68.75. A
    // lone step at 80 keeps zero as its lower end and gets 80 + 80 / 4 = 100. In percentage mode a
    // step is a share of the axis, so 80 on 0 to 200 cuts at 160.
    const DomainCase cases[] = {
        {"percent unit",
         domainOf({step("green"), step("red", 80)}, {}, {}, ThresholdsMode::absolute, "percent"),
         0,
         100,
         S::unit,
         S::unit,
         {{0, 80}, {80, 100}}},
        {"percentunit with authored max",
         domainOf({step("green"), step("red", 0.8)}, {}, 2, ThresholdsMode::absolute, "percentunit"),
         0,
         2,
         S::unit,
         S::authored,
         {{0, 0.8}, {0.8, 2}}},
        {"inferred from one positive step",
         domainOf({step("green"), step("red", 80)}),
         0,
         100,
         S::inferred,
         S::inferred,
         {{0, 80}, {80, 100}}},
        {"inferred around a negative step",
         domainOf({step("blue"), step("green", -10), step("red", 50)}),
         -25,
         68.75,
         S::inferred,
         S::inferred,
         {{-25, -10}, {-10, 50}, {50, 68.75}}},
        {"single step at zero",
         domainOf({step("green", 0)}),
         -1,
         0.25,
         S::inferred,
         S::inferred,
         {{0, 0.25}}},
        {"base step with authored ends",
         domainOf({step("green")}, 0, 10),
         0,
         10,
         S::authored,
         S::authored,
         {{0, 10}}},
        {"percentage mode",
         domainOf({step("green"), step("red", 80)}, 0, 200, ThresholdsMode::percentage),
         0,
         200,
         S::authored,
         S::authored,
         {{0, 160}, {160, 200}}},
        {"step above the axis",
         domainOf({step("green"), step("red", 150)}, 0, 100),
         0,
         100,
         S::authored,
         S::authored,
         {{0, 100}}},
    };
    for (const auto &c : cases) {
        // The ASSERT checks stop the test before an empty domain is dereferenced or a missing
        // segment is indexed.
        ASSERT_TRUE(c.domain) << c.what;
        EXPECT_DOUBLE_EQ(c.domain->min, c.min) << c.what;
        EXPECT_DOUBLE_EQ(c.domain->max, c.max) << c.what;
        EXPECT_EQ(c.domain->minSource, c.minSource) << c.what;
        EXPECT_EQ(c.domain->maxSource, c.maxSource) << c.what;
        ASSERT_EQ(c.domain->segments.size(), c.bands.size()) << c.what;
        for (size_t i = 0; i < c.bands.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.domain->segments[i].start, c.bands[i].first) << c.what << " band " << i;
            EXPECT_DOUBLE_EQ(c.domain->segments[i].end, c.bands[i].second) << c.what << " band " << i;
        }
    }
}

TEST(BandDomain, NoAxisWhenTheEndsCannotBeClosed)
{
    // The base step carries no number from which an end could be inferred.
    EXPECT_FALSE(domainOf({step("green")}));
    EXPECT_FALSE(domainOf({step("green")}, {}, {}, ThresholdsMode::absolute, "percent"))
        << "unit defaults alone";
    EXPECT_FALSE(domainOf({step("green"), step("red", 8)}, 10, 5)) << "min above max";
    // Percentage steps are shares of an axis, so they cannot supply the lower end that is left out
    // here.
    EXPECT_FALSE(domainOf({step("green"), step("red", 8)}, {}, 100, ThresholdsMode::percentage));
    // A non-finite authored end rejects the axis; it is not replaced by an inferred one, although
    // the step at 8 would allow that.
    EXPECT_FALSE(domainOf({step("green"), step("red", 8)}, kNaN, 100)) << "NaN end";
    EXPECT_FALSE(domainOf({step("green"), step("red", 8)}, 0, kInf)) << "infinite end";
}

TEST(BandDomain, SegmentsKeepTheirStepIndexAndColours)
{
    // Blue and green both lack a value and would start at the same place. The later one takes the
    // band and blue gets none, yet blue still counts in the index, so green is step 1.
    const auto twoBases = domainOf({step("blue"), step("green"), step("red", 80)}, 0, 100);
    ASSERT_TRUE(twoBases);
    ASSERT_EQ(twoBases->segments.size(), 2u);
    EXPECT_EQ(twoBases->segments[0].stepIndex, 1);
    EXPECT_EQ(twoBases->segments[0].colorName, QStringLiteral("green"));
    EXPECT_EQ(twoBases->segments[1].family, SafetyFamily::alarm);
    EXPECT_EQ(twoBases->segments[1].color, QColor("red"));

    const auto pct = domainOf({step("green"), step("red", 80)}, 0, 200, ThresholdsMode::percentage);
    EXPECT_EQ(pct->segments[1].stepIndex, 1);
    EXPECT_EQ(pct->segments[1].colorName, QStringLiteral("red"));
}

TEST(BandDomain, SortingPutsTheBaseFirstAndKeepsEqualSteps)
{
    // Negative zero goes before zero although the two compare equal with <, so b overtakes a. The
    // equal steps a and c keep their given order.
    const auto sorted = sortedThresholdSteps(
        {step("red", 90), step("a", 0.0), step("green"), step("b", -0.0), step("c", 0.0)});
    QStringList order;
    for (const auto &s : sorted)
        order << s.color;
    EXPECT_EQ(order, (QStringList{"green", "b", "a", "c", "red"}));
}

TEST(BandDomain, GaugeBandsNeedAFiniteForwardAxis)
{
    const std::vector<ThresholdStep> steps{step("green"), step("red", 80)};
    // The upper bound comes first here too: this axis runs from 0 to 100.
    const auto bands = bandsFromSteps(colorByName, steps, 100, 0);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].from, 0);
    EXPECT_EQ(bands[0].to, 80);
    EXPECT_EQ(bands[1].color, QColor("red"));

    EXPECT_TRUE(bandsFromSteps(colorByName, {}, 100, 0).empty());
    EXPECT_TRUE(bandsFromSteps(colorByName, steps, 0, 100).empty()) << "reversed bounds";
    EXPECT_TRUE(bandsFromSteps(colorByName, steps, 50, 50).empty());
    EXPECT_TRUE(bandsFromSteps(colorByName, steps, kNaN, 0).empty());
    EXPECT_TRUE(bandsFromSteps(colorByName, steps, kInf, 0).empty());
}

TEST(BandDomain, EqualityAndTextForm)
{
    const auto a = domainOf({step("green"), step("red", 80)}, 0, 100);
    const auto b = domainOf({step("green"), step("red", 80)}, 0, 100);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_NE(*a, *domainOf({step("green"), step("orange", 80)}, 0, 100));
    EXPECT_EQ(a->toString(),
              QStringLiteral(
                  "BandDomain([0 (DomainEndSource.authored), 100 (DomainEndSource.authored)] 2 segments)"));
    // A band is written half open, so that 80 belongs to the red band, while the axis itself is
    // written with both ends closed.
    EXPECT_EQ(a->segments[1].toString(),
              QStringLiteral("BandSegment([80, 100) SafetyFamily.alarm red step#1)"));
}

} // namespace
