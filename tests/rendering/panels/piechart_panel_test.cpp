// Pie chart panels: options, slices from frames, angles, the doughnut painter,
// the legend's room and its toggles, and the empty text.

#include "app/data/grafana/time_range.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/piechart_panel.h"
#include "tests/support/snapshot.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace piechart_panel_test {

using namespace vo;

// Options and fieldConfig are pasted into the JSON text as they are, so each must be valid JSON
// itself; malformed text makes boost::json::parse throw and fails the test.
Panel pieOf(const std::string &options, const std::string &fieldConfig = "")
{
    std::string text = R"({"type": "piechart", "id": 9, "title": "Steam by boiler", )"
                       R"("gridPos": {"h": 8, "w": 8, "x": 0, "y": 0}, "options": )" +
                       options;
    // An empty fieldConfig leaves the key out altogether, so a test can tell a panel without field
    // configuration from one that carries an empty object.
    if (!fieldConfig.empty())
        text += R"(, "fieldConfig": )" + fieldConfig;
    text += "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

// The null mask runs parallel to the values: entry i marks row i. Left empty, it marks no row as
// null.
Field textField(std::vector<QString> v, std::vector<bool> nulls = {})
{
    return Field{QStringLiteral("boiler"), FieldType::string,
                 Column::fromStrings(std::move(v), std::move(nulls)), std::nullopt};
}

Field numberField(const QString &name, std::vector<double> v, std::vector<bool> nulls = {})
{
    return Field{name, FieldType::number, Column::fromDoubles(std::move(v), std::move(nulls)), std::nullopt};
}

DataFrame frameOf(std::vector<Field> fields)
{
    DataFrame f;
    f.fields = std::move(fields);
    return f;
}

const SolvaneGrafanaTheme &darkTheme()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every test that uses it.
    static const SolvaneGrafanaTheme t = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    return t;
}

