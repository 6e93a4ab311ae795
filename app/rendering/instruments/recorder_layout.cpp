/*
 * Works out a recorder chart's geometry and converts between time, value and pixels on it.
 * RecorderLayout::of() runs in a fixed order, because each step needs the one before: sample
 * summaries give the time extent, the extent and a requested window give the view, the view gives
 * the value scales, and the widths of their tick labels give the gutters that bound the plot. The
 * conversion methods then read just those stored fields. The free functions at the end choose how
 * many time ticks fit and word their labels.
 */
#include "app/rendering/instruments/recorder_layout.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/tokens/typography.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr double kUnboundedValue = std::numeric_limits<double>::infinity();

// Starts inverted, so the first finite value sets both ends: adding 3 and then 7 gives 3 to 3,
// then 3 to 7.
struct Range {
    double lo = kUnboundedValue;
    double hi = -kUnboundedValue;
    void add(double v)
    {
        // NaN fails both comparisons; infinities are refused here.
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    void add(const Range &o)
    {
        lo = std::min(lo, o.lo);
        hi = std::max(hi, o.hi);
    }
    bool empty() const { return !(lo <= hi); }
};

// A sample's min and max count beside its value, so the scale has room for its whole spread. Each
// is tested on its own: one NaN does not drop the others.
void addPoint(Range &r, const RecorderPoint &p)
{
    r.add(p.value);
    r.add(p.min);
    r.add(p.max);
}

// The samples with time in [startMs, endMs]. Time-ordered samples are searched
// instead of walked: a history pen can hold a million of them.
std::span<const RecorderPoint> pointsIn(std::span<const RecorderPoint> pts, bool sorted, double startMs,
                                        double endMs)
{
    // Without time order everything comes back, so the caller must still test each sample's time.
    if (!sorted)
        return pts;
    // Both ends are inclusive: times 10, 20, 20, 30 with the window 20 to 20 give offset 1 and
    // length 2. The second search begins at first, so the length cannot go negative.
    const auto first =
        std::lower_bound(pts.begin(), pts.end(), startMs,
                         [](const RecorderPoint &p, double t) { return double(p.timeMs) < t; });
    const auto last = std::upper_bound(first, pts.end(), endMs,
                                       [](double t, const RecorderPoint &p) { return t < double(p.timeMs); });
    return pts.subspan(std::size_t(first - pts.begin()), std::size_t(last - first));
}

// The axis scale over a window. When the window holds every sample, each pen's
// range comes from its summary; otherwise the samples in the window are walked,
// found by search when the pen is in time order.
std::optional<NiceScale> axisScaleOf(const std::vector<RecorderSeries> &pens, bool rightSide, double startMs,
                                     double endMs, bool wholeInWindow)
{
    Range r;
    // The first pen of this side with a configured bound supplies it; the lower and upper bound
    // may come from different pens.
    std::optional<double> fixedMin, fixedMax;
    for (const RecorderSeries &pen : pens) {
        if (pen.isSetpoint || pen.rightAxis != rightSide)
            continue;
        const RecorderPointSummary &summary = pen.points.summary();
        if (wholeInWindow) {
            r.add(Range{summary.lo, summary.hi});
        } else {
            for (const RecorderPoint &p : pointsIn(pen.points.span(), summary.timeOrdered, startMs, endMs)) {
                const double t = double(p.timeMs);
                // Needed for pens not in time order, which pointsIn() returns whole.
                if (t >= startMs && t <= endMs)
                    addPoint(r, p);
            }
        }
        if (!fixedMin && pen.configMin)
            fixedMin = pen.configMin;
        if (!fixedMax && pen.configMax)
            fixedMax = pen.configMax;
        // Thresholds and the fixed setpoint have no time, so they widen the scale whatever the
        // window; one alone is enough to give a scale.
        for (const RecorderThreshold &th : pen.thresholds)
            if (th.value)
                r.add(*th.value);
        if (pen.setpoint)
            r.add(*pen.setpoint);
        if (pen.setpointSamples)
            for (const RecorderPoint &p : *pen.setpointSamples) {
                const double t = double(p.timeMs);
                if (t >= startMs && t <= endMs)
                    r.add(p.value);
            }
    }
    if (r.empty())
        return std::nullopt;
    // niceScale ignores fixed bounds that are not finite or that cross.
    if (fixedMin && !std::isfinite(*fixedMin))
        fixedMin.reset();
    if (fixedMax && !std::isfinite(*fixedMax))
        fixedMax.reset();
    // The upper bound goes before the lower one; both have the same type, so a swap would still
    // compile.
    return niceScale({r.lo, r.hi}, fixedMax, fixedMin);
}

double widestLabel(const std::vector<RecorderSeries> &pens, const std::optional<NiceScale> &scale,
                   bool rightSide, const QString &unit, const TextStyle &style)
{
    if (!scale)
        return 0;
    double widest = 0;
    for (const RecorderTickLabel &label : RecorderLayout::axisTickLabels(pens, *scale, rightSide, unit))
        widest = std::max(widest, textWidth(style, label.text));
    return widest;
}

bool sameScale(const std::optional<NiceScale> &a, const std::optional<NiceScale> &b)
{
    return a == b;
}

} // namespace

