#include "app/rendering/instruments/recorder_trace_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Whether one coverage run holds each pair of consecutive samples. Samples come
// in time order, so the run found for the last pair is tried first.
class PairCover {
public:
    explicit PairCover(const std::vector<CoverageRun> &runs) : m_runs(runs) {}

    bool covers(qint64 a, qint64 b)
    {
        if (a >= b)
            return true;
        const auto n = std::ptrdiff_t(m_runs.size());
        const bool hit = m_k >= -1 && (m_k < 0 || m_runs[std::size_t(m_k)].startMs <= a) &&
                         (m_k + 1 >= n || m_runs[std::size_t(m_k + 1)].startMs > a);
        if (!hit) {
            const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), a,
                                             [](qint64 v, const CoverageRun &r) { return v < r.startMs; });
            m_k = std::ptrdiff_t(it - m_runs.begin()) - 1;
        }
        return m_k >= 0 && m_runs[std::size_t(m_k)].endMs >= b;
    }

private:
    const std::vector<CoverageRun> &m_runs;
    std::ptrdiff_t m_k = -2; // index of the last run starting at or before a; -1 none, -2 unknown
};

double clampInto(double v, const NiceScale &s)
{
    return std::clamp(v, s.min, s.max);
}

// The rest of an open column's run from sample `i`: the samples after it that
// are in time order, before `endMs` and hold values, with their extremes
// taken into the column's (the first of equal ones kept). Returns the index
// past the run. Whole blocks are read from their summaries. Kept out of line,
// so that the sample-by-sample walk around it stays tight.
[[gnu::noinline]] std::size_t extendColumnRun(std::span<const RecorderPoint> pts, std::size_t i, qint64 endMs,
                                              std::span<const RecorderBlock> blocks, double &vMin,
                                              std::size_t &iMin, double &vMax, std::size_t &iMax)
{
    // First where the run ends, then its extremes while the samples are in cache.
    qint64 prev = pts[i].timeMs;
    std::size_t j = i + 1;
    const RecorderPoint *data = pts.data();
    const std::size_t n = pts.size();
    const auto runs = [&](std::size_t k) {
        return data[k].timeMs < endMs && data[k].timeMs >= prev && data[k].value == data[k].value;
    };
    const auto extremes = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const double w = data[k].value;
            if (w < vMin) {
                vMin = w;
                iMin = k;
            }
            if (w > vMax) {
                vMax = w;
                iMax = k;
            }
        }
    };
    while (j < n && runs(j) && (blocks.empty() || j % kRecorderBlockSize != 0)) {
        prev = data[j].timeMs;
        ++j;
    }
    extremes(i + 1, j);
    if (!blocks.empty() && j % kRecorderBlockSize == 0) {
        // Whole blocks that the run holds: their times in order, below the
        // column's end, and values only, taken in sample order.
        for (std::size_t b = j / kRecorderBlockSize; b < blocks.size(); ++b) {
            const RecorderBlock &r = blocks[b];
            if (!r.plain || r.firstMs < prev || r.lastMs >= endMs)
                break;
            if (r.lo < vMin) {
                vMin = r.lo;
                iMin = j + r.loAt;
            }
            if (r.hi > vMax) {
                vMax = r.hi;
                iMax = j + r.hiAt;
            }
            prev = r.lastMs;
            j += kRecorderBlockSize;
        }
        const std::size_t from = j;
        while (j < n && runs(j)) {
            prev = data[j].timeMs;
            ++j;
        }
        extremes(from, j);
    }
    return j;
}

} // namespace

std::optional<double> recorderSetpointAt(std::span<const RecorderPoint> samples, double t)
{
    // B: the first finite sample after t; A: the last finite one at or before it.
    const auto after =
        std::upper_bound(samples.begin(), samples.end(), t,
                         [](double v, const RecorderPoint &p) { return v < double(p.timeMs); });
    const RecorderPoint *a = nullptr;
    const RecorderPoint *b = nullptr;
    for (auto it = after; it != samples.end(); ++it)
        if (std::isfinite(it->value)) {
            b = &*it;
            break;
        }
    for (auto it = after; it != samples.begin();) {
        --it;
        if (std::isfinite(it->value)) {
            a = &*it;
            break;
        }
    }
    if (!a)
        return b ? std::optional<double>(b->value) : std::nullopt;
    if (!b)
        return a->value;
    if (b->timeMs > a->timeMs) {
        const double f = (t - double(a->timeMs)) / double(b->timeMs - a->timeMs);
        return a->value + (b->value - a->value) * f;
    }
    return a->value;
}

