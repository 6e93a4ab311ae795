/*
 * Turns a panel's data frames into one reading: a number, its text, a health grade and two
 * functions that format further numbers the same way. resolvePanelReading merges the field's
 * configuration over the panel's defaults, reduces the values to the last one that is not null and
 * grades it by the colour of its active threshold step. The boundary and comparison functions work
 * from that finished reading and need no frames. Input that yields no reading or boundary gives an
 * empty optional, and a reading that cannot be graded is unknown.
 */
#include "app/features/overview/panel_reading.h"

#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_formats.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace vo::overview {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An own value that is set wins even when it is 0 or an empty text; only an unset one gives way to
// the fallback.
template <typename T>
void take(std::optional<T> &into, const std::optional<T> &own, const std::optional<T> &fallback)
{
    into = own ? own : fallback;
}

// The field's own configuration over the panel's defaults, member by member.
FieldConfigDefaults mergedConfig(const FieldConfigDefaults &own, const FieldConfigDefaults &panel)
{
    FieldConfigDefaults m;
    take(m.unit, own.unit, panel.unit);
    take(m.decimals, own.decimals, panel.decimals);
    take(m.min, own.min, panel.min);
    take(m.max, own.max, panel.max);
    // Thresholds are taken whole from one side; steps of the field and of the panel are not mixed.
    take(m.thresholds, own.thresholds, panel.thresholds);
    take(m.mappings, own.mappings, panel.mappings);
    take(m.color, own.color, panel.color);
    take(m.noValue, own.noValue, panel.noValue);
    take(m.displayName, own.displayName, panel.displayName);
    take(m.custom, own.custom, panel.custom);
    return m;
}

// What a reading's two format functions keep alive: the merged field, the
// theme and the processor, which points at the theme beside it.
struct Formatting {
    Formatting(Field f, SolvaneGrafanaTheme t)
        : field(std::move(f)), theme(std::move(t)), processor(field, theme)
    {}
    // A copied processor would still point at the theme of the object it came from, so this object
    // stays in one place and is shared by pointer.
    Formatting(const Formatting &) = delete;
    Formatting &operator=(const Formatting &) = delete;

    // Members are initialised in declaration order, and the processor is built from the two before
    // it, so it has to stay last.
    Field field;
    SolvaneGrafanaTheme theme;
    DisplayProcessor processor;
};

