// The recorder's geometry: time window and extent, axis scales and their
// ticks, time ticks and label texts, conversions and the data state of an
// instant. Label texts run in a fixed zone (UTC) whatever the machine's.

#include "app/design_system/tokens/typography.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_layout.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace recorder_layout_test {

using namespace vo;

// Runs the suite with the process in UTC, because the expected label and clock texts are written
// for that zone. TZ belongs to the whole process, so the earlier value is kept and put back once
// the last test has run.
class RecorderLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to come before the next line, which overwrites the value being saved.
        s_oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // The C library keeps the zone it has already read; tzset makes it read TZ again.
        tzset();
    }
    static void TearDownTestSuite()
    {
        // qgetenv gives an empty array for a variable that is not set, so TZ is removed here and
        // not left behind as an empty string.
        if (s_oldTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", s_oldTz);
        tzset();
    }
    // Static because both suite hooks are static and hand the value from one to the other; inline
    // lets the definition stand in the class.
    static inline QByteArray s_oldTz;
};

// One text style for each layout built here. Gutters grow with the width of the labels, so the
// expected pixel positions hold only for a fixed style.
const TextStyle &labelStyle()
{
    return VorantisTypography::shared(AppearanceMode::dark)->micro;
}

// The explicit Qt::UTC makes the result independent of TZ. That matters for kNoon, which is
// computed during static initialisation, before the fixture has set the zone.
qint64 utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// A left-axis pen unless told otherwise, with no formatter, fixed bounds, thresholds or setpoint;
// tests add those to the returned copy one at a time.
RecorderSeries pen(std::vector<RecorderPoint> pts, bool right = false)
{
    RecorderSeries s;
    s.name = QStringLiteral("Flow");
    s.points = RecorderPointList(std::move(pts));
    s.rightAxis = right;
    return s;
}

// Sets only time and value. Tests that need a ribbon fill in min and max on the result.
RecorderPoint pt(qint64 t, double v)
{
    RecorderPoint p;
    p.timeMs = t;
    p.value = v;
    return p;
}

const qint64 kNoon = utc(2026, 3, 9, 12);

// Holds the compact flag, the units and the navigator height (0) constant, so a case differs only
// in pens, window, domain and size. The result is empty when there is nothing to lay out, hence
// the ASSERT before each use.
std::optional<RecorderLayout> layoutOf(const std::vector<RecorderSeries> &pens,
                                       std::optional<RecorderWindow> window = std::nullopt,
                                       std::optional<PanDomain> domain = std::nullopt,
                                       QSizeF size = {600, 300})
{
    return RecorderLayout::of(pens, size, false, domain, labelStyle(), QString(), 0, QString(), window);
}

