// Bar gauge panels: options, bars from fields and reducers, the list layout
// from the room it gets, threshold bands and marks, the linear-gauge painter,
// and the instrument rows under an instrument presentation.

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/bargauge_panel.h"
#include "app/rendering/panels/linear_gauge.h"
#include "app/rendering/readings/instrument_cell.h"
#include "app/rendering/readings/reading_state.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace vo;

// Follows a bar gauge panel from its JSON to pixels. The helpers parse panel text and build frames
// in memory; the tests then check the stages one by one: options, bars per field and reducer,
// sizes computed from the room, bands and marks from threshold steps, and colours from text. The
// painter is checked by reading single pixels, and the router test runs the whole path in three
// themes, where moving the widget under an instrument scope swaps its body. This field
// configuration, with steps at 80 and 90 on a 0 to 100 axis, is the default for barOf.
const char *kLevels = R"({"defaults": {"unit": "percent", "min": 0, "max": 100,
    "color": {"mode": "thresholds"}, "thresholds": {"mode": "absolute", "steps": [
    {"color": "green", "value": null}, {"color": "orange", "value": 80}, {"color": "red", "value": 90}]}},
    "overrides": []})";

// The text is joined before it is parsed, so options and fieldConfig must be valid JSON and the
// title must need no escaping. An empty fieldConfig leaves the key out, which is how tests get a
// panel without a field configuration.
Panel barOf(const std::string &options, const std::string &fieldConfig = kLevels,
            const char *title = "Levels")
{
    std::string text = std::string(R"({"type": "bargauge", "id": 12, "title": ")") + title +
                       R"(", "gridPos": {"h": 8, "w": 8, "x": 0, "y": 0}, "options": )" + options;
    if (!fieldConfig.empty())
        text += R"(, "fieldConfig": )" + fieldConfig;
    text += "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

Field numberField(const QString &name, std::vector<double> v)
{
    return Field{name, FieldType::number, Column::fromDoubles(std::move(v)), std::nullopt};
}

DataFrame frameOf(std::vector<Field> fields)
{
    DataFrame f;
    f.fields = std::move(fields);
    return f;
}

// `n` number fields "Tank 1" … "Tank n", each with the values 10 and 20 + i.
DataFrame tanks(int n)
{
    // The last value is also the largest, so max and lastNotNull agree (21 for Tank 1), while min,
    // 10 in every field, tells the reducers apart.
    std::vector<Field> fields;
    for (int i = 1; i <= n; ++i)
        fields.push_back(numberField(QStringLiteral("Tank %1").arg(i), {10, 20.0 + i}));
    return frameOf(std::move(fields));
}

const SolvaneGrafanaTheme &darkTheme()
{
    static const SolvaneGrafanaTheme t = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    return t;
}

TimeRange hour()
{
    return {QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC),
            std::nullopt};
}

// Unknown reducer names and non-text entries are dropped while the rest keep their order and
// repeats; if none is left, lastNotNull stands in. A limit is cut to a whole number (2.9 gives 2)
// and held within the int range; 0 or text gives 25. "vertical" has to match in case, and "lcd"
// narrows the gap from 10 to 2.
TEST(BargaugePanel, ReadsItsOptions)
{
    const QStringList last{QStringLiteral("lastNotNull")};
    struct Case {
        const char *options;
        QStringList calcs;
        int limit;
        bool vertical;
        double gap;
    };
    const Case cases[] = {
        {"{}", last, 25, false, 10},
        {R"({"reduceOptions": []})", last, 25, false, 10},
        {R"({"reduceOptions": {"calcs": "max"}})", last, 25, false, 10},
        {R"({"reduceOptions": {"calcs": ["avg", 3, "total"]}})", last, 25, false, 10},
        {R"({"reduceOptions": {"calcs": ["avg", "max", "max", "min"]}})",
         {QStringLiteral("max"), QStringLiteral("max"), QStringLiteral("min")},
         25,
         false,
         10},
        {R"({"reduceOptions": {"calcs": ["mean", "sum", "last"], "limit": 2.9}})",
         {QStringLiteral("mean"), QStringLiteral("sum"), QStringLiteral("last")},
         2,
         false,
         10},
        {R"({"reduceOptions": {"limit": 0}})", last, 25, false, 10},
        {R"({"reduceOptions": {"limit": "5"}})", last, 25, false, 10},
        {R"({"reduceOptions": {"limit": 1e12}})", last, std::numeric_limits<int>::max(), false, 10},
        {R"({"orientation": "vertical", "displayMode": "lcd"})", last, 25, true, 2},
        {R"({"orientation": "Vertical", "displayMode": "gradient"})", last, 25, false, 10},
        {R"({"orientation": 1, "displayMode": null})", last, 25, false, 10},
    };
    for (const Case &c : cases) {
        const BargaugeOptions o = bargaugeOptionsFor(boost::json::parse(c.options).as_object());
        EXPECT_EQ(o.calcIds, c.calcs) << c.options;
        EXPECT_EQ(o.limit, c.limit) << c.options;
        EXPECT_EQ(o.vertical, c.vertical) << c.options;
        EXPECT_EQ(o.gap, c.gap) << c.options;
    }
}

