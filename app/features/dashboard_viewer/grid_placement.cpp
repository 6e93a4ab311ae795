/*
 * Works out grid geometry as pure functions: nothing here keeps state or touches a widget. Density
 * and panel type settle how many rows a panel gets, the width settles the column width, and
 * positionedTile turns units into pixels. A second path lays panels out as a list:
 * compactFlowShape decides on pairs, compactFlow forms the rows and compactOffsetOf finds a panel
 * in them. A span of n units covers n cells and n - 1 gaps, and some functions solve that formula
 * backwards.
 */
#include "app/features/dashboard_viewer/grid_placement.h"

#include "app/design_system/tokens/appearance.h"
#include "app/design_system/tokens/spacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Grid units from dashboard JSON, bounded so that arithmetic on them stays
// finite and meaningful whatever a dashboard holds.
constexpr qint64 kUnitLimit = qint64(1) << 24;
qint64 bounded(qint64 v)
{
    return std::clamp(v, -kUnitLimit, kUnitLimit);
}

bool isRowType(QStringView type)
{
    return type == QLatin1String("row");
}

// A clamp whose bounds may cross (an extent shorter than its viewport).
double clampSafe(double v, double lo, double hi)
{
    // std::clamp is undefined when the upper bound is below the lower one; here the lower bound
    // wins.
    return std::max(lo, std::min(v, std::max(lo, hi)));
}

} // namespace

QString toString(DashboardDensity density)
{
    return density == DashboardDensity::compact ? QStringLiteral("DashboardDensity.compact")
                                                : QStringLiteral("DashboardDensity.comfortable");
}

DashboardDensity resolveDashboardDensity(DashboardDensityPref pref, double width)
{
    switch (pref) {
    case DashboardDensityPref::compact:
        return DashboardDensity::compact;
    case DashboardDensityPref::comfortable:
        return DashboardDensity::comfortable;
    case DashboardDensityPref::auto_:
        break;
    }
    // Reached only for the automatic preference; an explicit one ignores the width.
    return width >= kDashboardProportionalMinWidth ? DashboardDensity::compact
                                                   : DashboardDensity::comfortable;
}

double dashboardGridGap(DashboardDensity density, const VorantisSpacing &spacing)
{
    return density == DashboardDensity::compact ? spacing.gridGap : spacing.sm;
}

bool isSingleValue(QStringView type)
{
    return type == QLatin1String("stat") || type == QLatin1String("gauge") ||
           type == QLatin1String("bargauge");
}

// Comfortable density keeps the authored rows, with single values capped at 4. Compact density
// gives known types a fixed count and converts the rest: 8 units become ceil((304 - 4) / 24) = 13
// rows, and 0 units stay 0.
int cellRows(QStringView type, qint64 units, DashboardDensity density, bool stacked)
{
    units = bounded(units);
    if (density == DashboardDensity::comfortable)
        return int(isSingleValue(type) ? std::min<qint64>(units, 4) : units);
    if (type == QLatin1String("stat") || type == QLatin1String("gauge"))
        return stacked ? 3 : 2;
    if (type == QLatin1String("bargauge"))
        return 4;
    if (type == QLatin1String("timeseries"))
        return 8;
    if (isRowType(type))
        return 1;
    return int(std::max(0.0, std::ceil((38.0 * double(units) - 4) / 24)));
}

// Sets panel heights to cellRows or the panel's minimum, whichever is larger, so a height can grow
// as well as shrink. The list is copied only at the first difference; if nothing changes, the
// caller gets the same shared list back.
PanelList capSingleValuePanels(const PanelList &panels, DashboardDensity density,
                               const QMap<qint64, int> &minimumRows, bool stacked)
{
    if (!panels)
        return panels;
    std::shared_ptr<std::vector<Panel>> copy;
    for (std::size_t n = 0; n < panels->size(); ++n) {
        const Panel &p = (*panels)[n];
        const int rows =
            std::max(cellRows(p.type, p.gridPos.h, density, stacked), minimumRows.value(p.id, 0));
        if (rows == p.gridPos.h)
            continue;
        if (!copy)
            copy = std::make_shared<std::vector<Panel>>(*panels);
        (*copy)[n].gridPos.h = rows;
    }
    return copy ? PanelList(std::move(copy)) : panels;
}

