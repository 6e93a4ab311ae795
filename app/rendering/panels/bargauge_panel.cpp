/*
 * Turns the number fields of a panel's frames into bars, works out their threshold bands and
 * sizes, and builds or refreshes the widget that shows them in one of two presentations. Both read
 * their options through bargaugeOptionsFor and walk fields first and reducers second, up to the
 * same limit. The plain presentation merges defaults, applies overrides and reduces here, then
 * hands the bars to makeBargaugeBody inside a PanelChrome. The instrument one narrows the panel to
 * one field and one reducer per row and maps each row through the reading pipeline. The update
 * methods refresh a shown body in place and return false when it does not fit.
 */
#include "app/rendering/panels/bargauge_panel.h"
#include "app/rendering/panels/bargauge_body.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/tokens/unreadable_colour.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/rendering/panels/field_defaults.h"
#include "app/rendering/readings/instrument_cell.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/readings/reading_state.h"
#include "lib/json/reader.h"

#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace vo {

namespace {

bool stringIs(const boost::json::object &o, std::string_view key, std::string_view want)
{
    const boost::json::value *v = o.if_contains(key);
    return v && v->is_string() && v->get_string() == want;
}

std::optional<FieldConfigDefaults> panelDefaults(const Panel &panel)
{
    return panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
}

// Every number field of every frame, in order.
std::vector<const Field *> numberFields(const std::vector<DataFrame> &frames)
{
    std::vector<const Field *> out;
    for (const DataFrame &frame : frames)
        for (const Field &f : frame.fields)
            if (f.type == FieldType::number)
                out.push_back(&f);
    return out;
}

// Overrides go on after the defaults are merged, in both callers, so that an override wins over a
// default.
std::vector<Field> overridden(std::vector<Field> fields, const Panel &panel)
{
    if (!panel.fieldConfig || panel.fieldConfig->overrides.empty())
        return fields;
    return applyFieldOverrides(fields, panel.fieldConfig->overrides);
}

QString nameOf(const Field &field)
{
    // An empty display name counts as unset and falls back to the field's own name.
    if (field.config && field.config->displayName && !field.config->displayName->isEmpty())
        return *field.config->displayName;
    return field.name;
}

// A step's value on the axis: percentage steps count from min to max.
std::optional<double> stepAt(const ThresholdStep &s, ThresholdsMode mode, double min, double max)
{
    // A step without a value has no place of its own; the bands start it at the axis minimum and
    // the boundaries leave it out.
    if (!s.value)
        return std::nullopt;
    // On an axis from 20 to 60 a step of 50 percent lands at 20 + 0.5 * 40 = 40.
    if (mode == ThresholdsMode::percentage)
        return min + *s.value / 100.0 * (max - min);
    return s.value;
}

} // namespace

// Each option that is missing or of the wrong JSON type keeps its default from BargaugeOptions, so
// the result is usable for an empty object too.
BargaugeOptions bargaugeOptionsFor(const boost::json::object &options)
{
    BargaugeOptions o;
    if (const boost::json::object *reduce = json::objectAt(options, "reduceOptions")) {
        if (const boost::json::value *calcs = reduce->if_contains("calcs"); calcs && calcs->is_array()) {
            QStringList ids;
            for (const boost::json::value &c : calcs->get_array()) {
                if (!c.is_string())
                    continue;
                const std::string_view s = c.get_string();
                const QString id = QString::fromUtf8(s.data(), qsizetype(s.size()));
                // Unknown ids are dropped here because bargaugeValuesFor dereferences
                // reducerFromKey's result without a check.
                if (reducerFromKey(id))
                    ids << id;
            }
            // A list with no accepted id leaves the default reducer in place, so calcIds is never
            // empty.
            if (!ids.isEmpty())
                o.calcIds = ids;
        }
        if (const boost::json::value *limit = reduce->if_contains("limit"); limit && limit->is_number()) {
            const double n = limit->to_number<double>();
            // A limit below 1 is ignored and a fraction is cut, so 0.5 leaves 25 and 2.9 gives 2.
            // Large numbers are capped before the cast, since converting a double beyond the range
            // of int is undefined. The limit therefore stays at 1 or more, which the later
            // conversions to size_t rely on.
            if (n >= 1)
                o.limit =
                    n >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
        }
    }
    o.vertical = stringIs(options, "orientation", "vertical");
    o.gap = stringIs(options, "displayMode", "lcd") ? 2 : 10;
    return o;
}