TEST(BargaugePanel, OneBarPerFieldAndReducerUpToTheLimit)
{
    // Joins title and value so a whole list compares at once; a bar without a title shows as "-".
    // The value text carries no unit, although kLevels sets percent.
    const auto titles = [](const std::vector<BarValue> &bars) {
        QStringList out;
        for (const BarValue &b : bars)
            out << b.title.value_or(QStringLiteral("-")) + QLatin1Char('=') + b.value.text;
        return out;
    };
    const auto bars = [](const std::vector<DataFrame> &frames, const Panel &panel) {
        return bargaugeValuesFor(frames, panel, darkTheme());
    };

    // A repeated reducer gives two identical bars named after the field.
    EXPECT_EQ(titles(bars({tanks(1)}, barOf(R"({"reduceOptions": {"calcs": ["max", "max"]}})"))),
              (QStringList{"Tank 1=21", "Tank 1=21"}));
    // "avg" is not read here: the one last-not-null bar stands alone, unnamed.
    EXPECT_EQ(titles(bars({tanks(1)}, barOf(R"({"reduceOptions": {"calcs": ["avg"]}})"))),
              (QStringList{"-=21"}));
    // Fields first, reducers inside, stopping at the limit.
    EXPECT_EQ(titles(bars({tanks(3)}, barOf(R"({"reduceOptions": {"calcs": ["min", "max"], "limit": 5}})"))),
              (QStringList{"Tank 1=10", "Tank 1=21", "Tank 2=10", "Tank 2=22", "Tank 3=10"}));
    EXPECT_EQ(bars({tanks(3)}, barOf(R"({"reduceOptions": {"limit": 2.9}})")).size(), 2u);
    // 25 is a default, not a ceiling: the text "40" is not taken as a number and leaves 25 bars,
    // while the number 1000 lets all 40 through.
    EXPECT_EQ(bars({tanks(30)}, barOf(R"({"reduceOptions": {"limit": "40"}})")).size(), 25u);
    EXPECT_EQ(bars({tanks(40)}, barOf(R"({"reduceOptions": {"limit": 1000}})")).size(), 40u);
    // A panel display name names the one bar, which then goes through the list.
    const std::string named = R"({"defaults": {"displayName": "Tank farm", "max": 50}, "overrides": []})";
    EXPECT_EQ(titles(bars({tanks(1)}, barOf("{}", named))), (QStringList{"Tank farm=21"}));
    // Text fields make no bar; without a field configuration there are none.
    DataFrame mixed = tanks(1);
    // The text field goes in front, so a count of one shows that fields are picked by type and not
    // by position.
    mixed.fields.insert(mixed.fields.begin(), Field{QStringLiteral("name"), FieldType::string,
                                                    Column::fromStrings({"a", "b"}), std::nullopt});
    EXPECT_EQ(bars({mixed}, barOf("{}")).size(), 1u);
    EXPECT_TRUE(bars({tanks(3)}, barOf("{}", "")).empty());
    // Frames in order; the bar keeps the configuration it was computed with.
    const std::vector<BarValue> two = bars({tanks(1), tanks(1)}, barOf("{}", named));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].config.max, 50);
    EXPECT_EQ(two[1].title, QStringLiteral("Tank farm"));
}