// Each change of label form is probed on both sides: exactly one day still shows the clock alone
// and 1 ms more adds the date; 14 days drops the clock; 365 days turns month and day into month
// and year.
TEST_F(RecorderLayoutTest, TimeLabelsFollowTheSpanOfTheView)
{
    // Single-digit month, day, hour and minute show which parts are padded: 3/9 is not, 07:05 is,
    // and the year in 3/07 keeps two digits.
    const qint64 t = utc(2007, 3, 9, 7, 5, 9);
    const double day = 86400000.0;
    struct Case {
        double span;
        const char *text;
    } cases[] = {
        {60000, "07:05"},  {day, "07:05"},         {day + 1, "3/9 07:05"}, {14 * day - 1, "3/9 07:05"},
        {14 * day, "3/9"}, {365 * day - 1, "3/9"}, {365 * day, "3/07"},    {3000 * day, "3/07"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recorderAxisLabel(t, c.span), QString::fromUtf8(c.text)) << c.span;
    // 400 days lies past the 365-day limit, so 12/26 reads as December 2026 and not as a day in
    // December.
    EXPECT_EQ(recorderAxisLabel(utc(2026, 12, 31, 23, 59), 400 * day), QStringLiteral("12/26"));
    EXPECT_EQ(recorderClockText(t), QStringLiteral("07:05:09"));
    EXPECT_EQ(recorderClockText(utc(2026, 1, 1)), QStringLiteral("00:00:00"));
}

// A count n fits when 1.5 label widths plus 8 px are no more than the plot width divided by n. For
// a 100 px label that is 158: it fits 600 / 3 = 200 but not 600 / 4 = 150, so the answer is 3. A
// 400 px label needs 608 and does not fit even once, yet the count never goes below 1 here.
TEST_F(RecorderLayoutTest, TimeTicksSpanTheWindowAndFitTheirLabels)
{
    struct Case {
        double labelWidth;
        double plotWidth;
        int n;
    } cases[] = {
        {30, 600, 5},  // 30 × 1.5 + 8 = 53 ≤ 120
        {100, 600, 3}, // 158 must fit 600 / n
        {400, 600, 1},
        {0, 10, 1}, // 8 > 10 / n for every n above 1
    };
    // The callback is given an int, which the constant width ignores, so a row's result depends on
    // its two widths alone.
    for (const Case &c : cases)
        EXPECT_EQ(fitTimeTicks([&](int) { return c.labelWidth; }, c.plotWidth), c.n) << c.labelWidth;

    // Both edges carry a tick; instants are truncated to whole ms.
    EXPECT_EQ(recorderTimeTick(1000, 2000, 0, 4), 1000);
    // The last index equals the count, so 4 intervals have 5 ticks, 0 to 4.
    EXPECT_EQ(recorderTimeTick(1000, 2000, 4, 4), 2000);
    // A third of 1000 is 333.33, cut to 333.
    EXPECT_EQ(recorderTimeTick(0, 1000, 1, 3), 333);
}

// A requested window is first cut to the extent and then used only if enough of it is left;
// otherwise the default view stands. This keeps a stale or reversed request from giving a view of
// no length, which could not be mapped to pixels.
TEST_F(RecorderLayoutTest, WindowAndExtent)
{
    // A single sample: the minute that ends at it.
    auto l = layoutOf({pen({pt(kNoon, 5)})});
    // ASSERT and not EXPECT, since the lines below dereference the optional.
    ASSERT_TRUE(l);
    EXPECT_EQ(l->extentStartMs, kNoon - 60000);
    EXPECT_EQ(l->viewStartMs, kNoon - 60000);
    EXPECT_EQ(l->viewEndMs, kNoon);

    const std::vector<RecorderSeries> pens{pen({pt(kNoon, 1), pt(kNoon + 3600000, 2)})};
    // Traced for the window from 9 s to 5 s before noon: both ends are cut to noon, the length
    // becomes 0, and the full hour is shown. A window that only starts too early keeps its valid
    // end, giving noon to noon + 5 s.
    struct Case {
        const char *name;
        std::optional<RecorderWindow> window;
        double start, end;
    } cases[] = {
        {"default view is the extent", std::nullopt, double(kNoon), kNoon + 3600000.0},
        {"a window inside is taken", RecorderWindow{kNoon + 1000.0, kNoon + 5000.0}, kNoon + 1000.0,
         kNoon + 5000.0},
        {"1 ms is ignored", RecorderWindow{kNoon + 1000.0, kNoon + 1001.0}, double(kNoon), kNoon + 3600000.0},
        {"cut at the extent start", RecorderWindow{kNoon - 5000.0, kNoon + 5000.0}, double(kNoon),
         kNoon + 5000.0},
        {"outside collapses and is ignored", RecorderWindow{kNoon - 9000.0, kNoon - 5000.0}, double(kNoon),
         kNoon + 3600000.0},
        {"reversed collapses and is ignored", RecorderWindow{kNoon + 9000.0, kNoon + 5000.0}, double(kNoon),
         kNoon + 3600000.0},
    };
    // The window is the only input that changes; start and end are compared exactly because whole
    // milliseconds of this size fit a double without rounding.
    for (const Case &c : cases) {
        const auto lc = layoutOf(pens, c.window);
        ASSERT_TRUE(lc) << c.name;
        EXPECT_EQ(lc->viewStartMs, c.start) << c.name;
        EXPECT_EQ(lc->viewEndMs, c.end) << c.name;
    }

    // With a domain the extent is the domain, the default view the data.
    PanDomain domain{double(kNoon - 86400000), kNoon + 7200000.0, std::make_shared<Coverage>()};
    // The domain runs from a day before noon to two hours after it, wider than the hour of data on
    // both sides, so extent and view cannot be mistaken for each other.
    l = layoutOf(pens, std::nullopt, domain);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->extentStartMs, domain.floorMs);
    EXPECT_EQ(l->extentEndMs, domain.ceilingMs);
    EXPECT_EQ(l->viewStartMs, double(kNoon));
    EXPECT_EQ(l->viewEndMs, kNoon + 3600000.0);
}

