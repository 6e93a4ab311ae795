#pragma once

// Small builders for the overview model's tests: panels from JSON, frames of
// one numeric series, and readings resolved as the overview resolves them.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/features/overview/panel_reading.h"
#include "tests/support/qt_printers.h"
#include "app/rendering/grafana_theme.h"

#include <optional>
#include <string>
#include <vector>

namespace vo::overview::test {

const SolvaneGrafanaTheme &darkTheme();

// A panel from its JSON; at (0, 0) when it gives no grid position.
Panel panelFromJson(const std::string &json);
// A panel of a type with field defaults given as JSON ("" for none).
Panel panel(qint64 id, const char *type, const char *title, const std::string &defaultsJson = "{}",
            std::optional<GridPos> pos = std::nullopt);
// Field defaults: the unit, decimals and steps "color@value" ("green" is the base).
std::string defaults(const char *unit, int decimals, const std::vector<std::string> &steps);
Panel rowPanel(qint64 id, const char *title, qint64 y,
               std::optional<std::vector<Panel>> collapsedMembers = {});

// A frame of a time field and one number field (nullopt for null values).
DataFrame series(const std::vector<std::optional<double>> &values,
                 std::optional<FieldConfigDefaults> fieldConfig = std::nullopt);

// The reading of a panel over one series; fails the test when there is none.
PanelReading readingOf(const Panel &panel, const std::vector<std::optional<double>> &values);

} // namespace vo::overview::test
