// The state timeline: option readers, how samples become segments, the most
// severe state winning a crowded physical pixel, and the instrument palette.

#include "app/data/grafana/time_range.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/state_timeline_panel.h"
#include "tests/support/snapshot.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace vo;

// Covers the path from table cells to pixels: option readers, cells becoming lanes of segments,
// and lanes being painted. Segment tests compare start and end times, while the paint tests build
// lanes by hand and read single pixels from an image, so a fault can be placed in one stage or the
// other. The widget itself appears for the empty text and the snapshots. Tests on the fixture
// share a dark theme, and the application theme is set before each of them runs.
Panel timelinePanel(const char *fieldConfig = "null", const char *options = "{}")
{
    std::string text =
        R"({"type": "state-timeline", "id": 4, "title": "Valve states", "gridPos": {"h": 6, "w": 12, "x": 0, "y": 0},)";
    text += R"("fieldConfig": )";
    text += fieldConfig;
    text += R"(, "options": )";
    text += options;
    text += "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

// Takes cells rather than plain numbers so a column can mix integers, doubles, texts, NaN and
// missing values. The two lists may differ in length, which some cases rely on, and the type
// applies to the value field alone.
DataFrame frameOf(std::vector<Cell> times, std::vector<Cell> values, FieldType type = FieldType::number)
{
    DataFrame f;
    f.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromCells(times), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("valve"), type, Column::fromCells(values), std::nullopt});
    return f;
}

// Holds just the times of a segment, so expected lists need no colours or texts. The defaulted
// comparison lets whole vectors be compared.
struct Span {
    double start, end;
    bool operator==(const Span &) const = default;
};

// Reads the first lane and ignores others, so callers check the lane count as well. No lanes give
// an empty list.
std::vector<Span> spansOf(const std::vector<StateLane> &lanes)
{
    std::vector<Span> out;
    if (!lanes.empty())
        for (const StateSegment &s : lanes.front().segments)
            out.push_back({s.start, s.end});
    return out;
}

class StateTimelineTest : public ::testing::Test {
protected:
    // Runs after the members are constructed, so the UI context already exists when the theme is
    // set.
    void SetUp() override { setApplicationTheme(vorantisTheme(AppearanceMode::dark)); }
    ScopedUiContext ui;
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
};

TEST(StateTimelineOptions, Readers)
{
    struct Case {
        const char *options;
        double rowHeight;
        bool showValue;
        // Row height is clamped to 0.1 to 1.0, so 5 becomes 1.0 and 0 becomes 0.1, while the text
        // "0.5" is not a number and gives the default 0.8. Values are hidden by the exact text
        // "never" and merging is stopped by the JSON boolean false; "Never", 7, "false" and 0
        // leave both on.
        bool merge;
    } cases[] = {
        {"{}", 0.8, true, true},
        {R"({"rowHeight": 5, "showValue": "never", "mergeValues": false})", 1.0, false, false},
        {R"({"rowHeight": 0, "showValue": "always", "mergeValues": "false"})", 0.1, true, true},
        {R"({"rowHeight": "0.5", "showValue": 7, "mergeValues": 0})", 0.8, true, true},
        {R"({"rowHeight": 0.5, "showValue": "Never"})", 0.5, true, true},
    };
    for (const Case &c : cases) {
        const boost::json::object o = boost::json::parse(c.options).as_object();
        EXPECT_DOUBLE_EQ(stateTimelineRowHeight(o), c.rowHeight) << c.options;
        EXPECT_EQ(stateTimelineShowValue(o), c.showValue) << c.options;
        EXPECT_EQ(stateTimelineMergeValues(o), c.merge) << c.options;
    }
}