// Works in a fixed order: merge the panel defaults under each field's configuration, apply
// overrides, then reduce and format. A panel without a field configuration yields no bars.
std::vector<BarValue> bargaugeValuesFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                        const SolvaneGrafanaTheme &theme)
{
    if (!panel.fieldConfig)
        return {};
    const FieldConfigDefaults &defaults = panel.fieldConfig->defaults;
    const BargaugeOptions options = bargaugeOptionsFor(panel.options);
    std::vector<Field> fields;
    for (const Field *f : numberFields(frames)) {
        // The frames are const and shared with the caller, so the merged configuration goes on a
        // copy.
        Field copy = *f;
        copy.config = mergeFieldDefaults(f->config, defaults);
        fields.push_back(std::move(copy));
    }
    fields = overridden(std::move(fields), panel);

    std::vector<BarValue> out;
    // The limit counts bars, not fields: with a limit of 3, two fields and two reducers, the
    // second field gets only its first reducer.
    const std::size_t limit = std::size_t(options.limit);
    for (Field &field : fields) {
        if (out.size() >= limit)
            break;
        // The configuration is dereferenced for each bar below, so a field that comes out of the
        // overrides without one takes the panel defaults.
        if (!field.config)
            field.config = defaults;
        const DisplayProcessor display = getDisplayProcessor(field, theme);
        const QString title = nameOf(field);
        for (const QString &id : options.calcIds) {
            if (out.size() >= limit)
                break;
            // A reducer with no result becomes a JSON null, which still goes through the display
            // processor and still takes up a bar.
            const boost::json::value reduced =
                reduceFieldValue(*reducerFromKey(id), field).value_or(boost::json::value());
            out.push_back(BarValue{display(reduced), *field.config, title});
        }
    }
    // A lone bar keeps its title only when the panel defaults name it; a name from the field or an
    // override does not count here.
    if (out.size() == 1 && !(defaults.displayName && !defaults.displayName->isEmpty()))
        out.front().title.reset();
    return out;
}

double bargaugeClampToAxis(double value, double min, double max)
{
    // Written as a negation so that a NaN end also counts as an empty axis. It also keeps
    // std::clamp within its precondition that the low end is not above the high one.
    if (!std::isfinite(value) || !(min < max))
        return min;
    return std::clamp(value, min, max);
}

std::pair<double, double> bargaugeAxisOf(const FieldConfigDefaults &config)
{
    return {config.min.value_or(0), config.max.value_or(100)};
}

QColor bargaugeColorOf(const DisplayValue &value, const QColor &fallback)
{
    // No colour and an unreadable colour differ: the first takes the caller's fallback, the second
    // the fixed unreadable colour.
    if (!value.color || value.color->isEmpty())
        return fallback;
    return parseDisplayColor(*value.color).value_or(QColor::fromRgba(kUnreadableColourFallback));
}

// Each step's band runs to the next step, the last one to max. Steps at none, 50 and 80 on [0,
// 100] give 0 to 50, 50 to 80 and 80 to 100; the number 50 activates the second band.
std::vector<BargaugeBand> bargaugeBandsFor(const std::optional<ThresholdsConfig> &thresholds, double min,
                                           double max, double number, const ColorOfName &colorOf)
{
    std::vector<BargaugeBand> out;
    if (!thresholds || !(min < max))
        return out;
    const std::vector<ThresholdStep> steps = sortedThresholdSteps(thresholds->steps);
    // A number off the axis activates the band at the nearer end: 130 on [0, 100] counts as 100.
    const double u = std::clamp(number, min, max);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double start = std::clamp(stepAt(steps[i], thresholds->mode, min, max).value_or(min), min, max);
        const double end =
            i + 1 < steps.size()
                ? std::clamp(stepAt(steps[i + 1], thresholds->mode, min, max).value_or(min), min, max)
                : max;
        // Steps beyond the axis clamp to one of its ends and leave a band of no width, which is
        // dropped. Of two equal steps the earlier one vanishes the same way.
        if (!(start < end))
            continue;
        BargaugeBand b;
        b.start = start;
        b.end = end;
        b.color = colorOf(steps[i].color);
        // The upper end belongs to the next band, except at max, where no band follows. The finite
        // check uses the raw number because clamping would turn an infinity into an end of the
        // axis.
        b.active = std::isfinite(number) && start <= u && (u < end || (u == end && end >= max));
        out.push_back(b);
    }
    return out;
}

std::vector<double> bargaugeBoundariesFor(const std::optional<ThresholdsConfig> &thresholds, double min,
                                          double max)
{
    if (!thresholds)
        return {};
    // The set both sorts the values and merges equal ones, so the steps need no sorting first.
    std::set<double> at;
    for (const ThresholdStep &s : thresholds->steps)
        if (const std::optional<double> v = stepAt(s, thresholds->mode, min, max); v && *v > min && *v < max)
            at.insert(*v);
    return {at.begin(), at.end()};
}

