/*
 * Draws a horizontal band that maps a reading's domain onto pixels, with segments, boundary marks,
 * a pointer and arrows for values beyond the ends, and places the labels of its limits.
 * InstrumentBand keeps the latest reading and glides the shown value towards it; on each paint it
 * builds an InstrumentBandPainter from reading, themed geometry and palette, which works out the
 * shapes and draws them. The painter holds two numbers: display moves the pointer, while value
 * decides which marks survive and whether an end arrow shows. InstrumentMarkLabels works from a
 * reading of its own and drops labels that would collide.
 */
#include "app/design_system/components/instruments/instrument_band.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr std::chrono::milliseconds kGlide{250};
constexpr double kCaretWidth = 6;
// Boundary marks nearer to each other than this are thinned out in markXs(), except for the two
// edges of the active segment.
constexpr double kMinMarkGap = 3;
constexpr std::size_t kMaxMarks = 6;
constexpr double kPegGap = 2;
constexpr double kPegStroke = 1.5;
// Two segments that share an edge can come out a rounding error apart in pixels; within this
// distance they still count as touching.
constexpr double kRunTouch = 1e-6;
constexpr double kLabelGap = 4;
constexpr double kLabelLineHeight = 1.2;

// NaN stands for "no value" here and never equals itself, so a plain comparison would report a
// change on each call while there is no value.
bool sameReal(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A 1-px line lying just inside the rectangle.
void strokeInside(QPainter &p, const QRectF &rect, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

// Turns an absent, negative or too large index into null, so callers need only one test. The sign
// is checked before the cast, because -1 would become a huge unsigned number.
const InstrumentSegment *segmentAt(const std::vector<InstrumentSegment> &segments, std::optional<int> index)
{
    if (!index || *index < 0 || std::size_t(*index) >= segments.size())
        return nullptr;
    return &segments[std::size_t(*index)];
}

// The point from which markXs() measures how useful a mark is. It follows the real value, not the
// gliding one, so marks do not come and go while the pointer moves. Without a finite value the
// middle of the band stands in.
double referenceX(const InstrumentBandPainter &band, double w)
{
    if (!std::isfinite(band.value))
        return w / 2;
    return std::clamp(band.xFor(band.value, w), 0.0, w);
}

// Collects the segment edges strictly inside the domain, each once, sorted from left to right.
// Segments 0–10, 10–20 and 20–30 on a domain of 0 to 30 give only 10 and 20: the ends are no
// boundaries, and a shared edge must not count twice. Edges of the active segment are flagged as
// protected, so at most two entries carry the flag.
std::vector<InstrumentBandBoundary> boundaries(const InstrumentBandPainter &band, double w)
{
    const InstrumentSegment *active = segmentAt(band.segments, band.activeBandIndex);
    std::vector<double> taken;
    std::vector<InstrumentBandBoundary> out;
    for (const InstrumentSegment &s : band.segments) {
        for (double v : {s.band.from, s.band.to}) {
            if (!std::isfinite(v) || v <= band.min || v >= band.max)
                continue;
            if (std::find(taken.begin(), taken.end(), v) != taken.end())
                continue;
            taken.push_back(v);
            const bool onActive = active && (v == active->band.from || v == active->band.to);
            out.push_back({onActive, band.xFor(v, w)});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
    return out;
}

struct Run {
    double left;
    double right;
};

// Adjacent neutral segments outline as one shape; a warning or alarm segment
// is outlined alone, so a lit one stands apart from the normal range.
std::vector<Run> mergedRuns(const InstrumentBandPainter &band, QSizeF size)
{
    std::vector<Run> runs;
    std::optional<Run> pending;
    for (int i = 0; i < int(band.segments.size()); ++i) {
        const std::optional<QRectF> r = band.segmentRect(i, size);
        if (!r)
            continue;
        if (band.segments[std::size_t(i)].family == InstrumentFamily::neutral) {
            // Only segments that follow each other in the list can merge. With neutral 0–10,
            // neutral 10–20 and warning 20–30, the first two become one run 0–20, which is closed
            // when the warning segment arrives and adds its own run.
            if (pending && std::abs(r->left() - pending->right) <= kRunTouch) {
                pending->right = r->right();
                continue;
            }
            if (pending)
                runs.push_back(*pending);
            pending = Run{r->left(), r->right()};
            continue;
        }
        if (pending)
            runs.push_back(*pending);
        pending.reset();
        runs.push_back({r->left(), r->right()});
    }
    if (pending)
        runs.push_back(*pending);
    return runs;
}

} // namespace

// The caret is as high as the space above the track, so its tip ends on the track's upper edge.
// The marks are centred on the track: it spans 4 to 10 with its centre at 7, so marks of height 10
// reach from 2 to 12 and stay inside the height of 14.
InstrumentBandGeometry InstrumentBandGeometry::comfortableTile()
{
    return {.height = 14,
            .trackHeight = 6,
            .trackTop = 4,
            .caretHeight = 4,
            .markWidth = 1.5,
            .markHeight = 10,
            .pointerWidth = 2,
            .pegSize = 5};
}

InstrumentBandGeometry InstrumentBandGeometry::phoneTile()
{
    return {.height = 12,
            .trackHeight = 6,
            .trackTop = 3,
            .caretHeight = 3,
            .markWidth = 1.5,
            .markHeight = 10,
            .pointerWidth = 2,
            .pegSize = 5};
}

InstrumentBandGeometry InstrumentBandGeometry::compactTile()
{
    // Fields not named here keep their default member values.
    return {.height = 8, .trackHeight = 4, .trackTop = 2, .markHeight = 6};
}

// Returns a changed copy and leaves the height alone, so switching the theme does not alter the
// room the band needs.
InstrumentBandGeometry InstrumentBandGeometry::highContrast() const
{
    InstrumentBandGeometry g = *this;
    g.markWidth = 2;
    g.pointerWidth = 3;
    g.keylineWidth = 1;
    g.outlined = true;
    return g;
}

InstrumentBandGeometry InstrumentBandGeometry::forTheme(const VorantisEffects &effects) const
{
    return hasFlatEffects(effects) ? highContrast() : *this;
}

InstrumentBandGeometry InstrumentBandGeometry::forTheme(const QWidget *widget) const
{
    return forTheme(voEffects(widget));
}

InstrumentBandPalette InstrumentBandPalette::of(const VorantisColors &colors, const VorantisDataViz &dataViz,
                                                std::optional<QColor> keylineColor)
{
    InstrumentBandPalette p;
    p.track = colors.bandNeutral;
    p.neutral = colors.scaleMark;
    p.warning = colors.warning;
    // Amber on amber would be no edge at all.
    if (colors.warningText.rgba() != colors.warning.rgba())
        p.warningEdge = colors.warningText;
    p.alarm = colors.alarm;
    p.alarmEdge = colors.alarmText;
    p.mark = dataViz.marker;
    p.pointer = colors.textPrimary;
    // The keyline is filled over the full height of the band, so it also shows above and below the
    // track. A host with a background other than the surface colour has to pass that colour, or
    // the strip stands out there.
    p.keyline = keylineColor.value_or(colors.surface);
    p.stalePointer = colors.noData;
    p.runOutline = colors.textPrimary;
    return p;
}

InstrumentBandPalette InstrumentBandPalette::of(const QWidget *widget, std::optional<QColor> keylineColor)
{
    return of(voColors(widget), voDataViz(widget), keylineColor);
}

std::optional<InstrumentBandPainter> InstrumentBandPainter::of(const InstrumentReading &reading,
                                                               double display,
                                                               const InstrumentBandGeometry &geometry,
                                                               const InstrumentBandPalette &palette)
{
    // An open-ended domain has no scale to map onto.
    if (!reading.min || !reading.max || !std::isfinite(*reading.min) || !std::isfinite(*reading.max) ||
        !(*reading.min < *reading.max))
        return std::nullopt;
    InstrumentBandPainter p;
    // The test above leaves max greater than min, which xFor() needs for its division.
    p.min = *reading.min;
    p.max = *reading.max;
    // Segments are copied whole and in order, because activeBandIndex is a position in this list.
    p.segments = reading.segments;
    // A limit band lights while it holds the value now, which stale data cannot say.
    p.activeBandIndex = reading.stale ? std::nullopt : reading.activeBandIndex;
    p.value = reading.value;
    p.display = display;
    p.geometry = geometry;
    p.palette = palette;
    p.stale = reading.stale;
    return p;
}

// Linear and not clamped: on a domain of 0 to 200 and a width of 120, a value of 50 lands at 30
// and one of 250 at 150, beyond the band. Callers that need a point inside clamp the result
// themselves.
double InstrumentBandPainter::xFor(double v, double width) const
{
    return (v - min) / (max - min) * width;
}

QRectF InstrumentBandPainter::trackRect(QSizeF size) const
{
    return QRectF(0, geometry.trackTop, size.width(), geometry.trackHeight);
}

std::optional<QRectF> InstrumentBandPainter::segmentRect(int index, QSizeF size) const
{
    if (index < 0 || std::size_t(index) >= segments.size())
        return std::nullopt;
    const GaugeBand &b = segments[std::size_t(index)].band;
    const double w = size.width();
    // Clamping to the domain gives open-ended segments a finite edge: with a domain of 0 to 100
    // and a width of 200, a segment from 80 to infinity covers 160 to 200. One that lies wholly
    // outside collapses to zero width and is rejected below. A NaN edge passes through the clamp,
    // hence the explicit test.
    const double left = xFor(std::clamp(b.from, min, max), w);
    const double right = xFor(std::clamp(b.to, min, max), w);
    if (std::isnan(left) || std::isnan(right) || !(right > left))
        return std::nullopt;
    return QRectF(left, geometry.trackTop, right - left, geometry.trackHeight);
}

std::optional<double> InstrumentBandPainter::pointerX(QSizeF size) const
{
    if (!std::isfinite(display))
        return std::nullopt;
    const double w = size.width();
    const double half = geometry.pointerWidth / 2;
    // On a band no wider than the pointer the clamp limits below would meet or cross, and
    // std::clamp is undefined when the lower limit exceeds the upper. The middle is used instead.
    if (w - half <= half)
        return w / 2;
    // The whole bar stays inside the band, also when pegged.
    return std::clamp(xFor(display, w), half, w - half);
}

// Empty under the same condition as pointerX(), that is, when display is not finite. keylineRect()
// shares this condition, so paint() can test the pointer once and use both.
std::optional<QRectF> InstrumentBandPainter::pointerRect(QSizeF size) const
{
    const std::optional<double> x = pointerX(size);
    if (!x)
        return std::nullopt;
    return QRectF(*x - geometry.pointerWidth / 2, 0, geometry.pointerWidth, geometry.height);
}

std::optional<QRectF> InstrumentBandPainter::keylineRect(QSizeF size) const
{
    const std::optional<double> x = pointerX(size);
    if (!x)
        return std::nullopt;
    const double half = geometry.pointerWidth / 2;
    // The strip reaches past the pointer by the keyline width on both sides but not past the band.
    // With a pointer of 3 and a keyline of 1 at x = 50 it runs from 47.5 to 52.5.
    const double left = std::max(0.0, *x - half - geometry.keylineWidth);
    const double right = std::min(size.width(), *x + half + geometry.keylineWidth);
    return QRectF(left, 0, right - left, geometry.height);
}

std::optional<QRectF> InstrumentBandPainter::caretRect(QSizeF size) const
{
    const std::optional<double> x = pointerX(size);
    if (!x || !(geometry.caretHeight > 0))
        return std::nullopt;
    const double w = size.width();
    if (w > kCaretWidth) {
        // The base is pushed back inside the band near the ends. On a width of 100 with the
        // pointer at 99, the base would start at 96 but is moved to 94 and ends at 100.
        const double left = std::clamp(*x - kCaretWidth / 2, 0.0, w - kCaretWidth);
        return QRectF(left, 0, kCaretWidth, geometry.caretHeight);
    }
    return QRectF(0, 0, w, geometry.caretHeight);
}

std::optional<QPolygonF> InstrumentBandPainter::caretPath(QSizeF size) const
{
    const std::optional<QRectF> r = caretRect(size);
    if (!r)
        return std::nullopt;
    // The tip follows the pointer even when the base is pushed against an end.
    QPolygonF triangle;
    // pointerX() has a value here, since caretRect() returns nothing without one.
    triangle << r->topLeft() << r->topRight() << QPointF(*pointerX(size), r->bottom()) << r->topLeft();
    return triangle;
}

std::vector<double> InstrumentBandPainter::markXs(QSizeF size) const
{
    const double w = size.width();
    const double r = referenceX(*this, w);
    std::vector<InstrumentBandBoundary> marks = boundaries(*this, w);
    const auto distance = [r](const InstrumentBandBoundary &b) { return std::abs(b.x - r); };

    // Marks closer than the gap blur into one: drop the less useful of each
    // such pair, keeping the active band's edges and the marks near the value.
    bool removed = true;
    // Each pass removes one mark and starts again, because a removal creates a new pair of
    // neighbours. With marks at 10, 12 and 14 and the value at 14, the first pass drops 10, the
    // second drops 12, and 14 remains. At equal distance the right one goes.
    while (removed && marks.size() >= 2) {
        removed = false;
        for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
            const InstrumentBandBoundary &a = marks[i];
            const InstrumentBandBoundary &b = marks[i + 1];
            if (b.x - a.x >= kMinMarkGap || (a.isProtected && b.isProtected))
                continue;
            std::size_t drop;
            if (a.isProtected)
                drop = i + 1;
            else if (b.isProtected)
                drop = i;
            else
                drop = distance(a) > distance(b) ? i : i + 1;
            marks.erase(marks.begin() + std::ptrdiff_t(drop));
            removed = true;
            break;
        }
    }

    // Takes away the mark farthest from the value until the limit holds. At most two marks are
    // protected, so a list longer than the limit still has one to give up.
    while (marks.size() > kMaxMarks) {
        auto farthest = marks.end();
        for (auto it = marks.begin(); it != marks.end(); ++it) {
            if (!it->isProtected && (farthest == marks.end() || distance(*it) > distance(*farthest)))
                farthest = it;
        }
        if (farthest == marks.end())
            break;
        marks.erase(farthest);
    }

    std::vector<double> xs;
    xs.reserve(marks.size());
    for (const InstrumentBandBoundary &b : marks)
        xs.push_back(b.x);
    return xs;
}

// Tests the real value, not the gliding one, so the arrow appears at once while the pointer may
// still be on its way to the end. An infinite value shows no arrow.
bool InstrumentBandPainter::pegHigh() const
{
    return std::isfinite(value) && value > max;
}

bool InstrumentBandPainter::pegLow() const
{
    return std::isfinite(value) && value < min;
}

void InstrumentBandPainter::paint(QPainter &p, QSizeF size) const
{
    const double w = size.width();
    // Written as negated comparisons so that a NaN size or domain also ends here.
    if (!(w > 0) || !(size.height() > 0) || !(max > min))
        return;
    const InstrumentBandGeometry &g = geometry;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const QRectF track = trackRect(size);
    // The inner save limits the rounded clip to the track and its segments. Marks, pointer and end
    // arrows reach beyond the track, so they are drawn only after the matching restore.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(track, g.trackHeight / 2, g.trackHeight / 2);
    p.setClipPath(clip);
    p.fillRect(track, palette.track);
    // Dark cockpit: a limit band lights only while it holds the value.
    for (int i = 0; i < int(segments.size()); ++i) {
        const std::optional<QRectF> r = segmentRect(i, size);
        if (!r)
            continue;
        switch (segments[std::size_t(i)].family) {
        case InstrumentFamily::neutral:
            p.fillRect(*r, palette.neutral);
            break;
        case InstrumentFamily::warning:
            if (activeBandIndex == i)
                p.fillRect(*r, palette.warning);
            break;
        case InstrumentFamily::alarm:
            if (activeBandIndex == i)
                p.fillRect(*r, palette.alarm);
            break;
        }
    }
    // The edge is drawn after all the fills; inside the loop, a later overlapping segment could
    // paint over it.
    if (const InstrumentSegment *active = segmentAt(segments, activeBandIndex)) {
        const std::optional<QRectF> r = segmentRect(*activeBandIndex, size);
        if (r && active->family == InstrumentFamily::warning && palette.warningEdge)
            strokeInside(p, *r, *palette.warningEdge);
        else if (r && active->family == InstrumentFamily::alarm)
            strokeInside(p, *r, palette.alarmEdge);
    }
    if (g.outlined) {
        for (const Run &run : mergedRuns(*this, size))
            strokeInside(p, QRectF(run.left, track.top(), run.right - run.left, track.height()),
                         palette.runOutline);
    }
    p.restore();

    const double cy = track.center().y();
    for (double x : markXs(size))
        p.fillRect(QRectF(x - g.markWidth / 2, cy - g.markHeight / 2, g.markWidth, g.markHeight),
                   palette.mark);

    const QColor pointerColor = stale ? palette.stalePointer : palette.pointer;
    // Order matters from here on: the keyline first clears a strip across track and marks, then
    // the pointer goes on top of it. Drawn the other way round, the keyline would cover the
    // pointer.
    if (const std::optional<QRectF> pointer = pointerRect(size)) {
        p.fillRect(*keylineRect(size), palette.keyline);
        // A stale value is shown hollow: where it was, not where it is.
        if (stale)
            strokeInside(p, *pointer, palette.stalePointer);
        else
            p.fillRect(*pointer, palette.pointer);
        if (const std::optional<QPolygonF> caret = caretPath(size)) {
            // The pen is still switched off from the start of paint(), so the caret is filled
            // without an outline.
            p.setBrush(pointerColor);
            p.drawPolygon(*caret);
        }
    }

    if (pegLow() || pegHigh()) {
        // The arrows lie outside the band's width. With a size of 5 the low one has its open ends
        // at x = -2 and its tip at -4.5, so the host must leave room on both sides and must not
        // clip to the width.
        const double l = g.pegSize / 2;
        QPen pen(pointerColor, kPegStroke);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (pegLow()) {
            const QPointF low[] = {{-kPegGap, cy - l}, {-kPegGap - l, cy}, {-kPegGap, cy + l}};
            p.drawPolyline(low, 3);
        }
        if (pegHigh()) {
            const QPointF high[] = {{w + kPegGap, cy - l}, {w + kPegGap + l, cy}, {w + kPegGap, cy + l}};
            p.drawPolyline(high, 3);
        }
    }
    p.restore();
}

// value and display go through sameReal(), so a band that keeps having no value does not repaint
// for that reason alone. min and max can be compared directly, as of() admits only finite ones.
bool InstrumentBandPainter::shouldRepaint(const InstrumentBandPainter &old) const
{
    InstrumentBandGeometry oldGeometry = old.geometry;
    // Every geometry in use has the same keyline width.
    oldGeometry.keylineWidth = geometry.keylineWidth;
    // Element by element: a segment holding NaN never equals, so it repaints.
    return min != old.min || max != old.max || activeBandIndex != old.activeBandIndex || stale != old.stale ||
           !sameReal(value, old.value) || !sameReal(display, old.display) || !(geometry == oldGeometry) ||
           !(palette == old.palette) || !(segments == old.segments);
}

// The glide starts at NaN, so there is no pointer position before the first reading arrives.
InstrumentBand::InstrumentBand(std::function<void()> onFrame)
    : m_glide(std::move(onFrame), std::numeric_limits<double>::quiet_NaN())
{}

void InstrumentBand::setReading(InstrumentReading reading)
{
    const double target = reading.value;
    // The first reading is shown where it is; there is no earlier position to glide from.
    if (!m_hasReading) {
        m_hasReading = true;
        m_reading = std::move(reading);
        m_glide.jumpTo(target);
        return;
    }
    // Must be compared before the new reading replaces the old one on the next line.
    const bool sameDomain = reading.min == m_reading.min && reading.max == m_reading.max;
    m_reading = std::move(reading);
    const double current = m_glide.value();
    // The pointer already stands at the target, or there is no value before or after; NaN counts
    // as equal here, so both cases need no glide.
    if (sameReal(target, current)) {
        m_glide.jumpTo(target);
        return;
    }
    if (ControlAnimation::animationsEnabled() && sameDomain && std::isfinite(target) &&
        std::isfinite(current)) {
        // The same value again mid-glide (the host rebuilt) keeps the run going;
        // a new one starts a fresh glide from where the pointer stands.
        if (!(m_glide.isRunning() && m_glide.target() == target))
            m_glide.animateTo(target, kGlide, QEasingCurve(QEasingCurve::OutCubic));
        return;
    }
    // A new scale or no value on either side: the pointer has nowhere to glide from.
    m_glide.jumpTo(target);
}

// With animations disabled the glide is bypassed, so switching them off halfway through a run
// shows the real value at the next paint.
double InstrumentBand::display() const
{
    return ControlAnimation::animationsEnabled() ? m_glide.value() : m_reading.value;
}

double InstrumentBand::height(const QWidget *host) const
{
    return m_geometry.forTheme(host).height;
}

// Built anew on each call from the host's current theme, so a change of theme or contrast shows at
// the next paint without any state to refresh. Empty when the reading has no finite, ascending
// domain; paint() then draws nothing.
std::optional<InstrumentBandPainter> InstrumentBand::painter(const QWidget *host) const
{
    return InstrumentBandPainter::of(m_reading, display(), m_geometry.forTheme(host),
                                     InstrumentBandPalette::of(host, m_keylineColor));
}

void InstrumentBand::paint(QPainter &p, QPointF topLeft, double width, const QWidget *host) const
{
    const std::optional<InstrumentBandPainter> band = painter(host);
    if (!band)
        return;
    p.save();
    p.translate(topLeft);
    band->paint(p, QSizeF(width, band->geometry.height));
    p.restore();
}

namespace {

// How much a value matters for safety: the most severe family among the
// segments it bounds.
int familyRank(const InstrumentReading &reading, double v)
{
    // A value that bounds no segment keeps rank 0. Edges must match exactly, and taking the
    // maximum relies on the family values growing with severity.
    int rank = 0;
    for (const InstrumentSegment &s : reading.segments) {
        if (s.band.from == v || s.band.to == v)
            rank = std::max(rank, int(s.family));
    }
    return rank;
}

// Measuring and painting both take the style from here; if they differed, labels could overlap
// although place() found room for them.
const TextStyle &markLabelStyle(const QWidget *widget)
{
    return voType(widget).micro;
}

} // namespace

InstrumentMarkLabels::InstrumentMarkLabels(InstrumentReading reading, double height)
    : m_reading(std::move(reading)), m_height(height)
{}

// Distance in the reading's units to the nearest neutral segment, 0 inside one. With a neutral
// segment 40–60, a value of 75 gives 15 and one of 30 gives 10. Without a usable neutral segment
// the result is infinity, so no label beats another by distance.
double InstrumentMarkLabels::distanceFromNormal(const InstrumentReading &reading, double value)
{
    double best = std::numeric_limits<double>::infinity();
    for (const InstrumentSegment &s : reading.segments) {
        // A segment with an undefined edge says nothing about where normal is.
        if (s.family != InstrumentFamily::neutral || std::isnan(s.band.from) || std::isnan(s.band.to))
            continue;
        double d = 0;
        if (value < s.band.from)
            d = s.band.from - value;
        else if (value > s.band.to)
            d = value - s.band.to;
        best = std::min(best, d);
    }
    return best;
}

// Places the labels greedily in one pass and keeps those that do not collide. The result is in
// order of placement, not from left to right. A label that was dropped is not tried again, even if
// the one that beat it is removed later.
std::vector<PlacedMarkLabel> InstrumentMarkLabels::place(const InstrumentReading &reading,
                                                         const MarkLabelMeasure &measure, double width)
{
    if (!reading.min || !reading.max || !std::isfinite(*reading.min) || !std::isfinite(*reading.max) ||
        !(*reading.max > *reading.min) || !(width > 0))
        return {};
    const double min = *reading.min;
    const double max = *reading.max;

    std::vector<InstrumentMarkLabel> marks;
    for (const InstrumentMarkLabel &m : reading.marks) {
        if (std::isfinite(m.value) && m.value >= min && m.value <= max)
            marks.push_back(m);
    }
    // The domain ends first, then inwards from both sides.
    std::stable_sort(marks.begin(), marks.end(), [min, max](const auto &a, const auto &b) {
        // Sorts by distance to the nearer end. On a domain of 0 to 100, marks at 0, 20, 50, 90 and
        // 100 are tried as 0, 100, 90, 20, 50; the stable sort keeps equal ones in the reading's
        // order.
        return std::min(a.value - min, max - a.value) < std::min(b.value - min, max - b.value);
    });

    struct Placed {
        PlacedMarkLabel label;
        int rank;
        double distance;
    };
    std::vector<Placed> placed;
    for (const InstrumentMarkLabel &mark : marks) {
        double w = measure ? measure(mark.text) : 0;
        if (!std::isfinite(w) || w < 0)
            w = 0;
        // A label wider than the band gets 0 as its rightmost start, which keeps the limits of the
        // next clamp in order.
        const double maxLeft = std::clamp(width - w, 0.0, width);
        // Centres the label on its value but keeps it inside the band: at a width of 100, a label
        // 20 wide for the maximum starts at 80 instead of 90.
        const double left = std::clamp((mark.value - min) / (max - min) * width - w / 2, 0.0, maxLeft);
        const int rank = familyRank(reading, mark.value);
        const double distance = distanceFromNormal(reading, mark.value);

        // Beaten labels are only noted at first. The new label has to win against each one it
        // touches, and a single loss must leave the placed ones untouched.
        std::vector<std::size_t> beaten;
        bool dropped = false;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed &p = placed[i];
            // The gap is part of the test: next to a label from 0 to 20, another one must start at
            // 24 or later.
            const bool collides =
                left < p.label.left + p.label.width + kLabelGap && p.label.left < left + w + kLabelGap;
            if (!collides)
                continue;
            // The more severe limit wins, then the one nearer normal, then the one already there.
            if (p.rank > rank || (p.rank == rank && !(distance < p.distance))) {
                dropped = true;
                break;
            }
            beaten.push_back(i);
        }
        if (dropped)
            continue;
        // Erased from the back, because removing an entry shifts the ones after it and would make
        // the later indices wrong.
        for (auto it = beaten.rbegin(); it != beaten.rend(); ++it)
            placed.erase(placed.begin() + std::ptrdiff_t(*it));
        placed.push_back({{mark, left, w}, rank, distance});
    }

    // A lone label reads as the value itself rather than a scale.
    if (placed.size() < 2)
        return {};
    std::vector<PlacedMarkLabel> out;
    out.reserve(placed.size());
    for (Placed &p : placed)
        out.push_back(std::move(p.label));
    return out;
}

// The returned function keeps the plain widget pointer, so it must not be called after the widget
// is gone.
MarkLabelMeasure InstrumentMarkLabels::measureFor(const QWidget *widget)
{
    // Measured as painted; each measurement's layout is let go at once.
    return [widget](const QString &text) {
        PaintedText line = PaintedText::forWidget(widget, markLabelStyle(widget), text, 1);
        line.layout();
        return line.width();
    };
}

void InstrumentMarkLabels::paint(QPainter &p, QPointF topLeft, double width, const QWidget *host) const
{
    paint(p, topLeft, width, host, measureFor(host));
}

// Placement is worked out again on each paint, so it follows a new width. The measure passed in
// must match the style used below, or the reserved widths are wrong.
void InstrumentMarkLabels::paint(QPainter &p, QPointF topLeft, double width, const QWidget *host,
                                 const MarkLabelMeasure &measure) const
{
    const std::vector<PlacedMarkLabel> labels = place(m_reading, measure, width);
    if (labels.empty())
        return;
    const TextStyle &style = markLabelStyle(host);
    const QColor color = voColors(host).textSecondary;
    for (const PlacedMarkLabel &label : labels) {
        PaintedText line = PaintedText::forWidget(host, style, label.mark.text, 1);
        line.layout();
        // The baseline of a line box 1.2 × the font size, split as the font splits ascent and descent.
        const QFontMetricsF metrics(line.font());
        const double box = style.size * TextScale::of(host) * kLabelLineHeight;
        // With a size of 10 at scale 1 the box is 12 high; an ascent of 9 and a descent of 3 put
        // the baseline at 12 × 9 / 12 = 9.
        const double baseline = box * metrics.ascent() / (metrics.ascent() + metrics.descent());
        // Subtracting the line's own first baseline moves the text so that its baseline lands at
        // that depth, whatever space the laid-out line has above it.
        line.paint(p, topLeft + QPointF(label.left, baseline - line.firstBaseline()), color);
    }
}

} // namespace vo
