/*
 * Builds lanes of coloured state segments from data frames and paints them along a time axis.
 * stateTimelineLanesFor takes the first frame with a time field and another non-empty field, and
 * makes a lane per such field. paintStateTimeline maps segments to x positions: those at least one
 * physical pixel wide become rounded bars, narrower ones are pooled by pixel column, where the
 * most severe family wins. StateTimelinePanel keeps copies of its inputs so that build() can
 * remake the lanes when the instrument scope, the palette or the data changes.
 */
#include "app/rendering/panels/state_timeline_panel.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/components/paint/device_canvas.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_overrides.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/field_defaults.h"
#include "app/rendering/readings/reading_state.h"
#include "app/rendering/panels/panel_frame.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace vo {

namespace {

// Bars start at 64 while label text ends at 60, which leaves a gap of 4 between them.
constexpr double kLabelColumn = 64;
constexpr double kLabelWidth = 60;
constexpr double kCornerRadius = 2;

// A higher enumerator counts as more severe, so the order in which SafetyFamily declares its
// values decides which colour wins a crowded pixel.
int rank(SafetyFamily f)
{
    return int(f);
}

// NaN stands for a time that cannot be read, and stateTimelineLanesFor drops such rows. Strings
// are trimmed and parsed as plain numbers: " 1700 " gives 1700, a written date gives NaN.
double timeOf(const Column &times, std::size_t i)
{
    if (times.isNumber(i))
        return times.toDouble(i);
    if (const std::optional<QString> s = times.stringAt(i)) {
        bool ok = false;
        const double v = s->trimmed().toDouble(&ok);
        return ok ? v : std::nan("");
    }
    return std::nan("");
}

// Returns row indices and leaves the times as they are, so that the same order can be used for
// each state field.
std::vector<std::size_t> timeOrder(const std::vector<double> &times)
{
    std::vector<std::size_t> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    bool ordered = true;
    for (std::size_t i = 1; i < times.size() && ordered; ++i)
        ordered = !(times[i] < times[i - 1]);
    // The stable sort keeps rows with equal times in row order. NaN is sent to the end explicitly,
    // because a bare < on NaN is not a valid ordering for the sort. Times 30, 10, NaN, 20 give the
    // order 1, 3, 0, 2.
    if (!ordered)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const bool na = std::isnan(times[a]), nb = std::isnan(times[b]);
            if (na || nb)
                return !na && nb;
            return times[a] < times[b];
        });
    return order;
}

// Compares the raw cells, not their display text, so two different values that are shown with the
// same text stay separate segments.
bool sameState(const Column &values, std::size_t a, std::size_t b)
{
    return cellEquals(values.at(a), values.at(b));
}

// The widths one colour covers inside one physical pixel column, and the most
// severe family seen for it.
struct PixelColumn {
    struct Entry {
        QRgb color;
        double width;
        SafetyFamily family; // the most severe seen for the colour
    };
    int index = 0;
    std::vector<Entry> entries; // in the order first added; a pixel holds few colours

    void add(const StateSegment &s, double width) { add(s.color.rgba(), s.family, width); }
    void add(QRgb c, SafetyFamily family, double width)
    {
        for (Entry &e : entries)
            if (e.color == c) {
                // Each colour has one entry: widths add up, and the family can only rise in
                // severity.
                e.width += width;
                if (rank(family) > rank(e.family))
                    e.family = family;
                return;
            }
        entries.push_back({c, width, family});
    }

    // Severity comes before width: an alarm covering 0.1 of the pixel beats a neutral colour
    // covering 0.9. Width decides within one family, and on a full tie the entry added first
    // stays. A column without entries has no winner.
    std::optional<QRgb> winner() const
    {
        const Entry *best = nullptr;
        for (const Entry &e : entries)
            if (!best || rank(e.family) > rank(best->family) ||
                (e.family == best->family && e.width > best->width))
                best = &e;
        return best ? std::optional(best->color) : std::nullopt;
    }
};

// The ARGB values of the last few colours seen.
struct ColorValues {
    struct Slot {
        QColor color;
        QRgb rgba = 0;
    };
    std::array<Slot, 4> seen{};
    std::size_t filled = 0, next = 0;