// The summary is what layouts rely on to choose between searching and walking a pen, so it must be
// right for late samples, missing values and equal times. It is checked both when learnt sample by
// sample and when found by the list itself.
TEST_F(RecorderLayoutTest, SamplesCarryTheirTimeOrderBoundsAndRange)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // The ribbon's lower bound of -3 must widen the range while its infinite upper bound is
    // skipped, leaving the sample's own value 5 as the highest.
    RecorderPoint ribbon = pt(40, 5);
    ribbon.min = -3;
    ribbon.max = inf;
    struct Case {
        const char *name;
        std::vector<RecorderPoint> pts;
        bool ordered;
        qint64 earliest, latest;
        double lo, hi;
    };
    // Equal times do not break the order; only a step back does. Earliest and latest come from all
    // the samples and not from the two ends of the list: with times 50, 60, 70, 10 they are 10 and
    // 70. A sample without a finite value still counts for time, so NaN at 10 and infinity at 50
    // set the time bounds though neither touches lo or hi.
    const Case cases[] = {
        {"ordered, equal times", {pt(10, 1), pt(20, 4), pt(20, 2), pt(30, 3)}, true, 10, 30, 1, 4},
        {"late sample last", {pt(50, 1), pt(60, 2), pt(70, 3), pt(10, 9)}, false, 10, 70, 1, 9},
        {"back step in the middle", {pt(10, 1), pt(30, 2), pt(20, 3), pt(40, 4)}, false, 10, 40, 1, 4},
        {"missing values and the ribbon", {pt(10, nan), ribbon, pt(50, inf)}, true, 10, 50, -3, 5},
        {"one sample", {pt(-5, 2)}, true, -5, -5, 2, 2},
    };
    for (const Case &c : cases) {
        // Adds the case name to each failure in the inner loop, whose expectations do not name it
        // themselves.
        SCOPED_TRACE(c.name);
        // Fed in list order, because whether the samples are ordered depends on the sequence in
        // which they arrive.
        RecorderPointSummary learnt;
        for (const RecorderPoint &p : c.pts)
            learnt.add(p);
        // The summary a building pass learns and the one the list finds agree.
        for (const RecorderPointList &list : {RecorderPointList(c.pts), RecorderPointList(c.pts, learnt)}) {
            const RecorderPointSummary &s = list.summary();
            EXPECT_EQ(s.timeOrdered, c.ordered);
            EXPECT_EQ(s.earliestMs, c.earliest);
            EXPECT_EQ(s.latestMs, c.latest);
            EXPECT_EQ(s.lo, c.lo);
            EXPECT_EQ(s.hi, c.hi);
        }
    }
    const RecorderPointSummary &none = RecorderPointList().summary();
    EXPECT_GT(none.earliestMs, none.latestMs);
    EXPECT_GT(none.lo, none.hi);
}

// The pen steps back in time at its fourth sample, so the layout has to look at each sample to
// find those in a window.
TEST_F(RecorderLayoutTest, UnorderedPenIsWalkedNotSearched)
{
    // The samples in the window come last, after later ones: a search that took
    // the pen as time-ordered would find none of them.
    const RecorderSeries p = pen({pt(kNoon + 5000, 10), pt(kNoon + 6000, 12), pt(kNoon + 7000, 14),
                                  pt(kNoon + 1000, 90), pt(kNoon + 1200, 80)});
    // The earliest sample is the fourth and the latest the third, so the view must come from the
    // summary's bounds; the first and last samples would give 5000 and 1200.
    const auto whole = layoutOf({p});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->viewStartMs, double(kNoon + 1000));
    EXPECT_EQ(whole->viewEndMs, double(kNoon + 7000));
    ASSERT_TRUE(whole->leftScale);
    // Inequalities, because the scale may be rounded outwards to even steps.
    EXPECT_LE(whole->leftScale->min, 10);
    EXPECT_GE(whole->leftScale->max, 90);

    // Only the samples at 1000 and 1200 ms lie inside, with values 90 and 80.
    const auto windowed = layoutOf({p}, RecorderWindow{double(kNoon + 500), double(kNoon + 1500)});
    ASSERT_TRUE(windowed);
    ASSERT_TRUE(windowed->leftScale);
    EXPECT_LE(windowed->leftScale->min, 80);
    EXPECT_GE(windowed->leftScale->max, 90);
    EXPECT_GT(windowed->leftScale->min, 14); // samples outside the window do not count
    // Asked directly for the same span, the static function must agree with the scale inside the
    // layout, so callers may use either.
    const auto side = RecorderLayout::axisScale({p}, false, double(kNoon + 500), double(kNoon + 1500));
    ASSERT_TRUE(side);
    EXPECT_EQ(*side, *windowed->leftScale);
}