void recorderTrace(std::span<const RecorderPoint> pts, RecorderTraceField field, bool band,
                   const RecorderLayout &layout, const NiceScale &scale, double dpr, const Coverage *coverage,
                   bool thin, std::vector<QPolygonF> &out, std::span<const RecorderBlock> blocks)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double left = layout.plot.left();
    const double kx = layout.plot.width() / (layout.viewEndMs - layout.viewStartMs);
    const double vs = layout.viewStartMs;
    const double bottom = layout.plot.bottom();
    const double ky = layout.plot.height() / (scale.max - scale.min);
    const int columns = int(std::ceil(layout.plot.width() * dpr));
    const auto valueOf = [&](const RecorderPoint &p) {
        if (band && !(p.min < p.max))
            return kNaN;
        return field == RecorderTraceField::value ? p.value
               : field == RecorderTraceField::min ? p.min
                                                  : p.max;
    };
    const auto xOf = [&](const RecorderPoint &p) { return left + (double(p.timeMs) - vs) * kx; };
    const auto yOf = [&](double v) { return bottom - (clampInto(v, scale) - scale.min) * ky; };

    std::optional<PairCover> cover;
    if (coverage)
        cover.emplace(coverage->runs());
    QPolygonF cur;
    const auto endSegment = [&] {
        if (!cur.isEmpty()) {
            out.push_back(std::move(cur));
            cur = QPolygonF();
        }
    };
    const auto push = [&](std::size_t i) { cur.append(QPointF(xOf(pts[i]), yOf(valueOf(pts[i])))); };

    // The open column: its first, lowest, highest and last sample.
    bool open = false;
    int col = 0;
    std::size_t iFirst = 0, iMin = 0, iMax = 0, iLast = 0;
    double vMin = 0, vMax = 0;
    const auto flush = [&] {
        if (!open)
            return;
        std::size_t idx[4] = {iFirst, iMin, iMax, iLast};
        std::sort(idx, idx + 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || idx[k] != idx[k - 1])
                push(idx[k]);
        open = false;
    };

    const bool fast = thin && !band && field == RecorderTraceField::value && !cover;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const RecorderPoint &p = pts[i];
        if (cover && i > 0 && !cover->covers(pts[i - 1].timeMs, p.timeMs)) {
            flush();
            endSegment();
        }
        const double v = valueOf(p);
        if (!std::isfinite(v)) {
            flush();
            endSegment();
            continue;
        }
        if (!thin) {
            push(i);
            continue;
        }
        // Everything left or right of the plot shares one column on each side.
        const double cx = (xOf(p) - left) * dpr;
        const int c = cx < 0 ? -1 : cx >= columns ? columns : int(cx);
        if (open && c == col) {
            if (v < vMin) {
                vMin = v;
                iMin = i;
            }
            if (v > vMax) {
                vMax = v;
                iMax = i;
            }
            iLast = i;
        } else {
            flush();
            open = true;
            col = c;
            iFirst = iMin = iMax = iLast = i;
            vMin = vMax = v;
        }
        // The rest of the column in a tight loop while the samples stay in time
        // order, hold values and need no coverage test; anything else goes
        // back to the sample-by-sample walk above.
        if (fast) {
            const double tEnd = c < 0          ? vs
                                : c >= columns ? std::numeric_limits<double>::infinity()
                                               : vs + (double(c + 1) / dpr) / kx;
            const qint64 endMs = c >= columns ? std::numeric_limits<qint64>::max() : qint64(std::ceil(tEnd));
            const std::size_t j = extendColumnRun(pts, i, endMs, blocks, vMin, iMin, vMax, iMax);
            if (j > i + 1) {
                iLast = j - 1;
                i = j - 1;
            }
        }
    }
    flush();
    endSegment();
}

