// The table panel: column layout, option readers, cell colours, and the four
// scroll positions that move together, with a drag past the end moving the page.

#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/table_panel.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using namespace vo;

// Column widths, body height, option readers and cell colours are checked first as plain
// functions, with no widget involved. The remaining tests drive a real table, sending wheel events
// to its frozen first column or to the other columns and reading the four scroll bars: two for the
// rows, two for the sideways position of header and body. Rows and sideways position must each
// stay in step, also when new frames arrive, and leftover travel may pass to the page around the
// table. An infinite available size stands for a table with no limit from its parent.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

boost::json::object objectOf(const char *text)
{
    return boost::json::parse(text).as_object();
}

Panel tablePanel(const char *fieldConfig = "null")
{
    std::string text =
        R"({"type": "table", "id": 3, "title": "Pump currents", "gridPos": {"h": 8, "w": 12, "x": 0, "y": 0},)";
    text += R"("fieldConfig": )";
    text += fieldConfig;
    text += "}";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

// `columns` number fields named c0, c1, ... each holding `rows` values.
DataFrame gridFrame(int columns, int rows)
{
    DataFrame f;
    for (int c = 0; c < columns; ++c) {
        std::vector<double> v;
        // Values encode their place, so row 3 of column 2 holds 32. The frame has no time field.
        for (int r = 0; r < rows; ++r)
            v.push_back(r * 10 + c);
        Field field;
        field.name = QStringLiteral("c%1").arg(c);
        field.type = FieldType::number;
        field.values = Column::fromDoubles(std::move(v));
        f.fields.push_back(std::move(field));
    }
    return f;
}

// The list must be a scroll area, as the cast is unchecked, and the event goes to its viewport,
// where such areas take wheel input. Negative y moves down the rows and negative x moves right.
// Sending is synchronous, so scroll bars can be read directly afterwards.
void wheel(QWidget *list, QPoint pixels, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    QWidget *target = static_cast<QAbstractScrollArea *>(list)->viewport();
    const QPointF at(5, 5);
    QWheelEvent e(at, target->mapToGlobal(at), pixels, pixels, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(target, &e);
}

class TablePanelTest : public ::testing::Test {
protected:
    void SetUp() override { setApplicationTheme(vorantisTheme(AppearanceMode::dark)); }
    ScopedUiContext ui;
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
};

// A column without a width counts as 140. Three of them make 420 and are stretched to 200 each to
// fill 600, while five make 700, exceed 300 and stay at 140 to scroll.
TEST(TableLayout, WidthsFromTheWorkedExamples)
{
    const std::optional<double> d;
    struct Case {
        const char *what;
        std::vector<std::optional<double>> widths;
        double available;
        TableColumnWidths expected;
    } cases[] = {
        {"three defaults stretch to fill", {d, d, d}, 600, {200, {200, 200}}},
        {"five defaults scroll, frozen kept", {d, d, d, d, d}, 300, {140, {140, 140, 140, 140}}},
        {"a wide first column is clamped to 0.6 W", {400, d, d}, 300, {180, {140, 140}}},
        {"a single column keeps its width", {500}, 300, {500, {}}},
        {"unbounded width keeps every width", {d, 90}, kUnbounded, {140, {90}}},
        {"zero widths do not stretch", {0, 0}, 300, {0, {0}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tableColumnWidthsFor(c.widths, c.available), c.expected) << c.what;
}

// Rows are 36 high and an unbounded body stops at ten of them, hence 360 for 25 rows and 108 for
// 3. A finite limit replaces that cap, and a negative one gives 0.
TEST(TableLayout, BodyHeight)
{
    EXPECT_EQ(tableBodyHeightFor(25, kUnbounded), 360);
    EXPECT_EQ(tableBodyHeightFor(3, kUnbounded), 108);
    EXPECT_EQ(tableBodyHeightFor(0, kUnbounded), 0);
    EXPECT_EQ(tableBodyHeightFor(25, 200), 200);
    EXPECT_EQ(tableBodyHeightFor(25, -10), 0);
}

TEST(TableOptions, Readers)
{
    struct Case {
        const char *custom;
        TableCellMode mode;
        Qt::Alignment align;
        std::optional<double> width;
    } cases[] = {
        {R"({"cellOptions": {"type": "color-text"}})", TableCellMode::text, Qt::AlignLeading, std::nullopt},
        {R"({"displayMode": "color-background"})", TableCellMode::background, Qt::AlignLeading, std::nullopt},
        {R"({"cellOptions": {"type": "color-text"}, "displayMode": "color-background"})", TableCellMode::text,
         Qt::AlignLeading, std::nullopt},
        {R"({"cellOptions": {"type": "color-background-solid"}})", TableCellMode::background,
         Qt::AlignLeading, std::nullopt},
        {R"({"cellOptions": {"type": "gauge"}, "align": "right", "width": 90})", TableCellMode::none,
         Qt::AlignRight, 90.0},
        {R"({"cellOptions": 7, "align": "center", "width": "90"})", TableCellMode::none, Qt::AlignHCenter,
         std::nullopt},
        {R"({"align": "auto", "width": -5})", TableCellMode::none, Qt::AlignLeading, std::nullopt},
        {R"({"align": "left", "width": 1e400})", TableCellMode::none, Qt::AlignLeft, std::nullopt},
    };
    for (const Case &c : cases) {
        const boost::json::object o = objectOf(c.custom);
        EXPECT_EQ(tableCellModeOption(&o), c.mode) << c.custom;
        EXPECT_EQ(tableAlignOption(&o), c.align) << c.custom;
        EXPECT_EQ(tableColumnWidthOption(&o), c.width) << c.custom;
    }
    // A field without custom settings passes null, which the reader has to accept.
    EXPECT_EQ(tableCellModeOption(nullptr), TableCellMode::none);
}

TEST(TableCellLook, ColoursInAndOutsideTheGrid)
{
    const VorantisColors &p = VorantisColors::dark();
    const QColor green(0x73, 0xBF, 0x69);
    const QColor red(0xF2, 0x49, 0x5C);
    // Computes the expected tint separately, as 18 % of the colour over 82 % of the surface. A
    // channel of 200 over 20 gives 36 + 16.4, rounded to 52.
    auto tint = [&](const QColor &c) {
        auto mix = [](int a, int b) { return int(std::lround(b * 0.82 + a * 0.18)); };
        return QColor(mix(c.red(), p.surface.red()), mix(c.green(), p.surface.green()),
                      mix(c.blue(), p.surface.blue()));
    };
    using M = TableCellMode;
    struct Case {
        const char *what;
        M mode;
        std::optional<QColor> color;
        bool instrument;
        TableCellLook expected;
    } cases[] = {
        {"plain column", M::none, red, true, {std::nullopt, p.textPrimary, false}},
        {"no colour", M::background, std::nullopt, true, {std::nullopt, p.textPrimary, false}},
        {"green in the grid is neutral", M::background, green, true, {p.bandNeutral, p.textPrimary, true}},
        {"red in the grid keeps its hue",
         M::background,
         red,
         true,
         {tint(red), textGradeOf(red, p.surface), true}},
        {"green outside the grid is tinted",
         M::background,
         green,
         false,
         {tint(green), textGradeOf(green, p.surface), true}},
        {"transparent in the grid",
         M::background,
         QColor(255, 0, 0, 0),
         true,
         {std::nullopt, p.textPrimary, true}},
        {"red text", M::text, red, true, {std::nullopt, red, false}},
        {"amber text takes the readable amber",
         M::text,
         p.warning,
         true,
         {std::nullopt, p.warningText, false}},
        {"green text in the grid is plain", M::text, green, true, {std::nullopt, p.textPrimary, false}},
        {"green text outside keeps its colour", M::text, green, false, {std::nullopt, green, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tableCellLookFor(c.mode, c.color, c.instrument, p), c.expected) << c.what;
}

TEST_F(TablePanelTest, EmptyFramesShowTheNoValueText)
{
    struct Case {
        const char *fieldConfig;
        std::vector<DataFrame> frames;
        const char *text;
    } cases[] = {
        {"null", {}, "No data"},
        {R"({"defaults": {"noValue": "Pumps idle"}, "overrides": []})", {DataFrame{}}, "Pumps idle"},
    };
    for (const Case &c : cases) {
        TablePanel panel(c.frames, tablePanel(c.fieldConfig), theme);
        EXPECT_EQ(panel.grid(), nullptr);
        auto *label = panel.findChild<QLabel *>(QStringLiteral("solvane-table-empty"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(TablePanelTest, RoutedAndSizedToTenRowsWhenUnbounded)
{
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    std::unique_ptr<QWidget> w(buildPanel({gridFrame(3, 25)}, tablePanel(), theme, range));
    auto *table = dynamic_cast<TablePanel *>(w.get());
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->grid());
    EXPECT_EQ(table->grid()->rowCount(), 25);
    // The 360 is the ten-row cap again, although the frame has 25 rows.
    EXPECT_EQ(table->grid()->heightForWidth(600), 36 + 360 + 12);
}

TEST_F(TablePanelTest, ListsAndStripsScrollTogether)
{
    TablePanel panel({gridFrame(5, 50)}, tablePanel(), theme);
    panel.resize(324, 400);
    panel.show();
    TableGrid *grid = panel.grid();
    ASSERT_TRUE(grid);
    // Five default columns need 700 in a panel 324 wide, so they keep 140 each and there is room
    // to scroll sideways.
    EXPECT_EQ(grid->widths(), (TableColumnWidths{140, {140, 140, 140, 140}}));

    // Moves by two rows of 36. Wheel input on either list has to move both, or the frozen cells
    // would no longer line up with their rows.
    wheel(grid->frozenList(), {0, -72});
    EXPECT_EQ(grid->frozenScroll()->value(), 72);
    EXPECT_EQ(grid->restScroll()->value(), 72);
    wheel(grid->restList(), {0, 36});
    EXPECT_EQ(grid->restScroll()->value(), 36);
    EXPECT_EQ(grid->frozenScroll()->value(), 36);

    wheel(grid->restList(), {-100, 0});
    EXPECT_EQ(grid->bodyScroll()->value(), 100);
    EXPECT_EQ(grid->headerScroll()->value(), 100);
    grid->headerScroll()->setValue(20); // dragging the header's bar
    EXPECT_EQ(grid->bodyScroll()->value(), 20);
    EXPECT_EQ(grid->frozenScroll()->value(), 36); // sideways leaves the rows alone
}

// Live frames arrive every few seconds: the reader's place in the rows stays.
TEST_F(TablePanelTest, NewFramesKeepTheScrollPositions)
{
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    const Panel panel = tablePanel();
    std::unique_ptr<QWidget> w(buildPanel({gridFrame(5, 50)}, panel, theme, range));
    w->resize(324, 400);
    w->show();
    auto *table = dynamic_cast<TablePanel *>(w.get());
    ASSERT_TRUE(table && table->grid());
    TableGrid *grid = table->grid();
    // Ten rows down and 100 px across, so that both directions have a position to lose when the
    // frames change.
    wheel(grid->frozenList(), {0, -360});
    wheel(grid->restList(), {-100, 0});

    ASSERT_TRUE(updatePanel(w.get(), {gridFrame(5, 60)}, panel, theme, range));
    // With the same columns the grid is updated in place. The pointer stays valid, and the
    // positions survive with it.
    EXPECT_EQ(table->grid(), grid);
    EXPECT_EQ(grid->rowCount(), 60);
    EXPECT_EQ(grid->frozenScroll()->value(), 360);
    EXPECT_EQ(grid->restScroll()->value(), 360);
    EXPECT_EQ(grid->bodyScroll()->value(), 100);
    EXPECT_EQ(grid->headerScroll()->value(), 100);

    // Fewer rows: the lists stop at the new end, together.
    ASSERT_TRUE(updatePanel(w.get(), {gridFrame(5, 12)}, panel, theme, range));
    // Twelve rows are too few for the old offset of 360, so both lists settle on the new maximum.
    EXPECT_EQ(grid->frozenScroll()->value(), grid->frozenScroll()->maximum());
    EXPECT_EQ(grid->restScroll()->value(), grid->frozenScroll()->value());

    // Other columns get a grid of their own; no columns the empty text.
    ASSERT_TRUE(updatePanel(w.get(), {gridFrame(3, 12)}, panel, theme, range));
    // The grid is fetched again from here on, because the change of columns replaced it and the
    // earlier pointer must not be used.
    ASSERT_TRUE(table->grid());
    EXPECT_EQ(table->grid()->widths().rest.size(), 2u);
    ASSERT_TRUE(updatePanel(w.get(), {}, panel, theme, range));
    EXPECT_EQ(table->grid(), nullptr);
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("solvane-table-empty")));
}

TEST_F(TablePanelTest, DragPastTheEndScrollsThePageButAFlingDoesNot)
{
    QScrollArea page;
    page.resize(400, 300);
    // Created on the heap without a delete because the scroll area takes over the content, and the
    // layout makes the table its child.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *panel = new TablePanel({gridFrame(3, 20)}, tablePanel(), theme);
    // Twenty rows of 36 need 720, so at this height the table has to scroll by itself, while the
    // spacing below makes the page scroll too.
    panel->setFixedHeight(250);
    layout->addWidget(panel);
    layout->addSpacing(1000);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.show();
    QScrollBar *pageBar = page.verticalScrollBar();
    // The page needs more than the 70 px used below, otherwise its own end would cut the expected
    // values short.
    ASSERT_GT(pageBar->maximum(), 100);
    TableGrid *grid = panel->grid();
    ASSERT_TRUE(grid);
    const int end = grid->frozenScroll()->maximum();
    ASSERT_GT(end, 0);

    // The rows use up the distance to their end and only the 40 left over moves the page.
    wheel(grid->frozenList(), {0, -(end + 40)});
    EXPECT_EQ(grid->frozenScroll()->value(), end);
    EXPECT_EQ(pageBar->value(), 40);

    // Momentum events come after the fingers have left. At the end of the rows they are dropped,
    // so a fling in the table does not carry the page along.
    wheel(grid->restList(), {0, -50}, Qt::ScrollMomentum);
    EXPECT_EQ(pageBar->value(), 40);

    // The rows are still at their end, so the full 30 goes to the page, from 40 to 70.
    wheel(grid->restList(), {0, -30}, Qt::ScrollUpdate);
    EXPECT_EQ(pageBar->value(), 70);

    // Back up: the rows scroll first, the page waits until they are at the top.
    wheel(grid->frozenList(), {0, 36});
    EXPECT_EQ(grid->frozenScroll()->value(), end - 36);
    EXPECT_EQ(pageBar->value(), 70);
    // Far more than both can take: the rows return to 0 first, and the rest brings the page to 0
    // as well.
    wheel(grid->frozenList(), {0, 100000});
    EXPECT_EQ(grid->frozenScroll()->value(), 0);
    EXPECT_EQ(pageBar->value(), 0);
}

TEST_F(TablePanelTest, PaintsColouredCellsAndShortFields)
{
    DataFrame frame = gridFrame(2, 4);
    frame.fields[1].values = Column::fromDoubles({95}); // shorter than the first field
    // The first column holds 0 to 30 and stays in the green step, while the 95 in the second
    // passes 90 and is red.
    const char *config =
        R"({"defaults": {"noValue": "-", "custom": {"cellOptions": {"type": "color-background"}},
        "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null}, {"color": "red", "value": 90}]}},
        "overrides": []})";
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        setApplicationTheme(vorantisTheme(mode));
        const SolvaneGrafanaTheme t = SolvaneGrafanaTheme::forAppearance(mode);
        QWidget host;
        // The scope makes cells count as inside the instrument grid. It is set on the host before
        // the table is created as its child.
        InstrumentPresentationScope::provide(&host, {});
        // The host is the parent and deletes the table at the end of each round, before the next
        // theme is set.
        auto *panel = new TablePanel({frame}, tablePanel(config), t, false, std::nullopt, &host);
        host.resize(400, 260);
        panel->resize(400, 260);
        host.show();
        const char *names[] = {"system", "light", "dark", "high-contrast"};
        const QImage image = test::snapshot(&host, QStringLiteral("table-panel-") + names[int(mode)]);
        ASSERT_FALSE(image.isNull());
        const VorantisColors &p = VorantisColors::forAppearance(mode);
        TableGrid *grid = panel->grid();
        ASSERT_TRUE(grid);
        const double dpr = image.devicePixelRatio();
        // Maps a point in a list to the host and then scales it by the pixel ratio, because the
        // image is addressed in physical pixels. At 3, 18 the sample lies near the left edge and
        // halfway down the first 36 px row.
        auto at = [&](QWidget *list, int x, int y) {
            const QPoint pt = list->mapTo(&host, QPoint(x, y));
            return image.pixelColor(int(pt.x() * dpr), int(pt.y() * dpr));
        };
        // Inside the grid green falls back to the neutral base and red keeps an 18 % red tint.
        EXPECT_EQ(at(grid->frozenList(), 3, 18).rgb(), p.bandNeutral.rgb()) << names[int(mode)];
        const QColor alarm = at(grid->restList(), 3, 18);
        // Compares channels instead of an exact colour, so one check serves the surfaces of all
        // three themes.
        EXPECT_GT(alarm.red(), alarm.green() + 10) << names[int(mode)];
        // The longest field sets the rows; the shorter one shows its no-value text below its value.
        EXPECT_EQ(grid->rowCount(), 4);
    }
}

} // namespace
