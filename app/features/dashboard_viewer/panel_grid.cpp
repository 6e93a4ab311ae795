#include "app/features/dashboard_viewer/panel_grid.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace vo {

namespace {

bool isRow(const Panel &p)
{
    return p.type == QLatin1String("row");
}

// Grid positions come from dashboard JSON; bounded so that sums of them stay
// far from overflow whatever a dashboard holds. No real grid comes near.
constexpr qint64 kGridLimit = qint64(1) << 24;
qint64 units(qint64 v)
{
    return std::clamp(v, -kGridLimit, kGridLimit);
}

Panel movedBy(const Panel &p, qint64 dy)
{
    Panel copy = p;
    copy.gridPos.y = units(units(p.gridPos.y) + dy);
    return copy;
}

} // namespace

PanelList layoutPanels(const std::shared_ptr<const Dashboard> &dashboard,
                       const RowCollapseOverrides &collapsedRows)
{
    if (!dashboard)
        return std::make_shared<const std::vector<Panel>>();
    // Aliasing: the list lives as long as the dashboard that holds it.
    PanelList own(dashboard, &dashboard->panels);
    if (collapsedRows.isEmpty())
        return own;

    auto out = std::make_shared<std::vector<Panel>>();
    out->reserve(dashboard->panels.size());
    qint64 shift = 0;
    bool hiding = false;
    for (const Panel &p : dashboard->panels) {
        if (!isRow(p)) {
            if (!hiding)
                out->push_back(shift ? movedBy(p, shift) : p);
            continue;
        }
        const bool authored = p.collapsed.value_or(false);
        const bool effective = collapsedRows.value(p.id, authored);
        hiding = effective && !authored;
        Panel row = movedBy(p, shift);
        row.collapsed = effective;
        const qint64 rowY = row.gridPos.y;
        out->push_back(std::move(row));
        if (authored && !effective && p.panels && !p.panels->empty()) {
            qint64 top = std::numeric_limits<qint64>::max();
            qint64 bottom = std::numeric_limits<qint64>::min();
            for (const Panel &child : *p.panels) {
                top = std::min(top, units(child.gridPos.y));
                bottom = std::max(bottom, units(child.gridPos.y) + units(child.gridPos.h));
            }
            for (const Panel &child : *p.panels) {
                Panel placed = child;
                placed.gridPos.y = units(units(child.gridPos.y) + rowY - top + 1);
                out->push_back(std::move(placed));
            }
            shift = units(shift + bottom - top);
        }
    }
    return out;
}

std::vector<GridItem> panelCells(const std::vector<Panel> &panels, bool fullWidth)
{
    std::vector<GridItem> items;
    items.reserve(panels.size());
    for (const Panel &p : panels) {
        GridItem item;
        item.i = QString::number(p.id);
        item.y = int(units(p.gridPos.y));
        if (isRow(p)) {
            item.x = 0;
            item.w = GridLayout::kColumns;
            item.h = 1;
        } else {
            item.x = int(units(p.gridPos.x));
            item.w = int(units(p.gridPos.w));
            item.h = int(units(p.gridPos.h));
        }
        items.push_back(std::move(item));
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].y != items[b].y)
            return items[a].y < items[b].y;
        return items[a].x < items[b].x;
    });
    std::vector<GridItem> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) {
        sorted.push_back(items[i]);
        if (fullWidth)
            sorted.back().w = GridLayout::kColumns;
    }
    return sorted;
}

std::shared_ptr<const std::vector<GridItem>> PanelLayoutResolver::resolve(const PanelList &panels,
                                                                          bool fullWidth)
{
    if (m_result && panels == m_panels && fullWidth == m_fullWidth)
        return m_result;
    static const std::vector<Panel> kNone;
    m_result = std::make_shared<const std::vector<GridItem>>(
        GridLayout::synchronize(panelCells(panels ? *panels : kNone, fullWidth)));
    m_panels = panels;
    m_fullWidth = fullWidth;
    return m_result;
}

} // namespace vo