// n bars have n − 1 gaps, so one gap is added to the room before dividing and taken off each
// share: (height − 2 × 12 + gap) / n − gap. Shares under 22 are raised to 22 and the list scrolls;
// a single bar in 46 px gets exactly 22 and fits, in 45.9 px it scrolls. Names go above the track
// from 18 × scale + 22 upwards, which is 40 at scale 1.
TEST(BargaugePanel, ListLayoutFromTheRoom)
{
    struct Case {
        int bars;
        double height;
        double gap;
        double scale;
        BargaugeListLayout want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // (150 − 24 + 10) / 10 − 10 = 3.6 < 22: rows of 22 scroll, names beside the track.
        {10, 150, 10, 1, {true, 22, BarAnatomy::titleLeft}},
        // (200 − 24 + 10) / 2 − 10 = 83 ≥ 40: names above the track.
        {2, 200, 10, 1, {false, 83, BarAnatomy::titleAbove}},
        // "lcd": the same rule with gaps of 2: (200 − 24 + 2) / 4 − 2 = 42.5.
        {4, 200, 2, 1, {false, 42.5, BarAnatomy::titleAbove}},
        {4, 200, 10, 1, {false, 36.5, BarAnatomy::titleLeft}},
        // High contrast: a = 18 × 1.2 + 22 = 43.6 raises the bar for names above.
        {4, 200, 2, 1.2, {false, 42.5, BarAnatomy::titleLeft}},
        {1, 46, 10, 1, {false, 22, BarAnatomy::titleLeft}},
        {1, 45.9, 10, 1, {true, 22, BarAnatomy::titleLeft}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bargaugeHorizontalLayoutFor(c.bars, c.height, 12, c.gap, c.scale), c.want)
            << c.bars << " bars in " << c.height;
    const BargaugeListLayout unbounded = bargaugeHorizontalLayoutFor(3, kInf, 12, 10, 1);
    EXPECT_FALSE(unbounded.scrolls);
    // With unlimited height there is no share to compute, and NaN marks that. NaN is unequal to
    // itself, so the fields are checked one by one instead of against an expected layout.
    EXPECT_TRUE(std::isnan(unbounded.extent));
    EXPECT_EQ(unbounded.anatomy, BarAnatomy::titleAbove);

    // Side by side: (300 − 24 + 10) / 3 − 10 = 85.3; ten bars would be 18.6 wide, under 44.
    EXPECT_NEAR(bargaugeVerticalLayoutFor(3, 300, 12, 10, 44).extent, 85.333, 1e-3);
    EXPECT_EQ(bargaugeVerticalLayoutFor(10, 300, 12, 10, 44),
              (BargaugeListLayout{true, 44, BarAnatomy::titleBelow}));
    // The last argument is the smallest width a bar may have, so raising it from 44 to 48 widens
    // the scrolling bars with it.
    EXPECT_EQ(bargaugeVerticalLayoutFor(10, 300, 12, 10, 48).extent, 48);
    (void)nan;

    // Shared columns over the inner width.
    struct Columns {
        double x;
        std::vector<double> titles;
        bool anyTitle;
        std::vector<double> values;
        BarRowColumns want;
    };
    // The inner width is the outer less 16, so 400 leaves 384. With names a further 24 is held
    // back, so a value may take 384 − 90 − 24 = 270; without names it is 16, giving 368. At width
    // 30 the name gets 40 % of 14 = 5.6 and nothing remains for the value, which becomes 0 and not
    // negative.
    const Columns columns[] = {
        {400, {200, 50}, true, {60, 80}, {153.6, 80}}, // name capped at 40 % of 384
        {400, {90, 50}, true, {60, 500}, {90, 270}},   // value capped by what the track leaves
        {400, {}, false, {60, 80}, {0, 80}},           // no names: 8 px fixed
        {400, {}, false, {600}, {0, 368}},
        {30, {100}, true, {60}, {5.6, 0}}, // too narrow for a value
        {400, {}, true, {}, {0, 0}},
    };
    for (const Columns &c : columns) {
        const BarRowColumns got = bargaugeRowColumnsFor(c.x, c.titles, c.anyTitle, c.values);
        EXPECT_NEAR(got.nameWidth, c.want.nameWidth, 1e-9) << c.x;
        EXPECT_NEAR(got.valueWidth, c.want.valueWidth, 1e-9) << c.x;
    }

    // Value line, gap and gauge box of one bar.
    struct Stack {
        bool standalone;
        double h;
        double scale;
        BarStack want;
    };
    // At scale 1 both layouts first set aside 40 px, 18 for the text line and 22 for the track.
    // The rest goes to the gap, up to 12: wholly with the title above (45 − 40 = 5), by a third
    // when standalone. Below 22 px the track takes the height there is, so 20 gives 20.
    const Stack stacks[] = {
        {true, 100, 1, {12, 22}},      // q = min(12, 60 / 3)
        {true, 50, 1, {10.0 / 3, 22}}, // q = (50 − 40) / 3
        {true, 30, 1, {0, 22}},        {true, 15, 1, {0, 15}},     {true, 100, 1.2, {12, 22}},
        {false, 83, 1, {12, 22}},      {false, 45, 1, {5, 22}},    {false, 40, 1, {0, 22}},
        {false, 20, 1, {0, 20}},       {false, kInf, 1, {12, 22}},
    };
    for (const Stack &s : stacks) {
        const BarStack got = s.standalone ? bargaugeStandaloneStackFor(s.h, 12, s.scale)
                                          : bargaugeTitleAboveStackFor(s.h, 12, s.scale);
        EXPECT_NEAR(got.gap, s.want.gap, 1e-9) << s.standalone << " " << s.h;
        EXPECT_NEAR(got.track, s.want.track, 1e-9) << s.standalone << " " << s.h;
    }
}

ThresholdsConfig stepsOf(std::vector<ThresholdStep> steps, ThresholdsMode mode = ThresholdsMode::absolute)
{
    ThresholdsConfig t;
    t.mode = mode;
    t.steps = std::move(steps);
    return t;
}

// Bands are half open, so a value on a step belongs to the band above it: 50 is in [50,100).
// Values are pinned to the axis before the active band is chosen, and max counts as part of the
// last band. NaN cannot be pinned, so the bands remain but none is active.
TEST(BargaugePanel, BandsAndMarksFromTheSteps)
{
    const ColorOfName colorOf = [](const QString &name) {
        return name == QLatin1String("red") ? QColor(Qt::red) : QColor(Qt::green);
    };
    const ThresholdsConfig greenRed =
        stepsOf({{QStringLiteral("green"), std::nullopt}, {QStringLiteral("red"), 50}});
    const auto activeOf = [&](double number, double min = 0, double max = 100) {
        QString out;
        for (const BargaugeBand &b : bargaugeBandsFor(greenRed, min, max, number, colorOf))
            out += QStringLiteral("[%1,%2%3").arg(b.start).arg(b.end).arg(b.active ? ")*" : ")");
        return out;
    };
    EXPECT_EQ(activeOf(0), QStringLiteral("[0,50)*[50,100)"));
    EXPECT_EQ(activeOf(49.9), QStringLiteral("[0,50)*[50,100)"));
    EXPECT_EQ(activeOf(50), QStringLiteral("[0,50)[50,100)*"));
    EXPECT_EQ(activeOf(100), QStringLiteral("[0,50)[50,100)*"));
    EXPECT_EQ(activeOf(250), QStringLiteral("[0,50)[50,100)*")); // pinned at max
    EXPECT_EQ(activeOf(-5), QStringLiteral("[0,50)*[50,100)"));  // pinned at min
    EXPECT_EQ(activeOf(std::nan("")), QStringLiteral("[0,50)[50,100)"));
    EXPECT_EQ(activeOf(70, 60, 80), QStringLiteral("[60,80)*")); // the green band falls outside
    // An empty or reversed axis has no bands and no marks.
    EXPECT_EQ(activeOf(50, 100, 100), QString());
    EXPECT_EQ(activeOf(50, 100, 0), QString());
    EXPECT_TRUE(bargaugeBoundariesFor(greenRed, 100, 0).empty());

    EXPECT_EQ(bargaugeBoundariesFor(greenRed, 0, 100), (std::vector<double>{50}));
    // Steps at min or max make no mark; a step above max has no band of its own; repeats mark once.
    const ThresholdsConfig edges = stepsOf({{QStringLiteral("green"), std::nullopt},
                                            {QStringLiteral("red"), 0},
                                            {QStringLiteral("red"), 40},
                                            {QStringLiteral("red"), 40},
                                            {QStringLiteral("red"), 100},
                                            {QStringLiteral("red"), 120}});
    EXPECT_EQ(bargaugeBoundariesFor(edges, 0, 100), (std::vector<double>{40}));
    const std::vector<BargaugeBand> bands = bargaugeBandsFor(edges, 0, 100, 10, colorOf);
    // Green ends at 0, where the axis starts, the repeated 40 makes a band without width, and the
    // steps at 100 and 120 begin at or past the end. That leaves [0,40) and [40,100).
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].end, 100);
    EXPECT_TRUE(bargaugeBandsFor(std::nullopt, 0, 100, 10, colorOf).empty());
    // Percentage steps sit at their share of the axis.
    const ThresholdsConfig share = stepsOf(
        {{QStringLiteral("green"), std::nullopt}, {QStringLiteral("red"), 50}}, ThresholdsMode::percentage);
    EXPECT_EQ(bargaugeBoundariesFor(share, 0, 800), (std::vector<double>{400}));
    // 50 % of 0 to 800 is 400, so 420 falls in the red band.
    const std::vector<BargaugeBand> kw = bargaugeBandsFor(share, 0, 800, 420, colorOf);
    ASSERT_EQ(kw.size(), 2u);
    EXPECT_TRUE(kw[1].active);
    EXPECT_EQ(kw[1].color, QColor(Qt::red));

    struct Clamp {
        double v, min, max, want;
    };
    // A value that is not finite goes to min, so even positive infinity gives 0 and not 100. An
    // empty or reversed axis gives min as well, which is 100 in the last two cases.
    const Clamp clamps[] = {{50, 0, 100, 50},          {-3, 0, 100, 0},   {130, 0, 100, 100},
                            {std::nan(""), 0, 100, 0}, {kInf, 0, 100, 0}, {50, 100, 100, 100},
                            {50, 100, 0, 100}};
    for (const Clamp &c : clamps)
        EXPECT_EQ(bargaugeClampToAxis(c.v, c.min, c.max), c.want) << c.v << " on " << c.min << ".." << c.max;
}