void RecorderTraceCache::update(const RecorderPens &pens, std::size_t primary, const RecorderLayout &l,
                                double dpr)
{
    const Coverage *coverage = l.domain && l.domain->coverage ? l.domain->coverage.get() : nullptr;
    Key key{pens.get(),
            l.viewStartMs,
            l.viewEndMs,
            l.plot,
            l.leftScale,
            l.rightScale,
            dpr,
            coverage,
            coverage ? coverage->version() : 0,
            l.domain.has_value()};
    if (m_key && *m_key == key)
        return;
    m_key = key;
    ++m_builds;
    m_traces.assign(pens ? pens->size() : 0, RecorderPenTrace{});
    m_setpoint.clear();
    m_ribbon.clear();
    if (!pens)
        return;
    // Without a coverage object every pair counts as covered.
    for (std::size_t i = 0; i < pens->size(); ++i) {
        const RecorderSeries &pen = (*pens)[i];
        const auto &scale = pen.rightAxis ? l.rightScale : l.leftScale;
        if (!pen.visible || pen.isSetpoint || !scale)
            continue;
        RecorderPenTrace &t = m_traces[i];
        t.drawn = true;
        const auto pts = pen.points.span();
        // The runs only serve a thinned walk that needs no coverage test.
        const auto blocks = m_thin && !coverage ? pen.points.blocks() : std::span<const RecorderBlock>();
        recorderTrace(pts, RecorderTraceField::value, false, l, *scale, dpr, coverage, m_thin, t.segments,
                      blocks);
        std::size_t vertices = 0;
        for (const QPolygonF &s : t.segments)
            vertices += std::size_t(s.size());
        t.dense = double(vertices) * 2 >= l.plot.width() * dpr;
        if (t.dense) {
            t.line = recorderColumnSpans(t.segments, l.plot, dpr, i == primary ? 2.5 : 1.6);
            if (i == primary) {
                t.glow = recorderColumnSpans(t.segments, l.plot, dpr, 6.5);
                t.area = recorderColumnSpans(t.segments, l.plot, dpr, 0);
            }
        }
        if (pen.hasRibbon) {
            std::vector<QPolygonF> upper, lower;
            recorderTrace(pts, RecorderTraceField::max, true, l, *scale, dpr, coverage, m_thin, upper);
            recorderTrace(pts, RecorderTraceField::min, true, l, *scale, dpr, coverage, m_thin, lower);
            // Both edges break at the same samples, so they pair up band by band.
            for (std::size_t k = 0; k < upper.size() && k < lower.size(); ++k) {
                QPolygonF outline = upper[k];
                outline.reserve(upper[k].size() + lower[k].size());
                for (auto it = lower[k].crbegin(); it != lower[k].crend(); ++it)
                    outline.append(*it);
                t.envelopes.push_back(std::move(outline));
            }
        }
    }

    // The primary pen's setpoint line and deviation ribbon.
    if (primary >= pens->size())
        return;
    const RecorderSeries &pen = (*pens)[primary];
    const auto &scaleOpt = pen.rightAxis ? l.rightScale : l.leftScale;
    if (!scaleOpt)
        return;
    const NiceScale &scale = *scaleOpt;
    const bool hasSamples = pen.setpointSamples && !pen.setpointSamples->empty();
    if (hasSamples)
        recorderTrace(pen.setpointSamples->span(), RecorderTraceField::value, false, l, scale, dpr, nullptr,
                      m_thin, m_setpoint);
    const bool fixedSetpoint = pen.setpoint && std::isfinite(*pen.setpoint);
    if (!hasSamples && !fixedSetpoint)
        return;
    const double tolerance =
        std::abs(pen.deadband && *pen.deadband > 0 ? *pen.deadband : 0.06 * (scale.max - scale.min));
    if (!(tolerance > 0))
        return;
    struct Edge {
        double x, yv, ysp, dev;
    };
    std::optional<Edge> anchor, pending;
    const auto quad = [&](const Edge &a, const Edge &b) {
        const double w = std::clamp(((a.dev + b.dev) / 2) / tolerance, 0.0, 1.0);
        QPolygonF q;
        q << QPointF(a.x, a.yv) << QPointF(b.x, b.yv) << QPointF(b.x, b.ysp) << QPointF(a.x, a.ysp);
        m_ribbon.push_back({std::move(q), w});
    };
    const double minStep = m_thin ? 1.0 / dpr : 0.0;
    for (const RecorderPoint &p : pen.points) {
        std::optional<double> sp;
        if (p.hasValue())
            sp =
                hasSamples ? recorderSetpointAt(pen.setpointSamples->span(), double(p.timeMs)) : pen.setpoint;
        if (!p.hasValue() || !sp || !std::isfinite(*sp)) {
            if (anchor && pending)
                quad(*anchor, *pending);
            anchor.reset();
            pending.reset();
            continue;
        }
        const Edge e{l.xOfMs(double(p.timeMs)), l.yOf(clampInto(p.value, scale), scale),
                     l.yOf(clampInto(*sp, scale), scale), std::abs(p.value - *sp)};
        if (!anchor) {
            anchor = e;
            continue;
        }
        // Thinned: one quad per device pixel of width at most.
        if (e.x - anchor->x >= minStep) {
            quad(*anchor, e);
            anchor = e;
            pending.reset();
        } else {
            pending = e;
        }
    }
    if (anchor && pending)
        quad(*anchor, *pending);
}

} // namespace vo
