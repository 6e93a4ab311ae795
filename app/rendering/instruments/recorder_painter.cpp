/*
 * Paints the recorder chart as a fixed stack of steps, from the ground up to the value pill.
 * RecorderPainter::paint picks the drawn pens and the primary one, brings the trace cache up to
 * date and gathers what the steps share in one Context. The cache must be updated before the steps
 * run, because the ribbon, the setpoint line and the traces are read from it. Positions that
 * depend on each other are worked out ahead of painting: the pill first, then the limit labels
 * that have to avoid it. With overlayOnly set, the whole call goes to paintRecorderOverlay
 * instead, and shouldRepaint decides whether a new painter would look different from the old one.
 */
#include "app/rendering/instruments/recorder_painter.h"

#include "app/rendering/instruments/recorder_overlay.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vo {

// Flattens a theme into the plain values the chart needs, so the paint steps never look at the
// theme. The colours, data colours, typography and elevation of the theme are dereferenced
// unchecked and must be set.
RecorderStyle RecorderStyle::of(const VorantisTheme &theme)
{
    const VorantisColors &c = *theme.colors;
    const VorantisDataViz &d = *theme.dataViz;
    const VorantisTypography &t = *theme.typography;
    RecorderStyle s;
    s.ground = c.canvas;
    s.grid = d.grid;
    s.axis = d.gridStrong;
    s.ink = c.textPrimary;
    s.inkSecondary = c.textSecondary;
    s.inkMuted = c.textTertiary;
    s.tipCore = c.signalPale;
    s.accent = c.accent;
    s.unfetched = c.track;
    s.staleGrey = c.inactive;
    s.staleInk = c.noData;
    s.bandOpacity = d.bandOpacity;
    s.normalFill = c.scaleMark;
    // High contrast takes precedence over dark: a theme that is both gets 0.25.
    s.normalOpacity = theme.highContrast ? 0.25 : (theme.isDark ? 0.35 : 0.4);
    s.limitRule = d.marker;
    s.warningInk = c.warningText;
    s.alarmInk = c.alarmText;
    s.amber = c.warning;
    s.axisLabelStyle = t.micro;
    s.valueStyle = t.mono;
    s.captionStyle = t.caption;
    s.readoutRadius = theme.elevation->radiusPanel;
    s.hairline = theme.elevation->hairlineWidth;
    return s;
}

std::uint64_t recorderCoverageVersion(const std::optional<RecorderLayout> &layout)
{
    // Gives 0 when the layout, its domain or the coverage is missing. shouldRepaint compares the
    // number stored in each painter and does not ask the coverage itself, so the stored number is
    // what makes newly fetched history show up.
    return layout && layout->domain && layout->domain->coverage ? layout->domain->coverage->version() : 0;
}

// The first pen with a setpoint wins, whether fixed or sampled, and otherwise the first pen. The
// result is a position in the list passed in, which callers map back to the series: among three
// pens of which only the last has a setpoint it is 2.
std::optional<std::size_t> recorderPrimaryIndex(const std::vector<const RecorderSeries *> &pens)
{
    if (pens.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < pens.size(); ++i)
        if (pens[i]->setpoint || (pens[i]->setpointSamples && !pens[i]->setpointSamples->empty()))
            return i;
    return 0;
}

bool RecorderPainter::shouldRepaint(const RecorderPainter &old) const
{
    // What the layout contributes to the picture, as one comparable value. A missing layout
    // becomes zeros, which is why the comparison below also checks has_value() on both sides. The
    // trace cache is left out, since it is derived from the series and the layout.
    const auto view = [](const std::optional<RecorderLayout> &l) {
        return l ? std::make_tuple(l->viewStartMs, l->viewEndMs, l->leftScale, l->rightScale, l->plot)
                 : std::make_tuple(0.0, 0.0, std::optional<NiceScale>(), std::optional<NiceScale>(),
                                   QRectF());
    };
    const auto bounds = [](const std::optional<RecorderLayout> &l) {
        return l && l->domain ? std::make_pair(l->domain->floorMs, l->domain->ceilingMs)
                              : std::make_pair(0.0, 0.0);
    };
    // A NaN breath or window never compares equal, so it always repaints.
    return overlayOnly != old.overlayOnly || !(breath == old.breath) || isStale != old.isStale ||
           series != old.series || leftUnit != old.leftUnit || rightUnit != old.rightUnit ||
           compact != old.compact || instrument != old.instrument || cursorTime != old.cursorTime ||
           pinnedTime != old.pinnedTime || layout.has_value() != old.layout.has_value() ||
           !(view(layout) == view(old.layout)) || bounds(layout) != bounds(old.layout) ||
           style != old.style || history != old.history || coverageVersion != old.coverageVersion ||
           drawPenTip != old.drawPenTip;
}