std::optional<double> narrowestSingleValueWidth(const std::vector<Panel> &panels, double columnWidth,
                                                double gap)
{
    std::optional<double> narrowest;
    for (const Panel &p : panels) {
        if (!isSingleValue(p.type))
            continue;
        const double w = double(std::min<qint64>(bounded(p.gridPos.w), 24));
        // With 6 columns of 40 and a gap of 8 this is 240 + 40 = 280. Zero columns would give
        // minus one gap, hence the floor at 0.
        const double width = std::max(0.0, w * columnWidth + (w - 1) * gap);
        narrowest = narrowest ? std::min(*narrowest, width) : width;
    }
    return narrowest;
}

std::optional<double> ledgerFloorGridWidth(const std::vector<Panel> &panels, double gap, double scale)
{
    std::optional<qint64> narrowest;
    for (const Panel &p : panels)
        if (isSingleValue(p.type)) {
            const qint64 w = std::min<qint64>(bounded(p.gridPos.w), 24);
            narrowest = narrowest ? std::min(*narrowest, w) : w;
        }
    if (!narrowest)
        return std::nullopt;
    const double e = double(*narrowest);
    // No width can make a panel of zero columns wide enough; dashboardFillFactor answers an
    // infinite floor with 1.
    if (e <= 0)
        return std::numeric_limits<double>::infinity();
    // Solves the span formula for the column width, then sums 24 columns and 23 gaps. For a needed
    // width of 160, 6 columns and a gap of 8, a column is (160 - 40) / 6 = 20 and the grid 184 +
    // 480 = 664.
    return 23 * gap + 24 * (kSingleValueMinWidth * scale - (e - 1) * gap) / e;
}

double gridContentHeight(const std::vector<GridItem> &items,
                         const std::function<bool(const GridItem &)> &isRow, double gap, double rowHeight)
{
    qint64 bottom = 0;
    bool bottomIsRow = false;
    for (const GridItem &item : items) {
        // Added in 64 bits, so a large y plus h cannot overflow an int.
        const qint64 end = qint64(item.y) + item.h;
        if (end > bottom) {
            bottom = end;
            bottomIsRow = isRow(item);
        } else if (end == bottom && !bottomIsRow && isRow(item)) {
            bottomIsRow = true;
        }
    }
    const double b = double(bottom);
    // Adds a gap above and below, and one more if a row ends at the bottom, as positionedTile
    // makes rows a gap taller. A bottom of 10 with height 20 and gap 8 gives 272 + 16 = 288; no
    // items give 16.
    return std::max(0.0, b * rowHeight + (b - 1) * gap) + 2 * gap + (bottomIsRow ? gap : 0);
}

double dashboardFillFactor(DashboardDensity density, bool zoomApplies, double floorWidth,
                           double contentHeight, double viewportHeight, double width)
{
    if (!zoomApplies || density != DashboardDensity::compact)
        return 1;
    for (double v : {viewportHeight, contentHeight, width, floorWidth})
        if (!std::isfinite(v))
            return 1;
    if (floorWidth <= 0 || viewportHeight <= 0 || contentHeight <= 0 || floorWidth > width)
        return 1;
    const double ratio = viewportHeight / contentHeight;
    if (ratio <= 1)
        return 1;
    // No term is below 1 after the checks above, so content is never shrunk. A viewport of 900
    // over content of 600 asks for 1.5, but a width of 1200 over a floor of 1000 limits it to 1.2.
    return std::min({ratio, 1.6, width / floorWidth});
}

double dashboardPageMargin(const VorantisSpacing &spacing, double width, double leastMargin)
{
    double margin = leastMargin;
    switch (formFactorFor(width)) {
    case SolvaneFormFactor::large:
        margin = spacing.gutterLarge;
        break;
    case SolvaneFormFactor::medium:
        margin = spacing.gutterMedium;
        break;
    case SolvaneFormFactor::compact:
        break;
    }
    return std::max(margin, leastMargin);
}

ProportionalGridMetrics proportionalGridMetrics(const VorantisSpacing &spacing, double width, double gap,
                                                DashboardDensity density, double scale)
{
    ProportionalGridMetrics m;
    m.margin = dashboardPageMargin(spacing, width, gap);
    m.innerWidth = width - 2 * m.margin;
    // An inner width of 952 with a gap of 8 gives (952 - 184) / 24 = 32, and so a comfortable row
    // height of 24. A very narrow width can make this negative; positionedTile then floors the
    // tile's width at 0.
    m.columnWidth = (m.innerWidth - 23 * gap) / 24;
    m.rowHeight =
        density == DashboardDensity::comfortable ? std::min(0.75 * m.columnWidth, 30.0) : 20 * scale;
    return m;
}

