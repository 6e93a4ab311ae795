/*
 * Turns the first data frame that has fields into table columns, each with its display options,
 * values and formatter. Field settings are resolved once at construction; formatting a value and
 * parsing its colour wait until a cell is asked for and are then cached by row. The caches are not
 * cleared here, so new data calls for a new model.
 */
#include "app/rendering/panels/table_parts.h"

#include "app/data/models/dashboard.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/rendering/panels/field_defaults.h"
#include "app/rendering/readings/reading_state.h"

#include <algorithm>
#include <limits>

namespace vo {

// Formats on first use, which keeps a long table cheap to build. Columns may differ in length: a
// row past this column's end is formatted as a JSON null.
const DisplayValue &TableModel::TableColumn::cell(int row) const
{
    auto it = displayCache.find(row);
    if (it == displayCache.end()) {
        const boost::json::value v =
            std::size_t(row) < values.size() ? values.jsonAt(std::size_t(row)) : boost::json::value();
        it = displayCache.emplace(row, (*display)(v)).first;
    }
    return it->second;
}

// Builds on cell(), so asking for a colour also fills the display cache. A missing colour is
// cached too and is not looked up again.
const std::optional<QColor> &TableModel::TableColumn::cellColor(int row) const
{
    auto it = colorCache.find(row);
    if (it == colorCache.end()) {
        const DisplayValue &dv = cell(row);
        it = colorCache.emplace(row, dv.color ? parseDisplayColor(*dv.color) : std::nullopt).first;
    }
    return it->second;
}

TableModel::TableModel(const std::vector<DataFrame> &frames, const Panel &panel,
                       const SolvaneGrafanaTheme &theme)
    : m_theme(theme)
{
    const DataFrame *frame = nullptr;
    for (const DataFrame &f : frames)
        if (!f.fields.empty()) {
            frame = &f;
            break;
        }
    // Without a frame that has fields the model keeps no columns, which the panel answers with its
    // no-data text.
    if (!frame)
        return;
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    std::vector<Field> fields;
    for (const Field &f : frame->fields) {
        Field copy = f;
        // Defaults are merged before the overrides are applied, so an override acts on the
        // completed configuration.
        copy.config = mergeFieldDefaults(f.config, defaults);
        fields.push_back(std::move(copy));
    }
    if (panel.fieldConfig && !panel.fieldConfig->overrides.empty())
        fields = applyFieldOverrides(fields, panel.fieldConfig->overrides);
    for (const Field &f : fields)
        m_rows = std::max(m_rows,
                          int(std::min<std::size_t>(f.values.size(), std::numeric_limits<int>::max() / 64)));
    for (const Field &f : fields) {
        TableColumn c;
        const boost::json::object *custom = f.config && f.config->custom ? &*f.config->custom : nullptr;
        c.name = f.config && f.config->displayName ? *f.config->displayName : f.name;
        c.width = tableColumnWidthOption(custom);
        c.mode = tableCellModeOption(custom);
        c.align = tableAlignOption(custom);
        c.values = f.values;
        c.display = std::make_unique<DisplayProcessor>(getDisplayProcessor(f, m_theme));
        m_columns.push_back(std::move(c));
    }
}

} // namespace vo