// ---- the paint, step by step ---------------------------------------------------

// Named, not file-local: the steps' names are common ones, and this file may
// be compiled together with its neighbours.
namespace recorder_painting {

// What every step of one paint reads, worked out once before the first.
struct Context {
    // Mostly references into the painter and into local lists of RecorderPainter::paint, so a
    // Context must not be kept beyond that call.
    const RecorderPainter &painter;
    const RecorderStyle &style;
    const RecorderLayout &l;
    const std::vector<RecorderSeries> &pens;
    // The pens drawn (visible, not setpoint pens), as indices into `pens`.
    const std::vector<std::size_t> &drawnIdx;
    // An index into `pens`, like the entries of drawnIdx, and the same index that picks a trace
    // from the cache.
    std::size_t primary;
    const RecorderSeries &pp; // the primary pen
    // Refers to the left or right scale in the layout itself. It is empty when the primary pen's
    // axis has no scale, and the steps that place values on it then do nothing.
    const std::optional<NiceScale> &primaryScale;
    // Not const, so that steps holding a const Context can still pass on the cache's line strips
    // for writing.
    RecorderTraceCache &cache;
    // Device pixels per logical pixel. The dense traces are laid out in device pixels and need it
    // to get back.
    double dpr;
    QRectF plot;
    double span; // of the window, ms
    // The window ends before the newest data: no reading line or value pill.
    bool hideEdge;
    std::optional<std::size_t> lastIdx; // the primary pen's last sample with a value
    // Points into the painter's instrument, null when there is no instrument or it has no shading.
    const RecorderBandShading *shading; // the instrument's, if any
    double labelHeight;                 // of an axis label