// Covers the ways a layout can be refused: no drawable pen, a domain with no length or a NaN
// bound, and a size that leaves no plot. Callers have to test the optional before drawing.
TEST_F(RecorderLayoutTest, NothingToDrawGivesNoLayout)
{
    // Both pens hold samples, so it is being hidden or being a setpoint that rules them out, not a
    // lack of data.
    RecorderSeries hidden = pen({pt(kNoon, 1), pt(kNoon + 1000, 2)});
    hidden.visible = false;
    RecorderSeries setpoint = pen({pt(kNoon, 1), pt(kNoon + 1000, 2)});
    setpoint.isSetpoint = true;
    const std::vector<RecorderSeries> ok{pen({pt(kNoon, 1), pt(kNoon + 1000, 2)})};
    EXPECT_FALSE(layoutOf({hidden, setpoint}));
    EXPECT_FALSE(layoutOf({pen({})}));
    EXPECT_FALSE(layoutOf(ok, std::nullopt, PanDomain{5, 5, nullptr}));
    EXPECT_FALSE(layoutOf(ok, std::nullopt, PanDomain{double(NAN), 5, nullptr}));
    // The 56 px left gutter alone leaves 4 of the 60 px.
    EXPECT_FALSE(layoutOf(ok, std::nullopt, std::nullopt, QSizeF(60, 300))); // 4 px wide or less
    // 12 px above the plot and 26 px for the time band already exceed the 30 px of height.
    EXPECT_FALSE(layoutOf(ok, std::nullopt, std::nullopt, QSizeF(600, 30)));
    // The control: the same pens at the default size do give a layout, so the refusals above come
    // from the changed argument.
    EXPECT_TRUE(layoutOf(ok));
    // No pen with samples, but a domain: the domain alone is drawn.
    EXPECT_TRUE(layoutOf({pen({})}, std::nullopt, PanDomain{0, 1000, nullptr}));
}

// What widens an axis: samples inside the window, ribbon bounds, thresholds, the setpoint value
// and a fixed minimum. What does not: samples outside the window, NaN values, setpoint pens and
// pens of the other side.
TEST_F(RecorderLayoutTest, AxisScales)
{
    const qint64 t0 = kNoon;
    // The sample of 900 lies 1 s past the window queried below and would stretch the axis if it
    // were counted.
    RecorderSeries a = pen({pt(t0, 40), pt(t0 + 1000, 60), pt(t0 + 2000, 900)});
    RecorderSeries b = pen({pt(t0, 50)});
    // The samples span 40 to 60, so a minimum of 0 can only come from this setting.
    b.configMin = 0;
    // The first pen's fixed minimum is missing; the second's counts.
    auto s = RecorderLayout::axisScale({a, b}, false, t0, t0 + 1000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->min, 0);
    EXPECT_EQ(s->max, 60);

    // Samples outside the window do not count; thresholds and the setpoint do.
    RecorderSeries c = pen({pt(t0, 40), pt(t0 + 1000, 60), pt(t0 + 2000, 900)});
    // The first threshold has no limit and adds nothing; the second lifts the top from 60 to 120.
    c.thresholds = {{std::nullopt, Qt::green}, {120.0, Qt::red}};
    c.setpoint = -20;
    s = RecorderLayout::axisScale({c}, false, t0, t0 + 1000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->min, -50); // -20 to 120 in steps of 50
    EXPECT_EQ(s->max, 150);

    // A hidden right pen still shapes the right axis; the left axis has nothing.
    RecorderSeries r = pen({pt(t0, 3), pt(t0 + 1000, 7)}, true);
    r.visible = false;
    const auto l = layoutOf({a, r});
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->rightScale);
    EXPECT_EQ(l->rightScale->min, 3);
    EXPECT_EQ(l->rightScale->max, 7);
    // The only pen belongs to the right axis, so the left one has no scale at all instead of a
    // made-up range.
    EXPECT_FALSE(RecorderLayout::axisScale({r}, false, t0, t0 + 1000));

    // Ribbon bounds widen the range; NaN and setpoint pens do not.
    RecorderPoint ribbon = pt(t0, 10);
    ribbon.min = 5;
    ribbon.max = 25;
    // At 1000 this pen would dominate the range if setpoint pens were counted.
    RecorderSeries sp = pen({pt(t0, 1000)});
    sp.isSetpoint = true;
    // The window includes t0 + 1, so the NaN sample is dropped for its value and not for its time.
    s = RecorderLayout::axisScale({pen({ribbon, pt(t0 + 1, NAN)}), sp}, false, t0, t0 + 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->min, 5);
    EXPECT_EQ(s->max, 25);
}

