/*
 * Reduces a panel's frames to counts, formatted values and a health state. One pass counts the
 * fields that are not time and picks the first of them as the value field; a second pass over that
 * field finds its last, least and greatest number. Unit, decimals and thresholds are then settled,
 * and the numbers are turned into text and a state. Without a value field the summary keeps its
 * defaults.
 */
#include "app/data/grafana/panel_frame_summary.h"

#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_formats.h"

#include <cmath>

namespace vo {

namespace {

// The health a threshold colour stands for: reds are alarms, oranges and yellows warnings.
ReportThresholdState healthOfColor(const QString &color)
{
    // Matches by substring, so shades such as dark-red count as red. Red is tested first and wins
    // in a text that also names yellow.
    const QString c = color.trimmed().toLower();
    if (c.contains(QLatin1String("red")))
        return ReportThresholdState::critical;
    if (c.contains(QLatin1String("orange")) || c.contains(QLatin1String("yellow")))
        return ReportThresholdState::warning;
    return ReportThresholdState::ok;
}

} // namespace

PanelFrameSummary summarisePanelFrames(const std::vector<DataFrame> &frames, const Panel &panel)
{
    PanelFrameSummary s;
    const Field *valueField = nullptr;
    for (const DataFrame &frame : frames)
        for (const Field &field : frame.fields) {
            if (field.type == FieldType::time)
                continue;
            if (!valueField)
                valueField = &field;
            ++s.seriesCount;
            s.pointCount += static_cast<qint64>(field.values.size());
        }
    if (!valueField)
        return s;
    for (std::size_t i = 0; i < valueField->values.size(); ++i) {
        // Gaps count as points but not as values: 4, NaN, 9, 7 gives last 7, least 4, greatest 9
        // and four points. A leading NaN let through would stay the least and greatest, since
        // every comparison with it is false.
        if (!valueField->values.isNumber(i))
            continue;
        const double v = valueField->values.toDouble(i);
        if (std::isnan(v))
            continue;
        s.lastValue = v;
        s.minValue = s.minValue ? std::min(*s.minValue, v) : v;
        s.maxValue = s.maxValue ? std::max(*s.maxValue, v) : v;
    }
    const std::optional<FieldConfigDefaults> panelDefaults =
        panel.fieldConfig ? std::optional<FieldConfigDefaults>(panel.fieldConfig->defaults) : std::nullopt;
    const std::optional<FieldConfigDefaults> &own = valueField->config;
    // Each option falls back separately: a field that sets only its unit still takes decimals and
    // thresholds from the panel's defaults.
    s.unit = own && own->unit ? own->unit : (panelDefaults ? panelDefaults->unit : std::nullopt);
    std::optional<qint64> decimals;
    if (own && own->decimals)
        decimals = own->decimals;
    else if (panelDefaults)
        decimals = panelDefaults->decimals;
    const std::optional<ThresholdsConfig> thresholds =
        own && own->thresholds ? own->thresholds : (panelDefaults ? panelDefaults->thresholds : std::nullopt);

    const UnitFormatter format = getValueFormat(s.unit);
    FormatOptions options;
    if (decimals)
        options.decimals = static_cast<int>(*decimals);
    auto text = [&](std::optional<double> v) -> std::optional<QString> {
        if (!v)
            return std::nullopt;
        const FormattedParts parts = format(*v, options);
        return parts.prefix.value_or(QString()) + parts.text + parts.suffix.value_or(QString());
    };
    s.lastText = text(s.lastValue);
    s.minText = text(s.minValue);
    s.maxText = text(s.maxValue);
    // The steps are sorted before the lookup. With no last value, no steps or no active step, the
    // state keeps its default.
    if (s.lastValue && thresholds && !thresholds->steps.empty()) {
        const std::vector<ThresholdStep> sorted = sortThresholdSteps(thresholds->steps);
        if (const ThresholdStep *step = getActiveThreshold(sorted, *s.lastValue))
            s.thresholdState = healthOfColor(step->color);
    }
    return s;
}

} // namespace vo