int bankMinimumRows(double bankHeight, double rowHeight, double gap)
{
    // The fewest rows whose cells and inner gaps hold the bank: for 100 with height 20 and gap 8,
    // 108 / 28 rounds up to 4 rows, which are 104 tall.
    const double rows = std::ceil((bankHeight + gap) / (rowHeight + gap));
    if (!std::isfinite(rows))
        return 0;
    return int(std::clamp(rows, 0.0, double(kUnitLimit)));
}

GridTileRect positionedTile(const GridItem &item, bool isRow, double columnWidth, double rowHeight,
                            double gap)
{
    GridTileRect r;
    r.height = std::max(0.0, item.h * rowHeight + (item.h - 1) * gap) + (isRow ? gap : 0);
    r.width = std::max(0.0, item.w * columnWidth + (item.w - 1) * gap);
    // Positions count from the grid's inner corner; the page margin is not included.
    r.left = item.x * (columnWidth + gap);
    r.top = item.y * (rowHeight + gap);
    return r;
}

CompactFlowShape compactFlowShape(const CompactFlowInputs &in)
{
    CompactFlowShape s;
    // Three gaps are the two outer ones and the one between the cells. This test ignores the
    // scale, while the stacking test below applies it.
    s.pairs = (in.width - 3 * in.gap) / 2 >= kSingleValueMinWidth;
    s.cellWidth = in.width - 2 * in.gap;
    if (s.pairs)
        s.cellWidth = (s.cellWidth - in.gap) / 2;
    s.stacked = in.density == DashboardDensity::compact ||
                (in.anySingleValue && s.cellWidth < kSingleValueMinWidth * in.scale);
    return s;
}

double compactCellHeight(QStringView type, qint64 units, std::optional<double> bankHeight,
                         DashboardDensity density, double scale)
{
    const double u = double(bounded(units));
    if (isSingleValue(type)) {
        const double h =
            density == DashboardDensity::compact ? std::max(0.0, 20 * scale * 3 + 8) : 100 * scale;
        // A bank can only raise the height, not lower it.
        return bankHeight && *bankHeight > h ? *bankHeight : h;
    }
    if (type == QLatin1String("timeseries"))
        return 220;
    if (isRowType(type))
        return std::max(0.0, 40 * u);
    if (type == QLatin1String("text"))
        return std::max(0.0, 30 * u);
    // 3 units give 120 instead of 90, and 20 units give 400 instead of 600.
    return std::clamp(30 * u, 120.0, 400.0);
}

// Keeps the order of the items and pairs only neighbouring single values: stat, stat, stat,
// timeseries become a pair, a lone stat and the timeseries. A pair is as tall as its taller cell.
std::vector<CompactRow> compactFlow(const std::vector<GridItem> &items,
                                    const std::function<std::optional<double>(const GridItem &)> &bankHeight,
                                    DashboardDensity density, bool pairs,
                                    const std::function<QString(const GridItem &)> &typeOf, double scale)
{
    std::vector<CompactRow> rows;
    CompactRow open;
    const auto close = [&] {
        if (!open.cells.empty())
            rows.push_back(std::move(open));
        // Starts the next row with no cells and a fresh height, since a moved-from row cannot be
        // relied on to be empty.
        open = {};
    };
    for (const GridItem &item : items) {
        const QString type = typeOf(item);
        const double height = compactCellHeight(type, item.h, bankHeight(item), density, scale);
        if (pairs && isSingleValue(type)) {
            open.cells.push_back(item);
            open.height = std::max(open.height, height);
            if (open.cells.size() == 2)
                close();
            continue;
        }
        // Closes a half-filled pair first, or it would land below this item.
        close();
        rows.push_back(CompactRow{{item}, height});
    }
    // A single value left alone at the end still gets its row.
    close();
    return rows;
}

// Both cells of a pair share an offset. With rows of 68 and 220 and a gap of 8, the third row
// starts at 8 + 76 + 228 = 312; an unknown id gives no offset.
std::optional<double> compactOffsetOf(const std::vector<CompactRow> &rows, const QString &panelId, double gap)
{
    double offset = gap;
    for (const CompactRow &row : rows) {
        for (const GridItem &cell : row.cells)
            if (cell.i == panelId)
                return offset;
        offset += row.height + gap;
    }
    return std::nullopt;
}

double clampedScrollOffset(double offset, double extent, double viewport)
{
    // Content of 500 in a viewport of 800 makes the upper bound -300, and the result is 0.
    return clampSafe(offset, 0, extent - viewport);
}

} // namespace vo
