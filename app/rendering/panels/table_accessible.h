#pragma once

// The table panel's grid as a screen reader reads a table: a table of rows
// and columns whose cells carry their whole text, with the column names as
// column headers and the frozen first column as each row's header. Cells
// scrolled out of either side's view, or off the page, are reported as not
// showing.

namespace vo {

class TableGrid;

// Installs the grid's accessible table once (each grid asks for it).
void installTableAccessibility();
// New rows under the grid: the cells given out for the old rows are let go,
// and a listening screen reader is told to read the table again.
void tableRowsRenewed(TableGrid *grid);

} // namespace vo
