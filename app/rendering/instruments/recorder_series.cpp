/*
 * Turns the number fields of a panel's frames into pens and answers the questions other drawing
 * code asks about those pens. RecorderMapping::fromPanel merges defaults and overrides into each
 * field and hands it to mapPen, which walks the rows once and derives samples, summary,
 * thresholds, reading text and formatter from that pass. When the pens exist, a setpoint signal is
 * paired with the pen it lies nearest to. Samples end up in storage shared by the copies of a pen
 * and fixed from then on, except for the per-run summaries, which blocks() fills on first demand.
 */
#include "app/rendering/instruments/recorder_series.h"

#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/recorder_pens.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/grafana_compat/value_formats.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/reading_state.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vo {

RecorderPointList::RecorderPointList(std::vector<RecorderPoint> points)
{
    // The summary has to be finished before the samples are moved into the storage, since the
    // vector can't be read after the move.
    RecorderPointSummary summary;
    for (const RecorderPoint &p : points)
        summary.add(p);
    m_data = dataOf(std::move(points), summary);
}

RecorderPointList::RecorderPointList(std::vector<RecorderPoint> points, const RecorderPointSummary &summary)
    : m_data(dataOf(std::move(points), summary))
{}

// Fills the storage while it is still writable and returns it as pointer to const. From then on
// only the members marked mutable, the once flag and the runs, can change.
std::shared_ptr<const RecorderPointList::Data> RecorderPointList::dataOf(std::vector<RecorderPoint> points,
                                                                        const RecorderPointSummary &summary)
{
    auto data = std::make_shared<Data>();
    data->points = std::move(points);
    data->summary = summary;
    return data;
}

// Only whole runs are summarised: 8200 samples give 8200 / 64 = 128 runs covering the first 8192,
// and a caller must walk the last 8 itself. The span points into the shared storage, so it holds
// only while some copy of the list is alive.
std::span<const RecorderBlock> RecorderPointList::blocks() const
{
    if (!m_data || m_data->points.size() < kRecorderBlocksFrom)
        return {};
    // Copies of a pen share this storage and may ask from several threads. The once flag lets one
    // caller fill the runs while others wait, so nobody sees the vector half built.
    std::call_once(m_data->blocksOnce, [d = m_data.get()] {
        const std::vector<RecorderPoint> &pts = d->points;
        const std::size_t whole = pts.size() / kRecorderBlockSize;
        d->blocks.resize(whole);
        for (std::size_t b = 0; b < whole; ++b) {
            const RecorderPoint *run = pts.data() + b * kRecorderBlockSize;
            RecorderBlock &out = d->blocks[b];
            out.firstMs = run[0].timeMs;
            out.lastMs = run[kRecorderBlockSize - 1].timeMs;
            out.lo = out.hi = run[0].value;
            // A NaN differs from itself, so this is false for a missing first value. Then lo and
            // hi start as NaN and no later comparison can replace them, which is why the extremes
            // count only when the run is plain.
            bool plain = run[0].value == run[0].value;
            // The first occurrence of each extreme, as the walk keeps it.
            for (std::size_t k = 1; k < kRecorderBlockSize; ++k) {
                const double v = run[k].value;
                // The time order is checked inside the run only. The step from the previous run's
                // last sample is not covered by the flag; compare lastMs with the next firstMs for
                // that.
                plain &= v == v && run[k].timeMs >= run[k - 1].timeMs;
                if (v < out.lo) {
                    out.lo = v;
                    out.loAt = std::uint16_t(k);
                }
                if (v > out.hi) {
                    out.hi = v;
                    out.hiAt = std::uint16_t(k);
                }
            }
            out.plain = plain;
        }
    });
    return m_data->blocks;
}

// An empty list has no storage, so it answers with one shared default summary, in which lo > hi
// and earliest > latest. Otherwise the reference lives as long as the list's storage.
const RecorderPointSummary &RecorderPointList::summary() const
{
    static const RecorderPointSummary kNone;
    return m_data ? m_data->summary : kNone;
}

