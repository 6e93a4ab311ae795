// Every cell of a table panel can be reached: by the keyboard (the arrows
// walk the cells and scroll the columns past the edge into view), by any
// mouse wheel (Shift turns it sideways), by a tip with the whole text of a
// cell cut to its column, and by a screen reader, which reads the grid as a
// table with headers and hears the cell the keyboard is on.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/table_panel.h"
#include "lib/json/reader.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace table_reach {
namespace {

using namespace vo;

Panel tablePanel()
{
    const char *text = R"({"type": "table", "id": 3, "title": "Equipment state",
        "gridPos": {"h": 8, "w": 12, "x": 0, "y": 0}, "fieldConfig": null})";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

Field textField(const char *name, std::vector<QString> values)
{
    Field f;
    f.name = QString::fromUtf8(name);
    f.type = FieldType::string;
    f.values = Column::fromStrings(std::move(values));
    return f;
}

// Equipment, Kind, Value, Unit, State and Updated, as the plant's table has
// them: the last column's time is longer than a 140 px column holds.
DataFrame equipment(int rows)
{
    std::vector<QString> names, kinds, values, units, states, updated;
    for (int r = 0; r < rows; ++r) {
        names.push_back(QStringLiteral("Pump %1 pressure").arg(r + 1));
        kinds.push_back(QStringLiteral("pump"));
        values.push_back(QString::number(4 + r * 0.1, 'f', 2));
        units.push_back(QStringLiteral("bar"));
        states.push_back(r == 2 ? QStringLiteral("Warning") : QStringLiteral("Normal"));
        updated.push_back(QStringLiteral("2026-12-25 14:19:%1").arg(r % 60, 2, 10, QLatin1Char('0')));
    }
    DataFrame f;
    f.fields = {textField("Equipment", names), textField("Kind", kinds),   textField("Value", values),
                textField("Unit", units),      textField("State", states), textField("Updated", updated)};
    return f;
}

class TableReach : public ::testing::Test {
protected:
    void SetUp() override { setApplicationTheme(vorantisTheme(AppearanceMode::dark)); }
    // A panel as narrow as one beside a chart in an 800 px window: the
    // frozen column and about one more fit.
    TablePanel *panel(int rows = 30, QSize size = {340, 300})
    {
        m_panel = std::make_unique<TablePanel>(std::vector<DataFrame>{equipment(rows)}, tablePanel(), theme);
        m_panel->resize(size);
        m_panel->show();
        QApplication::setActiveWindow(m_panel.get());
        QApplication::processEvents();
        return m_panel.get();
    }
    static void key(TableGrid *grid, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(grid, k, m);
    }
    ScopedUiContext ui;
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    std::unique_ptr<TablePanel> m_panel;
};

