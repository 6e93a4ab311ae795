/*
 * Turns query frames into the content of one stat card and keeps the widget showing it up to date.
 * statCardContentFor picks a field, lays the panel's defaults and overrides over it, reduces it to
 * a single value, formats that, and asks statBreachesRed whether the number sits in a red step.
 * StatPanel adds staleness to that result and caches it in m_card. plainBody fills the cache when
 * it is empty, updatePlainBody overwrites it, and appearanceChanged drops it before the base class
 * reacts.
 */
#include "app/rendering/panels/stat_panel.h"

#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_formats.h"
#include "app/rendering/readings/instrument_cell.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/panels/panel_frame.h"
#include "app/rendering/readings/reading_state.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

// A missing key and a value that is not a string both give the fallback, while an empty string in
// the options is returned as it stands. The fallback is read as Latin-1, so keep it to plain
// ASCII.
QString optionText(const Panel &panel, const char *key, const char *fallback)
{
    const auto *v = panel.options.if_contains(key);
    if (!v || !v->is_string())
        return QString::fromLatin1(fallback);
    const std::string_view s = v->as_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

bool statBreachesRed(const FieldConfigDefaults &config, std::optional<double> number, bool numberField,
                     const SolvaneGrafanaTheme &theme)
{
    if (!number || std::isnan(*number) || !config.thresholds || config.thresholds->steps.empty())
        return false;
    // An unset colour mode counts as "thresholds". Under another mode the steps do not colour the
    // value, so it cannot breach one.
    const QString mode =
        config.color && !config.color->mode.isEmpty() ? config.color->mode : QStringLiteral("thresholds");
    if (mode != QLatin1String("thresholds"))
        return false;
    double probe = *number;
    if (config.thresholds->mode == ThresholdsMode::percentage) {
        // With min 0 and max 200 a value of 150 gives t = 0.75 and probes the steps at 75. A field
        // that is not numeric is placed on 0 to 100 whatever min and max say.
        const double lo = numberField ? config.min.value_or(0) : 0;
        const double hi = numberField ? config.max.value_or(100) : 100;
        const double t = (probe - lo) / (hi - lo);
        // 0/0, when min, max and the value are all equal, is NaN and probes at 0. With min equal
        // to max and another value, t is infinite and passes through.
        probe = std::isnan(t) ? 0 : t * 100;
    }
    const ThresholdStep *step = getActiveThreshold(config.thresholds->steps, probe);
    if (!step)
        return false;
    // Compares the colours as the theme resolves them, not the step names, so two names for one
    // colour match.
    return theme.getColorByName(step->color).toUpper() ==
           theme.getColorByName(QStringLiteral("red")).toUpper();
}

StatCard::Content statCardContentFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                     const SolvaneGrafanaTheme &theme, const VorantisColors &palette)
{
    StatCard::Content card;
    card.colorMode = optionText(panel, "colorMode", "value") == QLatin1String("background")
                         ? StatColorMode::background
                         : StatColorMode::value;
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    const Field *source = valueField(frames);
    if (!source) {
        // Without a value field the card carries the configured noValue text or none; label,
        // series and isRed keep their defaults.
        card.valueText = defaults ? defaults->noValue.value_or(QString()) : QString();
        card.color = palette.textSecondary;
        return card;
    }
    const std::vector<FieldOverride> noOverrides;
    const auto &overrides = panel.fieldConfig ? panel.fieldConfig->overrides : noOverrides;
    // Defaults go in first so that the overrides are applied on top of them. The field travels as
    // a list of one, hence front().
    const Field field = applyFieldOverrides({withDefaults(*source, defaults)}, overrides).front();
    const FieldConfigDefaults config = field.config.value_or(FieldConfigDefaults{});

    // The first reducer decides the value. No result becomes JSON null, which is still formatted,
    // but leaves number empty below, so the card is not red.
    const boost::json::value reduced =
        reduceFieldValue(panelReducers(panel).front(), field).value_or(boost::json::value());
    const DisplayValue display = getDisplayProcessor(field, theme)(reduced);
    card.valueText = formattedValueToString(display);
    const std::optional<QColor> color = display.color ? parseDisplayColor(*display.color) : std::nullopt;
    card.color = color.value_or(palette.textSecondary);
    const std::optional<double> number =
        reduced.is_number() ? std::optional(reduced.to_number<double>()) : std::nullopt;
    card.isRed = statBreachesRed(config, number, field.type == FieldType::number, theme);

    const QString textMode = optionText(panel, "textMode", "auto");
    if (textMode != QLatin1String("value") && textMode != QLatin1String("none"))
        card.label = config.displayName ? *config.displayName : source->name;

    if (optionText(panel, "graphMode", "none") == QLatin1String("area")) {
        // The series comes from the source's raw values. Cells that are NaN or not numbers are
        // dropped rather than zeroed, so 1, null, 3 becomes two neighbouring points. Fewer than
        // two points leave the card without a series.
        std::vector<double> series;
        for (std::size_t i = 0; i < source->values.size(); ++i)
            if (source->values.isNumber(i) && !std::isnan(source->values.toDouble(i)))
                series.push_back(source->values.toDouble(i));
        if (series.size() >= 2)
            card.series = std::move(series);
    }
    return card;
}

StatPanel::StatPanel(Panel panel, std::vector<DataFrame> frames, SolvaneGrafanaTheme theme, bool isStale,
                     std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : SingleValuePanel(QStringLiteral("stat-panel"), std::move(panel), std::move(frames), std::move(theme),
                       isStale, std::move(staleTimestamp), parent)
{
    // Virtual calls reach this class's overrides from here on, which they would not do inside the
    // base constructor.
    rebuild();
}

StatCard::Content StatPanel::shownCard() const
{
    StatCard::Content card = statCardContentFor(m_frames, m_panel, m_theme, colors());
    // A value that no longer arrives is not drawn in its live state's colour.
    if (m_isStale) {
        card.color = colors().inactive;
        // statCardContentFor knows nothing of staleness, so the red mark it derived from the last
        // value is cleared as well. Text, label and series stay.
        card.isRed = false;
    }
    return card;
}

std::optional<StatCard::Content> StatPanel::cardContent() const
{
    return isInstrument() ? std::nullopt : m_card;
}

void StatPanel::appearanceChanged()
{
    // Must come before the base call: a body rebuilt there would otherwise reuse the card with the
    // old palette's colours.
    m_card.reset();
    SingleValuePanel::appearanceChanged();
}

QWidget *StatPanel::plainBody()
{
    if (!m_card)
        m_card = shownCard();
    return new PanelChrome(panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp), new StatCard(*m_card));
}

bool StatPanel::updatePlainBody(QWidget *body)
{
    // False leaves body and cache untouched when the body is not a chrome around a stat card.
    auto *chrome = dynamic_cast<PanelChrome *>(body);
    auto *card = chrome ? dynamic_cast<StatCard *>(chrome->child()) : nullptr;
    if (!card)
        return false;
    m_card = shownCard();
    setChromeOptions(chrome, panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp));
    card->setContent(*m_card);
    return true;
}

} // namespace vo

#include "moc_stat_panel.cpp"