// A segment runs from its sample to the next one that differs, and the last runs to the range end.
// In the first case 1, 1.0 and 1 are equal whatever their number type, so they form 0 to 3000, and
// the 2 fills 3000 to 5000.
TEST_F(StateTimelineTest, SamplesBecomeSegments)
{
    const double nan = std::nan("");
    const std::monostate none;
    struct Case {
        const char *what;
        std::vector<Cell> times;
        std::vector<Cell> values;
        const char *options;
        // The end of the time range in milliseconds, which closes the last segment.
        double end;
        // Samples that cannot be used drop out before lengths are worked out: the date text leaves
        // the sample at 2000 running to 4000, and a time without a value lets the one at 1000 run
        // to 3000. A sample at 9000 past an end of 5000 still ends its predecessor at 9000 and
        // gets zero length itself, never a negative one.
        std::vector<Span> expected;
    } cases[] = {
        {"equal numbers merge",
         {qint64(0), qint64(1000), qint64(2000), qint64(3000)},
         {qint64(1), 1.0, qint64(1), qint64(2)},
         "{}",
         5000,
         {{0, 3000}, {3000, 5000}}},
        {"merging off gives a segment per sample",
         {qint64(0), qint64(1000), qint64(2000)},
         {qint64(1), qint64(1), qint64(1)},
         R"({"mergeValues": false})",
         5000,
         {{0, 1000}, {1000, 2000}, {2000, 5000}}},
        {"NaN and missing values merge with their kind",
         {qint64(0), qint64(1000), qint64(2000), qint64(3000)},
         {nan, nan, none, none},
         "{}",
         4000,
         {{0, 2000}, {2000, 4000}}},
        {"times are put in order",
         {qint64(3000), qint64(1000), qint64(2000)},
         {qint64(3), qint64(1), qint64(2)},
         "{}",
         4000,
         {{1000, 2000}, {2000, 3000}, {3000, 4000}}},
        {"a number text counts as a time, a date text does not",
         {qint64(0), QStringLiteral("2000"), QStringLiteral("2026-01-01")},
         {qint64(1), qint64(2), qint64(3)},
         "{}",
         4000,
         {{0, 2000}, {2000, 4000}}},
        {"a sample after the range end has no length",
         {qint64(0), qint64(9000)},
         {qint64(1), qint64(2)},
         "{}",
         5000,
         {{0, 9000}, {9000, 9000}}},
        {"fewer values than times",
         {qint64(0), qint64(1000), qint64(2000)},
         {qint64(1), qint64(2)},
         "{}",
         3000,
         {{0, 1000}, {1000, 3000}}},
    };
    for (const Case &c : cases) {
        // The null last argument means no instrument palette, so states keep their panel colours;
        // the palette test below passes one.
        const auto lanes = stateTimelineLanesFor({frameOf(c.times, c.values)},
                                                 timelinePanel("null", c.options), theme, c.end, nullptr);
        ASSERT_EQ(lanes.size(), 1u) << c.what;
        EXPECT_EQ(spansOf(lanes), c.expected) << c.what;
    }
}

TEST_F(StateTimelineTest, FramesWithoutStatesGiveNoLanes)
{
    DataFrame noTime;
    noTime.fields.push_back(
        Field{QStringLiteral("valve"), FieldType::number, Column::fromDoubles({1}), std::nullopt});
    // Has a time but no values at all, the other way besides a missing time field for a frame to
    // yield no lane.
    const DataFrame emptyStates = frameOf({qint64(0)}, {}, FieldType::number);
    EXPECT_TRUE(stateTimelineLanesFor({}, timelinePanel(), theme, 1000, nullptr).empty());
    EXPECT_TRUE(stateTimelineLanesFor({noTime, emptyStates}, timelinePanel(), theme, 1000, nullptr).empty());

    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC), std::nullopt};
    std::unique_ptr<QWidget> w(buildPanel({noTime}, timelinePanel(), theme, range));
    ASSERT_TRUE(dynamic_cast<StateTimelinePanel *>(w.get()));
    // The label is found by its object name, so renaming it in the panel breaks this lookup. With
    // no field config the text is the default one.
    auto *label = w->findChild<QLabel *>(QStringLiteral("solvane-state-timeline-empty"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("No data"));
}

