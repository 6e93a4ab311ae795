#pragma once

// What the dashboard grid places: the dashboard's panels with the viewer's row
// collapse overrides applied, as items of Grafana's 24-column grid, compacted
// upwards the way Grafana does. Pure functions over immutable inputs; the
// panel lists travel as shared pointers so that an unchanged list keeps its
// identity and the memos keyed on it keep hitting.

#include "app/data/models/dashboard.h"
#include "app/grafana_compat/grid_layout.h"

#include <QMap>

#include <memory>
#include <vector>

namespace vo {

using PanelList = std::shared_ptr<const std::vector<Panel>>;

// The collapsed flag the viewer wants per row panel id; absent rows keep their
// authored state.
using RowCollapseOverrides = QMap<qint64, bool>;

// The dashboard's top-level panels with the overrides applied. Without
// overrides, the dashboard's own list (the same object, shared with it).
PanelList layoutPanels(const std::shared_ptr<const Dashboard> &dashboard,
                       const RowCollapseOverrides &collapsedRows = {});

// One grid item per panel, sorted by y, then x, then list position. A row
// header always spans the full width in one row unit. With fullWidth every
// item is 24 columns wide, so that compaction stacks them in that order.
std::vector<GridItem> panelCells(const std::vector<Panel> &panels, bool fullWidth);

// GridLayout::synchronize over panelCells, remembering its last answer: the
// same list object and flag give the same result object back.
class PanelLayoutResolver {
public:
    std::shared_ptr<const std::vector<GridItem>> resolve(const PanelList &panels, bool fullWidth);

private:
    PanelList m_panels;
    bool m_fullWidth = false;
    std::shared_ptr<const std::vector<GridItem>> m_result;
};

} // namespace vo