// Bounds that are equal, crossed or NaN give lo: clampSafe(5, 0, -10) is 0. A NaN v comes back as
// NaN.
double clampSafe(double v, double lo, double hi)
{
    if (!(hi > lo))
        return lo;
    return std::min(std::max(v, lo), hi);
}

std::optional<RecorderLayout> RecorderLayout::of(const std::vector<RecorderSeries> &pens, const QSizeF &size,
                                                 bool compact, const std::optional<PanDomain> &domain,
                                                 const TextStyle &axisLabelStyle, const QString &leftUnit,
                                                 double bottomReserve, const QString &rightUnit,
                                                 const std::optional<RecorderWindow> &window)
{
    // Hidden pens and setpoint pens cannot carry a chart by themselves, though their samples still
    // count towards the time bounds below.
    if (std::none_of(pens.begin(), pens.end(),
                     [](const RecorderSeries &p) { return p.visible && !p.isSetpoint; }))
        return std::nullopt;

    // The time bounds of the pens come from the summaries their samples carry:
    // no walk over them here.
    double earliest = kUnboundedValue;
    double latest = -kUnboundedValue;
    std::size_t count = 0;
    const auto takeBounds = [&](const RecorderPointList &points) {
        if (points.empty())
            return;
        count += points.size();
        earliest = std::min(earliest, double(points.summary().earliestMs));
        latest = std::max(latest, double(points.summary().latestMs));
    };
    for (const RecorderSeries &pen : pens) {
        takeBounds(pen.points);
        if (pen.setpointSamples)
            takeBounds(*pen.setpointSamples);
    }

    RecorderLayout l;
    if (!domain) {
        if (count == 0 || !std::isfinite(earliest) || !std::isfinite(latest))
            return std::nullopt;
        if (latest > earliest) {
            l.extentStartMs = earliest;
            l.extentEndMs = latest;
        } else {
            // Samples at a single instant would give a view of zero length and a division by zero
            // in xOfMs(), so the view reaches 60000 ms back: a lone sample at 100000 gives 40000
            // to 100000.
            l.extentStartMs = latest - 60000;
            l.extentEndMs = latest;
        }
        l.viewStartMs = l.extentStartMs;
        l.viewEndMs = l.extentEndMs;
    } else {
        if (!std::isfinite(domain->floorMs) || !std::isfinite(domain->ceilingMs) ||
            !(domain->floorMs < domain->ceilingMs))
            return std::nullopt;
        // With a domain, the extent is the domain while the view starts out on the samples. Fewer
        // than two distinct sample times show the whole domain instead.
        l.extentStartMs = domain->floorMs;
        l.extentEndMs = domain->ceilingMs;
        if (count > 0 && latest > earliest) {
            l.viewStartMs = earliest;
            l.viewEndMs = latest;
        } else {
            l.viewStartMs = l.extentStartMs;
            l.viewEndMs = l.extentEndMs;
        }
    }
    if (window) {
        // The request is cut to the extent and dropped if 1 ms or less is left. In an extent of 0
        // to 1000, 900 to 1500 shows 900 to 1000, while 1200 to 1500 collapses to 1000 and leaves
        // the default view. A NaN end fails the test too.
        const double s = clampSafe(window->startMs, l.extentStartMs, l.extentEndMs);
        const double e = clampSafe(window->endMs, l.extentStartMs, l.extentEndMs);
        if (e - s > 1) {
            l.viewStartMs = s;
            l.viewEndMs = e;
        }
    }

    // A view that holds every sample takes the summaries' ranges; a narrower one
    // searches time-ordered pens for its samples and walks only those.
    const bool wholeInView = count > 0 && l.viewStartMs <= earliest && l.viewEndMs >= latest;
    l.leftScale = axisScaleOf(pens, false, l.viewStartMs, l.viewEndMs, wholeInView);
    l.rightScale = axisScaleOf(pens, true, l.viewStartMs, l.viewEndMs, wholeInView);

    const double top = compact ? 8 : 12;
    l.timeBand = compact ? 20 : 26;
    const double minLeft = compact ? 44 : 56;
    const double minRight = compact ? 14 : 20;
    // Wide labels push the plot inwards and narrow ones leave the minimum: in the normal form a 60
    // px label gives 66, a 40 px label 56.
    l.leftGutter = std::max(minLeft, widestLabel(pens, l.leftScale, false, leftUnit, axisLabelStyle) + 6);
    double rightGutter = minRight;
    if (l.rightScale)
        rightGutter =
            std::max(minRight, widestLabel(pens, l.rightScale, true, rightUnit, axisLabelStyle) + 4);
    l.plot = QRectF(QPointF(l.leftGutter, top),
                    QPointF(size.width() - rightGutter, size.height() - l.timeBand - bottomReserve));
    // A box too small for its gutters gives a negative width or height, which fails here too; the
    // negation also catches NaN.
    if (!(l.plot.width() > 4) || !(l.plot.height() > 4))
        return std::nullopt;
    l.domain = domain;
    return l;
}

