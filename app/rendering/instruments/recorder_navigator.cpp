/*
 * Draws a strip showing a recorder's wider time range with the current view as a brush, and turns
 * left-button drags on it into requests for another view. A press stores the pixel and window it
 * began with; each move computes a fresh window from that anchor, which goes out through
 * m_onWindow. The widget does not move its own brush: that follows when setPainter() brings a new
 * view. The overview line is cached, as building it walks every sample of a pen.
 */
#include "app/rendering/instruments/recorder_navigator.h"

#include "app/design_system/components/paint/solvane_paint.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

// Joins the view with the coverage, widens that to three times the view and cuts it to the domain.
// With the domain 0 to 1000, a view of 400 to 500 and no coverage, the missing 200 ms all go back:
// 200 to 500. With a floor of 300 just 100 fit there, and the rest goes forward: 300 to 600.
RecorderWindow recorderNavigatorExtent(const RecorderLayout &layout)
{
    const RecorderWindow full{layout.extentStartMs, layout.extentEndMs};
    if (!layout.domain)
        return full;
    const PanDomain &domain = *layout.domain;
    double lo = layout.viewStartMs;
    double hi = layout.viewEndMs;
    if (domain.coverage) {
        if (const auto first = domain.coverage->startMs())
            lo = std::min(lo, double(*first));
        if (const auto last = domain.coverage->endMs())
            hi = std::max(hi, double(*last));
    }
    const double need = 3 * (layout.viewEndMs - layout.viewStartMs);
    if (hi - lo < need) {
        const double extra = need - (hi - lo);
        // Back in time first, down to the floor; the rest forward.
        const double back = std::max(0.0, std::min(extra, lo - domain.floorMs));
        lo -= back;
        hi = std::min(domain.ceilingMs, hi + extra - back);
    }
    // The view or the coverage may reach past the domain; if the cut leaves nothing, the full
    // extent is used.
    lo = std::max(domain.floorMs, lo);
    hi = std::min(domain.ceilingMs, hi);
    if (lo < hi)
        return {lo, hi};
    return full;
}

namespace {

double xOf(const RecorderNavigatorDrag::Span &s, double ms, double width)
{
    const double full = s.extentEndMs - s.extentStartMs;
    return full > 0 ? (ms - s.extentStartMs) / full * width : 0;
}

} // namespace

// Edges are tested before the inside, and the start edge first, so on a narrow brush where both
// are in reach the start is dragged. A press on an edge or inside the brush asks for nothing until
// the mouse moves.
std::optional<RecorderWindow> RecorderNavigatorDrag::start(const Span &span, double x, double width)
{
    if (!(width > 0))
        width = 1;
    const double xs = xOf(span, span.viewStartMs, width);
    const double xe = xOf(span, span.viewEndMs, width);
    // update() measures from these, not from the previous event, so the steps of a long drag add
    // up no error.
    m_x = x;
    m_start = span.viewStartMs;
    m_end = span.viewEndMs;
    if (std::abs(x - xs) <= kRecorderNavigatorEdgePx)
        m_mode = Mode::startEdge;
    else if (std::abs(x - xe) <= kRecorderNavigatorEdgePx)
        m_mode = Mode::endEdge;
    else
        m_mode = Mode::move;
    if (m_mode != Mode::move || (x >= xs && x <= xe))
        return std::nullopt;
    // Outside the brush: centre the window on the pressed instant; a drag that
    // goes on moves the window from there.
    const double t = span.extentStartMs + x / width * (span.extentEndMs - span.extentStartMs);
    const double half = (span.viewEndMs - span.viewStartMs) / 2;
    m_start = t - half;
    m_end = t + half;
    return RecorderWindow{m_start, m_end};
}

