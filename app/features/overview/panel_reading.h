#pragma once

// One number and one health grade per overview panel: the reading of a
// panel's frames, its grade against the threshold steps, the boundary a
// breaching reading crosses, and a reading phrased against a limit so that
// the two never print alike. Pure computation over immutable values; the
// colour texts that display values carry are read by parseDisplayColor.
//
// This reading is the overview's own; the dashboard summary has a record of
// the same name in the enclosing namespace.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/rendering/grafana_theme.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vo::overview {

// Declared in this order: healthy, warning, alarm, unknown.
enum class HealthLevel { healthy, warning, alarm, unknown };

QString debugText(HealthLevel level); // "healthy", …

struct PanelReading {
    double value = 0; // NaN when the reading has no number
    QString displayText;
    std::optional<QString> color; // the display value's colour text
    HealthLevel health = HealthLevel::unknown;
    std::optional<ThresholdsConfig> thresholds;
    std::vector<double> samples;
    // Formats any number as the reading's own value was formatted.
    std::function<QString(double)> formatValue;
    // Formats a number with the reading's configuration and these decimals.
    std::function<QString(double, int)> formatWithDecimals;
};

// The threshold boundary of a reading: an upper limit reached (isUpper) or a
// lower one undercut.
struct BreachInfo {
    double limit = 0;
    bool isUpper = true;
    bool operator==(const BreachInfo &) const = default;
};

struct PlantHealth {
    int healthy = 0;
    bool operator==(const PlantHealth &) const = default;
};

// The reading of a panel from its frames; none without field defaults, without
// a value field, or without a value (unless a no-value text stands in).
std::optional<PanelReading> resolvePanelReading(const std::vector<DataFrame> &frames, const Panel &panel,
                                                const SolvaneGrafanaTheme &theme);

HealthLevel readingHealth(const std::optional<ThresholdsConfig> &thresholds, std::optional<double> value);
// By substring of the lower-cased name: red, then orange/yellow/amber, then green.
HealthLevel healthLevelForColor(const QString &name);
PlantHealth computePlantHealth(const std::vector<HealthLevel> &levels);

// Only for an alarm reading.
std::optional<BreachInfo> breachInfoFor(const PanelReading &reading);
// For an alarm or a warning reading.
std::optional<BreachInfo> boundaryInfoFor(const PanelReading &reading);
// The first sample on the breach side, or none.
std::optional<int> breachIndexFor(const std::vector<double> &samples, const BreachInfo &info);

// (limit text, value text): more decimals, up to six more than the limit text
// shows, while a reading and a different limit would print alike.
std::pair<QString, QString> comparedTo(const PanelReading &reading, double limit);

struct ReadingComparison {
    static QString comparedValueText(const PanelReading &reading, std::optional<double> limit);
    static QString comparedLimitText(const PanelReading &reading, double limit);
    static BreachDirection breachDirection(const PanelReading &reading,
                                           const std::optional<BreachInfo> &info);
};

} // namespace vo::overview
