#pragma once

// How the dashboard grid sizes and places its panels: the proportional
// 24-column grid from 600 px up, the one-column compact flow below, row counts
// per density, bar gauges grown to their banks, and the zoom that lets a
// compact grid fill a large screen. Pure functions; the grid widget calls them
// on every layout and memoises by list identity.

#include "app/core/config/device_preferences.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/dashboard_viewer/panel_grid.h"

#include <QMap>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

struct VorantisSpacing;

enum class DashboardDensity { compact, comfortable };

QString toString(DashboardDensity density);

// The density the viewer uses: the preference, or by width when automatic.
DashboardDensity resolveDashboardDensity(DashboardDensityPref pref, double width);

// Width below which the grid stops being proportional and flows in one
// column: where the compact form factor ends.
inline constexpr double kDashboardProportionalMinWidth = kMediumFormFactorWidth;

// Least width of a single-value tile, at text scale 1, before it stacks its
// value under its title.
inline constexpr double kSingleValueMinWidth = 160;

// Gap between tiles: 8 comfortable, the compact grid gap token compact.
double dashboardGridGap(DashboardDensity density, const VorantisSpacing &spacing);

bool isSingleValue(QStringView panelType);

// Grid rows a panel takes at a density.
int cellRows(QStringView panelType, qint64 units, DashboardDensity density, bool stacked);

// Panels whose rows differ from their authored height, copied with the new
// height. Returns the input list itself when nothing changes.
PanelList capSingleValuePanels(const PanelList &panels, DashboardDensity density,
                               const QMap<qint64, int> &minimumRows, bool stacked);

std::optional<double> narrowestSingleValueWidth(const std::vector<Panel> &panels, double columnWidth,
                                                double gap);

// The grid width at which the narrowest single-value tile is 160 × scale wide.
std::optional<double> ledgerFloorGridWidth(const std::vector<Panel> &panels, double gap, double scale);

double gridContentHeight(const std::vector<GridItem> &items,
                         const std::function<bool(const GridItem &)> &isRow, double gap, double rowHeight);

// The zoom that lets a compact grid fill the viewport's height: 1, or up to 1.6.
double dashboardFillFactor(DashboardDensity density, bool zoomApplies, double floorWidth,
                           double contentHeight, double viewportHeight, double width);

double dashboardPageMargin(const VorantisSpacing &spacing, double width, double leastMargin);

// Proportional grid metrics for a width.
struct ProportionalGridMetrics {
    double margin = 0;
    double innerWidth = 0;
    double columnWidth = 0;
    double rowHeight = 0;
    bool operator==(const ProportionalGridMetrics &) const = default;
};
ProportionalGridMetrics proportionalGridMetrics(const VorantisSpacing &spacing, double width, double gap,
                                                DashboardDensity density, double scale);

// Rows a bar gauge needs so that its bank fits, from its natural height.
int bankMinimumRows(double bankHeight, double rowHeight, double gap);

// A tile's rectangle on the proportional grid, before zoom.
struct GridTileRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const GridTileRect &) const = default;
};
GridTileRect positionedTile(const GridItem &item, bool isRow, double columnWidth, double rowHeight,
                            double gap);

// Compact flow: one column of rows, single-value cells paired two to a row
// when there is room.
struct CompactRow {
    std::vector<GridItem> cells; // one or two
    double height = 0;
    bool operator==(const CompactRow &) const = default;
};

struct CompactFlowInputs {
    double width = 0;
    double gap = 0;
    DashboardDensity density = DashboardDensity::comfortable;
    double scale = 1;
    bool anySingleValue = false;
};
struct CompactFlowShape {
    bool pairs = false;
    double cellWidth = 0;
    bool stacked = false;
    bool operator==(const CompactFlowShape &) const = default;
};
CompactFlowShape compactFlowShape(const CompactFlowInputs &in);

double compactCellHeight(QStringView panelType, qint64 units, std::optional<double> bankHeight,
                         DashboardDensity density, double scale);

std::vector<CompactRow> compactFlow(const std::vector<GridItem> &items,
                                    const std::function<std::optional<double>(const GridItem &)> &bankHeight,
                                    DashboardDensity density, bool pairs,
                                    const std::function<QString(const GridItem &)> &typeOf, double scale);

// Offset of the row holding a panel in the compact flow, or none.
std::optional<double> compactOffsetOf(const std::vector<CompactRow> &rows, const QString &panelId,
                                      double gap);

// A scroll target kept within what the view can scroll to.
double clampedScrollOffset(double offset, double extent, double viewport);

} // namespace vo