std::optional<RecorderPoint> RecorderSeries::last() const
{
    // The index is checked against the size because points is a public member and may have been
    // replaced by a shorter list. A mapped pen without a single value has no index either, so it
    // also takes the backward walk below and finds nothing.
    if (lastIndex && *lastIndex < points.size())
        return points[*lastIndex];
    // A pen built by hand rather than by the mapping: search from the end.
    for (std::size_t i = points.size(); i-- > 0;)
        if (points[i].hasValue())
            return points[i];
    return std::nullopt;
}

std::vector<double> RecorderSeries::finiteValues() const
{
    std::vector<double> out;
    // Reserves for the case that no sample is dropped, so the loop never reallocates.
    out.reserve(points.size());
    for (const RecorderPoint &p : points)
        if (std::isfinite(p.value))
            out.push_back(p.value);
    return out;
}

// The pen itself stays untouched. The copy shares both sample lists with their sources, so pairing
// a long pen costs no walk over its samples.
RecorderSeries RecorderSeries::withSetpointSamples(RecorderPointList samples) const
{
    RecorderSeries copy = *this;
    copy.setpointSamples = std::move(samples);
    return copy;
}

namespace {

// Beyond this a time is no date at all (the range of a JavaScript date).
constexpr double kMaxDateMs = 8.64e15;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString joinParts(const std::optional<QString> &prefix, const QString &text,
                  const std::optional<QString> &suffix)
{
    return prefix.value_or(QString()) + text + suffix.value_or(QString());
}

// Reads a column's rows as reals without going through the generic accessor
// for the common typed storages: a pen may have a million rows.
class RealColumn {
public:
    // Keeps a reference to the column and spans into it, so the column must outlive the reader.
    // For storages other than the two typed ones both spans stay empty and the reads go through
    // the column's own accessors.
    explicit RealColumn(const Column &c) : m_col(c), m_storage(c.storage()), m_nulls(c.hasNulls())
    {
        if (m_storage == Column::Storage::Float64)
            m_f64 = c.doubles();
        else if (m_storage == Column::Storage::Int64)
            m_i64 = c.int64s();
    }
    std::size_t size() const { return m_col.size(); }
    // NaN for null and for what is no number.
    double at(std::size_t i) const
    {
        // The null test is skipped for a column known to have no nulls, which saves a call per
        // row.
        if (m_storage == Column::Storage::Float64)
            return m_nulls && m_col.isNull(i) ? kNaN : m_f64[i];
        if (m_storage == Column::Storage::Int64)
            return m_nulls && m_col.isNull(i) ? kNaN : double(m_i64[i]);
        return m_col.toDouble(i);
    }
    // Whole milliseconds of a time value; none when it is no number, not finite
    // or beyond the date range.
    std::optional<qint64> timeAt(std::size_t i) const
    {
        // Integer times are compared and returned as integers, without a detour through double.
        // The limit 8.64e15 is below 2^53, so its own conversion to qint64 is exact.
        if (m_storage == Column::Storage::Int64) {
            if (m_nulls && m_col.isNull(i))
                return std::nullopt;
            const qint64 t = m_i64[i];
            if (t > qint64(kMaxDateMs) || t < -qint64(kMaxDateMs))
                return std::nullopt;
            return t;
        }
        double d;
        if (m_storage == Column::Storage::Float64) {
            if (m_nulls && m_col.isNull(i))
                return std::nullopt;
            d = m_f64[i];
        } else {
            // Asked before the conversion, so that a value that is no number is refused here
            // instead of being turned into a time.
            if (!m_col.isNumber(i))
                return std::nullopt;
            d = m_col.toDouble(i);
        }
        // The range check has to come before the cast, because converting a NaN or an out-of-range
        // double to an integer is undefined.
        if (!std::isfinite(d) || std::abs(d) > kMaxDateMs)
            return std::nullopt;
        // Fractions are cut towards zero: 1500.9 becomes 1500 and -1500.9 becomes -1500.
        return qint64(std::trunc(d));
    }

private:
    const Column &m_col;
    Column::Storage m_storage;
    bool m_nulls;
    std::span<const double> m_f64;
    std::span<const qint64> m_i64;
};

// Folds infinities into NaN, so that a stored sample is either finite or missing and hasValue()
// alone tells which.
double finiteOrNaN(double v)
{
    return std::isfinite(v) ? v : kNaN;
}

const boost::json::value *customEntry(const boost::json::object &custom, const char *key)
{
    return custom.if_contains(key);
}

// Accepts JSON numbers only. A boolean is not one, so a "setpoint" of true yields no number here
// and is read as a flag by mapPen instead.
std::optional<double> numberOf(const boost::json::value *v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    return v->to_number<double>();
}

struct PenBuild {
    RecorderSeries pen;
    QString suffix; // unit suffix for the axis
};

// Builds one pen from a field that already carries its defaults and overrides. The order of the
// steps matters: the pass over the rows gives the data range, percentage thresholds need that
// range, and the reading's colour needs the finished thresholds.
PenBuild mapPen(const Field &field, const Field &timeField, const QHash<QString, const Field *> &byName,
                const QColor &fallbackColor, const QColor &penColor, const SolvaneGrafanaTheme &theme)
{
    PenBuild out;
    RecorderSeries &pen = out.pen;
    const FieldConfigDefaults cfg = field.config.value_or(FieldConfigDefaults{});
    static const boost::json::object kNoCustom;
    const boost::json::object &custom = cfg.custom ? *cfg.custom : kNoCustom;

    const boost::json::value *axis = customEntry(custom, "axisPlacement");
    pen.rightAxis = axis && axis->is_string() && axis->get_string() == "right";
    const DisplayProcessor display = getDisplayProcessor(field, theme);

    // The ribbon is found by the field's own name, not its display name: "flow" looks for "flow
    // min" and "flow max". One of the two is enough to make a ribbon.
    const Field *minField = byName.value(field.name + QStringLiteral(" min"), nullptr);
    const Field *maxField = byName.value(field.name + QStringLiteral(" max"), nullptr);
    pen.hasRibbon = minField || maxField;

    // One pass over the rows: points, their time order, time bounds and extremes,
    // and the last reading.
    const RealColumn times(timeField.values);
    const RealColumn values(field.values);
    std::optional<RealColumn> mins, maxs;
    if (minField)
        mins.emplace(minField->values);
    if (maxField)
        maxs.emplace(maxField->values);
    // Rows beyond the shorter of the time and value columns have no partner and are left out.
    const std::size_t n = std::min(times.size(), values.size());
    std::vector<RecorderPoint> points;
    points.reserve(n);
    RecorderPointSummary summary;
    std::optional<std::size_t> lastIndex;
    for (std::size_t r = 0; r < n; ++r) {
        const std::optional<qint64> t = times.timeAt(r);
        if (!t)
            continue;
        RecorderPoint p;
        p.timeMs = *t;
        p.value = finiteOrNaN(values.at(r));
        // A ribbon column may be shorter than the pen's. Rows past its end keep the NaN that a new
        // point starts with.
        if (mins && r < mins->size())
            p.min = finiteOrNaN(mins->at(r));
        if (maxs && r < maxs->size())
            p.max = finiteOrNaN(maxs->at(r));
        // Taken before the push, when the size equals the index this point will get. The row
        // number would not do: if row 1 of four has no usable time, row 3 becomes point 2.
        if (p.hasValue())
            lastIndex = points.size();
        summary.add(p);
        points.push_back(p);
    }
    pen.points = RecorderPointList(std::move(points), summary);
    // With no finite number seen, lo is still above hi, and the data range stays unset rather than
    // infinite.
    if (summary.lo <= summary.hi) {
        pen.dataMin = summary.lo;
        pen.dataMax = summary.hi;
    }
    pen.lastIndex = lastIndex;

    // Thresholds in absolute units; percentages over the config's range, else the data's.
    if (cfg.thresholds) {
        // Without a configured range or data the percentages run over 0 to 1. A lower end without
        // an upper one gives a range one unit wide.
        const double tlo = cfg.min.value_or(pen.dataMin.value_or(0));
        const double thi = cfg.max.value_or(pen.dataMax.value_or(tlo + 1));
        const bool percentage = cfg.thresholds->mode == ThresholdsMode::percentage;
        for (const ThresholdStep &step : cfg.thresholds->steps) {
            RecorderThreshold th;
            // With a range of 20 to 120, a step at 75 percent becomes 75 / 100 * 100 + 20 = 95. A
            // step without a value keeps none and so remains the base step.
            if (step.value)
                th.value = percentage ? *step.value / 100 * (thi - tlo) + tlo : *step.value;
            th.color = recorder_series::parseColor(theme.getColorByName(step.color), fallbackColor);
            pen.thresholds.push_back(th);
        }
    }

    if (!lastIndex) {
        pen.valueText = QStringLiteral("—");
        pen.valueColor = fallbackColor;
    } else {
        const double v = pen.points[*lastIndex].value;
        const DisplayValue dv = display(boost::json::value(v));
        pen.valueText = joinParts(dv.prefix, dv.text, dv.suffix);
        pen.valueColor = recorder_series::activePillColor(pen.thresholds, fallbackColor, v);
    }
    // The axis needs a suffix that does not follow the readings, so it is taken from formatting 0,
    // even for a pen without values.
    out.suffix = display(boost::json::value(0)).suffix.value_or(QString());

    pen.name = cfg.displayName.value_or(field.name);
    const boost::json::value *shortName = customEntry(custom, "seriesShort");
    if (shortName && shortName->is_string())
        pen.seriesShort =
            QString::fromUtf8(shortName->get_string().data(), qsizetype(shortName->get_string().size()));
    else
        pen.seriesShort = pen.name;
    pen.color = penColor;
    pen.unit = cfg.unit;
    pen.decimals = cfg.decimals;
    pen.configMin = cfg.min;
    pen.configMax = cfg.max;
    // One custom entry has two meanings: a number is the target for this pen, while true marks the
    // pen as being a setpoint signal itself. False means neither.
    const boost::json::value *setpoint = customEntry(custom, "setpoint");
    pen.setpoint = numberOf(setpoint);
    pen.deadband = numberOf(customEntry(custom, "deadband"));
    pen.isSetpoint = setpoint && setpoint->is_bool() && setpoint->get_bool();
    pen.visible = true;
    pen.config = field.config;
    // The formatter is captured by value, so the function stays valid after this call and in
    // copies of the pen. It is built from the unit alone, whereas valueText goes through the
    // field's display processor.
    pen.format = [formatter = getValueFormat(cfg.unit)](double value, std::optional<int> decimals) {
        FormatOptions options;
        options.decimals = decimals;
        const FormattedParts parts = formatter(value, options);
        return joinParts(parts.prefix, parts.text, parts.suffix);
    };
    return out;
}

// Decided by the name alone: a field called "flow min" never becomes a pen, even when there is no
// field "flow" to carry it as a ribbon.
bool endsWithRibbonSuffix(const QString &name)
{
    return name.endsWith(QLatin1String(" min")) || name.endsWith(QLatin1String(" max"));
}

} // namespace

