/*
 * Turns a health timeline into heartbeat shapes and draws them over a flat baseline, with optional
 * blurred halos, a dot grid and a live end. paint() asks computeStamps where beats belong and
 * complexPath for their outlines, then layers grid, halos, strokes and dot in that order; a
 * translucent track is first drawn opaque into a layer. KardelTraceImage keeps the result until
 * shouldRepaint, the size or the pixel ratio says otherwise. KardelSweepFrame cuts a faded strip
 * out of such an image by weighting its pixels. Geometry is in logical pixels and is converted to
 * device pixels only where images are sized or indexed.
 */
#include "app/design_system/components/instruments/kardel_trace_painter.h"

#include "app/design_system/art/blur.h"
#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kMergeWithinPx = 32;
constexpr double kWideHaloSigma = 16;
constexpr double kNarrowHaloSigma = 8;
constexpr double kWideHaloAlpha = 0.12;
constexpr double kNarrowHaloAlpha = 0.3;
constexpr double kHaloWorkingSigma = 4; // px of blur at the halo's working resolution
constexpr double kLiveDotRadius = 3;
// The live beat ends this far from the right edge, which is exactly the dot's diameter, so the
// beat stops where the dot begins.
constexpr double kLiveInset = 6;
constexpr double kGridStep = 16;
constexpr double kGridOffset = 8;
constexpr double kGridDotRadius = 1;

// Puts levels in order of badness so that a worsening is a plain numeric rise. Unknown ranks with
// healthy: going from unknown to healthy stamps nothing, going from unknown to warning does.
int rankOf(HealthSampleLevel level)
{
    switch (level) {
    case HealthSampleLevel::alarm:
        return 2;
    case HealthSampleLevel::warning:
        return 1;
    case HealthSampleLevel::healthy:
    case HealthSampleLevel::unknown:
        return 0;
    }
    return 0;
}

QPen strokePen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Replaces the colour's own alpha rather than multiplying it. The clamp matters for halos, whose
// alpha is scaled by a caller's factor and could leave the 0 to 1 range.
QColor atAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

struct StampBeat {
    QPainterPath path;
    TraceStampSeverity severity;
};

// Strokes the paths at one halo alpha into a transparent image covering the
// painter's device, blurs it, and draws it. The halo is drawn at a reduced
// resolution where the blur is a few pixels wide: a blurred stroke has no
// detail to lose, and a full-resolution blur of a wide trace costs far more.
void paintHalo(QPainter &p, const std::vector<std::pair<const QPainterPath *, QColor>> &paths, double width,
               double sigma, double alpha)
{
    QPaintDevice *device = p.device();
    if (!device || paths.empty())
        return;
    const qreal dpr = device->devicePixelRatioF();
    // An image reports its size in device pixels, a widget in logical ones.
    const bool image = device->devType() == QInternal::Image;
    const double logicalW = image ? device->width() / dpr : device->width();
    const double logicalH = image ? device->height() / dpr : device->height();
    // A 16 px sigma gives a scale of 0.25 and an 8 px one 0.5, so both blur by 4 working pixels.
    // The pixel ratio caps the scale, so the halo is never finer than the device.
    const double scale = std::min(dpr, kHaloWorkingSigma / sigma); // working pixels per logical px
    QImage halo(std::max(1, int(std::ceil(logicalW * scale))), std::max(1, int(std::ceil(logicalH * scale))),
                QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        QPainter hp(&halo);
        hp.setRenderHint(QPainter::Antialiasing);
        // The painter's own transform applies first and the reduction second, which puts the
        // strokes where they fall on the device, only smaller.
        hp.setTransform(p.transform() * QTransform::fromScale(scale, scale));
        for (const auto &[path, color] : paths) {
            hp.setPen(strokePen(atAlpha(color, alpha), width));
            hp.drawPath(*path);
        }
    }
    art::gaussianBlur(halo, sigma * scale);
    p.save();
    // The halo image already contains the painter's transform and starts at the device's origin;
    // drawing it under that transform would move it twice.
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target size comes from the rounded-up image, not from the logical size, so the halo is
    // scaled back by exactly the factor it was drawn with.
    p.drawImage(QRectF(0, 0, halo.width() / scale, halo.height() / scale), halo);
    p.restore();
}

} // namespace