TEST(PiechartPanel, ReadsItsOptions)
{
    struct Case {
        const char *options;
        // The whole options value is compared, so a row also fails when an option it does not
        // mention moves away from its default.
        PiechartOptions want;
    };
    const PiechartOptions d;
    // Copies the defaults and changes one field, which lets each row state only its difference.
    const auto with = [&](auto f) {
        PiechartOptions o = d;
        f(o);
        return o;
    };
    // Values of the wrong type fall back to the default. For calcs the first usable name wins: 3
    // is no text and "median" is passed over, so "max" is taken and "min" is never reached. A
    // limit is cut to a whole number, 7.9 to 7; 0.5 would become 0 and so keeps the default, and
    // 1e300 is held at the largest int instead of overflowing.
    const Case cases[] = {
        {R"({})", d},
        {R"({"legend": {"placement": "right"}})", with([](auto &o) { o.legendRight = true; })},
        {R"({"legend": {"placement": "left"}})", d},
        {R"({"legend": {"showLegend": false}})", with([](auto &o) { o.showLegend = false; })},
        {R"({"legend": {"displayMode": "hidden"}})", with([](auto &o) { o.showLegend = false; })},
        {R"({"legend": "hidden"})", d},
        {R"({"legend": {"showLegend": "no"}})", d},
        {R"({"displayLabels": ["percent"]})", with([](auto &o) { o.showLabels = true; })},
        {R"({"displayLabels": []})", d},
        {R"({"displayLabels": "value"})", d},
        {R"({"reduceOptions": {"calcs": ["avg"]}})", with([](auto &o) { o.calc = ReducerID::mean; })},
        {R"({"reduceOptions": {"calcs": ["total"]}})", with([](auto &o) { o.calc = ReducerID::sum; })},
        {R"({"reduceOptions": {"calcs": [3, "median", "max", "min"]}})",
         with([](auto &o) { o.calc = ReducerID::max; })},
        {R"({"reduceOptions": {"calcs": "max"}})", d},
        {R"({"reduceOptions": {"limit": 7.9}})", with([](auto &o) { o.limit = 7; })},
        {R"({"reduceOptions": {"limit": 0.5}})", d},
        {R"({"reduceOptions": {"limit": "3"}})", d},
        {R"({"reduceOptions": {"limit": 1e300}})",
         with([](auto &o) { o.limit = std::numeric_limits<int>::max(); })},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the printed options text tells
    // which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(piechartOptionsFor(boost::json::parse(c.options).as_object()), c.want) << c.options;
}

// Keeps the slice order, so a comparison checks both which slices exist and how they are sorted.
std::vector<QString> labelsOf(const std::vector<PieSlice> &slices)
{
    std::vector<QString> out;
    for (const PieSlice &s : slices)
        out.push_back(s.label);
    return out;
}

TEST(PiechartPanel, CategoryFormTakesTheFirstFrameWithNamesAndNumbers)
{
    const Panel panel = pieOf("{}");
    // 30 rows: nulls are skipped and do not use up the limit; empty names are named.
    std::vector<QString> names;
    // Each value equals its row number, so a slice's value shows which row it came from.
    std::vector<double> values;
    std::vector<bool> nulls;
    for (int i = 0; i < 30; ++i) {
        // Row 3 gets a null string as its name but a real number, so it must survive as a slice
        // with a substitute label.
        names.push_back(i == 3 ? QString() : QStringLiteral("B%1").arg(i));
        values.push_back(i);
        // The mask goes to the number column only: rows 1 and 2 have names but no value.
        nulls.push_back(i == 1 || i == 2);
    }
    std::vector<PieSlice> s =
        piechartSlicesFor({frameOf({textField(names), numberField("t", values, nulls)})}, panel, darkTheme(),
                          ReducerID::lastNotNull, 25);
    // Rows 0 and 3 to 26 make 1 + 24 = 25 slices, so the last is B26. Had the two null rows used
    // up the limit, the list would end at B24. The size is asserted first because the lines below
    // index up to 24.
    ASSERT_EQ(s.size(), 25u);
    EXPECT_EQ(s[0].label, "B0");
    EXPECT_EQ(s[1].label, "(empty)");
    EXPECT_EQ(s[1].value, 3);
    EXPECT_EQ(s[24].label, "B26");

    // Five names and three numbers: three rows.
    s = piechartSlicesFor({frameOf({textField({"a", "b", "c", "d", "e"}), numberField("t", {1, 2, 3})})},
                          panel, darkTheme(), ReducerID::lastNotNull, 25);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(labelsOf(s), (std::vector<QString>{"a", "b", "c"}));

    // The first frame has only numbers: the second alone gives the slices.
    s = piechartSlicesFor(
        {frameOf({numberField("x", {9})}), frameOf({textField({"p", "q"}), numberField("y", {4, 5})})}, panel,
        darkTheme(), ReducerID::lastNotNull, 25);
    EXPECT_EQ(labelsOf(s), (std::vector<QString>{"p", "q"}));
    // The value 5 comes from the second frame's own number column, so names and numbers are paired
    // within one frame and the 9 of the first is not mixed in.
    EXPECT_EQ(s[1].value, 5);
}

// With no text field in any frame, each number field becomes one slice, ordered by frame and then
// by field.
TEST(PiechartPanel, FieldFormReducesEveryNumberField)
{
    Field a = numberField("a", {1, 2, 3});
    a.config = FieldConfigDefaults{};
    // A display name in the field's configuration is used as the label in place of the field name
    // "a".
    a.config->displayName = QStringLiteral("Boiler A");
    const Field b = numberField("b", {10, 20});
    const Field c = numberField("c", {4, 4});
    // Both stored zeros are covered by the null mask, so there is nothing to reduce; a slice with
    // value 0 here would mean the mask was ignored.
    const Field nothing = numberField("n", {0, 0}, {true, true});
    const std::vector<DataFrame> frames{frameOf({a, b}), frameOf({c, nothing})};

    // A limit of 1 does not reduce the field form; an all-null field makes no slice.
    const std::vector<PieSlice> s = piechartSlicesFor(frames, pieOf("{}"), darkTheme(), ReducerID::mean, 1);
    // Three slices despite the limit of 1: the limit counts rows in the category form and does not
    // cut the list of fields here.
    EXPECT_EQ(labelsOf(s), (std::vector<QString>{"Boiler A", "b", "c"}));
    ASSERT_EQ(s.size(), 3u);
    // The mean of 1, 2, 3 is 2, and that of 10, 20 is 15. The last value would give 3 and 20, so
    // these numbers also show that the requested reducer is applied.
    EXPECT_EQ(s[0].value, 2);
    EXPECT_EQ(s[1].value, 15);

    // The panel's defaults replace the field's own configuration, unit included.
    const std::vector<PieSlice> u =
        piechartSlicesFor(frames, pieOf("{}", R"({"defaults": {"unit": "percent"}, "overrides": []})"),
                          darkTheme(), ReducerID::lastNotNull, 25);
    // The same frames as above, so the all-null field is still left out when the panel brings its
    // own defaults.
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].label, "a"); // its own display name no longer applies
    for (const PieSlice &x : u)
        EXPECT_TRUE(x.text.endsWith("%")) << x.text.toStdString();
}