// Text comes from the first visible pen on the side that has a formatter; without one, the number
// gets the unit suffix and as many decimals as the step needs: none for 20, one for 0.5, two for
// 0.02.
TEST_F(RecorderLayoutTest, TickLabels)
{
    // Needs no samples: only its formatter and its side matter for labels.
    RecorderSeries p = pen({});
    p.format = [](double v, std::optional<int> d) { return QString::number(v, 'f', d.value_or(0)) + " bar"; };
    // The scale is given as step, min, max, so {20, 0, 100} yields six ticks from 0 to 100.
    struct Case {
        NiceScale scale;
        std::vector<QString> texts; // without a formatter, with the unit suffix " °C"
    } cases[] = {
        {{20, 0, 100}, {"0 °C", "20 °C", "40 °C", "60 °C", "80 °C", "100 °C"}},
        {{0.5, 0, 1.5}, {"0.0 °C", "0.5 °C", "1.0 °C", "1.5 °C"}},
        {{0.02, 0.1, 0.16}, {"0.10 °C", "0.12 °C", "0.14 °C", "0.16 °C"}},
        {{0.1, 0, 0.3}, {"0.0 °C", "0.1 °C", "0.2 °C", "0.3 °C"}}, // 0.1 × 3 lands above 0.3
    };
    // The last tick must survive rounding: 3 × 0.1 comes out slightly above 0.3 in floating point,
    // and a plain comparison with the maximum would lose it.
    for (const Case &c : cases) {
        std::vector<QString> texts;
        for (const auto &t : RecorderLayout::axisTickLabels({}, c.scale, false, QStringLiteral(" °C")))
            texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts) << c.scale.step;
    }
    // The first visible pen of the side formats; a hidden one is passed over.
    RecorderSeries hidden = p;
    hidden.visible = false;
    hidden.format = [](double, std::optional<int>) { return QStringLiteral("hidden"); };
    const auto labels =
        RecorderLayout::axisTickLabels({hidden, p}, {20, 0, 40}, false, QStringLiteral(" °C"));
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1].value, 20);
    // The pen's own unit replaces the suffix passed in, so the two never appear together.
    EXPECT_EQ(labels[1].text, QStringLiteral("20 bar"));
    // Only the hidden pen on the right: plain numbers with the right unit.
    hidden.rightAxis = true;
    // The visible pen is on the left and does not format for the right side; index 2 is the tick
    // at 40.
    EXPECT_EQ(RecorderLayout::axisTickLabels({hidden, p}, {20, 0, 40}, true, QStringLiteral(" bar"))[2].text,
              QStringLiteral("40 bar"));
}

// Pins the pixel frame for a 600 × 300 chart. In full size the plot ends 20 px from the right and
// 26 px from the bottom; a navigator of 46 px takes its height from the plot, so the bottom goes
// from 274 to 228.
TEST_F(RecorderLayoutTest, Margins)
{
    const std::vector<RecorderSeries> pens{pen({pt(kNoon, 1), pt(kNoon + 1000, 2)}),
                                           pen({}, true)}; // no right scale: minimum gutter
    const auto full = RecorderLayout::of(pens, {600, 300}, false, std::nullopt, labelStyle(), "", 0, "", {});
    const auto compact =
        RecorderLayout::of(pens, {600, 300}, true, std::nullopt, labelStyle(), "", 0, "", {});
    const auto navigator =
        RecorderLayout::of(pens, {600, 300}, false, std::nullopt, labelStyle(), "", 46, "", {});
    // Checked together, since all three are dereferenced below.
    ASSERT_TRUE(full && compact && navigator);
    EXPECT_EQ(full->plot.top(), 12);
    EXPECT_EQ(full->timeBand, 26);
    EXPECT_EQ(full->plot.left(), 56); // short labels keep the minimum gutter
    EXPECT_EQ(full->leftGutter, 56);
    EXPECT_EQ(full->plot.right(), 580);
    EXPECT_EQ(full->plot.bottom(), 274);
    // Compact trims each margin: 44 left, 8 top, 14 right (600 - 586) and 20 bottom (300 - 280).
    EXPECT_EQ(compact->plot, QRectF(QPointF(44, 8), QPointF(586, 280)));
    EXPECT_EQ(navigator->plot.bottom(), 228);

    // Wide labels widen the gutters.
    RecorderSeries wide = pen({pt(kNoon, 100000), pt(kNoon + 1000, 900000)});
    // The long suffix makes each label wider than the minimum gutter can hold.
    wide.format = [](double v, std::optional<int>) { return QString::number(v, 'f', 0) + " m³/h (std)"; };
    const auto l = layoutOf({wide});
    ASSERT_TRUE(l);
    EXPECT_GT(l->plot.left(), 56);
    // The reported gutter must grow with the plot's left edge, or labels would be placed by a
    // different width than the plot.
    EXPECT_EQ(l->leftGutter, l->plot.left());
}