    QRgb of(const QColor &c)
    {
        // Equal bytes mean the same colour. Equal colours whose bytes differ merely miss here and
        // are converted again, so the answer is the same either way.
        for (std::size_t i = 0; i < filled; ++i)
            if (std::memcmp(&seen[i].color, &c, sizeof(QColor)) == 0)
                return seen[i].rgba;
        Slot &slot = seen[next];
        slot = {c, c.rgba()};
        next = (next + 1) % seen.size();
        // After the fourth insertion next wraps to 0, which stands for four filled slots. The max
        // keeps it at four when the fifth insertion overwrites slot 0 and moves next to 1.
        filled = std::max(filled, next == 0 ? seen.size() : next);
        return slot.rgba;
    }
};

QColor onColor(const QColor &fill, const StateTimelinePaintContext &c)
{
    return relativeLuminance(fill) > 0.5 ? c.textOnLight : c.textOnDark;
}

void paintLabel(QPainter &p, const QString &label, double laneTop, double laneHeight,
                const StateTimelinePaintContext &c)
{
    if (label.isEmpty())
        return;
    p.setFont(c.labelFont);
    p.setPen(c.labelColor);
    drawTextLine(p, QRectF(0, laneTop, kLabelWidth, laneHeight), Qt::AlignLeft | Qt::AlignVCenter, label,
                 true);
}

// The widths of the value texts of one paint: a lane repeats a few states many
// times, and each is measured once.
class ValueWidths {
public:
    explicit ValueWidths(const QFont &font) : m_font(font), m_metrics(font) {}
    double height() const { return m_metrics.height(); }
    double of(const QString &text)
    {
        for (const auto &[known, width] : m_known)
            if (known == text)
                return width;
        const double width = textAdvance(m_font, text);
        // Caps the linear search at 16 texts. Texts beyond that are still measured correctly, but
        // anew for each call.
        if (m_known.size() < 16)
            m_known.emplace_back(text, width);
        return width;
    }

private:
    QFont m_font;
    QFontMetricsF m_metrics;
    std::vector<std::pair<QString, double>> m_known;
};

void paintValue(QPainter &p, const StateSegment &s, const QRectF &rect, const StateTimelinePaintContext &c,
                ValueWidths &widths)
{
    // A text is drawn whole or not at all: it must fit the bar's width less the small spacing, and
    // the bar's full height.
    if (widths.of(s.text) > rect.width() - VorantisSpacing::regular().sm || widths.height() > rect.height())
        return;
    p.setFont(c.valueFont);
    // instrumentStatePaint fixes the text colour for neutral fills. For other fills it is chosen
    // by how light the fill is.
    p.setPen(s.textColor.value_or(onColor(s.color, c)));
    drawTextLine(p, rect, Qt::AlignCenter, s.text);
}

void fillRoundedBar(QPainter &p, const QRectF &rect, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    p.fillPath(path, color);
}

} // namespace

// A missing or non-numeric height counts as 0.8. Others are held to 0.1 to 1, so 5 becomes 1 and 0
// becomes 0.1. NaN is caught first because clamp would hand it back.
double stateTimelineRowHeight(const boost::json::object &options)
{
    const boost::json::value *v = options.if_contains("rowHeight");
    const double h = v && v->is_number() ? v->to_number<double>() : 0.8;
    return std::isnan(h) ? 0.8 : std::clamp(h, 0.1, 1.0);
}

// Values are shown unless the option is exactly the string "never"; a missing option or another
// type leaves them on.
bool stateTimelineShowValue(const boost::json::object &options)
{
    const boost::json::value *v = options.if_contains("showValue");
    return !(v && v->is_string() && v->get_string() == "never");
}

// Merging is on unless the option is the boolean false; the string "false" does not turn it off.
bool stateTimelineMergeValues(const boost::json::object &options)
{
    const boost::json::value *v = options.if_contains("mergeValues");
    return !(v && v->is_bool() && !v->get_bool());
}

// The strong fill is used only if the palette's primary text is also the grade chosen for it,
// since instrumentStatePaint puts primary text on whichever fill comes back.
QColor neutralRampDarkRung(const VorantisColors &palette)
{
    return textGradeOf(palette.textPrimary, palette.neutralFillStrong) == palette.textPrimary
               ? palette.neutralFillStrong
               : palette.neutralFill;
}