TEST(TableKeys, TheCurrentCellMovesAndStaysInTheTable)
{
    struct Case {
        const char *what;
        TableCellRef from;
        int key;
        Qt::KeyboardModifiers modifiers;
        TableCellRef to;
    } cases[] = {
        {"right", {2, 1}, Qt::Key_Right, Qt::NoModifier, {2, 2}},
        {"right at the last column", {2, 5}, Qt::Key_Right, Qt::NoModifier, {2, 5}},
        {"left at the first column", {2, 0}, Qt::Key_Left, Qt::NoModifier, {2, 0}},
        {"down", {2, 1}, Qt::Key_Down, Qt::NoModifier, {3, 1}},
        {"up at the first row", {0, 1}, Qt::Key_Up, Qt::NoModifier, {0, 1}},
        {"page down by the rows shown", {2, 1}, Qt::Key_PageDown, Qt::NoModifier, {9, 1}},
        {"page down past the end", {8, 1}, Qt::Key_PageDown, Qt::NoModifier, {9, 1}},
        {"page up past the start", {3, 1}, Qt::Key_PageUp, Qt::NoModifier, {0, 1}},
        {"home: the row's first cell", {4, 3}, Qt::Key_Home, Qt::NoModifier, {4, 0}},
        {"end: the row's last cell", {4, 3}, Qt::Key_End, Qt::NoModifier, {4, 5}},
        {"control home: the first cell", {4, 3}, Qt::Key_Home, Qt::ControlModifier, {0, 0}},
        {"control end: the last cell", {4, 3}, Qt::Key_End, Qt::ControlModifier, {9, 5}},
        {"another key", {4, 3}, Qt::Key_A, Qt::NoModifier, {4, 3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tableCellAfterKey(c.from, c.key, c.modifiers, 10, 6, 7), c.to) << c.what;
}

TEST_F(TableReach, TheKeyboardBringsEveryColumnIntoView)
{
    TableGrid *grid = panel()->grid();
    ASSERT_TRUE(grid);
    ASSERT_GT(grid->bodyScroll()->maximum(), 0) << "the columns must not all fit for this test";
    EXPECT_EQ(grid->focusPolicy(), Qt::StrongFocus);
    // The grid is the table's one stop: its parts take no focus of their own.
    EXPECT_EQ(grid->frozenList()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(grid->restList()->focusPolicy(), Qt::NoFocus);

    ui.context().setKeyboardFocusMode(true);
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->currentCell(), (TableCellRef{0, 0}));
    for (int column = 1; column < grid->columnCount(); ++column) {
        key(grid, Qt::Key_Right);
        EXPECT_EQ(grid->currentCell(), (TableCellRef{0, column}));
        EXPECT_TRUE(grid->cellShowing({0, column})) << column;
        // Shown whole, not just a sliver at the edge.
        const QRectF cell = grid->cellRect({0, column});
        EXPECT_TRUE(QRectF(grid->cellClip({0, column})).adjusted(-0.5, 0, 0.5, 0).contains(cell)) << column;
    }
    EXPECT_EQ(grid->bodyScroll()->value(), grid->bodyScroll()->maximum());
    EXPECT_EQ(grid->headerScroll()->value(), grid->bodyScroll()->value());
    vo::test::snapshot(m_panel.get(), QStringLiteral("table-panel-keyboard-last-column"));
    EXPECT_FALSE(grid->cellShowing({0, 1})) << "the first scrolling column is now past the left edge";
    EXPECT_TRUE(grid->cellShowing({0, 0})) << "the frozen column stays";

    // Down past the rows shown scrolls both sides; Home goes back to the frozen column.
    for (int i = 0; i < 12; ++i)
        key(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentCell(), (TableCellRef{12, 5}));
    EXPECT_TRUE(grid->cellShowing({12, 5}));
    EXPECT_GT(grid->frozenScroll()->value(), 0);
    EXPECT_EQ(grid->restScroll()->value(), grid->frozenScroll()->value());
    key(grid, Qt::Key_Home);
    EXPECT_EQ(grid->currentCell(), (TableCellRef{12, 0}));
    key(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentCell(), (TableCellRef{29, 5}));
    EXPECT_EQ(grid->frozenScroll()->value(), grid->frozenScroll()->maximum());
}

TEST_F(TableReach, AShiftedWheelScrollsSideways)
{
    TableGrid *grid = panel()->grid();
    ASSERT_TRUE(grid);
    for (QWidget *list : {grid->restList(), grid->frozenList()}) {
        grid->bodyScroll()->setValue(0);
        grid->frozenScroll()->setValue(0);
        QWidget *target = static_cast<QAbstractScrollArea *>(list)->viewport();
        const QPointF at(5, 5);
        // One notch of an ordinary wheel, which turns only up and down.
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
        EXPECT_GT(grid->bodyScroll()->value(), 0) << list->objectName().toStdString();
        EXPECT_EQ(grid->frozenScroll()->value(), 0) << list->objectName().toStdString();
    }
}

TEST_F(TableReach, ACutCellShowsItsWholeTextAsATip)
{
    TableGrid *grid = panel()->grid();
    ASSERT_TRUE(grid);
    const TableCellRef updated{0, 5};
    const TableCellRef unit{0, 3};
    EXPECT_TRUE(grid->cellIsCut(updated)) << "a time of 19 characters is wider than 140 px";
    EXPECT_FALSE(grid->cellIsCut(unit));
    grid->bodyScroll()->setValue(grid->bodyScroll()->maximum());

    // Whether the tip was given, and its text.
    const auto helpAt = [&](TableCellRef cell) {
        QWidget *view = static_cast<QAbstractScrollArea *>(grid->restList())->viewport();
        const QPoint local = view->mapFrom(grid, grid->cellRect(cell).center().toPoint());
        QHelpEvent help(QEvent::ToolTip, local, view->mapToGlobal(local));
        help.ignore();
        QApplication::sendEvent(view, &help);
        return std::pair(help.isAccepted(), QToolTip::text());
    };
    const auto [given, text] = helpAt(updated);
    EXPECT_TRUE(given);
    EXPECT_TRUE(text.contains(QStringLiteral("2026-12-25 14:19:00"))) << text.toStdString();
    grid->bodyScroll()->setValue(0);
    EXPECT_FALSE(helpAt({0, 1}).first) << "a cell that fits has no tip";
}

TEST_F(TableReach, AScreenReaderReadsATableWithHeaders)
{
    TableGrid *grid = panel()->grid();
    ASSERT_TRUE(grid);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Equipment state"));
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->rowCount(), 30);
    EXPECT_EQ(cells->columnCount(), 6);

    // The headers come first, then the cells row by row; the grid's own parts are not children.
    ASSERT_EQ(table->childCount(), 31 * 6);
    QAccessibleInterface *header = table->child(5);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Updated"));
    QAccessibleInterface *value = cells->cellAt(2, 5);
    ASSERT_TRUE(value);
    EXPECT_EQ(table->child(3 * 6 + 5), value);
    EXPECT_EQ(table->indexOfChild(value), 3 * 6 + 5);
    EXPECT_EQ(value->parent(), table);
    EXPECT_EQ(value->role(), QAccessible::Cell);
    // The whole text, not the cut one.
    EXPECT_EQ(value->text(QAccessible::Name), QStringLiteral("2026-12-25 14:19:02"));
    QAccessibleTableCellInterface *cell = value->tableCellInterface();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->rowIndex(), 2);
    EXPECT_EQ(cell->columnIndex(), 5);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells().front(), header);
    ASSERT_EQ(cell->rowHeaderCells().size(), 1);
    EXPECT_EQ(cell->rowHeaderCells().front()->text(QAccessible::Name), QStringLiteral("Pump 3 pressure"));
    EXPECT_EQ(cell->table(), table);
}