TEST(PiechartPanel, ColoursFollowThePaletteInSliceOrder)
{
    std::vector<QString> names;
    std::vector<double> values;
    // Seventy slices are more than the 64 palette colours, which forces the colours to start over;
    // the limit of 100 used below lets all seventy through.
    for (int i = 0; i < 70; ++i) {
        names.push_back(QStringLiteral("s%1").arg(i));
        values.push_back(1);
    }
    const std::vector<PieSlice> s = piechartSlicesFor({frameOf({textField(names), numberField("v", values)})},
                                                      pieOf("{}"), darkTheme(), ReducerID::lastNotNull, 100);
    ASSERT_EQ(s.size(), 70u);
    const QStringList &palette = darkTheme().classicPalette();
    // The check on slice 64 holds only for this palette length: 64 modulo 64 is 0, so that slice
    // gets the first colour again. A palette of another size needs other indices here.
    ASSERT_EQ(palette.size(), 64);
    EXPECT_EQ(s[0].color, piechartColorOf(palette[0]));
    EXPECT_EQ(s[1].color, piechartColorOf(palette[1]));
    EXPECT_EQ(s[64].color, s[0].color);
    EXPECT_NE(s[1].color, s[0].color);

    // Colour texts go through the one parser; what it cannot read is grey.
    EXPECT_EQ(piechartColorOf("#f00"), QColor(255, 0, 0));
    // A channel above 255 is held at 255. Comparing rgba() looks at the 8-bit channels only, while
    // QColor's own equality also looks at how the colour is stored.
    EXPECT_EQ(piechartColorOf("rgb(256, 0, 0)").rgba(), QColor(255, 0, 0).rgba());
    // The number is written as alpha, red, green, blue, so the fallback grey is fully opaque.
    EXPECT_EQ(piechartColorOf("nonsense").rgba(), 0xFF8E8E93u);
}

TEST(PiechartPanel, ArcsSkipNonPositiveAndHiddenSlices)
{
    // The arcs depend on the values and the hidden flags; label, text and colour are mere filler.
    const auto slice = [](double v) { return PieSlice{QStringLiteral("x"), v, QString(), Qt::red}; };
    struct Case {
        const char *name;
        std::vector<double> values;
        std::vector<bool> hidden;
        // Start and sweep in degrees, one pair per slice. A slice without an angle keeps its
        // entry, with a sweep of 0, so an index means the same slice in both lists.
        std::vector<PieArc> want;
    };
    // Each sweep is value / total * 360, with only shown positive values in the total: 1 and 3
    // give 90 and 270. With the second of {1, 1, 2} hidden the total is 3, so the others get 120
    // and 240. A hidden list shorter than the slices leaves the rest shown. 1e308 twice adds up to
    // infinity, and a total that is not finite gives no angles at all.
    const Case cases[] = {
        {"plain", {1, 3}, {}, {{0, 90}, {90, 270}}},
        {"zero and negative take no angle", {1, 0, -5, 1}, {}, {{0, 180}, {180, 0}, {180, 0}, {180, 180}}},
        {"zero total", {0, 0}, {}, {{0, 0}, {0, 0}}},
        {"all negative", {-1, -2}, {}, {{0, 0}, {0, 0}}},
        {"hidden", {1, 1, 2}, {false, true}, {{0, 120}, {120, 0}, {120, 240}}},
        {"all hidden", {1}, {true}, {{0, 0}}},
        {"overflowing sum", {1e308, 1e308}, {}, {{0, 0}, {0, 0}}},
        {"none", {}, {}, {}},
    };
    for (const Case &c : cases) {
        std::vector<PieSlice> slices;
        for (double v : c.values)
            slices.push_back(slice(v));
        EXPECT_EQ(piechartArcsFor(slices, c.hidden), c.want) << c.name;
    }
}

