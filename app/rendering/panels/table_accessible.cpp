/*
 * Gives assistive technology a table made of painted cells that have no widgets. Qt asks the
 * factory for an interface when it meets a grid; the table object then makes cell objects on
 * request, registers them with QAccessible and remembers their ids. A cell stores just a grid
 * pointer and a position, so text, rectangle and state are read from the grid at the moment of
 * asking. Header cells share this path with row -1. When the grid's rows are replaced, the
 * remembered cells must be dropped before a reader is told to read again.
 */
#include "app/rendering/panels/table_accessible.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/rendering/panels/table_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vo {

namespace {

class TableAccessible;

// Declared early because the cells' header lookups need the table, whose class in turn creates
// cells; those two methods are defined after both classes.
TableAccessible *tableOf(TableGrid *grid);

// One cell, or (row -1) one column's header. The grid paints its cells, so
// they have no widget of their own: the table makes one of these per cell
// asked for and keeps it while the rows stay the same.
class TableCellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TableCellAccessible(TableGrid *grid, TableCellRef cell) : m_grid(grid), m_cell(cell) {}

    // There is no lower bound on the row because -1 stands for the header, which stays valid even
    // in a grid with no rows. A cell object can outlive its grid, so the pointer is tested first.
    bool isValid() const override
    {
        return m_grid && m_cell.column >= 0 && m_cell.column < m_grid->columnCount() &&
               m_cell.row < m_grid->rowCount();
    }
    QObject *object() const override { return nullptr; }
    // The native window handle is that of the top-level widget; it can be null while that window
    // has not been created yet.
    QWindow *window() const override
    {
        return m_grid && m_grid->window() ? m_grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        // Qt caches one interface per object, so this yields the same table object each time.
        // indexOfChild relies on that when it compares the parent with itself.
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    // Just the name is answered, and it is the whole formatted text even where the painted cell is
    // cut to its column.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_grid->cellText(m_cell.row, m_cell.column);
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // cellRect is in the grid's coordinates and already has the scroll offsets taken off, so
        // what remains is the mapping to the screen. It may lie outside the view; state() reports
        // that as offscreen.
        return accessibleScreenRect(m_grid, m_grid->cellRect(m_cell).toAlignedRect());
    }
    QAccessible::Role role() const override
    {
        return m_cell.row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // A cell whose grid or position is gone reports nothing but invalid, since the calls below
        // would ask the grid about a position it no longer has.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.readOnly = true;
        s.invisible = !m_grid->isVisible();
        s.offscreen = !m_grid->cellShowing(m_cell);
        // Headers are left out: the current cell is clamped to rows from 0 up, so keyboard focus
        // cannot land on row -1.
        if (m_cell.row >= 0) {
            s.focusable = m_grid->focusPolicy() != Qt::NoFocus;
            s.focused = m_grid->hasFocus() && m_grid->currentCell() == m_cell;
        }
        return s;
    }