// Picks the anatomy from the height each bar gets. With height 200, inset and gap 10 and scale 1,
// three bars get about 53 each and carry the title above, five get 28 and carry it at the left,
// and eight would get 13.75, so they scroll at 22.
BargaugeListLayout bargaugeHorizontalLayoutFor(int bars, double height, double inset, double gap,
                                               double scale)
{
    // Both thresholds grow with the type scale: a row must hold a line of 18 * scale, and a title
    // above needs that line plus the 22 of a full track.
    const double rowMin = std::max(22.0, 18 * scale);
    const double above = std::max(40.0, 18 * scale + 22);
    BargaugeListLayout l;
    // An unbounded height has nothing to divide, so NaN asks for natural height; the bars < 1 test
    // also guards the division.
    if (!std::isfinite(height) || bars < 1) {
        l.extent = std::numeric_limits<double>::quiet_NaN();
        l.anatomy = BarAnatomy::titleAbove;
        return l;
    }
    // There is one gap fewer than there are bars, so one gap is added to the space first; each bar
    // then gives up exactly one.
    const double h = (height - 2 * inset + gap) / bars - gap;
    if (h < rowMin) {
        l.scrolls = true;
        l.extent = rowMin;
        l.anatomy = BarAnatomy::titleLeft;
        return l;
    }
    l.extent = h;
    l.anatomy = h >= above ? BarAnatomy::titleAbove : BarAnatomy::titleLeft;
    return l;
}

// Shares the width as the horizontal layout shares the height, but the title stays below whatever
// the size. When the share falls under minWidth, the bars take minWidth and scroll.
BargaugeListLayout bargaugeVerticalLayoutFor(int bars, double width, double inset, double gap,
                                             double minWidth)
{
    BargaugeListLayout l;
    l.anatomy = BarAnatomy::titleBelow;
    if (!std::isfinite(width) || bars < 1) {
        l.extent = std::numeric_limits<double>::quiet_NaN();
        return l;
    }
    const double w = (width - 2 * inset + gap) / bars - gap;
    l.scrolls = w < minWidth;
    l.extent = l.scrolls ? minWidth : w;
    return l;
}