bool sameNumber(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

// Digits after the decimal point in the first number of the text.
int decimalsShown(const QString &text)
{
    // "80.25 %" gives 2; "80 %" gives 0, because the optional group captures nothing.
    static const QRegularExpression number(QStringLiteral("\\d+(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    return int(m.capturedLength(1));
}

// With steps base green and 80 red, a value of 85 gives the upper limit 80. With base red and 20
// green, a value of 12 sits on the base step, which has no value, so the next step gives the lower
// limit 20.
std::optional<BreachInfo> activeBoundary(const PanelReading &reading)
{
    if (std::isnan(reading.value) || !reading.thresholds || reading.thresholds->steps.empty())
        return std::nullopt;
    const std::vector<ThresholdStep> sorted = sortThresholdSteps(reading.thresholds->steps);
    const ThresholdStep *active = getActiveThreshold(sorted, reading.value);
    if (!active)
        return std::nullopt;
    if (active->value)
        return BreachInfo{*active->value, true};
    // The active step points into the sorted vector, so its distance from the start is its index.
    const auto next = std::size_t(active - sorted.data()) + 1;
    if (next < sorted.size() && sorted[next].value)
        return BreachInfo{*sorted[next].value, false};
    return std::nullopt;
}

} // namespace

QString debugText(HealthLevel level)
{
    switch (level) {
    case HealthLevel::healthy:
        return QStringLiteral("healthy");
    case HealthLevel::warning:
        return QStringLiteral("warning");
    case HealthLevel::alarm:
        return QStringLiteral("alarm");
    case HealthLevel::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<PanelReading> resolvePanelReading(const std::vector<DataFrame> &frames, const Panel &panel,
                                                const SolvaneGrafanaTheme &theme)
{
    if (!panel.fieldConfig)
        return std::nullopt;
    const FieldConfigDefaults &defaults = panel.fieldConfig->defaults;

    // The first field that is not a time field supplies the reading, in frame order; later fields
    // and frames are ignored.
    const Field *valueField = nullptr;
    for (const DataFrame &frame : frames) {
        for (const Field &f : frame.fields) {
            if (f.type != FieldType::time) {
                valueField = &f;
                break;
            }
        }
        if (valueField)
            break;
    }
    if (!valueField)
        return std::nullopt;

    Field merged{valueField->name, valueField->type, valueField->values,
                 valueField->config ? mergedConfig(*valueField->config, defaults) : defaults};

    const std::optional<boost::json::value> raw = reduceFieldValue(ReducerID::lastNotNull, merged);
    // Without a value the reading goes on only if a no-value text can stand in for it.
    if (!raw && (!merged.config->noValue || merged.config->noValue->isEmpty()))
        return std::nullopt;

    auto fmt = std::make_shared<const Formatting>(merged, theme);
    const DisplayValue display = fmt->processor(raw ? *raw : boost::json::value(nullptr));

    PanelReading r;
    // When the last value is not a number, the number comes from the display value and may be NaN.
    r.value = raw && raw->is_number() ? raw->to_number<double>() : display.numeric;
    r.displayText = formattedValueToString(display);
    r.color = display.color;
    r.thresholds = merged.config->thresholds;
    r.health = readingHealth(r.thresholds, std::isnan(r.value) ? std::nullopt : std::optional(r.value));
    const Column &values = valueField->values;
    r.samples.reserve(values.size());
    // Entries that are not numbers are skipped, so an index into samples need not be the row in
    // the field.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values.isNumber(i))
            r.samples.push_back(values.toDouble(i));
    }
    // Both functions hold the shared formatting object, so they keep working after the frames and
    // this call are gone.
    r.formatValue = [fmt](double x) { return formattedValueToString(fmt->processor(boost::json::value(x))); };
    r.formatWithDecimals = [fmt](double x, int decimals) {
        // The shared field is const and serves later calls too, so the decimals are changed on a
        // copy with its own processor.
        Field f = fmt->field;
        f.config->decimals = decimals;
        const DisplayProcessor p(f, fmt->theme);
        return formattedValueToString(p(boost::json::value(x)));
    };
    return r;
}

// The grade follows from the colour of the active step alone, not from its position among the
// steps.
HealthLevel readingHealth(const std::optional<ThresholdsConfig> &thresholds, std::optional<double> value)
{
    if (!value || !thresholds || thresholds->steps.empty())
        return HealthLevel::unknown;
    const ThresholdStep *active = getActiveThreshold(thresholds->steps, *value);
    return active ? healthLevelForColor(active->color) : HealthLevel::unknown;
}

HealthLevel healthLevelForColor(const QString &name)
{
    // "dark-red" grades as alarm and "semi-dark-orange" as warning; a hex colour such as "#ff0000"
    // names none of these and stays unknown.
    const QString n = name.toLower();
    if (n.contains(QLatin1String("red")))
        return HealthLevel::alarm;
    if (n.contains(QLatin1String("orange")) || n.contains(QLatin1String("yellow")) ||
        n.contains(QLatin1String("amber")))
        return HealthLevel::warning;
    if (n.contains(QLatin1String("green")))
        return HealthLevel::healthy;
    return HealthLevel::unknown;
}

PlantHealth computePlantHealth(const std::vector<HealthLevel> &levels)
{
    return {int(std::count(levels.begin(), levels.end(), HealthLevel::healthy))};
}

std::optional<BreachInfo> breachInfoFor(const PanelReading &reading)
{
    return reading.health == HealthLevel::alarm ? activeBoundary(reading) : std::nullopt;
}

std::optional<BreachInfo> boundaryInfoFor(const PanelReading &reading)
{
    return reading.health == HealthLevel::alarm || reading.health == HealthLevel::warning
               ? activeBoundary(reading)
               : std::nullopt;
}

std::optional<int> breachIndexFor(const std::vector<double> &samples, const BreachInfo &info)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double s = samples[i];
        if (std::isnan(s))
            continue;
        // A step holds from its own value upwards, so reaching an upper limit counts while a lower
        // one must be undercut: for 70, 80, 85 and an upper limit of 80 the result is 1.
        if (info.isUpper ? s >= info.limit : s < info.limit)
            return int(i);
    }
    return std::nullopt;
}

std::pair<QString, QString> comparedTo(const PanelReading &reading, double limit)
{
    const QString limitText = reading.formatValue ? reading.formatValue(limit) : QString::number(limit);
    if (limitText != reading.displayText)
        return {limitText, reading.displayText};
    // More decimals cannot separate these cases, so the texts stay as they are.
    if (std::isnan(reading.value) || !std::isfinite(limit) || reading.value == limit ||
        !reading.formatWithDecimals)
        return {limitText, reading.displayText};
    const int d = decimalsShown(limitText);
    // For a value of 80.04 and a limit of 80, both shown as "80", one decimal still gives "80.0"
    // twice; two give "80.04" and "80.00", which are returned.
    for (int n = d + 1; n <= d + 6; ++n) {
        QString valueN = reading.formatWithDecimals(reading.value, n);
        QString limitN = reading.formatWithDecimals(limit, n);
        if (valueN != limitN)
            return {std::move(limitN), std::move(valueN)};
    }
    return {limitText, reading.displayText};
}

QString ReadingComparison::comparedValueText(const PanelReading &reading, std::optional<double> limit)
{
    return limit ? comparedTo(reading, *limit).second : reading.displayText;
}

// Pass the same limit as to comparedValueText, so that both texts come out with matching decimals.
QString ReadingComparison::comparedLimitText(const PanelReading &reading, double limit)
{
    return comparedTo(reading, limit).first;
}

BreachDirection ReadingComparison::breachDirection(const PanelReading &reading,
                                                   const std::optional<BreachInfo> &info)
{
    // Without a boundary the direction defaults to above.
    if (!info)
        return BreachDirection::above;
    if (sameNumber(reading.value, info->limit))
        return BreachDirection::at;
    return info->isUpper ? BreachDirection::above : BreachDirection::below;
}

} // namespace vo::overview