// Short hex digits are doubled, so #abc is aa, bb, cc, and an alpha of 0.5 becomes 127.5 rounded
// to 128. Text that cannot be parsed gives a fixed grey, not the caller's fallback; the fallback
// is for a value that brings no colour text.
TEST(BargaugePanel, ColourTextsGoThroughTheOneParser)
{
    const QColor fallback(Qt::white);
    const auto colorOf = [&](std::optional<QString> text) {
        DisplayValue d;
        d.color = std::move(text);
        return bargaugeColorOf(d, fallback);
    };
    EXPECT_EQ(colorOf(QStringLiteral("#abc")), QColor(0xaa, 0xbb, 0xcc));
    EXPECT_EQ(colorOf(QStringLiteral("rgba(255, 0, 0, 0.5)")).red(), 255);
    EXPECT_EQ(colorOf(QStringLiteral("rgba(255, 0, 0, 0.5)")).alpha(), 128);
    EXPECT_EQ(colorOf(QStringLiteral("rgb(255, 0)")).rgba(), 0xFF8E8E93u);
    EXPECT_EQ(colorOf(QStringLiteral("hsl(nonsense)")).rgba(), 0xFF8E8E93u);
    EXPECT_EQ(colorOf(QString()), fallback);
    EXPECT_EQ(colorOf(std::nullopt), fallback);
}