// The range of 100 ms spans 100 logical pixels at ratio 2, so one physical pixel holds 0.5 ms and
// all segments of a case fall into pixel 0. Severity is compared first, then width, then order.
TEST_F(StateTimelineTest, MostSevereStateWinsACrowdedPixelAtRatioTwo)
{
    const VorantisColors &p = VorantisColors::dark();
    const QColor grey(0x80, 0x80, 0x80), alarm = p.alarm, amberA = p.warning, amberB(0xFF, 0x98, 0x30);
    // Fills the struct by position and leaves the remaining members empty, so a change in the
    // order of its members must be carried over here.
    auto seg = [](double a, double b, QColor c, SafetyFamily f) { return StateSegment{a, b, c, {}, f, {}}; };
    using F = SafetyFamily;
    struct Case {
        const char *what;
        std::vector<StateSegment> segments;
        QColor expected;
    } cases[] = {
        {"an alarm beats four wider neutral states",
         {seg(0, 0.12, grey, F::neutral), seg(0.12, 0.24, grey, F::neutral),
          seg(0.24, 0.36, grey, F::neutral), seg(0.36, 0.45, grey, F::neutral),
          seg(0.45, 0.5, alarm, F::alarm)},
         alarm},
        {"the wider of two warnings",
         {seg(0, 0.1, amberA, F::warning), seg(0.1, 0.4, amberB, F::warning)},
         amberB},
        {"equal warnings keep the earlier",
         {seg(0, 0.2, amberA, F::warning), seg(0.2, 0.4, amberB, F::warning)},
         amberA},
    };
    for (const Case &c : cases) {
        const std::vector<StateLane> lanes{{QString(), c.segments}};
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        // Makes the 200 by 40 image measure 100 by 20 for the painter. The ratio in the context
        // must agree, since crowding is judged in physical pixels.
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        StateTimelinePaintContext ctx;
        ctx.lanes = &lanes;
        ctx.rangeStartMs = 0;
        ctx.rangeEndMs = 100;
        ctx.devicePixelRatio = 2;
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&image);
            paintStateTimeline(painter, QSizeF(100, 20), ctx);
        }
        // Pixels are addressed physically, so row 20 is the middle of the 40 rows. Pixel 1 starts
        // at 0.5 ms, where every case has ended, and must keep the black background.
        EXPECT_EQ(image.pixelColor(0, 20).rgb(), c.expected.rgb()) << c.what;
        EXPECT_EQ(image.pixelColor(1, 20).rgb(), QColor(Qt::black).rgb()) << c.what;
    }
}

// A scroll fade paints its edge strips apart: only the lanes the exposed part
// touches are painted, each as it is when painted whole.
TEST_F(StateTimelineTest, PaintsOnlyTheLanesItIsAskedFor)
{
    const QColor green(0x22, 0xC5, 0x5E), red(0xD6, 0x35, 0x28);
    const std::vector<StateLane> lanes{
        {QString(), {StateSegment{0, 100, green, {}, SafetyFamily::neutral, {}}}},
        {QString(), {StateSegment{0, 100, red, {}, SafetyFamily::alarm, {}}}}};
    // Two lanes share 40 px, so rows 10 and 30 are the middles of the first and second lane.
    const auto paint = [&](QRectF exposed) {
        QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        StateTimelinePaintContext ctx;
        ctx.lanes = &lanes;
        ctx.rangeStartMs = 0;
        ctx.rangeEndMs = 100;
        ctx.exposed = exposed;
        QPainter painter(&image);
        paintStateTimeline(painter, QSizeF(100, 40), ctx);
        return image;
    };
    // A null rectangle sets no limit, so both lanes are painted.
    const QImage whole = paint(QRectF());
    EXPECT_EQ(whole.pixelColor(50, 10).rgb(), green.rgb());
    EXPECT_EQ(whole.pixelColor(50, 30).rgb(), red.rgb());
    const QImage top = paint(QRectF(0, 0, 100, 12));
    EXPECT_EQ(top.pixelColor(50, 10).rgb(), green.rgb());
    EXPECT_EQ(top.pixelColor(50, 30).rgb(), QColor(Qt::black).rgb());
    // The strip starts at row 36, yet row 30 must be red: a lane that is touched is painted in
    // full and not cut to the strip.
    const QImage bottom = paint(QRectF(0, 36, 100, 4));
    EXPECT_EQ(bottom.pixelColor(50, 10).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(bottom.pixelColor(50, 30).rgb(), red.rgb());
}

// Neighbouring crowded pixels are resolved each on its own, whatever their
// neighbours won: a transparent winner leaves a gap, a new colour starts anew.
TEST_F(StateTimelineTest, EachCrowdedPixelKeepsItsOwnWinner)
{
    const VorantisColors &p = VorantisColors::dark();
    const QColor grey(0x80, 0x80, 0x80), alarm = p.alarm, none(0, 0, 0, 0), black(Qt::black);
    auto seg = [](double a, double b, QColor c, SafetyFamily f) { return StateSegment{a, b, c, {}, f, {}}; };
    using F = SafetyFamily;
    // At ratio 2 over 100 px and 100 ms, each physical pixel is half a millisecond.
    const std::vector<StateLane> lanes{
        {QString(),
         {seg(0, 0.3, alarm, F::alarm), seg(0.3, 0.5, grey, F::neutral), seg(0.5, 0.9, alarm, F::alarm),
          seg(0.9, 1.0, grey, F::neutral), seg(1.0, 1.4, none, F::neutral), seg(1.4, 1.5, grey, F::neutral),
          seg(1.5, 1.9, alarm, F::alarm), seg(1.9, 2.0, grey, F::neutral), seg(2.0, 2.4, grey, F::neutral)}}};
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    StateTimelinePaintContext ctx;
    ctx.lanes = &lanes;
    ctx.rangeStartMs = 0;
    ctx.rangeEndMs = 100;
    ctx.devicePixelRatio = 2;
    {
        QPainter painter(&image);
        paintStateTimeline(painter, QSizeF(100, 20), ctx);
    }
    // Pixel 2 covers 1.0 to 1.5 ms, where the transparent state takes 0.4 ms and grey 0.1 ms; both
    // are neutral, so the wider one wins and the background shows. Pixels 0, 1 and 3 each hold an
    // alarm, pixel 4 only grey, and pixel 5 starts at 2.5 ms, after the last state.
    const QColor expected[] = {alarm, alarm, black, alarm, grey, black};
    for (int x = 0; x < int(std::size(expected)); ++x)
        EXPECT_EQ(image.pixelColor(x, 20).rgb(), expected[x].rgb()) << "pixel " << x;
}

TEST_F(StateTimelineTest, InstrumentPaletteRecastsStates)
{
    const VorantisColors &p = VorantisColors::dark();
    // The raw string needs the delimiter j because the colour text "rgb(1.5, 2, 3)" contains a
    // bracket followed by a quote, which would end a plain raw string.
    const char *config = R"j({"defaults": {"mappings": [{"type": "value", "options": {
        "a": {"color": "#808080"}, "b": {"color": "#3274D9"}, "c": {"color": "#F2495C"},
        "d": {"color": "rgb(1.5, 2, 3)"}}}]}, "overrides": []})j";
    const DataFrame frame = frameOf({qint64(0), qint64(1), qint64(2), qint64(3), qint64(4)},
                                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"),
                                     QStringLiteral("c"), QStringLiteral("d")},
                                    FieldType::string);
    // Passing the palette switches on the recasting. Neighbouring values all differ, so five
    // samples stay five segments even with merging on.
    const auto lanes = stateTimelineLanesFor({frame}, timelinePanel(config), theme, 10, &p);
    ASSERT_EQ(lanes.size(), 1u);
    const auto &s = lanes.front().segments;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].color, p.bandNeutral);
    // The blue state is neutral as well, but takes the other neutral shade, so it stays distinct
    // from the grey states on both sides.
    EXPECT_EQ(s[1].color, neutralRampDarkRung(p));
    EXPECT_EQ(s[2].color, p.bandNeutral);
    for (int i : {0, 1, 2})
        EXPECT_EQ(s[std::size_t(i)].textColor, p.textPrimary) << i;
    EXPECT_EQ(s[3].color, p.alarm);
    // Recast neutral states carry a text colour of their own; the alarm leaves it unset.
    EXPECT_EQ(s[3].textColor, std::nullopt);
    // The colour text with a fractional channel ends as full transparency, not as a nearby colour.
    EXPECT_EQ(s[4].color.alpha(), 0);
}