// Sizes both columns from the widest text, then caps them. For x = 200 with titles, a 120 wide
// title is cut to (200 - 16) * 0.4 = 73.6, and values may take up to 200 - 73.6 - 16 - 24 = 86.4.
BarRowColumns bargaugeRowColumnsFor(double x, const std::vector<double> &titleWidths, bool anyTitle,
                                    const std::vector<double> &valueWidths)
{
    const auto widest = [](const std::vector<double> &v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    BarRowColumns c;
    // The fixed part is 8 for the value column, and 8 more when there is a name column.
    double fixed = 8;
    if (anyTitle) {
        fixed = 16;
        const double cap = std::max(0.0, (x - fixed) * 0.4);
        c.nameWidth = std::min(cap, widest(titleWidths));
    }
    // The 24 keeps room for the track.
    c.valueWidth = std::min(std::max(0.0, x - c.nameWidth - fixed - 24), widest(valueWidths));
    return c;
}

BarStack bargaugeStandaloneStackFor(double h, double p, double s)
{
    BarStack b;
    // Three gaps share what is left after the text line and a full track, each at most p. At h =
    // 52 and s = 1 that is (52 - 18 - 22) / 3 = 4.
    b.gap = std::min(p, std::max(0.0, (h - 18 * s - 22) / 3));
    // Below 18 * s + 22 the gaps are already 0, and the track shrinks only once h itself is under
    // 22.
    b.track = std::min(22.0, std::max(0.0, h - 3 * b.gap));
    return b;
}

BarStack bargaugeTitleAboveStackFor(double h, double p, double s)
{
    BarStack b;
    // The layout functions give NaN for natural height, which takes the full gap and track here;
    // the arithmetic below needs a finite h.
    if (!std::isfinite(h)) {
        b.gap = p;
        b.track = 22;
        return b;
    }
    // Only one gap gives way here: h = 45, p = 10 and s = 1 leave a gap of 5 and a track of 22.
    b.gap = std::min(p, std::max(0.0, h - 18 * s - 22));
    b.track = std::min(22.0, std::max(0.0, h - b.gap));
    return b;
}

namespace {

// One instrument row's data: the panel limited to one reducer, and one field.
struct InstrumentBar {
    QString calc;
    // Points into the frames passed to instrumentBarsOf, so it is valid only while they live
    // unchanged.
    const Field *field;
};

// Follows the field and reducer order and the limit of bargaugeValuesFor, so that both
// presentations list the same readings in the same order.
std::vector<InstrumentBar> instrumentBarsOf(const Panel &panel, const std::vector<DataFrame> &frames)
{
    std::vector<InstrumentBar> out;
    if (!panel.fieldConfig)
        return out;
    const BargaugeOptions options = bargaugeOptionsFor(panel.options);
    const std::size_t limit = std::size_t(options.limit);
    for (const Field *f : numberFields(frames)) {
        if (out.size() >= limit)
            break;
        for (const QString &id : options.calcIds) {
            if (out.size() >= limit)
                break;
            out.push_back({id, f});
        }
    }
    return out;
}

Panel withOneCalc(const Panel &panel, const QString &calc)
{
    Panel copy = panel;
    boost::json::object reduce;
    if (const boost::json::object *given = json::objectAt(panel.options, "reduceOptions"))
        reduce = *given;
    // Only the reducer list is replaced; the other reduce options of the panel carry over.
    reduce["calcs"] = boost::json::array{boost::json::string(calc.toStdString())};
    copy.options["reduceOptions"] = std::move(reduce);
    return copy;
}

// Names a row as the plain bars are named: defaults first, then overrides, then the display name
// or the field's own name.
QString fieldTitleOf(const Field &field, const Panel &panel)
{
    std::vector<Field> one = overridden({withDefaults(field, panelDefaults(panel))}, panel);
    return one.empty() ? field.name : nameOf(one.front());
}

struct InstrumentRow {
    QString ranges;
    InstrumentReading reading;
};

InstrumentRow instrumentRowOf(const VorantisColors &palette, const std::vector<DataFrame> &data,
                              const Panel &panel, const SolvaneGrafanaTheme &theme, bool isStale,
                              bool primary, const std::optional<QString> &label)
{
    const ReadingState state = resolveReading(palette, data, isStale, panel, theme);
    const ReadingPipeline pipeline = ReadingPipeline::of(data, panel, theme);
    return {instrumentRangeText(state, *pipeline.processor),
            mapInstrumentReading(state, primary, pipeline, label)};
}

} // namespace

BargaugePanel::BargaugePanel(Panel panel, std::vector<DataFrame> frames, SolvaneGrafanaTheme theme,
                             bool isStale, std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : SingleValuePanel(QStringLiteral("bargauge-panel"), std::move(panel), std::move(frames),
                       std::move(theme), isStale, std::move(staleTimestamp), parent)
{
    // Runs here because virtual calls made during the base constructor would not reach this
    // class's overrides.
    rebuild();
}

int BargaugePanel::instrumentRowCount(const Panel &panel, const std::vector<DataFrame> &frames)
{
    // With no bars there is still one row, matching the row without data that
    // bargaugeInstrumentInput adds.
    return std::max<int>(1, int(instrumentBarsOf(panel, frames).size()));
}

QWidget *BargaugePanel::plainBody()
{
    const std::optional<FieldConfigDefaults> defaults = panelDefaults(m_panel);
    // These are the panel-wide ends, handed over as the body's empty axis; each bar has its own
    // configuration and may have another axis.
    const double min = defaults ? defaults->min.value_or(0) : 0;
    const double max = defaults ? defaults->max.value_or(100) : 100;
    QWidget *body = makeBargaugeBody(bargaugeValuesFor(m_frames, m_panel, m_theme), m_theme,
                                     bargaugeOptionsFor(m_panel.options), min, max, m_isStale);
    // The bars take no focus: the keyboard scrolls them through the pane.
    nameScrollPane(bargaugeBodyScroll(body), m_panel.title);
    return new PanelChrome(panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp), body);
}

namespace {

// What an instrument cell of the panel shows: a single instrument, or a bank
// of its rows, and how a shown one takes new readings in place.
struct BargaugeInstrumentInput {
    QString tooltip;
    InstrumentCell::Builder build;
    std::function<bool(QWidget *)> update;
};

BargaugeInstrumentInput bargaugeInstrumentInput(const VorantisColors &palette, const Panel &panel,
                                                const std::vector<DataFrame> &frames,
                                                const SolvaneGrafanaTheme &theme, bool isStale,
                                                const std::optional<QDateTime> &stale,
                                                InstrumentDensity density)
{
    const std::vector<InstrumentBar> bars = instrumentBarsOf(panel, frames);
    std::vector<InstrumentRow> rows;
    if (bars.empty())
        rows.push_back(instrumentRowOf(palette, {}, panel, theme, isStale, false, std::nullopt));
    for (const InstrumentBar &bar : bars) {
        // A frame of just this field, together with a panel of one reducer, narrows the reading to
        // this row.
        const std::vector<DataFrame> data{DataFrame{{*bar.field}, std::nullopt, std::nullopt}};
        const Panel one = withOneCalc(panel, bar.calc);
        // Rows of a bank are told apart by a label and are never primary; a single row has no
        // label and may be.
        const bool several = bars.size() > 1;
        rows.push_back(
            instrumentRowOf(palette, data, one, theme, isStale, !several && isPrimaryPanel(panel),
                            several ? std::optional(fieldTitleOf(*bar.field, panel)) : std::nullopt));
    }
    const qint64 id = panel.id;
    if (rows.size() == 1) {
        // The closures below capture copies, since they can run after this function's rows are
        // gone.
        const InstrumentReading reading = rows.front().reading;
        return {instrumentTooltipText(stale, rows.front().ranges),
                [reading, stale, id](InstrumentForm f) {
                    auto *w = new InstrumentPanel(reading, f, stale);
                    w->setObjectName(QStringLiteral("instrument-panel-%1").arg(id));
                    return static_cast<QWidget *>(w);
                },
                [reading, stale](QWidget *shown) {
                    // The shown widget may be a bank from earlier data with more rows; the failed
                    // cast then reports that it cannot be reused.
                    auto *w = dynamic_cast<InstrumentPanel *>(shown);
                    if (!w)
                        return false;
                    w->setReading(reading, stale);
                    return true;
                }};
    }
    std::vector<InstrumentReading> readings;
    // Ranges common to all rows appear once in the tooltip. Otherwise each row with ranges gets a
    // line under its label, and rows without any are left out.
    bool sameRanges = true;
    QStringList lines;
    for (const InstrumentRow &row : rows) {
        readings.push_back(row.reading);
        sameRanges = sameRanges && row.ranges == rows.front().ranges;
        if (!row.ranges.isEmpty())
            lines << row.reading.label + QStringLiteral(": ") + row.ranges;
    }
    const QString tooltip = sameRanges ? rows.front().ranges : lines.join(QLatin1Char('\n'));
    const QString title = panel.title;
    const auto count = readings.size();
    return {instrumentTooltipText(stale, tooltip),
            [readings, title, density, isStale, stale, id](InstrumentForm) {
                auto *w = new InstrumentBankPanel(readings, title, density, isStale, stale);
                w->setObjectName(QStringLiteral("instrument-bank-panel-%1").arg(id));
                return static_cast<QWidget *>(w);
            },
            // A bank of another number of rows is built again: its cell was sized for its rows.
            [readings, isStale, stale, count](QWidget *shown) {
                auto *w = dynamic_cast<InstrumentBankPanel *>(shown);
                if (!w || w->bank()->readings().size() != count)
                    return false;
                w->setReadings(readings, isStale, stale);
                return true;
            }};
}

} // namespace

QWidget *BargaugePanel::instrumentBody(const InstrumentPresentation &scope)
{
    BargaugeInstrumentInput input = bargaugeInstrumentInput(colors(), m_panel, m_frames, m_theme, m_isStale,
                                                            m_staleTimestamp, scope.density);
    return new InstrumentCell(scope, std::move(input.tooltip), std::move(input.build));
}

bool BargaugePanel::updateInstrumentBody(QWidget *body)
{
    // Needs both a current instrument scope and a body that is an InstrumentCell; a plain body is
    // refused.
    const std::optional<InstrumentPresentation> scope = InstrumentPresentationScope::maybeOf(this);
    auto *cell = dynamic_cast<InstrumentCell *>(body);
    if (!scope || !cell)
        return false;
    BargaugeInstrumentInput input = bargaugeInstrumentInput(colors(), m_panel, m_frames, m_theme, m_isStale,
                                                            m_staleTimestamp, scope->density);
    // The builder and the updater both hold the readings they were made with, so each refresh must
    // replace both.
    cell->setBuilder(std::move(input.tooltip), std::move(input.build), input.update);
    return true;
}

bool BargaugePanel::updatePlainBody(QWidget *body)
{
    auto *chrome = dynamic_cast<PanelChrome *>(body);
    // The bars are tried first, so a refused update leaves the chrome's options untouched.
    if (!chrome || !setBargaugeBodyValues(chrome->child(), bargaugeValuesFor(m_frames, m_panel, m_theme),
                                          m_theme, m_isStale))
        return false;
    setChromeOptions(chrome, panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp));
    return true;
}

} // namespace vo

#include "moc_bargauge_panel.cpp"