struct Painted {
    QImage image;
    QRectF box;
};

// The default box leaves a margin on all four sides of the image, so paint that spills out of the
// box can be seen as non-black pixels.
Painted paint(const LinearGaugePaintContext &ctx, QSize size = QSize(320, 40),
              QRectF box = QRectF(10, 9, 300, 22))
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    paintLinearGauge(p, box, ctx);
    // The painter has to let go of the image before it is copied into the result.
    p.end();
    return {img, box};
}

// Track, bar, marks and the two bands have clearly different colours, so one pixel is enough to
// tell which part was painted there.
LinearGaugePaintContext levelsGauge()
{
    LinearGaugePaintContext ctx;
    ctx.min = 0;
    ctx.max = 100;
    ctx.value = 75;
    ctx.track = QColor(60, 60, 60);
    ctx.pointer = QColor(0, 0, 255);
    ctx.marker = QColor(255, 255, 255);
    ctx.bands = {{0, 50, QColor(0, 128, 0)}, {50, 100, QColor(255, 0, 0)}};
    ctx.marks = {50};
    return ctx;
}

// The value lies at 10 + 0.75 × 300 = 235. Samples such as 228 and 245 keep some pixels away from
// it, so the test does not depend on how the end of the bar is drawn. Row 7 lies above the box top
// at 9, where a mark shows but the track does not.
TEST(BargaugePanel, PainterPutsTrackBandsBarAndMarksWhereTheyBelong)
{
    // Box 300 × 22 at (10, 9): track rows 9–22, bands 25–30, value 75 at x = 235, mark at x = 160.
    const Painted h = paint(levelsGauge());
    const QImage &img = h.image;
    EXPECT_EQ(img.pixelColor(100, 15), QColor(0, 0, 255)); // bar up to the value
    EXPECT_EQ(img.pixelColor(228, 15), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(245, 15), QColor(60, 60, 60)); // bare track beyond it
    EXPECT_EQ(img.pixelColor(300, 15), QColor(60, 60, 60));
    EXPECT_EQ(img.pixelColor(100, 28), QColor(0, 128, 0)); // bands below the track
    EXPECT_EQ(img.pixelColor(250, 28), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(160, 15), QColor(255, 255, 255)); // the mark crosses the track …
    EXPECT_EQ(img.pixelColor(160, 7), QColor(255, 255, 255));  // … and stands out of it
    EXPECT_EQ(img.pixelColor(100, 7), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(100, 34), QColor(Qt::black)); // nothing beyond the bands
    EXPECT_NEAR(linearGaugePosition(h.box, levelsGauge(), 75), 235, 1e-9);

    // Vertical: the bar rises from the bottom, the bands run to the right of the track.
    LinearGaugePaintContext v = levelsGauge();
    v.vertical = true;
    // The box spans y 10 to 310 and the axis runs upwards, so 75 lies at 310 − 225 = 85. Row 290
    // is below that and shows the bar and the lower band; row 40 is above it and shows bare track
    // and the upper band.
    const Painted up = paint(v, QSize(40, 320), QRectF(9, 10, 22, 300));
    EXPECT_EQ(up.image.pixelColor(15, 290), QColor(0, 0, 255));
    EXPECT_EQ(up.image.pixelColor(15, 40), QColor(60, 60, 60));
    EXPECT_EQ(up.image.pixelColor(28, 290), QColor(0, 128, 0));
    EXPECT_EQ(up.image.pixelColor(28, 40), QColor(255, 0, 0));

    // No axis (min not below max): no bands, no marks, no bar — the value sits at min.
    LinearGaugePaintContext flat = levelsGauge();
    flat.min = 100;
    flat.max = 100;
    const QImage none = paint(flat).image;
    EXPECT_EQ(none.pixelColor(100, 15), QColor(60, 60, 60));
    EXPECT_EQ(none.pixelColor(20, 15), QColor(60, 60, 60));
    EXPECT_EQ(none.pixelColor(100, 28), QColor(Qt::black));
    EXPECT_EQ(none.pixelColor(160, 7), QColor(Qt::black));
    // No share can be taken of an axis without length, so the position is the left edge of the
    // box, x 10.
    EXPECT_EQ(linearGaugePosition(h.box, flat, 75), 10);

    // A box thinner than track and bands shrinks them instead of spilling over.
    const QImage thin = paint(levelsGauge(), QSize(320, 40), QRectF(10, 9, 300, 11)).image;
    // This box ends at y 20, while the usual bands would cover row 25; black there shows that they
    // were squeezed into the box. The bar is still painted in the thinner track.
    EXPECT_EQ(thin.pixelColor(100, 25), QColor(Qt::black));
    EXPECT_EQ(thin.pixelColor(100, 12), QColor(0, 0, 255));
}