    // A header cell withholds the table-cell interface, through which it would report row index
    // -1.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface && m_cell.row >= 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override;
    int columnIndex() const override { return m_cell.column; }
    int rowIndex() const override { return m_cell.row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    TableCellRef cell() const { return m_cell; }

private:
    // Becomes null by itself when the grid is destroyed, which is what the null tests in this
    // class depend on.
    QPointer<TableGrid> m_grid;
    TableCellRef m_cell;
};

// Children: the column headers first, then the cells row by row, so that
// child (r + 1) × columns + c is the cell of row r and column c.
class TableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(TableGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    // The registered cells belong to QAccessible's registry, not to the hash of ids, so they have
    // to be deleted there explicitly.
    ~TableAccessible() override { forgetCells(); }

    QRect rect() const override { return accessibleWidgetRect(grid()); }
    QAccessible::State state() const override { return withShowing(QAccessibleWidget::state(), grid()); }

    TableGrid *grid() const { return static_cast<TableGrid *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The grid's own parts (the two sides, the header strip) are the grid's
    // painting; a reader sees only the cells.
    int childCount() const override { return (grid()->rowCount() + 1) * grid()->columnCount(); }
    // Undoes the numbering of indexOfChild. With 4 columns, index 13 gives row 13 / 4 - 1 = 2 and
    // column 13 % 4 = 1; indexes 0 to 3 give row -1, the headers. Columns are tested before the
    // division, which would fail on zero.
    QAccessibleInterface *child(int index) const override
    {
        const int columns = grid()->columnCount();
        if (index < 0 || columns <= 0 || index >= childCount())
            return nullptr;
        return cellFor({index / columns - 1, index % columns});
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *cell = dynamic_cast<const TableCellAccessible *>(child);
        // Foreign interfaces, and cells of another grid, are not children here. A cell whose grid
        // has gone has a null parent and is refused as well.
        if (!cell || cell->parent() != this)
            return -1;
        return (cell->cell().row + 1) * grid()->columnCount() + cell->cell().column;
    }
    // Takes a screen point, turns it into the grid's coordinates and lets the grid do the hit
    // test, so scrolling and the frozen side are accounted for there.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const auto at =
            grid()->cellAt(grid()->mapFromGlobal(fromAccessibleScreenPoint(grid(), QPoint(x, y))));
        return at ? cellFor(*at) : nullptr;
    }
    // Focus sits on the grid widget; the current cell stands in for it as long as the grid holds
    // the keyboard focus.
    QAccessibleInterface *focusChild() const override
    {
        const auto current = grid()->currentCell();
        return grid()->hasFocus() && current ? cellFor(*current) : nullptr;
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    // Rows count from 0 here, so a header cannot be fetched this way; child() and
    // columnHeaderCells() are the ways to one.
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return cellFor({row, column});
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override { return grid()->columnName(column); }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return grid()->columnCount(); }
    int rowCount() const override { return grid()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // New rows: the cells made for the old ones are let go.
    void modelChange(QAccessibleTableModelChangeEvent *) override { forgetCells(); }

    // Deletes each registered cell and its id. Pointers handed out earlier dangle afterwards, so
    // code must fetch cells anew and not keep them across a change of rows.
    void forgetCells()
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Returns the cell object already registered for this position or makes one. It does not check
    // bounds: callers pass positions they have checked or taken from the grid.
    QAccessibleInterface *cellFor(TableCellRef cell) const
    {
        // Row + 1 fills the high 32 bits and the column the low 32, so the header row -1 becomes 0
        // and no two positions share a key. Row 2, column 1 gives 3 in the high half and 1 in the
        // low.
        const quint64 key = (quint64(quint32(cell.row + 1)) << 32) | quint32(cell.column);
        if (const auto it = m_cells.constFind(key); it != m_cells.cend())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
                return known;
        auto *made = new TableCellAccessible(grid(), cell);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    // Mutable because cells are made on demand inside const queries such as child() and cellAt().
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

// Null for a null grid, and also when the interface found for the grid is of another class.
TableAccessible *tableOf(TableGrid *grid)
{
    return grid ? dynamic_cast<TableAccessible *>(QAccessible::queryAccessibleInterface(grid)) : nullptr;
}

QList<QAccessibleInterface *> TableCellAccessible::columnHeaderCells() const
{
    if (TableAccessible *t = tableOf(m_grid))
        return {t->cellFor({-1, m_cell.column})};
    return {};
}

// The frozen first column names its row (an equipment's name, a time).
QList<QAccessibleInterface *> TableCellAccessible::rowHeaderCells() const
{
    // The first column is itself the header of its row, so its cells name none.
    if (m_cell.column == 0)
        return {};
    if (TableAccessible *t = tableOf(m_grid))
        return {t->cellFor({m_cell.row, 0})};
    return {};
}

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *grid = qobject_cast<TableGrid *>(object))
        return new TableAccessible(grid);
    return nullptr;
}

} // namespace

void installTableAccessibility()
{
    // The static's initialiser runs once per process, however many grids call this. installFactory
    // returns nothing, so the comma expression supplies the value to store.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

// Cells are dropped here directly and not left to modelChange, because the event below goes out
// only while accessibility is active. The grid should already hold its new model and layout, since
// a reader may query it as soon as the event arrives.
void tableRowsRenewed(TableGrid *grid)
{
    if (TableAccessible *table = tableOf(grid))
        table->forgetCells();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent reset(grid, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);
    }
}

} // namespace vo