QString debugText(HealthSampleLevel level)
{
    switch (level) {
    case HealthSampleLevel::alarm:
        return QStringLiteral("HealthSampleLevel.alarm");
    case HealthSampleLevel::warning:
        return QStringLiteral("HealthSampleLevel.warning");
    case HealthSampleLevel::healthy:
        return QStringLiteral("HealthSampleLevel.healthy");
    case HealthSampleLevel::unknown:
        return QStringLiteral("HealthSampleLevel.unknown");
    }
    return {};
}

QString debugText(TraceStampSeverity severity)
{
    return severity == TraceStampSeverity::alarm ? QStringLiteral("TraceStampSeverity.alarm")
                                                 : QStringLiteral("TraceStampSeverity.warning");
}

size_t qHash(const TraceStamp &stamp, size_t seed)
{
    return qHashMulti(seed, stamp.position, int(stamp.severity));
}

// rgba() keeps 8 bits per channel, so palettes with finer differences can share a hash; operator==
// still tells them apart.
size_t qHash(const KardelTracePalette &p, size_t seed)
{
    return qHashMulti(seed, p.line.rgba(), p.core.rgba(), p.alarmStamp.rgba(), p.warningStamp.rgba(),
                      p.liveDot.rgba(), p.muted.rgba());
}

// Every field that paint() reads has to be compared here, because the image cache keeps its old
// pixels when this returns false. A timeline changed in place behind the same pointer would go
// unnoticed.
bool KardelTracePainter::shouldRepaint(const KardelTracePainter &old) const
{
    return samples != old.samples || from != old.from || to != old.to || !(palette == old.palette) ||
           live != old.live || alarmMix != old.alarmMix || trackOpacity != old.trackOpacity ||
           frozen != old.frozen || glow != old.glow || haloOpacityScale != old.haloOpacityScale ||
           coreOnly != old.coreOnly || complexWidth != old.complexWidth || paperGrid != old.paperGrid ||
           strokeWidth != old.strokeWidth;
}

std::vector<TraceStamp> KardelTracePainter::computeStamps(const std::vector<HealthSample> &samples,
                                                          const QDateTime &from, const QDateTime &to,
                                                          double width)
{
    std::vector<TraceStamp> stamps;
    if (!from.isValid() || !to.isValid())
        return stamps;
    const qint64 spanMs = from.msecsTo(to);
    if (spanMs <= 0 || samples.size() < 2)
        return stamps;
    // Starts at 1 because a stamp needs a level to rise from: the first sample never gets one,
    // even at alarm. Healthy, warning, alarm gives two stamps; alarm, warning, alarm gives one.
    for (size_t i = 1; i < samples.size(); ++i) {
        const int rank = rankOf(samples[i].level);
        if (rank <= rankOf(samples[i - 1].level))
            continue;
        // A rise 6 hours into a 24 hour window lands at 0.25. Rises outside the window are not
        // dropped but pinned to the nearer end.
        const double position = std::clamp(double(from.msecsTo(samples[i].at)) / double(spanMs), 0.0, 1.0);
        stamps.push_back({position, rank == 2 ? TraceStampSeverity::alarm : TraceStampSeverity::warning});
    }
    // Merging needs a pixel width to turn the distance into a fraction; without a positive one
    // (NaN included) the unmerged stamps are returned.
    if (stamps.empty() || !(width > 0))
        return stamps;

    // On a trace 640 px wide this is 0.05.
    const double within = kMergeWithinPx / width;
    std::vector<TraceStamp> merged;
    size_t groupStart = 0;
    // Reduces the stamps in [begin, end) to one. The range is never empty and its worst severity
    // is taken from its own members, so the loop always finds a stamp to keep.
    auto close = [&](size_t begin, size_t end) {
        const bool anyAlarm =
            std::any_of(stamps.begin() + begin, stamps.begin() + end,
                        [](const TraceStamp &s) { return s.severity == TraceStampSeverity::alarm; });
        const TraceStampSeverity worst = anyAlarm ? TraceStampSeverity::alarm : TraceStampSeverity::warning;
        for (size_t k = begin; k < end; ++k) {
            if (stamps[k].severity == worst) {
                merged.push_back({stamps[k].position, worst});
                return;
            }
        }
    };
    for (size_t i = 1; i < stamps.size(); ++i) {
        // Measured from the previous stamp, not from the group's first, so groups can grow long:
        // with a limit of 0.05, stamps at 0.10, 0.14 and 0.18 form one group although its ends are
        // 0.08 apart.
        if (stamps[i].position - stamps[i - 1].position < within)
            continue;
        close(groupStart, i);
        groupStart = i;
    }
    // The last group has no later gap to end it, so it is closed here.
    close(groupStart, stamps.size());
    return merged;
}