    // The y of a value clamped into the scale.
    double yIn(double v, const NiceScale &s) const { return l.yOf(std::clamp(v, s.min, s.max), s); }
};

std::optional<std::size_t> lastReadingIndex(const RecorderSeries &pen)
{
    const auto pts = pen.points.span();
    // Counting down from size() and reading i - 1 keeps the unsigned index from wrapping on an
    // empty list. Trailing samples without a value are passed over.
    for (std::size_t i = pts.size(); i > 0; --i)
        if (pts[i - 1].hasValue())
            return i - 1;
    return std::nullopt;
}

void drawText(QPainter &p, const TextStyle &style, const QString &text, const QPointF &topLeft,
              const QColor &color)
{
    const double w = textWidth(style, text);
    const double h = textHeight(style);
    // A pixel of slack so that rounding never elides the text.
    paintTextLine(p, QRectF(topLeft, QSizeF(w + 1, h)), style, text, color, Qt::AlignLeft | Qt::AlignVCenter);
}

// 1. Ground.
void paintGround(QPainter &p, const Context &c)
{
    // Fills the plot alone; the margins with the axis labels keep what lies beneath.
    p.fillRect(c.plot, c.style.ground);
}

// 2. Unfetched history: beyond the domain filled, gaps in the coverage hatched.
void paintUnfetchedHistory(QPainter &p, const Context &c)
{
    const RecorderLayout &l = c.l;
    const RecorderStyle &style = c.style;
    const QRectF &plot = c.plot;
    // Without a domain nothing says which time is fetched, so nothing is marked.
    if (!l.domain)
        return;
    p.save();
    p.setClipRect(plot);
    // The part of a time span inside the window as a rectangle over the full plot height. Spans
    // that are empty, reversed or narrower than a quarter pixel give none. In a window from 0 to
    // 1000 ms, a span from -200 to 300 becomes 0 to 300.
    const auto bandRect = [&](double a, double b) -> std::optional<QRectF> {
        a = std::clamp(a, l.viewStartMs, l.viewEndMs);
        b = std::clamp(b, l.viewStartMs, l.viewEndMs);
        const double xa = l.xOfMs(a);
        const double xb = l.xOfMs(b);
        if (a < b && xb - xa >= 0.25)
            return QRectF(xa, plot.top(), xb - xa, plot.height());
        return std::nullopt;
    };
    const double floor = l.domain->floorMs;
    const double ceiling = l.domain->ceilingMs;
    // When the floor lies at or before the window's start, both ends clamp to the same instant and
    // nothing is filled; the ceiling below works likewise.
    if (const auto r = bandRect(l.viewStartMs, floor))
        p.fillRect(*r, style.unfetched);
    if (const auto r = bandRect(ceiling, l.viewEndMs))
        p.fillRect(*r, style.unfetched);
    p.setPen(QPen(style.inkMuted, 1));
    // Strict on both sides, so an edge that coincides with the window's border draws no line
    // there.
    for (double edge : {floor, ceiling})
        if (edge > l.viewStartMs && edge < l.viewEndMs) {
            const double x = l.xOfMs(edge);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    // Only the part of the window inside the domain can have gaps; the rest has been filled above.
    const double lo = std::max(l.viewStartMs, floor);
    const double hi = std::min(l.viewEndMs, ceiling);
    if (lo < hi) {
        const qint64 a = qint64(std::llround(lo));
        const qint64 b = qint64(std::llround(hi));
        // A domain without coverage counts as one gap over its whole visible part.
        const std::vector<CoverageRun> gaps =
            l.domain->coverage ? l.domain->coverage->gapsIn(a, b) : std::vector<CoverageRun>{{a, b}};
        p.setPen(QPen(style.unfetched, 1));
        // Kept outside the loop so that its memory is reused from gap to gap.
        std::vector<QLineF> lines;
        for (const CoverageRun &gap : gaps) {
            const auto r = bandRect(double(gap.startMs), double(gap.endMs));
            if (!r)
                continue;
            // 45° lines 7 px apart on multiples of 7, so neighbouring gaps continue each other.
            lines.clear();
            // Each line rises over the full height and so moves right by h. The first therefore
            // starts h before the left edge: with the edge at 100 and h = 200 it runs from -102 at
            // the bottom to 98 at the top. The overhang on both sides is cut by the clip.
            const double h = r->height();
            for (double x0 = std::floor(r->left() / 7) * 7 - h; x0 < r->right(); x0 += 7)
                lines.emplace_back(QPointF(x0, r->bottom()), QPointF(x0 + h, r->top()));
            // Intersecting keeps the plot's clip in force, and the inner restore brings it back
            // before the next gap.
            p.save();
            p.setClipRect(*r, Qt::IntersectClip);
            p.drawLines(lines.data(), int(lines.size()));
            p.restore();
        }
    }
    p.restore();
}

// 3. Normal shading of the instrument.
void paintNormalShading(QPainter &p, const Context &c)
{
    if (!c.shading || !c.primaryScale)
        return;
    const NiceScale &s = *c.primaryScale;
    const QColor fill = withOpacity(c.style.normalFill, c.style.normalOpacity);
    for (const RecorderNormalBand &band : c.shading->normal) {
        // A band outside the scale collapses and is skipped: on a scale from 0 to 10, a band from
        // 12 to 15 clamps to 10 and 10.
        const double low = std::clamp(band.low, s.min, s.max);
        const double high = std::clamp(band.high, s.min, s.max);
        if (!(low < high))
            continue;
        // Screen y grows downwards, so the higher value gives the top edge.
        const double yTop = c.l.yOf(high, s);
        const double yBottom = c.l.yOf(low, s);
        p.fillRect(QRectF(c.plot.left(), yTop, c.plot.width(), yBottom - yTop), fill);
    }
}

// 4. Value grid and tick labels; the right axis has labels only.
void paintValueGrid(QPainter &p, const Context &c)
{
    const RecorderLayout &l = c.l;
    const RecorderStyle &style = c.style;
    const QRectF &plot = c.plot;
    const double labelHeight = c.labelHeight;
    if (l.leftScale) {
        const auto ticks = RecorderLayout::axisTickLabels(c.pens, *l.leftScale, false, c.painter.leftUnit);
        const QPen gridPen(style.grid, 0.8);
        p.setPen(gridPen);
        // Grid lines come from the left ticks alone, so two axes with different steps do not cover
        // the plot with two grids.
        for (const RecorderTickLabel &t : ticks) {
            const double y = c.yIn(t.value, *l.leftScale);
            recorderLevelLines(p, gridPen, {QLineF(QPointF(plot.left(), y), QPointF(plot.right(), y))},
                               &c.cache.lineStrips());
        }
        for (const RecorderTickLabel &t : ticks) {
            const double y = c.yIn(t.value, *l.leftScale);
            // The box ends 6 px before the plot and is centred on the tick. The max keeps its
            // width from going negative when the left margin is under 6 px.
            paintTextLine(p, QRectF(0, y - labelHeight / 2, std::max(0.0, plot.left() - 6), labelHeight),
                          style.axisLabelStyle, t.text, style.inkSecondary,
                          Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    if (l.rightScale) {
        for (const RecorderTickLabel &t :
             RecorderLayout::axisTickLabels(c.pens, *l.rightScale, true, c.painter.rightUnit))
            drawText(p, style.axisLabelStyle, t.text,
                     QPointF(plot.right() + 4, c.yIn(t.value, *l.rightScale) - labelHeight / 2),
                     style.inkSecondary);
    }
}

// 5. Threshold bands of the primary pen, without instrument shading.
void paintThresholdBands(QPainter &p, const Context &c)
{
    const RecorderSeries &pp = c.pp;
    // An instrument replaces the thresholds even when it brings no shading of its own.
    if (c.painter.instrument || !c.primaryScale || pp.thresholds.empty())
        return;
    const NiceScale &s = *c.primaryScale;
    const QRectF &plot = c.plot;
    // Sorted in a copy, as the pen's list belongs to the series and is const here.
    std::vector<RecorderThreshold> sorted = pp.thresholds;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecorderThreshold &a, const RecorderThreshold &b) {
                         // A threshold without a value counts as minus infinity and comes first;
                         // equal values keep the order they were given in.
                         return a.value.value_or(-std::numeric_limits<double>::infinity()) <
                                b.value.value_or(-std::numeric_limits<double>::infinity());
                     });
    const std::optional<double> r =
        c.lastIdx ? std::optional<double>(pp.points[*c.lastIdx].value) : std::nullopt;
    // Starts at 1, since the lowest entry is the base and gets no band. With a base, 60 and 80 on
    // a scale from 0 to 100, the bands are 60 to 80 and 80 to 100.
    for (std::size_t j = 1; j < sorted.size(); ++j) {
        const double lower = sorted[j].value.value_or(s.min);
        const bool lastBand = j + 1 == sorted.size();
        const double upper = lastBand || !sorted[j + 1].value ? s.max : *sorted[j + 1].value;
        // The lower bound belongs to the band and the upper one does not, so a reading of exactly
        // 80 lights only the upper band of that example. The last band is open upwards and stays
        // active for a reading above the scale.
        const bool active = r && *r >= lower && (lastBand || *r < upper);
        const double yTop = c.yIn(upper, s);
        const double yBottom = c.yIn(lower, s);
        // The band that holds the reading is filled at 0.22; the others get a share of the theme's
        // band opacity and stay in the background. yIn flattens a band that lies wholly outside
        // the scale.
        p.fillRect(QRectF(plot.left(), yTop, plot.width(), yBottom - yTop),
                   withOpacity(sorted[j].color, active ? 0.22 : c.style.bandOpacity * 0.14));
        recorderDashLine(p, QPointF(plot.left(), yBottom), QPointF(plot.right(), yBottom),
                         withOpacity(sorted[j].color, active ? 0.9 : 0.5), {4, 3}, 1.5);
    }
}

// 6. Limit rules of the instrument shading. Their labels are painted after the
// traces (10a), which would otherwise write over them.
void paintLimitRules(QPainter &p, const Context &c)
{
    if (!c.shading || !c.primaryScale)
        return;
    const NiceScale &s = *c.primaryScale;
    for (const RecorderLimitRule &rule : c.shading->rules) {
        // Dropped rather than clamped: a rule moved to the plot's edge would show the limit at a
        // wrong value. limitLabels makes the same test, so no label appears without its rule.
        if (rule.value < s.min || rule.value > s.max)
            continue;
        const double y = c.l.yOf(rule.value, s);
        recorderDashLine(p, QPointF(c.plot.left(), y), QPointF(c.plot.right(), y), c.style.limitRule, {4, 3},
                         1, &c.cache.lineStrips());
    }
}

// Where the value pill stands: ending 8 px left of the last reading, kept
// inside the plot; none without a reading or away from the live edge.
struct ValuePill {
    // The box is measured in this very style, and paintValuePill writes with it, so the two cannot
    // drift apart.
    QRectF box;
    TextStyle style;
};

std::optional<ValuePill> valuePillFor(const Context &c, const std::optional<QPointF> &reading)
{
    if (!reading || c.hideEdge)
        return std::nullopt;
    const QRectF &plot = c.plot;
    TextStyle ts;
    ts.family = kInterTabularFamily;
    ts.size = c.style.valueStyle.size;
    ts.weight = 600;
    ts.tabularFigures = true;
    // Leaves 6 px on each side of the text and 3 px above and below; paintValuePill shifts the
    // text by the same 6 and 3.
    const double w = textWidth(ts, c.pp.valueText) + 12;
    const double h = textHeight(ts) + 6;
    // With the reading at x = 300 and text 40 px wide, the pill is 52 wide and runs from 240 to
    // 292. Near the plot's left edge it stops 2 px inside, even if it then covers the reading.
    const double left = std::max(reading->x() - w - 8, plot.left() + 2);
    // std::clamp needs its lower bound at or below the upper one. In a plot too short for the pill
    // that would not hold, so the pill goes to the top.
    const double top = plot.bottom() - h - 1 >= plot.top() + 1
                           ? std::clamp(reading->y() - h / 2, plot.top() + 1, plot.bottom() - h - 1)
                           : plot.top() + 1;
    return ValuePill{QRectF(left, top, w, h), ts};
}

// The family and the value serve only to rank the labels; painting uses the box and the text.
struct PlacedLabel {
    QRectF box;
    QString text;
    SafetyFamily family;
    double value;
};

// Where the limit rules' labels go, beside their rules inside the plot; the
// most severe label wins a clash. The value pill, drawn last, would cover a
// label at the plot's right end: such a label moves left along its rule to
// stand clear of the pill, and is left out only where no room is left.
std::vector<PlacedLabel> limitLabels(const Context &c, const std::optional<QRectF> &pill)
{
    std::vector<PlacedLabel> kept;
    if (!c.shading || !c.primaryScale)
        return kept;
    const NiceScale &s = *c.primaryScale;
    const QRectF &plot = c.plot;
    std::vector<PlacedLabel> labels;
    for (const RecorderLimitRule &rule : c.shading->rules) {
        if (rule.value < s.min || rule.value > s.max)
            continue;
        const double y = c.l.yOf(rule.value, s);
        const double h = c.labelHeight;
        // A label taller than the plot cannot be kept inside it and is given up.
        if (h > plot.height())
            continue;
        const double w = textWidth(c.style.axisLabelStyle, rule.label);
        // Set 2 px off its rule on the side the rule asks for, then pushed back into the plot,
        // which may lay it over its own rule near an edge.
        double top = rule.above ? y - 2 - h : y + 2;
        if (plot.height() < h || top < plot.top())
            top = plot.top();
        else if (top > plot.bottom() - h)
            top = plot.bottom() - h;
        labels.push_back({QRectF(plot.right() - 4 - w, top, w, h), rule.label, rule.family, rule.value});
    }
    // The order decides who wins, as the loop below keeps the first label placed. Severity is the
    // numeric value of the enum, so the order of SafetyFamily's entries matters here. Within one
    // family the lower value goes first.
    std::stable_sort(labels.begin(), labels.end(), [](const PlacedLabel &a, const PlacedLabel &b) {
        if (a.family != b.family)
            return int(a.family) > int(b.family);
        return a.value < b.value;
    });
    std::vector<QRectF> placed;
    // Taken by copy, because the box may still be moved aside.
    for (PlacedLabel label : labels) {
        // Tested with 2 px of air around the label. The move leaves 4 px to the pill, so a moved
        // label passes the same test.
        if (pill && label.box.adjusted(-2, -2, 2, 2).intersects(*pill)) {
            label.box.moveRight(pill->left() - 4);
            if (label.box.left() < plot.left() + 2)
                continue;
        }
        const QRectF &box = label.box;
        // Compares heights only, so two labels at the same height clash even if one has been moved
        // left. They need 2 px between them: after a box from 10 to 22, one starting at 23 is
        // dropped and one starting at 24 stays.
        const bool clash = std::any_of(placed.begin(), placed.end(), [&](const QRectF &o) {
            return box.top() < o.bottom() + 2 && o.top() < box.bottom() + 2;
        });
        if (clash)
            continue;
        placed.push_back(box);
        kept.push_back(label);
    }
    return kept;
}

// 7. Deviation ribbon.
void paintDeviationRibbon(QPainter &p, const Context &c)
{
    if (!c.primaryScale || c.cache.ribbon().empty())
        return;
    p.save();
    p.setClipRect(c.plot);
    p.setPen(Qt::NoPen);
    for (const RecorderRibbonQuad &q : c.cache.ribbon()) {
        // The weight drives colour and strength together: the opacity goes from 0.10 at weight 0
        // to 0.26 at weight 1.
        p.setBrush(withOpacity(mixColor(c.style.inkMuted, c.style.amber, q.weight), 0.10 + 0.16 * q.weight));
        p.drawPolygon(q.quad);
    }
    p.restore();
}

// 8. Setpoint: the paired setpoint pen's line, else the fixed setpoint dashed.
void paintSetpoint(QPainter &p, const Context &c)
{
    if (!c.primaryScale)
        return;
    const RecorderSeries &pp = c.pp;
    const RecorderStyle &style = c.style;
    const QRectF &plot = c.plot;
    const NiceScale &s = *c.primaryScale;
    // Samples take precedence over a fixed setpoint; an empty list counts as none.
    const bool hasSamples = pp.setpointSamples && !pp.setpointSamples->empty();
    const double captionHeight = textHeight(style.captionStyle);
    if (hasSamples) {
        p.save();
        p.setClipRect(plot);
        p.setPen(QPen(withOpacity(style.inkSecondary, 0.85), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        // The cached line is not limited to the plot, hence the clip set above.
        for (const QPolygonF &line : c.cache.setpointLine())
            p.drawPolyline(line);
        p.restore();
        const auto sps = pp.setpointSamples->span();
        // The caption stands at the height of the newest finite setpoint, though it is written at
        // the plot's left end. If no sample is finite, there is no caption.
        for (std::size_t i = sps.size(); i > 0; --i)
            if (std::isfinite(sps[i - 1].value)) {
                const double y = c.yIn(sps[i - 1].value, s) - 9;
                drawText(p, style.captionStyle, QStringLiteral("SP"),
                         QPointF(plot.left() + 6, y - captionHeight / 2), style.inkSecondary);
                break;
            }
    } else if (pp.setpoint && std::isfinite(*pp.setpoint)) {
        // A setpoint outside the scale is drawn at the plot's edge, while the caption still gives
        // its real value.
        const double y = c.yIn(*pp.setpoint, s);
        recorderDashLine(p, QPointF(plot.left(), y), QPointF(plot.right(), y), style.inkSecondary, {8, 5},
                         1.5);
        // Without set decimals the setpoint is written as a whole number, unlike the cursor's
        // reading, which then shows one decimal.
        const QString text =
            QStringLiteral("SP ") +
            QString::number(*pp.setpoint, 'f', int(std::clamp<qint64>(pp.decimals.value_or(0), 0, 20))) +
            c.painter.leftUnit;
        drawText(p, style.captionStyle, text, QPointF(plot.left() + 6, y - 8 - captionHeight / 2),
                 style.inkSecondary);
    }
}

// 9. Traces, last pen first so that the first lies on top.
void paintTraces(QPainter &p, const Context &c)
{
    const QRectF &plot = c.plot;
    const double dpr = c.dpr;
    const bool isStale = c.painter.isStale;
    for (std::size_t k = c.drawnIdx.size(); k > 0; --k) {
        const std::size_t i = c.drawnIdx[k - 1];
        // The cache numbers its traces like the series, including pens that are not drawn, so the
        // index needs no mapping.
        const RecorderPenTrace &t = c.cache.traces()[i];
        if (!t.drawn || t.segments.empty())
            continue;
        const bool isPrimary = i == c.primary;
        const QColor color = isStale ? c.style.staleGrey : c.pens[i].color;
        p.save();
        p.setClipRect(plot);
        // A stale chart is reduced to grey lines: envelope, area and glow are left out.
        if (!isStale && !t.envelopes.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(color, 0.18));
            for (const QPolygonF &e : t.envelopes)
                p.drawPolygon(e);
        }
        if (isPrimary && !isStale) {
            // Spans the plot and not the trace, so the tint at a given height is the same whatever
            // the shape of the curve.
            QLinearGradient g(0, plot.top(), 0, plot.bottom());
            g.setColorAt(0, withOpacity(color, 0.14));
            g.setColorAt(1, withOpacity(color, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            QPolygonF area;
            // A dense trace is held per device column, so the plot's bottom is passed in device
            // pixels too.
            if (t.dense) // from the column's highest point down; the stroke covers the edge
                paintRecorderArea(p, t.area, plot.bottom() * dpr, QBrush(g), dpr);
            // Empty for a dense trace, whose area has just been painted from its columns.
            for (const QPolygonF &seg : t.dense ? std::vector<QPolygonF>() : t.segments) {
                area.clear();
                area.reserve(seg.size() + 2);
                // Closes the outline along the plot's bottom, straight down from the segment's
                // first and last points. Each segment gets its own area, so a gap in the data
                // stays open.
                area.append(QPointF(seg.first().x(), plot.bottom()));
                area += seg;
                area.append(QPointF(seg.last().x(), plot.bottom()));
                p.drawPolygon(area);
            }
            p.setBrush(Qt::NoBrush);
            if (!t.dense) {
                // A wide, faint stroke under the 2.5 px line makes the glow, 2 px of it showing on
                // each side.
                p.setPen(QPen(withOpacity(color, 0.16), 6.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                for (const QPolygonF &seg : t.segments)
                    p.drawPolyline(seg);
            }
        }
        p.setBrush(Qt::NoBrush);
        if (!t.dense) {
            p.setPen(QPen(color, isPrimary ? 2.5 : 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const QPolygonF &seg : t.segments)
                p.drawPolyline(seg);
        }
        // Restored here because the column spans below receive the plot as an argument and clip
        // themselves.
        p.restore();
        // A dense trace's glow and line, clipped to the plot as well.
        if (t.dense) {
            // The glow goes first so that the line lies on top of it.
            if (isPrimary && !isStale)
                paintRecorderColumnSpans(p, t.glow, withOpacity(color, 0.16), dpr, plot);
            paintRecorderColumnSpans(p, t.line, color, dpr, plot);
        }
    }
}

// Where the primary pen's last reading lies, if it has one and a scale.
std::optional<QPointF> readingPoint(const Context &c)
{
    // Uses the same last sample as the active threshold band, so the pill, the reading line and
    // the highlighted band agree.
    if (!c.primaryScale || !c.lastIdx)
        return std::nullopt;
    const RecorderPoint &last = c.pp.points[*c.lastIdx];
    return QPointF(c.l.xOfMs(double(last.timeMs)), c.yIn(last.value, *c.primaryScale));
}

// 10. Reading line.
void paintReadingLine(QPainter &p, const Context &c, const std::optional<QPointF> &reading)
{
    // Hidden together with the pill once the window has left the live edge, as the line would
    // point to a reading out of view.
    if (!reading || c.hideEdge)
        return;
    recorderDashLine(p, QPointF(c.plot.left(), reading->y()), *reading,
                     withOpacity(c.style.inkSecondary, 0.3), {2, 3}, 1, &c.cache.lineStrips());
}

// 10a. The limit labels of step 6, above the traces, each on a plate of the
// plot's ground: a trace running behind a label would otherwise strike it
// through between its glyphs.
void paintLimitLabels(QPainter &p, const Context &c, const std::vector<PlacedLabel> &labels)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c.style.ground, 0.9));
    for (const PlacedLabel &label : labels)
        p.drawRoundedRect(label.box.adjusted(-3, -1, 3, 1), 3, 3);
    p.restore();
    for (const PlacedLabel &label : labels)
        drawText(p, c.style.axisLabelStyle, label.text, label.box.topLeft(), c.style.inkSecondary);
}

struct PlacedText {
    QString text;
    QPointF topLeft;
};

// The time axis: as many labels as fit, both window edges labelled, each
// centred under its tick and kept inside the plot.
std::vector<PlacedText> timeAxisLabels(const Context &c)
{
    const RecorderLayout &l = c.l;
    const QRectF &plot = c.plot;
    const TextStyle &ts = c.style.axisLabelStyle;
    // The texts for n intervals, that is n + 1 ticks, of which 0 and n are the window's edges.
    const auto labelsFor = [&](int n) {
        std::vector<QString> texts;
        for (int i = 0; i <= n; ++i)
            texts.push_back(recorderAxisLabel(recorderTimeTick(l.viewStartMs, l.viewEndMs, i, n), c.span));
        return texts;
    };
    // Other tick counts give other texts, so the widest label is measured afresh for each count
    // that is tried.
    const int n = fitTimeTicks(
        [&](int k) {
            double w = 0;
            for (const QString &t : labelsFor(k))
                w = std::max(w, textWidth(ts, t));
            return w;
        },
        plot.width());
    const std::vector<QString> texts = labelsFor(n);
    // The middle of the band under the plot, lowered by 2 px to stand clear of the plot's edge.
    const double yCentre = plot.bottom() + l.timeBand / 2 + 2;
    std::vector<PlacedText> out;
    for (int i = 0; i <= n; ++i) {
        const double w = textWidth(ts, texts[std::size_t(i)]);
        const double xc = clampSafe(l.xOfMs(double(recorderTimeTick(l.viewStartMs, l.viewEndMs, i, n))),
                                    plot.left(), plot.right());
        // In a plot from 50 to 450, a label 40 px wide under the first tick would start at 30 and
        // is moved to 50; under the last it moves from 430 to 410. The max covers a label wider
        // than the plot, which then starts at the left edge.
        const double left = clampSafe(xc - w / 2, plot.left(), std::max(plot.left(), plot.right() - w));
        out.push_back({texts[std::size_t(i)], QPointF(left, yCentre - c.labelHeight / 2)});
    }
    return out;
}

// 11. Time axis.
void paintTimeAxis(QPainter &p, const Context &c)
{
    for (const PlacedText &label : timeAxisLabels(c))
        drawText(p, c.style.axisLabelStyle, label.text, label.topLeft, c.style.inkSecondary);
}

// 12. Value pill at the end of the primary pen.
void paintValuePill(QPainter &p, const Context &c, const std::optional<ValuePill> &pill)
{
    if (!pill)
        return;
    const RecorderStyle &style = c.style;
    const bool isStale = c.painter.isStale;
    const std::optional<RecorderInstrumentPresentation> &instrument = c.painter.instrument;
    // Staleness outranks the instrument's verdict, and that outranks the pen's own colour, so an
    // old reading cannot look like a current alarm.
    QColor color = c.pp.valueColor;
    if (isStale)
        color = style.staleGrey;
    else if (instrument)
        color = instrument->endpointFamily == SafetyFamily::alarm     ? style.alarmInk
                : instrument->endpointFamily == SafetyFamily::warning ? style.warningInk
                                                                      : style.ink;
    p.setPen(QPen(withOpacity(color, 0.5), style.hairline));
    // Mixed from two colours into one fill, so the tint does not depend on the trace behind the
    // pill.
    p.setBrush(mixColor(style.ground, withOpacity(color, 1), 0.16));
    p.drawRoundedRect(pill->box, 6, 6);
    drawText(p, pill->style, c.pp.valueText, pill->box.topLeft() + QPointF(6, 3),
             isStale ? style.staleInk : color);
}

} // namespace recorder_painting

// The size is ignored because the layout already holds the geometry.
void RecorderPainter::paint(QPainter &p, const QSizeF &) const
{
    using namespace recorder_painting;
    // Comes before the checks below, as the overlay makes its own.
    if (overlayOnly) {
        paintRecorderOverlay(*this, p);
        return;
    }
    if (!series || !layout)
        return;
    const RecorderLayout &l = *layout;
    const std::vector<RecorderSeries> &pens = *series;
    // Two parallel lists: the indices for the steps and the pointers for recorderPrimaryIndex.
    // findDrawnPens in the overlay selects pens by the same condition; if the two differed, the
    // pen tip could sit on another pen than the pill.
    std::vector<std::size_t> drawnIdx;
    std::vector<const RecorderSeries *> drawn;
    for (std::size_t i = 0; i < pens.size(); ++i)
        if (pens[i].visible && !pens[i].isSetpoint) {
            drawnIdx.push_back(i);
            drawn.push_back(&pens[i]);
        }
    if (drawn.empty())
        return;
    const std::size_t primary = drawnIdx[*recorderPrimaryIndex(drawn)];
    const RecorderSeries &pp = pens[primary];

    // Without a shared cache the traces are built for this one paint and freed at its end. The
    // local pointer must live as long as `c`, which refers to the cache.
    std::shared_ptr<RecorderTraceCache> local;
    RecorderTraceCache *cache = traces.get();
    if (!cache) {
        local = std::make_shared<RecorderTraceCache>();
        cache = local.get();
    }
    // Falls back to 1 when the painter has no device.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    cache->update(series, primary, l, dpr);

    const double span = l.viewEndMs - l.viewStartMs;
    // The values follow the order of Context's members, so a new member needs its value at the
    // same place here. Both branches of the scale choice are members of the layout, so the
    // reference stays bound after this statement.
    const Context c{*this,
                    style,
                    l,
                    pens,
                    drawnIdx,
                    primary,
                    pp,
                    pp.rightAxis ? l.rightScale : l.leftScale,
                    *cache,
                    dpr,
                    l.plot,
                    span,
                    l.domain && l.viewEndMs < l.domain->ceilingMs - 0.01 * span,
                    lastReadingIndex(pp),
                    instrument && instrument->shading ? &*instrument->shading : nullptr,
                    textHeight(style.axisLabelStyle)};

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    paintGround(p, c);
    paintUnfetchedHistory(p, c);
    paintNormalShading(p, c);
    paintValueGrid(p, c);
    paintThresholdBands(p, c);
    paintLimitRules(p, c);
    // Worked out here although the pill is painted last, because the limit labels must know its
    // box to stay clear of it.
    const std::optional<QPointF> reading = readingPoint(c);
    const std::optional<ValuePill> pill = valuePillFor(c, reading);
    const std::vector<PlacedLabel> labels =
        limitLabels(c, pill ? std::optional<QRectF>(pill->box) : std::nullopt);
    paintDeviationRibbon(p, c);
    paintSetpoint(p, c);
    // Painted over the bands, rules and setpoint, and under the limit labels, which would be
    // unreadable behind a trace.
    paintTraces(p, c);
    paintReadingLine(p, c, reading);
    paintLimitLabels(p, c, labels);
    paintTimeAxis(p, c);
    // Last, so that neither a trace nor a label can cover the current value.
    paintValuePill(p, c, pill);
    p.restore();
}

} // namespace vo