// The view spans 8000 ms, from 1000 to 9000, so the plot's centre is 5000. Fetched time is 2000 to
// 4000 only, which leaves room for all three states.
TEST_F(RecorderLayoutTest, ConversionsAndState)
{
    const auto cov = std::make_shared<Coverage>();
    cov->add(2000, 4000);
    const auto l =
        layoutOf({pen({pt(1000, 0), pt(9000, 100)})}, RecorderWindow{1000, 9000}, PanDomain{1000, 9000, cov});
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->leftScale);
    const QRectF &plot = l->plot;
    EXPECT_DOUBLE_EQ(l->xOfMs(1000), plot.left());
    EXPECT_DOUBLE_EQ(l->xOfMs(9000), plot.right());
    EXPECT_DOUBLE_EQ(l->xOfMs(5000), plot.center().x());
    // Pixel y grows downwards, so the scale's maximum sits at the top.
    EXPECT_DOUBLE_EQ(*l->yOf(l->leftScale->max, l->leftScale), plot.top());
    EXPECT_DOUBLE_EQ(*l->yOf(l->leftScale->min, l->leftScale), plot.bottom());
    // Without a scale there is no position, and the caller gets an empty optional.
    EXPECT_FALSE(l->yOf(5, std::nullopt));
    // timeAtX holds positions outside the plot to the view's ends; the unclamped form below goes
    // on: one plot width past the right edge is 9000 + 8000 = 17000.
    EXPECT_EQ(l->timeAtX(plot.left() - 50), 1000);
    EXPECT_EQ(l->timeAtX(plot.right() + 50), 9000);
    EXPECT_EQ(l->timeAtX(plot.center().x()), 5000);
    EXPECT_DOUBLE_EQ(l->timeAtXUnclamped(plot.right() + plot.width()), 17000);

    // Instants are rounded to whole milliseconds before the lookup, and a run excludes its end:
    // 3999.6 becomes 4000 and is pending, 3999.4 becomes 3999 and has a value. Both domain bounds
    // still belong to the domain; 1 ms past either is beyond.
    struct Case {
        double ms;
        TimeState state;
    } cases[] = {
        {999, TimeState::beyond},     {1000, TimeState::pending}, {2000, TimeState::value},
        {3999.6, TimeState::pending}, {3999.4, TimeState::value}, {9000, TimeState::pending},
        {9001, TimeState::beyond},
    };
    for (const Case &c : cases)
        EXPECT_EQ(l->stateAt(c.ms), c.state) << c.ms;
    // Without a domain there is no notion of unfetched time, so even an instant far before the
    // data counts as value.
    EXPECT_EQ(layoutOf({pen({pt(1000, 0), pt(9000, 100)})})->stateAt(-1e12), TimeState::value);
}

// std::clamp has undefined behaviour when low exceeds high; this function has a defined answer,
// the low bound. With bounds 10 and 0, the value 5 gives 10.
TEST_F(RecorderLayoutTest, ClampSafeLetsTheLowBoundWinWhenBoundsCross)
{
    EXPECT_EQ(clampSafe(5, 0, 10), 5);
    EXPECT_EQ(clampSafe(-5, 0, 10), 0);
    EXPECT_EQ(clampSafe(15, 0, 10), 10);
    EXPECT_EQ(clampSafe(5, 10, 0), 10);
    EXPECT_EQ(clampSafe(5, 10, 10), 10);
}

} // namespace recorder_layout_test
