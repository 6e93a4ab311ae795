#include "app/rendering/readings/instrument_mapping.h"

#include "app/design_system/formats/solvane_formats.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_formats.h"
#include "app/grafana_compat/value_mappings.h"
#include "app/rendering/grafana_theme.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vo {

namespace {

InstrumentFamily instrumentFamilyOf(SafetyFamily family)
{
    switch (family) {
    case SafetyFamily::neutral:
        return InstrumentFamily::neutral;
    case SafetyFamily::warning:
        return InstrumentFamily::warning;
    case SafetyFamily::alarm:
        return InstrumentFamily::alarm;
    }
    return InstrumentFamily::neutral;
}

InstrumentDirection instrumentDirectionOf(ReadingDirection direction)
{
    switch (direction) {
    case ReadingDirection::none:
        return InstrumentDirection::none;
    case ReadingDirection::high:
        return InstrumentDirection::high;
    case ReadingDirection::low:
        return InstrumentDirection::low;
    }
    return InstrumentDirection::none;
}

// Numbers formatted for labels: when every one carries the same suffix it is
// said once (or not at all), not after each number.
struct FormattedNumbers {
    std::vector<DisplayValue> values;
    bool sharedSuffix = true;
    QString suffix;

    FormattedNumbers(const std::vector<double> &numbers, const DisplayProcessor &processor)
    {
        values.reserve(numbers.size());
        for (double v : numbers)
            values.push_back(processor(boost::json::value(v)));
        for (size_t i = 0; i < values.size(); ++i) {
            const QString s = values[i].suffix.value_or(QString());
            if (i == 0)
                suffix = s;
            else if (s != suffix)
                sharedSuffix = false;
        }
    }
    QString number(size_t i) const
    {
        const DisplayValue &v = values[i];
        QString out = v.prefix.value_or(QString()) + v.text;
        if (!sharedSuffix)
            out += v.suffix.value_or(QString());
        return out;
    }
};

bool startsWithMinus(const QString &text)
{
    return text.startsWith(QLatin1Char('-')) || text.startsWith(QChar(0x2212));
}

QString familyWord(SafetyFamily family)
{
    switch (family) {
    case SafetyFamily::alarm:
        return QStringLiteral("Alarm");
    case SafetyFamily::warning:
        return QStringLiteral("Warning");
    case SafetyFamily::neutral:
        break;
    }
    return QStringLiteral("Normal");
}

std::optional<QString> equipmentId(const boost::json::object &equipment)
{
    const auto *id = equipment.if_contains("id");
    if (!id || !id->is_string() || id->get_string().empty())
        return std::nullopt;
    return QString::fromUtf8(id->get_string().data(), qsizetype(id->get_string().size()));
}

bool isPrimaryRole(const boost::json::object &equipment)
{
    const auto *role = equipment.if_contains("role");
    return role && role->is_string() && role->get_string() == "primary";
}

} // namespace

ReadingPipeline ReadingPipeline::of(const std::vector<DataFrame> &frames, const Panel &panel,
                                    const SolvaneGrafanaTheme &theme)
{
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    const std::vector<FieldOverride> noOverrides;
    const auto &overrides = panel.fieldConfig ? panel.fieldConfig->overrides : noOverrides;

    const Field *source = valueField(frames);
    Field placeholder;
    placeholder.type = FieldType::number;
    const Field field =
        applyFieldOverrides({withDefaults(source ? *source : placeholder, defaults)}, overrides).front();
    const FieldConfigDefaults config = field.config.value_or(FieldConfigDefaults{});

    ReadingPipeline pipeline;
    if (source) {
        const auto reduced = reduceFieldValue(panelReducers(panel).front(), field);
        const boost::json::value raw = reduced.value_or(boost::json::value());
        std::optional<MappingResult> mapping;
        if (config.mappings && !config.mappings->empty())
            mapping = getValueMappingResult(*config.mappings, raw);
        if (mapping)
            pipeline.mappedColorName = mapping->color;
        if (!pipeline.mappedColorName && raw.is_string()) {
            const QString colorMode = (config.color && !config.color->mode.isEmpty())
                                          ? config.color->mode
                                          : QStringLiteral("thresholds");
            const bool hasSteps = config.thresholds && !config.thresholds->steps.empty();
            if (colorMode == QLatin1String("thresholds") && hasSteps) {
                if (const ThresholdStep *lowest = getActiveThreshold(
                        config.thresholds->steps, -std::numeric_limits<double>::infinity()))
                    pipeline.mappedColorName = lowest->color;
            } else if (const auto c = getDisplayProcessor(field, theme)(raw).color) {
                pipeline.mappedColor = parseDisplayColor(*c);
            }
        }
        if (pipeline.mappedColorName)
            pipeline.mappedColor = parseDisplayColor(theme.getColorByName(*pipeline.mappedColorName));
    }

    Field unmapped = field;
    FieldConfigDefaults withoutMappings = config;
    withoutMappings.mappings.reset();
    unmapped.config = std::move(withoutMappings);
    pipeline.processor = std::make_shared<const DisplayProcessor>(unmapped, theme);
    return pipeline;
}