RecorderMapping RecorderMapping::fromPanel(const std::vector<DataFrame> &frames, const QColor &fallbackColor,
                                           const Panel &panel, const std::vector<QColor> &penColors,
                                           const SolvaneGrafanaTheme &theme)
{
    RecorderMapping mapping;
    // An empty colour list would make the modulo below divide by zero, so it yields a mapping
    // without pens.
    if (penColors.empty())
        return mapping;
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    const std::vector<FieldOverride> noOverrides;
    const std::vector<FieldOverride> &overrides =
        panel.fieldConfig ? panel.fieldConfig->overrides : noOverrides;

    bool haveLeft = false, haveRight = false;
    // Counts on across frames, so colours don't restart with each one. With four colours the fifth
    // pen takes index 4 % 4 = 0, the first colour again. Ribbon fields are skipped before the
    // count and use up no colour.
    std::size_t penIndex = 0;
    for (const DataFrame &frame : frames) {
        // The first time field serves the whole frame; a frame without one makes no pens.
        const auto timeIt = std::find_if(frame.fields.begin(), frame.fields.end(),
                                         [](const Field &f) { return f.type == FieldType::time; });
        if (timeIt == frame.fields.end())
            continue;
        std::vector<Field> numbers;
        for (const Field &f : frame.fields)
            if (f.type == FieldType::number)
                numbers.push_back(withDefaults(f, defaults));
        numbers = applyFieldOverrides(numbers, overrides);
        // Points at the frame's own fields, not at the copies in numbers, and lives only for this
        // frame. If two fields share a name, the later one replaces the earlier.
        QHash<QString, const Field *> byName;
        for (const Field &f : frame.fields)
            byName.insert(f.name, &f);

        for (const Field &field : numbers) {
            if (endsWithRibbonSuffix(field.name))
                continue;
            PenBuild built =
                mapPen(field, *timeIt, byName, fallbackColor, penColors[penIndex % penColors.size()], theme);
            ++penIndex;
            // Each axis takes the suffix of the first pen on its side that has one; later pens
            // with another unit don't change it.
            if (!built.suffix.isEmpty()) {
                if (built.pen.rightAxis && !haveRight) {
                    mapping.rightUnit = built.suffix;
                    haveRight = true;
                } else if (!built.pen.rightAxis && !haveLeft) {
                    mapping.leftUnit = built.suffix;
                    haveLeft = true;
                }
            }
            mapping.series.push_back(std::move(built.pen));
        }
    }

    // A setpoint signal is drawn with the pen it regulates: the one whose latest
    // value lies nearest to the setpoint's.
    auto &pens = mapping.series;
    // Only the first setpoint signal with samples is paired; further ones stay pens without a
    // partner.
    const auto sp = std::find_if(pens.begin(), pens.end(),
                                 [](const RecorderSeries &p) { return p.isSetpoint && !p.points.empty(); });
    if (sp != pens.end()) {
        const std::optional<RecorderPoint> spLast = sp->last();
        std::optional<std::size_t> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < pens.size(); ++i) {
            if (pens[i].isSetpoint)
                continue;
            const std::optional<RecorderPoint> l = pens[i].last();
            // A pen or setpoint without a latest value counts as infinitely far. For a setpoint at
            // 50, pens at 47 and 52 have distances 3 and 2, so the second is chosen.
            const double d =
                spLast && l ? std::abs(l->value - spLast->value) : std::numeric_limits<double>::infinity();
            // The test for an unset best lets the first ordinary pen in even at infinite distance,
            // so a partner is found whenever such a pen exists. On a tie the earlier pen stays.
            if (!best || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        if (best)
            pens[*best] = pens[*best].withSetpointSamples(sp->points);
    }
    return mapping;
}

// Palettes are told apart by address, not by content. Pass the shared palette objects themselves:
// an equal copy of the light one would get the dark ramp.
std::vector<QColor> recorderPenRamp(const VorantisColors &palette)
{
    if (&palette == &VorantisColors::highContrast())
        return {RecorderPenColors::highContrast().begin(), RecorderPenColors::highContrast().end()};
    if (&palette == &VorantisColors::light())
        return {RecorderPenColors::light().begin(), RecorderPenColors::light().end()};
    // The dark palette, or one between two during a theme change: its own signal cyan first.
    std::vector<QColor> ramp(RecorderPenColors::dark().begin(), RecorderPenColors::dark().end());
    ramp[0] = palette.signal;
    return ramp;
}

namespace {

const boost::json::object *legendOptions(const Panel &panel)
{
    const boost::json::value *legend = panel.options.if_contains("legend");
    return legend && legend->is_object() ? &legend->get_object() : nullptr;
}

} // namespace

// The panel can only switch the legend off. Setting showLegend to true does not force one for a
// single pen. The count takes in setpoint signals and hidden pens too.
bool recorderLegendVisible(const Panel &panel, const std::vector<RecorderSeries> &pens)
{
    if (const boost::json::object *legend = legendOptions(panel)) {
        const boost::json::value *show = legend->if_contains("showLegend");
        if (show && show->is_bool() && !show->get_bool())
            return false;
        const boost::json::value *mode = legend->if_contains("displayMode");
        if (mode && mode->is_string() && mode->get_string() == "hidden")
            return false;
    }
    return pens.size() > 1;
}

bool recorderLegendShowsLast(const Panel &panel)
{
    const boost::json::object *legend = legendOptions(panel);
    if (!legend)
        return false;
    const boost::json::value *calcs = legend->if_contains("calcs");
    if (!calcs || !calcs->is_array())
        return false;
    for (const boost::json::value &c : calcs->get_array())
        if (c.is_string() && (c.get_string() == "lastNotNull" || c.get_string() == "last"))
            return true;
    return false;
}

// Returns the first pen with a setpoint number or paired setpoint samples, else the first pen. The
// pointer refers into the caller's vector and ends with it. Setpoint signals and hidden pens are
// not filtered out, so a caller that doesn't want them must remove them first.
const RecorderSeries *primaryRecorderPen(const std::vector<RecorderSeries> &pens)
{
    for (const RecorderSeries &p : pens)
        if (p.setpoint || (p.setpointSamples && !p.setpointSamples->empty()))
            return &p;
    return pens.empty() ? nullptr : &pens.front();
}

namespace recorder_series {

QColor parseColor(const QString &text, const QColor &fallback)
{
    // The application's one colour-text reader, so a threshold colour looks the
    // same on the recorder as on every other instrument.
    return parseDisplayColor(text).value_or(fallback);
}

// With steps base, 60 and 80, a reading of 70 passes the first two and takes the colour of 60,
// while 50 reaches only the base and gets the fallback. A reading equal to a step has reached it.
QColor activePillColor(const std::vector<RecorderThreshold> &thresholds, const QColor &fallback, double value)
{
    if (thresholds.empty())
        return fallback;
    // Sorts pointers, so the caller's list keeps its config order. The sort is stable: of two
    // steps with the same value the later in the config wins.
    std::vector<const RecorderThreshold *> sorted;
    sorted.reserve(thresholds.size());
    for (const RecorderThreshold &t : thresholds)
        sorted.push_back(&t);
    const auto key = [](const RecorderThreshold *t) {
        return t->value.value_or(-std::numeric_limits<double>::infinity());
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](auto *a, auto *b) { return key(a) < key(b); });
    std::optional<std::size_t> active;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::optional<double> &v = sorted[i]->value;
        // A NaN reading stops at the first step that has a value, so it never takes an alarm
        // colour.
        if (v && (std::isnan(value) || *v > value))
            break;
        active = i;
    }
    // The lowest step is the normal colour, never a reading's.
    if (!active || *active == 0)
        return fallback;
    return sorted[*active]->color;
}

