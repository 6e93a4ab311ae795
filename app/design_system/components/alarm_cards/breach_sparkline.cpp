/*
 * Paints a small trend line with a fading area, a dashed limit line and a marker on the breach.
 * BreachSparkline holds the props and builds a BreachSparklinePainter from them whenever it has to
 * paint or compare. The painter scales values and limit to one vertical range, so their heights
 * can be compared directly. Values that are not finite leave gaps but keep their place on the
 * horizontal axis.
 */
#include "app/design_system/components/alarm_cards/breach_sparkline.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kMargin = 4;
constexpr double kSparkDash = 4;
constexpr double kDashPeriod = 7;

// NaN never equals, so a list holding one always counts as changed.
bool sameReals(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

// Covers the finite values and the limit, plus 5% on both sides. Values from 2 to 12 with limit 10
// give 1.5 to 12.5. Equal values are padded by 1, so the range never has zero height there, and
// with nothing finite it is 0 to 1.
std::pair<double, double> BreachSparklinePainter::verticalRange() const
{
    std::optional<double> lo;
    std::optional<double> hi;
    const auto take = [&](double v) {
        if (!std::isfinite(v))
            return;
        lo = lo ? std::min(*lo, v) : v;
        hi = hi ? std::max(*hi, v) : v;
    };
    take(limit);
    for (double v : values)
        take(v);
    if (!lo)
        return {0.0, 1.0};
    const double span = *hi - *lo;
    const double pad = span == 0 ? 1.0 : span * 0.05;
    return {*lo - pad, *hi + pad};
}

void BreachSparklinePainter::paint(QPainter &p, const QSizeF &size) const
{
    const int n = int(values.size());
    const auto finiteCount =
        std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    // Fewer than two finite values draw nothing, not even the limit. This also ensures n is at
    // least 2, so x() below does not divide by zero.
    if (finiteCount < 2)
        return;
    const double w = size.width();
    const double h = size.height();
    const auto [lo, hi] = verticalRange();
    // Turns the scale over, as y grows downwards: the top of the range lands at kMargin and the
    // bottom at h - kMargin.
    const auto y = [&, lo = lo, hi = hi](double v) {
        return kMargin + (1 - (v - lo) / (hi - lo)) * (h - 2 * kMargin);
    };
    // Spreads by index over the full width: 5 values across 96 px sit at 0, 24, 48, 72 and 96.
    const auto x = [&](int k) { return k * w / (n - 1); };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (gridColor && gridColumns > 0) {
        QPen pen(*gridColor, 1);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // Inner lines only: 4 columns give 3 lines, none on the outer edges.
        for (int j = 1; j < gridColumns; ++j) {
            const double gx = j * w / gridColumns;
            p.drawLine(QPointF(gx, 0), QPointF(gx, h));
        }
    }

    // Runs of finite values; a gap breaks the line and its area.
    std::vector<std::pair<int, int>> runs;
    for (int k = 0; k < n;) {
        if (!std::isfinite(values[size_t(k)])) {
            ++k;
            continue;
        }
        int end = k;
        while (end + 1 < n && std::isfinite(values[size_t(end + 1)]))
            ++end;
        // A lone finite value between gaps has no line to draw and is left out. 1, 2, NaN, 5, NaN,
        // 7, 8 gives the runs (0, 1) and (5, 6).
        if (end > k)
            runs.emplace_back(k, end);
        k = end + 1;
    }
    // lineColor affects the line and its area only; the limit and the marker stay in color.
    const QColor trend = lineColor.value_or(color);
    const auto trace = [&](int first, int last) {
        QPainterPath path(QPointF(x(first), y(values[size_t(first)])));
        for (int k = first + 1; k <= last; ++k)
            path.lineTo(x(k), y(values[size_t(k)]));
        return path;
    };
    // Spans the full height of the chart instead of each area, so separate runs fade alike at the
    // same height.
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, withAlpha(trend, 0.15));
    fade.setColorAt(1, withAlpha(trend, 0));
    for (const auto &[first, last] : runs) {
        QPainterPath area = trace(first, last);
        area.lineTo(x(last), h);
        area.lineTo(x(first), h);
        area.closeSubpath();
        p.fillPath(area, fade);
    }
    QPen line(trend, 2);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    // Traced again as an open path: stroking the closed area would also draw its sides and base.
    for (const auto &[first, last] : runs)
        p.strokePath(trace(first, last), line);

    if (std::isfinite(limit)) {
        QPen dash(withAlpha(color, 0.7), 1.5);
        dash.setCapStyle(Qt::FlatCap);
        p.setPen(dash);
        const double ly = y(limit);
        // Dashes are 4 long with gaps of 3, the last cut at the right edge: at a width of 100 it
        // runs from 98 to 100.
        for (double dx = 0; dx < w; dx += kDashPeriod)
            p.drawLine(QPointF(dx, ly), QPointF(std::min(dx + kSparkDash, w), ly));
    }

    // The index is checked here as well, and a breach on a gap gets no marker because it has no
    // height to sit at.
    if (breachIndex && *breachIndex >= 0 && *breachIndex < n && std::isfinite(values[size_t(*breachIndex)])) {
        const QPointF at(x(*breachIndex), y(values[size_t(*breachIndex)]));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at, 3.0, 3.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(color, 0.5), 1));
        p.drawEllipse(at, 5.5, 5.5);
    }
    p.restore();
}

bool BreachSparklinePainter::shouldRepaint(const BreachSparklinePainter &old) const
{
    // A NaN limit is unequal to itself, so it repaints each time, as a NaN in the values does.
    return !(limit == old.limit) || color != old.color || breachIndex != old.breachIndex ||
           lineColor != old.lineColor || gridColor != old.gridColor || gridColumns != old.gridColumns ||
           !sameReals(values, old.values);
}

BreachSparkline::BreachSparkline(BreachSparklineProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("breach-sparkline"));
    hideFromAccessibility(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_props.height)));
}

void BreachSparkline::setProps(BreachSparklineProps props)
{
    // Taken before m_props is replaced, so that old and new can be compared.
    const BreachSparklinePainter before = painter();
    m_props = std::move(props);
    // Set on every call because the height is not part of the painter, and shouldRepaint would not
    // notice it.
    setFixedHeight(int(std::ceil(m_props.height)));
    if (painter().shouldRepaint(before))
        update();
}

BreachSparklinePainter BreachSparkline::painter() const
{
    // Filled by position, so this order must match the order of the painter's fields.
    return {m_props.values,    m_props.limit,     m_props.color,      m_props.breachIndex,
            m_props.lineColor, m_props.gridColor, m_props.gridColumns};
}

void BreachSparkline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    painter().paint(p, QSizeF(width(), m_props.height));
}

} // namespace vo

#include "moc_breach_sparkline.cpp"