TEST(PiechartPanel, OutsideLabelsStayInsideTheRoom)
{
    // Three slices: the middles at 60°, 180° and 300° put labels right, below and left.
    const std::vector<PieArc> arcs = {{0, 120}, {120, 120}, {240, 120}};
    struct Case {
        const char *name;
        QRectF room;
        // Used for all three labels; a width of 0 stands for no label, which is why that row
        // expects none.
        double labelWidth;
        double wantOuter; // 0: only that it shrank, not below half
        std::size_t wantLabels = 3;
    };
    const Case cases[] = {
        {"room to spare: full size", QRectF(0, 0, 400, 200), 30, 80},
        {"no labels: full size in a narrow room", QRectF(0, 0, 200, 200), 0, 80, 0},
        {"narrow room: the doughnut shrinks", QRectF(0, 0, 200, 200), 40, 0},
        {"offset room", QRectF(50, 30, 200, 200), 40, 0},
        // Moved inside, the upper two would overprint: the later one is left out.
        {"labels too wide even at half size", QRectF(0, 0, 120, 120), 80, 24, 2},
        {"flat room", QRectF(0, 0, 400, 60), 30, 0},
    };
    for (const Case &c : cases) {
        const PiechartGeometry g =
            piechartGeometryFor(c.room, arcs, {c.labelWidth, c.labelWidth, c.labelWidth}, 14);
        // The full radius is 0.8 of half the shorter side: 400 by 200 gives 100 * 0.8 = 80, and
        // 120 by 120 gives 48, whose half is the 24 expected for the widest labels.
        const double full = std::min(c.room.width(), c.room.height()) / 2 * 0.8;
        if (c.wantOuter > 0) {
            EXPECT_DOUBLE_EQ(g.outer, c.wantOuter) << c.name;
        } else {
            EXPECT_LT(g.outer, full) << c.name;
            // The doughnut gives way to the labels only down to half its full radius; past that
            // point labels are moved or dropped instead.
            EXPECT_GE(g.outer, full / 2) << c.name;
        }
        // The hole keeps its proportion when the doughnut shrinks: an outer radius of 80 has an
        // inner one of 50.
        EXPECT_DOUBLE_EQ(g.inner, g.outer * 5 / 8) << c.name;
        EXPECT_EQ(g.labels.size(), c.wantLabels) << c.name;
        for (const PieLabel &l : g.labels) {
            // The room is widened by a tiny margin because a box pushed exactly against the edge
            // may miss it by a rounding error.
            EXPECT_TRUE(c.room.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(l.box))
                << c.name << ": slice " << l.slice << " at " << l.box.x() << "," << l.box.y();
            // The label's line starts on the outer edge, so it has to follow the radius after
            // shrinking, and the centre too when the room has an offset.
            EXPECT_NEAR(QLineF(g.centre, l.from).length(), g.outer, 1e-9) << c.name;
        }
    }

    // Thin neighbouring slices: the second label would overprint the first and is left out.
    const PiechartGeometry crowded =
        piechartGeometryFor(QRectF(0, 0, 400, 400), {{0, 2}, {2, 2}, {4, 356}}, {30, 30, 30}, 14);
    // The middles of the thin slices are at 1° and 3°. On an outer radius of at most 160, two
    // degrees are about 5.6 pixels, less than the label height of 14.
    ASSERT_EQ(crowded.labels.size(), 2u);
    EXPECT_EQ(crowded.labels[0].slice, 0u);
    // A label carries the index of its slice, not its place in the list, so after one is dropped
    // the second label still points at slice 2.
    EXPECT_EQ(crowded.labels[1].slice, 2u);
}

QImage paintOf(const PiechartPaintContext &ctx)
{
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Black is none of the colours used by the contexts below, so a black pixel means that nothing
    // was painted there.
    img.fill(Qt::black);
    QPainter p(&img);
    paintPiechart(p, QRectF(0, 0, 200, 200), ctx);
    return img;
}