// The same panel is built in each theme and then moved from a plain setting to an instrument one.
// The application theme and the theme passed to buildPanel are set from the same mode, as widgets
// and panel colours come from different sources.
TEST(BargaugePanel, RouterBuildsBarsOrInstruments)
{
    ScopedUiContext ui;
    const AppearanceMode modes[] = {AppearanceMode::dark, AppearanceMode::light,
                                    AppearanceMode::highContrast};
    for (AppearanceMode mode : modes) {
        setApplicationTheme(vorantisTheme(mode));
        const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(mode);
        DataFrame levels = frameOf({numberField("Tank 1 level", {55}), numberField("Tank 2 level", {93}),
                                    numberField("Tank 3 level", {81})});
        std::unique_ptr<QWidget> w(buildPanel({levels}, barOf("{}"), theme, hour()));
        auto *bar = dynamic_cast<BargaugePanel *>(w.get());
        ASSERT_TRUE(bar);
        EXPECT_TRUE(dynamic_cast<PanelChrome *>(bar->body()));
        w->resize(320, 240);
        w->show();
        test::snapshot(w.get(), QStringLiteral("bargauge-panel-%1").arg(int(mode)));
        // Tank 2 at 93 % is over the red step: its bar is drawn in the red of the theme.
        const QColor red = parseDisplayColor(theme.getColorByName(QStringLiteral("red"))).value();
        const QImage img = w->grab().toImage();
        int reds = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                reds += img.pixelColor(x, y) == red;
        // Exact matches leave out blended edge pixels and the bars in other threshold colours, so
        // reaching this count takes a large solid red area.
        EXPECT_GT(reds, 1000) << int(mode);

        // Side by side, the bars rise from the bottom with their names beneath.
        std::unique_ptr<QWidget> upright(
            buildPanel({levels}, barOf(R"({"orientation": "vertical"})"), theme, hour()));
        upright->resize(320, 240);
        upright->show();
        test::snapshot(upright.get(), QStringLiteral("bargauge-panel-vertical-%1").arg(int(mode)));

        // Ten bars in a short panel scroll, each keeping its row.
        std::unique_ptr<QWidget> many(buildPanel({tanks(10)}, barOf("{}"), theme, hour()));
        many->resize(320, 200);
        many->show();
        auto *scroll = many->findChild<QScrollArea *>(QStringLiteral("bargauge-scroll"));
        ASSERT_TRUE(scroll);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        // Two paddings of 12, ten rows of 22 and nine gaps of 10 make 334 px, more than the 200 px
        // panel can show. The rows keep their minimum height and the content grows instead.
        EXPECT_EQ(scroll->widget()->height(), 2 * 12 + 10 * 22 + 9 * 10);
        test::snapshot(many.get(), QStringLiteral("bargauge-panel-scroll-%1").arg(int(mode)));

        // Under an instrument presentation: three rows make a bank, one makes an instrument.
        QWidget grid;
        // The scope has to be on the grid before the panel moves in. Once reparented, the same
        // BargaugePanel, still reached through bar, answers body() with an InstrumentCell where it
        // had a PanelChrome before.
        InstrumentPresentationScope::provide(&grid, {InstrumentDensity::compact, false});
        w->setParent(&grid);
        auto *cell = dynamic_cast<InstrumentCell *>(bar->body());
        ASSERT_TRUE(cell);
        grid.resize(320, 240);
        w->resize(320, 240);
        grid.show();
        auto *bank = dynamic_cast<InstrumentBankPanel *>(cell->content());
        ASSERT_TRUE(bank);
        ASSERT_EQ(bank->bank()->readings().size(), 3u);
        EXPECT_EQ(bank->bank()->readings()[1].label, QStringLiteral("Tank 2 level"));
        test::snapshot(&grid, QStringLiteral("bargauge-panel-bank-%1").arg(int(mode)));
        // The grid became the owner through setParent and is destroyed before w, since it was
        // declared later. Without the release the panel would be deleted twice.
        w.release();

        // Built directly under the grid, this panel finds the scope from the start, with no move
        // needed. The grid owns it, so there is no smart pointer here.
        auto *one = new BargaugePanel(barOf("{}"), {tanks(1)}, theme, false, std::nullopt, &grid);
        auto *oneCell = dynamic_cast<InstrumentCell *>(one->body());
        ASSERT_TRUE(oneCell);
        one->resize(320, 240);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        one->show();
        EXPECT_TRUE(dynamic_cast<InstrumentPanel *>(oneCell->content()));
    }
}

// The count follows the bars: three fields with two reducers make six, cut to the limit of 5, and
// 40 fields stop at the default 25. Without frames or a field configuration there are no bars, yet
// one row is still reported, so a caller does not get 0.
TEST(BargaugePanel, InstrumentRowCount)
{
    EXPECT_EQ(BargaugePanel::instrumentRowCount(barOf("{}", ""), {tanks(3)}), 1);
    EXPECT_EQ(BargaugePanel::instrumentRowCount(barOf("{}"), {}), 1);
    EXPECT_EQ(BargaugePanel::instrumentRowCount(barOf("{}"), {tanks(3)}), 3);
    EXPECT_EQ(BargaugePanel::instrumentRowCount(
                  barOf(R"({"reduceOptions": {"calcs": ["min", "max"], "limit": 5}})"), {tanks(3)}),
              5);
    EXPECT_EQ(BargaugePanel::instrumentRowCount(barOf("{}"), {tanks(40)}), 25);
}

} // namespace