// The caller owns neutralCount and passes it from segment to segment, so neutral fills alternate:
// counts 0, 1, 2 give the band, the dark rung, the band. Alarm and warning do not advance it, and
// they leave the text colour open for paintValue to pick.
std::pair<QColor, std::optional<QColor>>
instrumentStatePaint(SafetyFamily family, const VorantisColors &palette, int &neutralCount)
{
    switch (family) {
    case SafetyFamily::alarm:
        return {palette.alarm, std::nullopt};
    case SafetyFamily::warning:
        return {palette.warning, std::nullopt};
    case SafetyFamily::neutral:
        break;
    }
    const QColor fill = neutralCount % 2 == 0 ? palette.bandNeutral : neutralRampDarkRung(palette);
    ++neutralCount;
    return {fill, palette.textPrimary};
}

std::vector<StateLane> stateTimelineLanesFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                             const SolvaneGrafanaTheme &theme, double rangeEndMs,
                                             const VorantisColors *instrumentPalette)
{
    const DataFrame *frame = nullptr;
    const Field *timeField = nullptr;
    std::vector<const Field *> stateFields;
    // Frames are not combined: the search stops at the first usable one. Within it the first time
    // field is the axis, and a second time field would be treated as a state.
    for (const DataFrame &f : frames) {
        const Field *time = nullptr;
        std::vector<const Field *> states;
        for (const Field &field : f.fields)
            if (!time && field.type == FieldType::time)
                time = &field;
        for (const Field &field : f.fields)
            if (&field != time && !field.values.empty())
                states.push_back(&field);
        if (time && !states.empty()) {
            frame = &f;
            timeField = time;
            stateFields = std::move(states);
            break;
        }
    }
    if (!frame)
        return {};

    std::vector<double> times(timeField->values.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = timeOf(timeField->values, i);
    const std::vector<std::size_t> order = timeOrder(times);
    const bool merge = stateTimelineMergeValues(panel.options);
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    const VorantisColors &familyPalette = instrumentPalette ? *instrumentPalette : theme.colors();
    std::unordered_map<QRgb, SafetyFamily> families; // one classification per colour per build

    std::vector<StateLane> lanes;
    for (const Field *source : stateFields) {
        // Works on a copy so the caller's frame stays unchanged. Defaults are merged before
        // overrides, so the overrides have the last word.
        Field field = *source;
        field.config = mergeFieldDefaults(source->config, defaults);
        if (panel.fieldConfig && !panel.fieldConfig->overrides.empty())
            field = applyFieldOverrides({field}, panel.fieldConfig->overrides).front();
        const DisplayProcessor display = getDisplayProcessor(field, theme);
        StateLane lane;
        lane.label = field.config && field.config->displayName ? *field.config->displayName : field.name;

        // A field may be longer or shorter than the time column; rows that lack either a value or
        // a readable time are left out.
        const std::size_t n = std::min(field.values.size(), times.size());
        std::vector<std::size_t> kept;
        for (std::size_t i : order)
            if (i < n && !std::isnan(times[i]))
                kept.push_back(i);
        // Adds the segment whose state begins at row r. It ends where the next one starts, or at
        // the range end if it is the last. The max stops it from running backwards: a start of 100
        // with a range end of 80 gives a segment of no length, which the painter skips. A NaN
        // range end has the same effect.
        auto emitSegment = [&](std::size_t r, std::optional<std::size_t> next) {
            const DisplayValue dv = display(field.values.jsonAt(r));
            StateSegment s;
            s.start = times[r];
            s.end = std::max(s.start, next ? times[*next] : rangeEndMs);
            // A value without a usable colour becomes transparent. It still takes up its stretch
            // of time, but no bar is drawn for it.
            s.color =
                (dv.color ? parseDisplayColor(*dv.color) : std::nullopt).value_or(QColor(Qt::transparent));
            if (s.color.alpha() != 0) {
                // A single lookup both finds and reserves the entry. The neutral value is a
                // placeholder, replaced at once when the colour is new.
                auto [it, fresh] = families.try_emplace(s.color.rgba(), SafetyFamily::neutral);
                if (fresh)
                    it->second = familyOf(familyPalette, s.color);
                s.family = it->second;
            }
            s.text = dv.text;
            lane.segments.push_back(std::move(s));
        };
        if (!kept.empty()) {
            std::size_t r = kept.front();
            // Runs one step past the last row so that the open run is emitted too. With A, A, B at
            // 0, 10, 20 and a range end of 30, k = 1 is merged, k = 2 emits A from 0 to 20, and k
            // = 3 emits B from 20 to 30. Rows are compared with the first row of the run.
            for (std::size_t k = 1; k <= kept.size(); ++k) {
                if (k < kept.size() && merge && sameState(field.values, kept[k], r))
                    continue;
                emitSegment(r, k < kept.size() ? std::optional(kept[k]) : std::nullopt);
                if (k < kept.size())
                    r = kept[k];
            }
        }
        if (instrumentPalette) {
            // Counted per lane, so each lane starts with the same neutral fill. Transparent
            // segments are skipped and do not disturb the alternation. Recolouring has to wait
            // until here, because the family is derived from the original colour that is
            // overwritten below.
            int neutralCount = 0;
            for (StateSegment &s : lane.segments) {
                if (s.color.alpha() == 0)
                    continue;
                auto [fill, text] = instrumentStatePaint(s.family, *instrumentPalette, neutralCount);
                s.color = fill;
                if (text)
                    s.textColor = text;
            }
        }
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

namespace {

// The crowded pixel columns of one lane, each in the colour that wins it once
// the edge pieces of the bars beside it are added.
void fillCrowdedColumns(QPainter &p, std::vector<PixelColumn> &columns, std::size_t used,
                        std::vector<std::pair<int, std::pair<const StateSegment *, double>>> &edges,
                        double barTop, double barHeight, double labels, double px, double right)
{
    // Edge pieces by pixel column, each column's in the order they were met.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Neighbouring columns with the same winner are filled as one rectangle:
    // the columns lie on whole physical pixels, so the pixels are the same.
    bool inRun = false;
    // The run being collected: its colour, its left and right edges, and the index of its last
    // column.
    QRgb runColor = 0;
    double runLeft = 0, runRight = 0;
    int runIndex = 0;
    const auto flush = [&] {
        if (inRun)
            p.fillRect(QRectF(runLeft, barTop, runRight - runLeft, barHeight),
                       QColor::fromRgba(runColor));
        inRun = false;
    };
    for (std::size_t u = 0; u < used; ++u) {
        PixelColumn &col = columns[u];
        // The binary search depends on the sort above. Edge pieces whose pixel column holds no
        // narrow segment are never looked up, so there the bar's own edge stands as drawn.
        auto e = std::lower_bound(edges.begin(), edges.end(), col.index,
                                  [](const auto &edge, int j) { return edge.first < j; });
        for (; e != edges.end() && e->first == col.index; ++e)
            col.add(*e->second.first, e->second.second);
        const std::optional<QRgb> win = col.winner();
        // A transparent winner leaves the pixels alone and ends the run, so that the next fill
        // does not stretch across the gap.
        if (!win || qAlpha(*win) == 0) {
            flush();
            continue;
        }
        const double left = std::max(labels, labels + col.index * px);
        const double r = std::min(labels + (col.index + 1) * px, right);
        // The colour alone is not enough: columns 4 and 6 of one colour must stay two rectangles,
        // since column 5 was not crowded.
        if (inRun && runColor == *win && col.index == runIndex + 1) {
            runRight = r;
        } else {
            flush();
            inRun = true;
            runColor = *win;
            runLeft = left;
            runRight = r;
        }
        runIndex = col.index;
    }
    // The last run has no successor to close it.
    flush();
}

} // namespace

void paintStateTimeline(QPainter &p, const QSizeF &size, const StateTimelinePaintContext &c)
{
    // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones.
    if (!c.lanes || c.lanes->empty() || !(size.width() > 0) || !(size.height() > 0))
        return;
    // Invalid dates arrive as NaN from wholeMs and end here, as does an empty or reversed range,
    // before span is used as a divisor.
    if (!std::isfinite(c.rangeStartMs) || !std::isfinite(c.rangeEndMs) || !(c.rangeEndMs > c.rangeStartMs))
        return;
    const double span = c.rangeEndMs - c.rangeStartMs;
    const bool anyLabel =
        std::any_of(c.lanes->begin(), c.lanes->end(), [](const StateLane &l) { return !l.label.isEmpty(); });
    // One labelled lane reserves the column for all lanes, which keeps their time axes aligned.
    // With no labels the bars take the full width.
    const double labels = anyLabel ? kLabelColumn : 0;
    const double plot = size.width() - labels;
    if (!(plot > 0))
        return;
    const double laneHeight = size.height() / double(c.lanes->size());
    // The gap between lanes comes off before the row height is applied. Very low lanes end up at
    // zero or below, and then nothing is painted.
    const double barHeight = (laneHeight - VorantisSpacing::regular().xs) * c.rowHeight;
    if (!(barHeight > 0))
        return;
    // The width of one physical pixel in logical units: 0.5 at a ratio of 2. A ratio that is not
    // positive counts as 1.
    const double px = c.devicePixelRatio > 0 ? 1.0 / c.devicePixelRatio : 1.0;
    const double right = size.width();
    const double perPixel = 1.0 / px;
    // The early returns all lie above this line, so each save meets its restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);

    ValueWidths valueWidths(c.valueFont);
    std::vector<PixelColumn> columns; // reused across lanes: only the first `used` are live
    std::size_t used = 0;
    std::vector<std::pair<int, std::pair<const StateSegment *, double>>> edges;
    std::vector<std::pair<const StateSegment *, QRectF>> values; // drawn over the lane's bars
    for (std::size_t k = 0; k < c.lanes->size(); ++k) {
        const StateLane &lane = (*c.lanes)[k];
        const double laneTop = double(k) * laneHeight;
        // An empty exposed rectangle means the whole timeline is wanted. Otherwise lanes entirely
        // above or below it are skipped.
        if (!c.exposed.isEmpty() &&
            (laneTop >= c.exposed.bottom() || laneTop + laneHeight <= c.exposed.top()))
            continue;
        const double barTop = laneTop + (laneHeight - barHeight) / 2;
        if (labels > 0)
            paintLabel(p, lane.label, laneTop, laneHeight, c);
        used = 0;
        edges.clear();
        values.clear();
        // A lane's bars are covered on one canvas and drawn at once: a few
        // hundred rounded rectangles cost the vector rasteriser far more. Made
        // with the lane's first bar; a lane of crowded pixels has none.
        std::optional<DeviceCanvas> bars;
        bool canvasTried = false;
        // Samples of a crowded lane follow on: a segment usually starts where the
        // last one ended, so its left edge is the last right edge, not worked out again.
        double lastEnd = std::nan("");
        double lastX1 = 0;
        // A lane's few colours are read once each, not once a segment.
        ColorValues colorValues;
        for (const StateSegment &s : lane.segments) {
            // With a range of 0 to 100, a plot of 200 and labels of 64, a segment from 10 to 20
            // spans x 84 to 104. lastEnd starts as NaN, which equals nothing, so the first segment
            // is computed in full.
            double x0 = s.start == lastEnd ? lastX1 : (s.start - c.rangeStartMs) / span * plot + labels;
            double x1 = (s.end - c.rangeStartMs) / span * plot + labels;
            lastEnd = s.end;
            // Stored before the clipping and before the skips below, so the next segment picks up
            // the true position even if this one is cut or not drawn.
            lastX1 = x1;
            if (!(x1 - x0 > 0))
                continue;
            x0 = std::max(x0, labels);
            x1 = std::min(x1, right);
            if (!(x1 > x0))
                continue;
            // At least a physical pixel wide: drawn as a bar of its own. Anything narrower goes on
            // to the pixel columns further down.
            if (x1 - x0 >= px) {
                const QRectF rect(x0, barTop, x1 - x0, barHeight);
                if (s.color.alpha() != 0) {
                    // Remembers the attempt, not its success: if no canvas comes back, it is not
                    // asked for again with each bar, and the bars are filled directly on the
                    // painter.
                    if (!canvasTried) {
                        bars = DeviceCanvas::over(p, QRectF(labels, barTop, plot, barHeight));
                        canvasTried = true;
                    }
                    if (bars)
                        bars->fillRoundedRect(rect, kCornerRadius, s.color);
                    else
                        fillRoundedBar(p, rect, s.color);
                }
                // Outside the colour test, so a transparent segment can still show its text.
                // Drawing waits in values because the canvas goes onto the painter after the loop
                // and would cover it.
                if (c.showValue && !s.text.isEmpty())
                    values.push_back({&s, rect});
                // The first and last pixel column the bar touches. From 2.3 to 5.6 with px 1 and
                // no labels these are 2 and 5, and the pieces recorded are 0.7 in column 2 and 0.6
                // in column 5. Should narrow segments share such a column, the bar competes there
                // with that width.
                const int first = int(std::floor((x0 - labels) / px));
                const int last = int(std::ceil((x1 - labels) / px)) - 1;
                const double firstLeft = labels + first * px;
                if (x0 > firstLeft)
                    edges.push_back({first, {&s, std::min(firstLeft + px, x1) - x0}});
                const double lastLeft = labels + last * px;
                // The test against first keeps one column from receiving the same bar twice. An
                // end exactly on a pixel boundary leaves no partial piece.
                if (last != first && x1 > lastLeft && x1 < lastLeft + px)
                    edges.push_back({last, {&s, x1 - lastLeft}});
                continue;
            }
            const QRgb rgba = colorValues.of(s.color);
            // Both offsets are at least zero here (x0 >= labels), where floor is
            // truncation and ceil one more unless the value is whole.
            const int first = int((x0 - labels) * perPixel);
            const double end = (x1 - labels) * perPixel;
            const int endWhole = int(end);
            // An end of 5.2 makes 5 the last column, an end of exactly 5 makes it 4. The max keeps
            // at least one column should rounding put the end before first.
            const int last = std::max(first, endWhole + (double(endWhole) < end ? 1 : 0) - 1);
            for (int j = first; j <= last; ++j) {
                const double left = labels + j * px;
                // The part of the segment inside column j. Even a narrow segment can straddle two:
                // from 2.8 to 3.3 with px 1 it adds 0.2 to column 2 and 0.3 to column 3.
                const double w = std::min(left + px, x1) - std::max(x0, left);
                if (!(w > 0))
                    continue;
                // Looks at the last live column only, which relies on segments coming in time
                // order. A column left over from an earlier lane is reused, with its entries
                // cleared first.
                if (used == 0 || columns[used - 1].index != j) {
                    if (used == columns.size())
                        columns.emplace_back();
                    columns[used].index = j;
                    columns[used].entries.clear();
                    ++used;
                }
                columns[used - 1].add(rgba, s.family, w);
            }
        }
        // The order matters: bars first, then the texts over them, and last the crowded columns,
        // which replace the softened bar edges in the pixels they share.
        if (bars)
            bars->paintOnto(p);
        for (const auto &[segment, rect] : values)
            paintValue(p, *segment, rect, c, valueWidths);
        // Crowded columns are filled with hard edges, so neighbouring rectangles meet without a
        // blended seam. Smoothing is turned on again for the next lane's rounded bars.
        p.setRenderHint(QPainter::Antialiasing, false);
        fillCrowdedColumns(p, columns, used, edges, barTop, barHeight, labels, px, right);
        p.setRenderHint(QPainter::Antialiasing, true);
    }
    p.restore();
}

namespace {

// Owns the lanes and lends them to paintStateTimeline by pointer for the length of one paint.
class StateTimelineView : public ThemedWidget {
public:
    StateTimelineView(std::vector<StateLane> lanes, double startMs, double endMs, bool showValue,
                      double rowHeight)
        : m_lanes(std::move(lanes)), m_start(startMs), m_end(endMs), m_showValue(showValue),
          m_rowHeight(rowHeight)
    {
        setObjectName(QStringLiteral("solvane-state-timeline"));
    }

    // Row height and value display are not passed again: they come from the panel's options, and
    // updateInput refuses a panel that differs.
    void setLanes(std::vector<StateLane> lanes, double startMs, double endMs)
    {
        m_lanes = std::move(lanes);
        m_start = startMs;
        m_end = endMs;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!themeOf(this))
            return;
        QPainter p(this);
        StateTimelinePaintContext c;
        c.lanes = &m_lanes;
        c.rangeStartMs = m_start;
        c.rangeEndMs = m_end;
        c.labelFont = typography().micro.font();
        c.labelColor = colors().textSecondary;
        c.textOnLight = colors().ink;
        c.textOnDark = colors().onAccent;
        c.valueFont = typography().labelStrong.font();
        c.showValue = m_showValue;
        c.rowHeight = m_rowHeight;
        c.devicePixelRatio = devicePixelRatioF();
        // The panel body's inset, as the other panels keep it: sides and bottom.
        const double pad = spacing().md;
        // Moves the origin to the left end of the drawing area. The exposed rectangle below is
        // shifted back by the same amount, so both use the painter's coordinates.
        p.translate(pad, 0);
        // A scroll fade paints its edges apart from the rest: each time only
        // the lanes it shows.
        c.exposed = QRectF(event->rect()).translated(-pad, 0);
        paintStateTimeline(p, QSizeF(width() - 2 * pad, height() - pad), c);
    }

private:
    std::vector<StateLane> m_lanes;
    double m_start;
    double m_end;
    bool m_showValue;
    double m_rowHeight;
};

// NaN marks an invalid date; as a range bound it makes paintStateTimeline draw nothing.
// Milliseconds since the epoch fit a double exactly for ordinary dates.
double wholeMs(const QDateTime &t)
{
    return t.isValid() ? double(t.toMSecsSinceEpoch()) : std::nan("");
}

} // namespace

// Copies of what the constructor received by reference, because build() runs again long after
// those arguments may be gone.
struct StateTimelinePanel::Input {
    std::vector<DataFrame> frames;
    Panel panel;
    SolvaneGrafanaTheme theme;
    double start;
    double end;
};

StateTimelinePanel::StateTimelinePanel(const std::vector<DataFrame> &frames, const Panel &panel,
                                       const SolvaneGrafanaTheme &theme, const TimeRange &range, bool isStale,
                                       std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : PanelChrome(panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)), nullptr, parent),
      m_input(std::make_unique<Input>(Input{frames, panel, theme, wholeMs(range.from), wholeMs(range.to)}))
{
    setObjectName(QStringLiteral("solvane-state-timeline-panel"));
    build();
    // The router builds the panel before it joins the grid, so the lanes are
    // made plain first and recoloured once the instrument scope is known.
    InstrumentPresentationScope::onChanged(this, [this] { build(); });
}

void StateTimelinePanel::build()
{
    const Input &in = *m_input;
    const bool instrument = InstrumentPresentationScope::maybeOf(this).has_value();
    // A null palette tells stateTimelineLanesFor to keep the display colours; a palette makes it
    // repaint the segments by family.
    const VorantisColors *palette = instrument ? &voColors(this) : nullptr;
    std::vector<StateLane> lanes = stateTimelineLanesFor(in.frames, in.panel, in.theme, in.end, palette);
    if (lanes.empty()) {
        const std::optional<QString> noValue =
            in.panel.fieldConfig ? in.panel.fieldConfig->defaults.noValue : std::nullopt;
        // The text shown in place of a timeline without lanes.
        auto *empty = new SolvaneTextLabel(noValue.value_or(QStringLiteral("No data")),
                                           QStringLiteral("solvane-state-timeline-empty"),
                                           &VorantisTypography::label, &VorantisColors::textSecondary);
        empty->setAlignment(Qt::AlignCenter);
        setChild(empty);
        return;
    }
    // The cast fails when there is no child yet or when it is the "No data" label, and a new view
    // is made. An existing view is kept and given fresh lanes and range.
    if (auto *view = dynamic_cast<StateTimelineView *>(child())) {
        view->setLanes(std::move(lanes), in.start, in.end);
        return;
    }
    setChild(new StateTimelineView(std::move(lanes), in.start, in.end,
                                   stateTimelineShowValue(in.panel.options),
                                   stateTimelineRowHeight(in.panel.options)));
}

bool StateTimelinePanel::updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                                     const SolvaneGrafanaTheme &theme, const TimeRange &range, bool isStale,
                                     std::optional<QDateTime> staleTimestamp)
{
    // False means that nothing was taken over. A changed panel could alter the row height or value
    // display, which an existing view does not accept later.
    if (!(panel == m_input->panel))
        return false;
    m_input->frames = frames;
    m_input->theme = theme;
    m_input->start = wholeMs(range.from);
    m_input->end = wholeMs(range.to);
    setChromeOptions(this, panelChromeOptionsOf(panel, isStale, std::move(staleTimestamp)));
    build();
    return true;
}

// Outside an instrument scope the lanes can stay: their colours come from the stored theme, and
// the view reads label and text colours anew at each paint.
void StateTimelinePanel::appearanceChanged()
{
    // Under an instrument presentation the lanes carry the palette's colours.
    if (InstrumentPresentationScope::maybeOf(this))
        build();
    PanelChrome::appearanceChanged();
}

// Defined here, where Input is a complete type, since destroying m_input has to delete one.
StateTimelinePanel::~StateTimelinePanel() = default;

} // namespace vo

#include "moc_state_timeline_panel.cpp"