TEST_F(TableReach, CellsOutOfViewDoNotShow)
{
    TableGrid *grid = panel()->grid();
    ASSERT_TRUE(grid);
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    const auto showing = [&](int row, int column) { return !cells->cellAt(row, column)->state().offscreen; };
    EXPECT_TRUE(showing(0, 0));
    EXPECT_TRUE(showing(0, 1));
    EXPECT_FALSE(showing(29, 0)) << "below the rows shown";
    EXPECT_FALSE(showing(0, 5)) << "past the right edge";
    const QRect firstRow = cells->cellAt(0, 0)->rect();

    grid->frozenScroll()->setValue(grid->frozenScroll()->maximum());
    grid->bodyScroll()->setValue(grid->bodyScroll()->maximum());
    EXPECT_FALSE(showing(0, 0)) << "scrolled up out of view";
    EXPECT_TRUE(showing(29, 0));
    EXPECT_TRUE(showing(29, 5));
    EXPECT_FALSE(showing(29, 1)) << "scrolled out past the left edge";
    EXPECT_LT(cells->cellAt(0, 0)->rect().top(), firstRow.top());
    // The header row stays; its scrolling columns move with the body.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(grid)->child(5)->state().offscreen);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(grid)->child(1)->state().offscreen);

    // A table the page has scrolled away shows no cell at all.
    QScrollArea page;
    page.resize(400, 300);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addSpacing(1000);
    auto *below = new TablePanel({equipment(5)}, tablePanel(), theme);
    below->setFixedHeight(250);
    layout->addWidget(below);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.show();
    QApplication::processEvents();
    QAccessibleTableInterface *far = QAccessible::queryAccessibleInterface(below->grid())->tableInterface();
    EXPECT_TRUE(far->cellAt(0, 0)->state().offscreen);
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_FALSE(far->cellAt(0, 0)->state().offscreen);
}

// The keyboard's cell is the table's focused child, which a screen reader
// reads when it hears the focus move.
TEST_F(TableReach, TheKeyboardsCellIsTheFocusedChild)
{
    TableGrid *grid = panel()->grid();
    ASSERT_TRUE(grid);
    grid->clearFocus(); // the window gave its first stop the focus
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    EXPECT_EQ(table->focusChild(), nullptr);
    QAccessibleTableInterface *cells = table->tableInterface();
    EXPECT_TRUE(cells->cellAt(0, 0)->state().focusable);
    EXPECT_FALSE(cells->cellAt(0, 0)->state().focused);

    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table->focusChild());
    EXPECT_EQ(table->focusChild()->text(QAccessible::Name), QStringLiteral("Pump 1 pressure"));
    key(grid, Qt::Key_Down);
    key(grid, Qt::Key_End);
    QAccessibleInterface *focused = table->focusChild();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, cells->cellAt(1, 5));
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("2026-12-25 14:19:01"));
    EXPECT_TRUE(focused->state().focused);
    EXPECT_FALSE(focused->state().offscreen);
    EXPECT_FALSE(cells->cellAt(0, 0)->state().focused);

    grid->clearFocus();
    EXPECT_EQ(table->focusChild(), nullptr);
    EXPECT_FALSE(focused->state().focused);
}

// New rows under the same columns: the cells a reader was given stay valid
// for the rows that remain and are let go for those that are gone.
TEST_F(TableReach, NewRowsRenewTheCells)
{
    TablePanel *p = panel(30);
    TableGrid *grid = p->grid();
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    QAccessibleInterface *last = cells->cellAt(29, 0);
    const QAccessible::Id lastId = QAccessible::uniqueId(last);
    ASSERT_TRUE(p->updateInput({equipment(4)}, tablePanel(), theme, false, std::nullopt));
    EXPECT_EQ(p->grid(), grid);
    EXPECT_EQ(cells->rowCount(), 4);
    EXPECT_EQ(QAccessible::accessibleInterface(lastId), nullptr);
    EXPECT_EQ(cells->cellAt(29, 0), nullptr);
    EXPECT_EQ(cells->cellAt(3, 0)->text(QAccessible::Name), QStringLiteral("Pump 4 pressure"));
}

} // namespace
} // namespace table_reach