TEST_F(StateTimelineTest, Snapshots)
{
    const char *config = R"({"defaults": {"mappings": [{"type": "value", "options": {
        "open": {"color": "green", "text": "Open"}, "closed": {"color": "#808080", "text": "Closed"},
        "fault": {"color": "red", "text": "Fault"}}}]}, "overrides": []})";
    DataFrame frame = frameOf(
        {qint64(0), qint64(20'000), qint64(45'000), qint64(50'000)},
        {QStringLiteral("open"), QStringLiteral("closed"), QStringLiteral("fault"), QStringLiteral("open")},
        FieldType::string);
    // The second string field uses the same time column and becomes a lane of its own. It needs
    // four values to match the four times.
    frame.fields.push_back(Field{QStringLiteral("pump"), FieldType::string,
                                 Column::fromStrings({QStringLiteral("closed"), QStringLiteral("open"),
                                                      QStringLiteral("open"), QStringLiteral("closed")}),
                                 std::nullopt});
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(60'000, Qt::UTC), std::nullopt};
    // Indexed by the numeric value of the mode, so the order must follow the enum. The loop does
    // not use the entry "system".
    const char *names[] = {"system", "light", "dark", "high-contrast"};
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        // The application theme and the panel theme are separate inputs, so both are switched to
        // the same mode before the panel is built.
        setApplicationTheme(vorantisTheme(mode));
        const SolvaneGrafanaTheme t = SolvaneGrafanaTheme::forAppearance(mode);
        StateTimelinePanel panel({frame}, timelinePanel(config), t, range);
        panel.resize(480, 200);
        panel.show();
        const QImage image =
            test::snapshot(&panel, QStringLiteral("state-timeline-panel-") + names[int(mode)]);
        EXPECT_FALSE(image.isNull());
    }
}

} // namespace