TEST(PiechartPanel, PainterDrawsSlicesClockwiseFromTwelve)
{
    PiechartPaintContext ctx;
    ctx.outline = Qt::white;
    ctx.ring = Qt::gray;
    ctx.labelColor = Qt::white;
    // Values 1, 0 and 3 give red the first 90° and blue the remaining 270°; yellow has no angle.
    ctx.slices = {{"a", 1, "1", Qt::red}, {"b", 0, "0", Qt::yellow}, {"b", 3, "3", Qt::blue}};
    // Radius 100: the doughnut spans 50..80 from the centre (100, 100).
    QImage img = paintOf(ctx);
    // Offset (40, -40) from the centre is a distance of about 56.6, inside the 50..80 band. The
    // blue probe at (-70, 35) is about 78.3 away, just within it. A change to the radii would move
    // these pixels off the doughnut.
    EXPECT_EQ(img.pixelColor(140, 60), QColor(Qt::red));    // 45°: in the first quarter
    EXPECT_EQ(img.pixelColor(30, 135), QColor(Qt::blue));   // lower left
    EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::black)); // the hole
    EXPECT_EQ(img.pixelColor(100, 5), QColor(Qt::black));   // outside
    // The whole image is searched, since a sweep of 0 could still leave a thin outline or a stray
    // line at any place.
    bool yellow = false;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            yellow = yellow || img.pixelColor(x, y) == QColor(Qt::yellow);
    EXPECT_FALSE(yellow) << "a zero slice drew";

    // A zero total draws only the ring.
    ctx.slices = {{"a", 0, "0", Qt::red}, {"b", -2, "-2", Qt::blue}};
    img = paintOf(ctx);
    EXPECT_EQ(img.pixelColor(140, 60), QColor(Qt::gray));
    EXPECT_EQ(img.pixelColor(30, 135), QColor(Qt::gray));
    EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::black));

    // Hidden: the other slice takes the whole circle.
    ctx.slices = {{"a", 1, "1", Qt::red}, {"b", 3, "3", Qt::blue}};
    // The flags run parallel to the slices: the second one, blue, is hidden.
    ctx.hidden = {false, true};
    img = paintOf(ctx);
    // This pixel was blue with both slices shown; with blue out of the total, red sweeps all 360°.
    EXPECT_EQ(img.pixelColor(30, 135), QColor(Qt::red));
}

TEST(PiechartPanel, LegendTakesItsRoomOrIsLeftOut)
{
    const QRectF room(0, 0, 300, 200);
    // Below: two lines, centred; the chart keeps the rest.
    auto below = piechartLegendLayoutFor({100, 100, 100}, 16, room, false);
    ASSERT_TRUE(below);
    // Two entries with a gap of 8 take 208, so the line starts at (300 - 208) / 2 = 46 and the
    // second entry at 154. A third would need 316 of 300 and wraps. Two lines of 16 sit at the
    // bottom from 168, and another gap of 8 leaves the chart 160.
    EXPECT_EQ(below->entries[0], QRectF(46, 168, 100, 16));
    EXPECT_EQ(below->entries[1], QRectF(154, 168, 100, 16));
    EXPECT_EQ(below->entries[2], QRectF(100, 184, 100, 16));
    EXPECT_EQ(below->chart, QRectF(0, 0, 300, 160));
    // Right: one column, vertically centred.
    auto right = piechartLegendLayoutFor({60, 80}, 16, room, true);
    ASSERT_TRUE(right);
    // The column is as wide as its widest entry, so x is 300 - 80 = 220. Its 32 of height are
    // centred from 84, which puts the second entry at 100. A gap of 8 leaves the chart 212.
    EXPECT_EQ(right->entries[1], QRectF(220, 100, 80, 16));
    EXPECT_EQ(right->chart, QRectF(0, 0, 212, 200));
    // Left out: too many entries for the height, an entry wider than the room,
    // or too little chart left.
    EXPECT_FALSE(piechartLegendLayoutFor(std::vector<double>(13, 40), 16, room, true));
    EXPECT_FALSE(piechartLegendLayoutFor({400}, 16, room, false));
    // The column itself fits, but 300 - 280 - 8 leaves the chart only 12 of width.
    EXPECT_FALSE(piechartLegendLayoutFor({280}, 16, room, true));
    // Two entries fit on a line, so thirty need 15 lines, 240 of the 200 available.
    EXPECT_FALSE(piechartLegendLayoutFor(std::vector<double>(30, 100), 16, room, false));
    EXPECT_FALSE(piechartLegendLayoutFor({}, 16, room, false));
}

// A fixed hour in UTC, so nothing here depends on the clock or the time zone of the machine.
TimeRange hour()
{
    return {QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC),
            std::nullopt};
}