double KardelTracePainter::complexY(double t)
{
    // The same heartbeat as the decorative line, so the two read alike.
    return KardelLinePainter::ecg(t);
}

QPainterPath KardelTracePainter::complexPath(double x0, double width, double baseY, double amplitude)
{
    // About one segment per pixel within the limits: a 48 px beat has 48 segments and 49 points.
    // Non-finite widths are caught first because converting them to int is undefined.
    const int n = std::isfinite(width) ? int(std::clamp(width, 24.0, 400.0)) : 24;
    QPainterPath path;
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        const QPointF point(x0 + width * t, baseY - complexY(t) * amplitude);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

void KardelTracePainter::paint(QPainter &p, const QSizeF &size) const
{
    const double W = size.width();
    const double H = size.height();
    if (!(W > 0) || !(H > 0))
        return;

    if (trackOpacity < 1) {
        // The whole drawing composited once at the track's opacity.
        QPaintDevice *device = p.device();
        const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
        // The 48 px margin is three times the wide halo's sigma, so the glow outside the box fits
        // in the layer.
        const QRectF bounds = p.transform().mapRect(QRectF(QPointF(0, 0), size)).adjusted(-48, -48, 48, 48);
        QImage layer(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            // Shifts the transformed drawing so that the top left of its bounds falls on the
            // layer's origin.
            lp.setTransform(p.transform() * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
            KardelTracePainter opaque = *this;
            // Sends the nested paint() past this branch; with the old opacity it would call itself
            // without end.
            opaque.trackOpacity = 1;
            opaque.paint(lp, size);
        }
        p.save();
        // The bounds are already transformed, so the layer is placed without the painter's
        // transform.
        p.resetTransform();
        p.setOpacity(p.opacity() * std::max(0.0, trackOpacity));
        p.drawImage(bounds.topLeft(), layer);
        p.restore();
        return;
    }

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = H / 2;
    const double amp = mid - 4;
    const double mix = std::clamp(alarmMix, 0.0, 1.0);
    const QColor lineColor = mixColor(palette.line, palette.muted, mix);
    const QColor coreColor = mixColor(palette.core, palette.muted, mix);
    // The line blends gradually towards muted, but beats keep their severity colour until the mix
    // is practically complete and then switch at once.
    const bool fullyMuted = alarmMix >= 0.999;
    auto stampColor = [&](TraceStampSeverity s) {
        if (fullyMuted)
            return palette.muted;
        return s == TraceStampSeverity::alarm ? palette.alarmStamp : palette.warningStamp;
    };

    std::vector<QPainterPath> mainPaths;
    QPainterPath baseline;
    baseline.moveTo(0, mid);
    baseline.lineTo(W, mid);
    mainPaths.push_back(baseline);
    std::vector<StampBeat> beats;
    // A frozen trace is left with the baseline alone.
    if (!frozen) {
        static const std::vector<HealthSample> none;
        for (const TraceStamp &s : computeStamps(samples ? *samples : none, from, to, W)) {
            const double a = (s.severity == TraceStampSeverity::alarm ? 0.9 : 0.55) * amp;
            // Centres the beat on its stamp: at 0.25 of a 400 px trace a 48 px beat runs from 76
            // to 124. A stamp at 0 or 1 has half its beat outside the box.
            beats.push_back(
                {complexPath(s.position * W - complexWidth / 2, complexWidth, mid, a), s.severity});
        }
        // On a 400 px trace with a 48 px beat this runs from 346 to 394. It joins the main paths,
        // so it takes the line's colour and not a severity's.
        if (live)
            mainPaths.push_back(complexPath(W - complexWidth - kLiveInset, complexWidth, mid, 0.9 * amp));
    }

    if (paperGrid && !coreOnly) {
        p.setPen(Qt::NoPen);
        p.setBrush(*paperGrid);
        for (double x = kGridOffset; x < W; x += kGridStep) {
            for (double y = kGridOffset; y < H; y += kGridStep)
                p.drawEllipse(QPointF(x, y), kGridDotRadius, kGridDotRadius);
        }
        p.setBrush(Qt::NoBrush);
    }

    if (glow && !coreOnly) {
        // Holds pointers into mainPaths and beats, so neither vector may grow or shrink until both
        // halos are drawn.
        std::vector<std::pair<const QPainterPath *, QColor>> haloPaths;
        for (const QPainterPath &path : mainPaths)
            haloPaths.emplace_back(&path, lineColor);
        for (const StampBeat &b : beats)
            haloPaths.emplace_back(&b.path, stampColor(b.severity));
        paintHalo(p, haloPaths, strokeWidth, kWideHaloSigma, kWideHaloAlpha * haloOpacityScale);
        paintHalo(p, haloPaths, strokeWidth, kNarrowHaloSigma, kNarrowHaloAlpha * haloOpacityScale);
    }

    p.setBrush(Qt::NoBrush);
    // Under a glow the line takes the core colour and leaves the line colour to the halos around
    // it.
    p.setPen(strokePen(glow || coreOnly ? coreColor : lineColor, strokeWidth));
    for (const QPainterPath &path : mainPaths)
        p.drawPath(path);
    // Beats come after the baseline so that their severity colour covers it where they cross.
    for (const StampBeat &b : beats) {
        p.setPen(strokePen(stampColor(b.severity), strokeWidth));
        p.drawPath(b.path);
    }

    if (live && !frozen && !coreOnly) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.liveDot);
        p.drawEllipse(QPointF(W - kLiveDotRadius, mid), kLiveDotRadius, kLiveDotRadius);
    }
    p.restore();
}