std::optional<RecorderWindow> RecorderNavigatorDrag::update(const Span &span, double x, double width) const
{
    if (m_mode == Mode::none)
        return std::nullopt;
    if (!(width > 0))
        width = 1;
    const double d = (x - m_x) / width * (span.extentEndMs - span.extentStartMs);
    const double a = span.extentStartMs;
    const double b = span.extentEndMs;
    switch (m_mode) {
    case Mode::move: {
        const double w = m_end - m_start;
        // Meeting an end shifts the window instead of shortening it: 100 to 300 moved by -150 in
        // an extent from 0 becomes 0 to 200.
        RecorderWindow r{m_start + d, m_end + d};
        if (r.startMs < a)
            r = {a, a + w};
        if (r.endMs > b)
            r = {b - w, b};
        return r;
    }
    // A window already shorter than the minimum leaves the edge no room: it
    // then stays at the strip's end, so the request never leaves the strip.
    case Mode::startEdge:
        // The other edge stays put. The inner limit keeps the minimum length; the outer one is
        // applied last, so it wins when both cannot hold.
        return RecorderWindow{std::max(a, std::min(m_start + d, m_end - kRecorderNavigatorMinWindowMs)),
                              m_end};
    case Mode::endEdge:
        return RecorderWindow{m_start,
                              std::min(b, std::max(m_end + d, m_start + kRecorderNavigatorMinWindowMs))};
    case Mode::none:
        break;
    }
    return std::nullopt;
}

namespace {

// With no visible value pen the first pen stands in, even a hidden one; null comes back just for
// an empty list.
const RecorderSeries *overviewPen(const std::vector<RecorderSeries> &pens)
{
    for (const RecorderSeries &p : pens)
        if (p.visible && !p.isSetpoint)
            return &p;
    return pens.empty() ? nullptr : &pens.front();
}

std::optional<QPainterPath> overviewPath(const RecorderSeries &pen, double a, double b, const QSizeF &size,
                                         const Coverage *coverage)
{
    double lo = 0;
    double hi = 0;
    // Without both stored bounds the samples are walked, including those outside a to b, so the
    // height does not depend on the extent.
    if (pen.dataMin && pen.dataMax) {
        lo = *pen.dataMin;
        hi = *pen.dataMax;
    } else {
        lo = std::numeric_limits<double>::infinity();
        hi = -std::numeric_limits<double>::infinity();
        for (const RecorderPoint &pt : pen.points)
            if (std::isfinite(pt.value)) {
                lo = std::min(lo, pt.value);
                hi = std::max(hi, pt.value);
            }
    }
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return std::nullopt;
    // A flat pen would divide by zero below. hi is set before lo moves: a value of 5 gives 4 to 6
    // and a line at mid-height.
    if (hi <= lo) {
        hi = lo + 1;
        lo -= 1;
    }
    const double span = b - a;
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    bool down = false;
    qint64 prev = 0;
    for (const RecorderPoint &pt : pen.points) {
        const qint64 t = pt.timeMs;
        // A skipped sample also lifts the pen, so no line is drawn across it.
        if (!std::isfinite(pt.value) || double(t) < a || double(t) > b) {
            down = false;
            continue;
        }
        // Time not fetched between two samples breaks the line.
        if (down && coverage && prev < t && !coverage->covers(prev, t))
            down = false;
        // 3 px stay free above and below: in a strip 30 px high, lo lies at y = 27 and hi at 3.
        const QPointF at((double(t) - a) / span * w, h - 3 - (pt.value - lo) / (hi - lo) * (h - 6));
        if (down)
            path.lineTo(at);
        else
            path.moveTo(at);
        down = true;
        prev = t;
    }
    // Qt counts a path of a single move as empty, so a lone sample draws nothing.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

void NavigatorPainter::paint(QPainter &p, const QSizeF &size) const
{
    const double span = extentEndMs - extentStartMs;
    const double w = size.width();
    const double h = size.height();
    if (!(span > 0) || !(w > 2))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style.axis, style.hairline));
    p.setBrush(style.ground);
    p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 6, 6);

    if (cache && series) {
        RecorderNavOverviewCache &c = *cache;
        const std::optional<std::uint64_t> version =
            coverage ? std::optional<std::uint64_t>(coverage->version()) : std::nullopt;
        // A change in any of these rebuilds the path; builds == 0 forces the first build even if
        // the untouched fields happen to match. A result without a path is kept too and not
        // retried until a key changes.
        if (c.builds == 0 || c.pens != series || c.extentStartMs != extentStartMs ||
            c.extentEndMs != extentEndMs || c.size != size || c.coverageVersion != version) {
            const RecorderSeries *pen = overviewPen(*series);
            c.pens = series;
            c.extentStartMs = extentStartMs;
            c.extentEndMs = extentEndMs;
            c.size = size;
            c.coverageVersion = version;
            c.path =
                pen ? overviewPath(*pen, extentStartMs, extentEndMs, size, coverage.get()) : std::nullopt;
            c.color = pen ? pen->color : QColor();
            ++c.builds;
        }
        if (c.path) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(c.color, 0.5), 1));
            p.drawPath(*c.path);
        }
    }

    double x1 = (viewStartMs - extentStartMs) / span * w;
    double x2 = (viewEndMs - extentStartMs) / span * w;
    if (x2 - x1 < kRecorderNavigatorMinBrushPx) {
        // A strip narrower than the brush: the brush starts at its left end.
        x1 = clampSafe((x1 + x2) / 2 - kRecorderNavigatorMinBrushPx / 2, 0, w - kRecorderNavigatorMinBrushPx);
        x2 = x1 + kRecorderNavigatorMinBrushPx;
    }
    p.setPen(QPen(withAlpha(style.accent, 0.7), 1.5));
    p.setBrush(withAlpha(style.accent, 0.14));
    p.drawRect(QRectF(QPointF(x1, 0), QPointF(x2, h)));
    p.setPen(Qt::NoPen);
    p.setBrush(style.accent);
    for (const double x : {x1, x2})
        p.drawRect(QRectF(QPointF(x - 1, 0.25 * h), QPointF(x + 1, 0.75 * h)));
    p.restore();
}