TEST(PiechartPanel, RouterShowsTheEmptyText)
{
    // Declared before the widgets, so it is destroyed after them.
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    struct Case {
        std::string fieldConfig;
        std::vector<DataFrame> frames;
        QString want;
    };
    // No frames, only non-finite numbers and only nulls all end in the same state. The noValue
    // text of the panel's defaults takes the place of the standard wording.
    const Case cases[] = {
        {"", {}, "No data"},
        {R"({"defaults": {"noValue": "Plant idle"}, "overrides": []})", {}, "Plant idle"},
        {"", {frameOf({numberField("v", {NAN, INFINITY})})}, "No data"},
        {"", {frameOf({textField({"a"}), numberField("v", {0}, {true})})}, "No data"},
    };
    for (const Case &c : cases) {
        // The router hands back a bare widget; the unique_ptr takes it over and deletes it at the
        // end of each round.
        std::unique_ptr<QWidget> w(buildPanel(c.frames, pieOf("{}", c.fieldConfig), darkTheme(), hour()));
        // Confirms that the type "piechart" led to this panel class, before its child is looked up
        // by name.
        ASSERT_TRUE(dynamic_cast<PiechartPanel *>(w.get()));
        auto *empty = w->findChild<QLabel *>(QStringLiteral("piechart-empty"));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->text(), c.want);
    }
}

TEST(PiechartPanel, LegendEntriesHideAndShowSlices)
{
    ScopedUiContext ui;
    const AppearanceMode modes[] = {AppearanceMode::dark, AppearanceMode::light,
                                    AppearanceMode::highContrast};
    for (AppearanceMode mode : modes) {
        setApplicationTheme(vorantisTheme(mode));
        const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(mode);
        const Panel panel = pieOf(R"({"displayLabels": ["value"], "legend": {"placement": "right"}})",
                                  R"({"defaults": {"unit": "percent"}, "overrides": []})");
        std::unique_ptr<QWidget> w(
            buildPanel({frameOf({textField({"Boiler 1", "Boiler 2", "Boiler 3", "Spare"}),
                                 numberField("v", {45, 30, 25, 0})})},
                       panel, theme, hour()));
        w->resize(420, 260);
        w->show();
        auto *view = w->findChild<QWidget *>(QStringLiteral("piechart-view"));
        ASSERT_TRUE(view);
        test::snapshot(w.get(), QStringLiteral("piechart-panel-%1").arg(int(mode)));
        // The first entry sits at the top of the right-hand column.
        const QColor first = piechartColorOf(theme.classicPalette()[0]);
        // Counts exact matches only: pixels blended at the slice's edge do not count, so the
        // checks below use wide bounds, above 500 when shown and below 100 when hidden, instead of
        // exact numbers.
        const auto countOf = [&](const QImage &img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixelColor(x, y) == first;
            return n;
        };
        const int shown = countOf(w->grab().toImage());
        EXPECT_GT(shown, 500);

        // The first entry's swatch, in the legend column right of the chart: clicking it
        // hides the slice, clicking again shows it.
        const QImage viewImage = view->grab().toImage();
        QPoint hit;
        // Searches row by row from the top and stops at the first match. Starting at two thirds of
        // the width skips the slice of the same colour in the chart. A null point can serve as
        // "not found" because a real hit has x and y of at least 2.
        for (int y = 0; y < viewImage.height() && hit.isNull(); ++y)
            for (int x = viewImage.width() * 2 / 3; x < viewImage.width() && hit.isNull(); ++x)
                if (viewImage.pixelColor(x, y) == first)
                    hit = QPoint(x + 2, y + 2);
        ASSERT_FALSE(hit.isNull()) << "no legend swatch";
        QTest::mouseClick(view, Qt::LeftButton, {}, hit);
        EXPECT_LT(countOf(w->grab().toImage()), 100);
        // New frames keep the reader's choice: the slice of that name stays hidden.
        ASSERT_TRUE(updatePanel(w.get(),
                                {frameOf({textField({"Boiler 1", "Boiler 2", "Boiler 3", "Spare"}),
                                          numberField("v", {50, 25, 25, 0})})},
                                panel, theme, hour()));
        // The same view object shows that the panel was updated in place; the pointer and the
        // click position found earlier can therefore be used again.
        EXPECT_EQ(w->findChild<QWidget *>(QStringLiteral("piechart-view")), view);
        EXPECT_LT(countOf(w->grab().toImage()), 100);
        QTest::mouseClick(view, Qt::LeftButton, {}, hit);
        EXPECT_GT(countOf(w->grab().toImage()), 500);
    }
}

} // namespace piechart_panel_test