std::optional<double> RecorderLayout::yOf(double v, const std::optional<NiceScale> &scale) const
{
    if (!scale)
        return std::nullopt;
    return yOf(v, *scale);
}

double RecorderLayout::yOf(double v, const NiceScale &s) const
{
    // Pixels grow downwards, so the scale's min sits on the bottom edge. On a 0 to 10 scale with
    // the plot from y = 12 to 212, the value 2.5 lands at 212 - 0.25 * 200 = 162. The scale's min
    // and max must differ.
    return plot.bottom() - (v - s.min) / (s.max - s.min) * (plot.bottom() - plot.top());
}

double RecorderLayout::xOfMs(double ms) const
{
    return plot.left() + (ms - viewStartMs) / (viewEndMs - viewStartMs) * (plot.right() - plot.left());
}

qint64 RecorderLayout::timeAtX(double x) const
{
    const double t = std::clamp((x - plot.left()) / (plot.right() - plot.left()), 0.0, 1.0);
    return qint64(std::llround(viewStartMs + t * (viewEndMs - viewStartMs)));
}

double RecorderLayout::timeAtXUnclamped(double x) const
{
    return viewStartMs + (x - plot.left()) / (plot.right() - plot.left()) * (viewEndMs - viewStartMs);
}

TimeState RecorderLayout::stateAt(double ms) const
{
    // Without a domain every instant counts as held. With one, the bounds are tested before the
    // coverage, so an instant past them is beyond even if covered. Without coverage every instant
    // inside is pending.
    if (!domain)
        return TimeState::value;
    if (ms < domain->floorMs || ms > domain->ceilingMs)
        return TimeState::beyond;
    if (domain->coverage && domain->coverage->containsInstant(qint64(std::llround(ms))))
        return TimeState::value;
    return TimeState::pending;
}