bool NavigatorPainter::shouldRepaint(const NavigatorPainter &old) const
{
    // NaN never compares equal, so it repaints. The style counts: a theme
    // switch must not keep the old colours.
    return !(viewStartMs == old.viewStartMs) || !(viewEndMs == old.viewEndMs) ||
           !(extentStartMs == old.extentStartMs) || !(extentEndMs == old.extentEndMs) ||
           series != old.series || !(style == old.style);
}

RecorderNavigator::RecorderNavigator(QWidget *parent) : Themed<QWidget>(parent)
{
    setObjectName(QStringLiteral("solvane-recorder-navigator"));
    // The rounded ground leaves the corners unpainted, so Qt has to fill the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void RecorderNavigator::setPainter(NavigatorPainter painter)
{
    // Compared before the old painter is replaced. The existing cache is carried over in place of
    // any the new painter brings, so a mere view change does not rebuild the overview path.
    const bool repaint = painter.shouldRepaint(m_painter);
    painter.cache = m_painter.cache ? m_painter.cache : std::make_shared<RecorderNavOverviewCache>();
    m_painter = std::move(painter);
    if (repaint)
        update();
}

RecorderNavigatorDrag::Span RecorderNavigator::span() const
{
    return {m_painter.extentStartMs, m_painter.extentEndMs, m_painter.viewStartMs, m_painter.viewEndMs};
}

void RecorderNavigator::request(const std::optional<RecorderWindow> &w)
{
    if (w && m_onWindow)
        m_onWindow(w->startMs, w->endMs);
}

void RecorderNavigator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()));
}

void RecorderNavigator::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    e->accept();
    request(m_drag.start(span(), e->position().x(), width()));
}

void RecorderNavigator::mouseMoveEvent(QMouseEvent *e)
{
    e->accept();
    // buttons() gives the buttons held during the move; button() names none for move events.
    if (e->buttons() & Qt::LeftButton)
        request(m_drag.update(span(), e->position().x(), width()));
}

void RecorderNavigator::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    m_drag.end();
}

} // namespace vo