// Pools the gaps of the pens and picks the most frequent. Times 0, 10, 20, 30, 45 give 10 three
// times and 15 once, so the answer is 10; with one 10 fewer there would be none.
std::optional<qint64> seedBucketMs(const std::vector<RecorderSeries> &pens)
{
    struct Count {
        std::size_t count = 0;
        std::size_t firstSeen = 0;
    };
    std::unordered_map<qint64, Count> counts;
    std::size_t order = 0;
    for (const RecorderSeries &pen : pens) {
        const std::span<const RecorderPoint> pts = pen.points.span();
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const qint64 gap = pts[i].timeMs - pts[i - 1].timeMs;
            // Repeated times and steps back in time say nothing about the sample spacing.
            if (gap <= 0)
                continue;
            auto [it, inserted] = counts.try_emplace(gap);
            if (inserted)
                it->second.firstSeen = order++;
            ++it->second.count;
        }
    }
    std::optional<qint64> best;
    Count bestCount;
    // A hash map has no fixed order of iteration, so a tie is settled by which gap was met first.
    // That keeps the result the same from run to run.
    for (const auto &[gap, c] : counts)
        if (!best || c.count > bestCount.count ||
            (c.count == bestCount.count && c.firstSeen < bestCount.firstSeen)) {
            best = gap;
            bestCount = c;
        }
    if (!best || bestCount.count <= 2)
        return std::nullopt;
    return best;
}

} // namespace recorder_series

} // namespace vo