std::optional<NiceScale> RecorderLayout::axisScale(const std::vector<RecorderSeries> &pens, bool rightSide,
                                                   double startMs, double endMs)
{
    // Any window may be asked for here, so the shortcut through the summaries is off and samples
    // are tested by time.
    return axisScaleOf(pens, rightSide, startMs, endMs, false);
}

std::vector<RecorderTickLabel> RecorderLayout::axisTickLabels(const std::vector<RecorderSeries> &pens,
                                                              const NiceScale &scale, bool rightSide,
                                                              const QString &unitSuffix)
{
    // The first visible pen of this side decides even when it has no format: the loop stops there,
    // and plain numbers with the unit are used rather than a later pen's format.
    const RecorderFormat *format = nullptr;
    for (const RecorderSeries &pen : pens)
        if (pen.visible && !pen.isSetpoint && pen.rightAxis == rightSide) {
            if (pen.format)
                format = &pen.format;
            break;
        }
    const int decimals = decimalsForInterval(scale.step);
    std::vector<RecorderTickLabel> out;
    if (!(scale.step > 0) || !std::isfinite(scale.min) || !std::isfinite(scale.max))
        return out;
    // Accumulated rounding must not drop the top tick; a runaway count cannot happen
    // with a nice step of about a quarter of the range, but is capped all the same.
    for (double v = scale.min; v <= scale.max + 0.000001 && out.size() < 1000; v += scale.step) {
        const QString text = format ? (*format)(v, decimals) : QString::number(v, 'f', decimals) + unitSuffix;
        out.push_back({v, text});
    }
    return out;
}

bool RecorderLayout::operator==(const RecorderLayout &o) const
{
    const bool sameDomain =
        domain.has_value() == o.domain.has_value() &&
        (!domain || (domain->floorMs == o.domain->floorMs && domain->ceilingMs == o.domain->ceilingMs &&
                     domain->coverage == o.domain->coverage));
    return plot == o.plot && viewStartMs == o.viewStartMs && viewEndMs == o.viewEndMs &&
           extentStartMs == o.extentStartMs && extentEndMs == o.extentEndMs &&
           sameScale(leftScale, o.leftScale) && sameScale(rightScale, o.rightScale) &&
           leftGutter == o.leftGutter && timeBand == o.timeBand && sameDomain;
}

int fitTimeTicks(const std::function<double(int)> &widest, double width)
{
    int n = 5;
    while (n > 1) {
        // Each label needs half again its width plus 8 px. With 60 px labels that is 98 px: a 400
        // px plot offers 80 px at n = 5 and 100 px at n = 4, so 4 is returned.
        if (widest(n) * 1.5 + 8 > width / n)
            --n;
        else
            return n;
    }
    return 1;
}

qint64 recorderTimeTick(double viewStartMs, double viewEndMs, int i, int n)
{
    return qint64(std::trunc(viewStartMs + i * (viewEndMs - viewStartMs) / n));
}

// Longer views drop the finer parts: up to and including one day the clock alone, under 14 days
// month/day and clock, under 365 days month/day, and from there month/year. Only the year is
// padded: March 2007 reads 3/07.
QString recorderAxisLabel(qint64 ms, double spanMs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate d = t.date();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString hm = SolvaneFormats::twoDigitClock(t.time());
    const QString md = QString::number(d.month()) + QLatin1Char('/') + QString::number(d.day());
    if (spanMs <= 86400000.0)
        return hm;
    if (spanMs < 1209600000.0)
        return md + QLatin1Char(' ') + hm;
    if (spanMs < 31536000000.0)
        return md;
    // Years before 1 CE give a negative remainder; keep the two digits positive.
    const int yy = ((d.year() % 100) + 100) % 100;
    return QString::number(d.month()) + QLatin1Char('/') + two(yy);
}

QString recorderClockText(qint64 ms)
{
    return SolvaneFormats::twoDigitClock(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).time(), true);
}

} // namespace vo