InstrumentReading mapInstrumentReading(const ReadingState &state, bool primary,
                                       const ReadingPipeline &pipeline, const std::optional<QString> &label)
{
    InstrumentReading r;
    r.label = label.value_or(state.label);
    r.text = state.text;
    r.prefix = state.prefix;
    r.suffix = state.suffix;
    r.value = state.value;
    r.family = instrumentFamilyOf(state.family);
    r.direction = instrumentDirectionOf(state.direction);
    r.outer = state.outer;
    r.mapped = state.mapped;
    r.mappedText = state.mappedText;
    r.lit = state.mapped ? mappedStateIsLit(pipeline.mappedColor, pipeline.mappedColorName) : true;
    if (state.domain) {
        r.min = state.domain->min;
        r.max = state.domain->max;
    }
    r.segments.reserve(state.segments.size());
    for (const BandSegment &s : state.segments)
        r.segments.push_back({GaugeBand{s.start, s.end, s.color}, instrumentFamilyOf(s.family)});
    r.activeBandIndex = state.active;
    r.pegged = state.pegged;
    r.stale = state.isStale;
    r.noData = state.noData;
    r.limitText = state.limitText;
    r.isPrimary = primary;
    if (pipeline.processor)
        r.marks = instrumentMarkLabels(state.domain, *pipeline.processor);
    return r;
}

std::vector<InstrumentMarkLabel> instrumentMarkLabels(const std::optional<BandDomain> &domain,
                                                      const DisplayProcessor &processor)
{
    if (!domain)
        return {};
    std::set<double> marks;
    if (domain->minSource != DomainEndSource::inferred)
        marks.insert(domain->min);
    for (const BandSegment &s : domain->segments)
        if (s.start > domain->min && s.start < domain->max)
            marks.insert(s.start);
    if (domain->maxSource != DomainEndSource::inferred)
        marks.insert(domain->max);
    if (marks.empty())
        return {};
    const std::vector<double> values(marks.begin(), marks.end());
    const FormattedNumbers formatted(values, processor);
    std::vector<InstrumentMarkLabel> out;
    out.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out.push_back({values[i], formatted.number(i)});
    return out;
}

QString instrumentRangeText(const ReadingState &state, const DisplayProcessor &processor)
{
    if (state.mapped)
        return {};
    if (!state.domain || state.domain->segments.empty())
        return QStringLiteral("Without limits");
    const BandDomain &domain = *state.domain;

    struct Run {
        SafetyFamily family;
        double start;
        double end;
    };
    std::vector<Run> runs;
    for (const BandSegment &s : domain.segments) {
        if (!runs.empty() && runs.back().family == s.family && runs.back().end == s.start)
            runs.back().end = s.end;
        else
            runs.push_back({s.family, s.start, s.end});
    }

    std::vector<double> edges;
    edges.reserve(runs.size() * 2);
    for (const Run &r : runs) {
        edges.push_back(r.start);
        edges.push_back(r.end);
    }
    const FormattedNumbers formatted(edges, processor);

    QStringList parts;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run &r = runs[i];
        const QString start = formatted.number(2 * i);
        const QString end = formatted.number(2 * i + 1);
        const bool openBelow =
            r.start == domain.min && domain.minSource == DomainEndSource::inferred && domain.min != 0;
        const bool openAbove = r.end == domain.max && domain.maxSource == DomainEndSource::inferred;
        QString range;
        if (openBelow && !openAbove)
            range = QStringLiteral("≤ ") + end;
        else if (openAbove && !openBelow)
            range = QStringLiteral("≥ ") + start;
        else
            range = start + (startsWithMinus(end) ? QStringLiteral(" to ") : QStringLiteral("–")) + end;
        QString part = familyWord(r.family) + QLatin1Char(' ') + range;
        if (i == 0 && formatted.sharedSuffix)
            part += formatted.suffix;
        parts.push_back(part);
    }
    return parts.join(QStringLiteral(" · "));
}

QString instrumentUpdatedText(const QDateTime &time)
{
    return QStringLiteral("Updated ") + SolvaneFormats::wallClockWithSeconds(time.toLocalTime().time());
}

QString instrumentTooltipText(const std::optional<QDateTime> &staleTimestamp, const QString &text)
{
    QStringList lines;
    if (!text.isEmpty())
        lines.push_back(text);
    if (staleTimestamp)
        lines.push_back(instrumentUpdatedText(*staleTimestamp));
    return lines.join(QLatin1Char('\n'));
}

InstrumentForm instrumentFormOf(const InstrumentPresentation &scope, double height, double scale)
{
    const bool comfortable = scope.density == InstrumentDensity::comfortable;
    const InstrumentForm fallback = comfortable
                                        ? InstrumentForm::comfortable
                                        : (scope.stacked ? InstrumentForm::stacked : InstrumentForm::ledger);
    if (!std::isfinite(height))
        return fallback;
    const double stackedMin = 60 * scale + 8;
    if (comfortable) {
        if (height >= 144)
            return InstrumentForm::comfortable;
        if (height >= 100 * scale)
            return InstrumentForm::phone;
        if (height >= stackedMin)
            return InstrumentForm::stacked;
        return InstrumentForm::ledger;
    }
    if (fallback == InstrumentForm::stacked && height >= stackedMin)
        return InstrumentForm::stacked;
    return InstrumentForm::ledger;
}

bool isPrimaryPanel(const Panel &panel)
{
    if (const auto *eq = panel.options.if_contains("equipment"); eq && eq->is_object())
        if (equipmentId(eq->get_object()) && isPrimaryRole(eq->get_object()))
            return true;
    if (panel.fieldConfig && panel.fieldConfig->defaults.custom)
        if (const auto *eq = panel.fieldConfig->defaults.custom->if_contains("equipment");
            eq && eq->is_object())
            if (equipmentId(eq->get_object()))
                return isPrimaryRole(eq->get_object());
    return false;
}

} // namespace vo