// The returned reference is to the cached image itself: the next render() or clear() changes what
// it shows.
const QImage &KardelTraceImage::render(const KardelTracePainter &painter, const QSizeF &size, qreal dpr)
{
    if (m_for && !painter.shouldRepaint(*m_for) && m_size == size && m_dpr == dpr && !m_image.isNull())
        return m_image;
    // The copy also shares ownership of the timeline. That keeps its address from being reused by
    // a new timeline, which the identity comparison would take for the old one.
    m_for = painter;
    m_size = size;
    m_dpr = dpr;
    ++m_renders;
    const QSizeF full(size.width(), size.height() + 2 * m_bleed);
    m_image = QImage(std::max(1, int(std::ceil(full.width() * dpr))),
                     std::max(1, int(std::ceil(full.height() * dpr))), QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(dpr);
    m_image.fill(Qt::transparent);
    QPainter p(&m_image);
    // Moves the trace's top edge below the upper bleed, so halos have room on both sides.
    p.translate(0, m_bleed);
    painter.paint(p, size);
    return m_image;
}

// Forgetting the inputs forces the next render() to draw even if it gets equal ones. The render
// count carries on.
void KardelTraceImage::clear()
{
    m_for.reset();
    m_image = QImage();
}

double KardelSweepFrame::render(const QImage &core, double width, double t)
{
    const qreal dpr = core.devicePixelRatio();
    const double W = width;
    const double centre = t * W;
    const double left = std::clamp(centre - kHalfWindow, 0.0, W);
    const double right = std::clamp(centre + kHalfWindow, 0.0, W);
    const int x0 = std::clamp(int(std::floor(left * dpr)), 0, std::max(0, core.width() - 1));
    // The extra column makes up for rounding the left edge down. At ratio 2, width 400 and t 0.5
    // the window is 176 to 224, so x0 is 352 and the strip 97 columns wide.
    const int pw = std::max(1, std::min(int(std::ceil((right - left) * dpr)) + 1, core.width() - x0));
    const int ph = std::max(1, core.height());
    // The strip's memory is reused from frame to frame and only replaced when its size changes, as
    // it does where the window is cut off at the trace's ends.
    if (m_strip.width() != pw || m_strip.height() != ph || m_strip.devicePixelRatio() != dpr) {
        m_strip = QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
        m_strip.setDevicePixelRatio(dpr);
    }
    // The loop below reads pixels as premultiplied 32-bit values, so an image in another format
    // yields an empty strip.
    if (!(W > 0) || right <= left || core.isNull() || core.format() != QImage::Format_ARGB32_Premultiplied) {
        m_strip.fill(Qt::transparent);
        return left;
    }
    // The mask: transparent, 0x59 at t·W, transparent, with the outer stops at
    // t·W ∓ 24 (clamped to the trace), linear in between. Applied by hand, one
    // weight per column: a painter would split the few rows into threads and
    // spend more on that than on the work.
    const double a = std::clamp(centre - kHalfWindow, 0.0, W);
    const double m = std::clamp(centre, 0.0, W);
    const double b = std::clamp(centre + kHalfWindow, 0.0, W);
    m_weights.resize(size_t(pw));
    for (int i = 0; i < pw; ++i) {
        // The logical position of the column's centre.
        const double x = (x0 + i + 0.5) / dpr;
        double w = 0;
        if (x >= a && x < m)
            w = m > a ? (x - a) / (m - a) : 1;
        else if (x >= m && x <= b)
            w = b > m ? (b - x) / (b - m) : 1;
        // Fixed point with 256 as full strength: the peak becomes 89, and a column halfway down
        // the slope 45.
        m_weights[size_t(i)] = uint(std::lround(std::clamp(w, 0.0, 1.0) * 0x59 * 256 / 255));
    }
    for (int y = 0; y < ph; ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(core.constScanLine(y)) + x0;
        auto *dst = reinterpret_cast<QRgb *>(m_strip.scanLine(y));
        for (int i = 0; i < pw; ++i) {
            const QRgb px = src[i];
            const uint k = m_weights[size_t(i)];
            if (px == 0 || k == 0) {
                dst[i] = 0;
                continue;
            }
            // All four channels take the same weight because the pixels are premultiplied; scaling
            // alpha alone would leave colours larger than their alpha. An alpha of 255 at the peak
            // becomes 88.
            dst[i] = qRgba((qRed(px) * k) >> 8, (qGreen(px) * k) >> 8, (qBlue(px) * k) >> 8,
                           (qAlpha(px) * k) >> 8);
        }
    }
    // The strip's first column is x0, so its position is returned and not the unrounded left edge,
    // which can be off by a fraction of a device pixel.
    return x0 / dpr;
}

} // namespace vo
