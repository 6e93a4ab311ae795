/*
 * Shows recorded series as a cached base image with light overlays on top, and turns mouse, wheel
 * and pinch input into a time window, a cursor and a caliper. Changes of parameters, window, size
 * or theme lead to refreshLayout, which computes a new layout only when its inputs differ and then
 * brings the owner's callback, the navigator strip and the accessible description up to date.
 * Input handlers only change the shared state and ask for a repaint. There is no layout without a
 * theme and a series, so code that turns pixels into times checks for one first.
 */
#include "app/rendering/instruments/recorder_chart.h"

#include "app/rendering/instruments/recorder_description.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/colors.h"
#include "app/rendering/instruments/recorder_navigator.h"
#include "app/rendering/instruments/recorder_overlay.h"
#include "app/rendering/instruments/recorder_painter.h"
#include "app/rendering/instruments/recorder_window.h"
#include "lib/async/animation_clock.h"
#include "lib/async/clock.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace vo {

namespace {

// A press that moves further than this is a drag, not a tap or a hold.
constexpr double kDragSlopPx = 3;
// One breath: 0 to 1 in 2 s, back to 0 in 2 s.
constexpr qint64 kBreathHalfMs = 2000;
// The tip is painted again once its breath has moved this far: a 32nd of the
// way is a third of a level of the halo's alpha and a 25th of a pixel of its
// radius, below what the eye tells apart; 16 frames a second, not 60.
constexpr double kBreathStep = 1.0 / 32;

} // namespace

// What the layout was computed from; a new one is computed only when these
// change. Named, not file-local, since the chart's state, a type the header
// declares, holds it.
namespace recorder_chart_parts {
// The series is compared by address, so new data must come as a new object to be noticed. The
// coverage changes in place behind one address, which is why its version is compared too.
struct LayoutInputs {
    const void *pens = nullptr;
    QSize size;
    bool compact = false;
    std::optional<RecorderWindow> window;
    double reserve = 0;
    bool hasDomain = false;
    double floorMs = 0;
    double ceilingMs = 0;
    const void *coverage = nullptr;
    std::uint64_t coverageVersion = 0;
    TextStyle axisStyle;
    QString leftUnit;
    QString rightUnit;

    bool operator==(const LayoutInputs &o) const
    {
        return pens == o.pens && size == o.size && compact == o.compact &&
               sameRecorderWindow(window, o.window) && reserve == o.reserve && hasDomain == o.hasDomain &&
               floorMs == o.floorMs && ceilingMs == o.ceilingMs && coverage == o.coverage &&
               coverageVersion == o.coverageVersion && axisStyle == o.axisStyle && leftUnit == o.leftUnit &&
               rightUnit == o.rightUnit;
    }
};
} // namespace recorder_chart_parts

namespace {
using recorder_chart_parts::LayoutInputs;
} // namespace

struct RecorderChart::State {
    RecorderChartParams params;
    std::optional<RecorderStyle> style;
    // When empty, the layout is given no window; the view it settles on is read from viewStartMs
    // and viewEndMs.
    std::optional<RecorderWindow> window;
    // The user has chosen a window (the default view included): new data no
    // longer put the opening window back.
    bool windowChosen = false;
    // The cursor and the caliper's fixed end are kept as instants, not pixels, so they stay at
    // their time when the chart is resized.
    std::optional<qint64> cursor;
    std::optional<qint64> pinned;

    std::optional<RecorderLayout> layout;
    std::optional<LayoutInputs> inputs;
    // Handed to each painter that layerPainter makes, so the cache outlives the single paint.
    std::shared_ptr<RecorderTraceCache> traces = std::make_shared<RecorderTraceCache>();

    // The base layer as last painted, and the painter that painted it.
    QImage base;
    std::optional<RecorderPainter> basePainter;
    int basePaints = 0;

    // A press in progress: where it went down, whether it became a drag or a
    // hold, and the drag's anchor.
    std::optional<QPointF> press;
    bool dragging = false;
    bool held = false;
    // Keeps the release that ends a double click from counting as a tap.
    bool afterDoubleClick = false;
    std::shared_ptr<async::TimerHandle> hold;
    async::TimerSource *timers = &async::systemTimers();
    // Set by scaleStart; without it scaleUpdate does nothing.
    std::optional<RecorderDragAnchor> anchor;
    // The product of the pinch's steps so far, measured from the anchor.
    double pinchScale = 1;

    // The view last queued for onViewWindow, kept so that an unchanged one is not queued again.
    std::optional<std::pair<double, double>> reported;
    // What the description was last written for: the pens, the view, the
    // staleness and the palette.
    struct Described {
        const void *pens = nullptr;
        double startMs = 0;
        double endMs = 0;
        bool stale = false;
        const void *palette = nullptr;
        bool operator==(const Described &) const = default;
    };
    std::optional<Described> described;

    async::AnimationClock::Subscription breathTicks;
    std::chrono::milliseconds breathStart{0};
    // breath() lies between 0 and 1, so -1 is further off than a step and the first tick after a
    // start asks for a paint.
    double shownBreath = -1; // the breath of the last tip asked for

    RecorderNavigator *navigator = nullptr;

    void cancelHold()
    {
        if (hold)
            hold->cancel();
        hold.reset();
    }
};

RecorderChart::RecorderChart(QWidget *parent) : Themed<QWidget>(parent), d(std::make_unique<State>())
{
    setObjectName(QStringLiteral("solvane-recorder-chart"));
    // Named by its owner (the panel's title); it describes itself.
    setAccessibleRole(this, QAccessible::Chart);
    QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
                     [this] { reconcileBreath(); });
    reconcileBreath();
}

RecorderChart::~RecorderChart()
{
    // The timer source lives outside the chart, so a hold still pending is called off here.
    d->cancelHold();
}

void RecorderChart::setParams(RecorderChartParams params)
{
    // Both comparisons need the old parameters, so they are read before the move replaces them.
    const bool staleChanged = params.isStale != d->params.isStale;
    const bool wasInteractive = d->params.interactive;
    d->params = std::move(params);
    // While this leaves the window empty, later calls try again. A window set through setWindow is
    // left alone even when it is empty, since windowChosen is then true.
    if (d->params.panDomain && !d->window && !d->windowChosen && d->params.series)
        d->window = recorderInitialWindow(*d->params.series, d->params.panDomain, d->params.initialWindow);
    // Once interaction is off the release is ignored, so a press under way has to end here or it
    // would stay behind with its hold timer.
    if (wasInteractive != d->params.interactive) {
        setMouseTracking(d->params.interactive);
        endPress();
    }
    if (staleChanged)
        reconcileBreath();
    refreshLayout();
    update();
}

const RecorderChartParams &RecorderChart::params() const
{
    return d->params;
}

const std::optional<RecorderLayout> &RecorderChart::layout() const
{
    return d->layout;
}

// Only the address is kept, so the source must stay alive as long as the chart uses it. A hold
// already started stays with the old source.
void RecorderChart::setTimerSource(async::TimerSource &timers)
{
    d->timers = &timers;
}

std::optional<RecorderWindow> RecorderChart::window() const
{
    return d->window;
}
std::optional<qint64> RecorderChart::cursorTime() const
{
    return d->cursor;
}
std::optional<qint64> RecorderChart::pinnedTime() const
{
    return d->pinned;
}
RecorderNavigator *RecorderChart::navigator() const
{
    return d->navigator;
}
// Counts renderings of the base image, not paint events: a breath or a cursor move alone should
// leave it unchanged.
int RecorderChart::baseLayerPaints() const
{
    return d->basePaints;
}

bool RecorderChart::isBreathing() const
{
    return d->breathTicks.isActive();
}

double RecorderChart::breath() const
{
    if (!d->breathTicks.isActive())
        return 0;
    const qint64 elapsed = (UiContext::current().animationClock().now() - d->breathStart).count();
    // A C++ remainder takes the sign of its dividend, so a period is added to keep the phase
    // within 0 to 3999 even if the clock reads earlier than the start. Elapsed 5000 gives phase
    // 1000 and breath 0.5 on the way up; elapsed 3000 gives 0.5 on the way down.
    const qint64 phase = ((elapsed % (2 * kBreathHalfMs)) + 2 * kBreathHalfMs) % (2 * kBreathHalfMs);
    return phase <= kBreathHalfMs ? double(phase) / kBreathHalfMs
                                  : double(2 * kBreathHalfMs - phase) / kBreathHalfMs;
}

// Starts or stops the clock subscription to match the present conditions. It does nothing when
// they already match, so it can be called after each change that might matter.
void RecorderChart::reconcileBreath()
{
    // The high-contrast look and stale data keep a still tip, and so does a
    // request for reduced motion (the clock is off then).
    const bool highContrast = themeOf(this) && &colors() == &VorantisColors::highContrast();
    const bool want = !UiContext::current().animationsDisabled() && !highContrast && !d->params.isStale;
    if (want && !d->breathTicks.isActive()) {
        auto &clock = UiContext::current().animationClock();
        d->breathStart = clock.now();
        d->shownBreath = -1;
        d->breathTicks = clock.subscribe([this](std::chrono::milliseconds) { breathTick(); });
    } else if (!want && d->breathTicks.isActive()) {
        d->breathTicks.cancel();
        // breath() returns 0 from now on, and one last paint brings the tip to that resting state.
        update();
    }
}

void RecorderChart::breathTick()
{
    // Only the tip breathes: it is painted again where it is, once the
    // breath has moved by a step that shows.
    const double b = breath();
    // A step takes 62.5 ms of the 2 s half breath, so at 60 ticks a second about one tick in four
    // gets past this.
    if (std::abs(b - d->shownBreath) < kBreathStep)
        return;
    d->shownBreath = b;
    // Only the tip's rectangle is invalidated, and the base image is copied there rather than
    // drawn again.
    if (const std::optional<QRectF> tip = recorderPenTipBounds(layerPainter()))
        update(tip->toAlignedRect());
}

// Runs after each change and again at the start of each paint, because live coverage can change
// without a call to the chart. The unchanged case therefore has to stay cheap.
void RecorderChart::refreshLayout()
{
    const ThemePtr theme = themeOf(this);
    // The inputs go together with the layout, so that the next call with a theme and a series
    // computes a new one.
    if (!theme || !d->params.series) {
        d->layout.reset();
        d->inputs.reset();
        syncNavigator();
        return;
    }
    // Parameters or a resize can arrive before appearanceChanged has filled in the style.
    if (!d->style)
        d->style = RecorderStyle::of(*theme);
    const RecorderChartParams &p = d->params;
    const std::optional<PanDomain> &domain = p.panDomain;
    LayoutInputs in;
    in.pens = p.series.get();
    in.size = size();
    in.compact = p.compact;
    in.window = d->window;
    in.reserve = p.interactive ? kRecorderNavigatorReserve : 0;
    in.hasDomain = domain.has_value();
    in.floorMs = domain ? domain->floorMs : 0;
    in.ceilingMs = domain ? domain->ceilingMs : 0;
    in.coverage = domain ? domain->coverage.get() : nullptr;
    in.coverageVersion = domain && domain->coverage ? domain->coverage->version() : 0;
    in.axisStyle = d->style->axisLabelStyle;
    in.leftUnit = p.leftUnit;
    in.rightUnit = p.rightUnit;
    // The inputs are stored only after the layout is built, since the call still reads the size,
    // the style and the reserve from them.
    if (!d->inputs || !(*d->inputs == in)) {
        d->layout = RecorderLayout::of(*p.series, QSizeF(in.size), p.compact, domain, in.axisStyle,
                                       p.leftUnit, in.reserve, p.rightUnit, d->window);
        d->inputs = std::move(in);
    }
    // These run even when the layout was kept: staleness and the callback, for instance, are no
    // layout inputs but matter to the steps below. Each of them skips work already done.
    reportViewWindow();
    syncNavigator();
    syncDescription();
}

// Paints come through here many times a second while the tip breathes, so the text is built only
// when something it depends on has changed.
void RecorderChart::syncDescription()
{
    const RecorderChartParams &p = d->params;
    const ThemePtr theme = themeOf(this);
    State::Described now;
    now.pens = p.series.get();
    now.stale = p.isStale;
    now.palette = theme ? &colors() : nullptr;
    if (d->layout) {
        now.startMs = d->layout->viewStartMs;
        now.endMs = d->layout->viewEndMs;
    }
    if (d->described == now)
        return;
    d->described = now;
    const QString text =
        p.series && d->layout && theme
            ? recorderChartDescription(*p.series, now.startMs, now.endMs, p.isStale, colors())
            : QStringLiteral("No data.");
    if (accessibleDescription() != text)
        setAccessibleDescription(text);
}

// refreshLayout also runs inside paintEvent, so the callback is queued instead of called: the
// owner's code may set new parameters, which must not happen in the middle of a paint.
void RecorderChart::reportViewWindow()
{
    if (!d->params.onViewWindow || !d->layout)
        return;
    const std::pair<double, double> view{d->layout->viewStartMs, d->layout->viewEndMs};
    if (d->reported == view)
        return;
    // Noted before the call is queued, so that paints in between do not queue the same view again.
    d->reported = view;
    // After the current frame, and only while the chart exists: the receiver
    // guards the queued call.
    QMetaObject::invokeMethod(
        this,
        [this, view] {
            // Qt does not support exceptions passing through its event loop, so one from the
            // owner's callback is caught and reported here.
            try {
                // setParams may have replaced or removed the callback while the call was waiting.
                if (d->params.onViewWindow)
                    d->params.onViewWindow(view.first, view.second);
            } catch (...) {
                reportWidgetFault(std::current_exception(), this, nullptr);
            }
        },
        Qt::QueuedConnection);
}

void RecorderChart::syncNavigator()
{
    const bool show = d->params.interactive && d->layout && d->style;
    if (!show) {
        if (d->navigator)
            d->navigator->hide();
        return;
    }
    if (!d->navigator) {
        d->navigator = new RecorderNavigator(this);
        // The chart's description tells the window the strip marks.
        hideFromAccessibility(d->navigator);
        d->navigator->setOnWindow([this](double s, double e) {
            if (!d->layout)
                return;
            // The cursor and the caliper belong to the window they were laid
            // in, as with a drag on the plot.
            if (d->cursor || d->pinned) {
                d->cursor.reset();
                d->pinned.reset();
                update();
            }
            // Windows from the strip go through the rules for requested windows, as the wheel's
            // do; a drag on the plot does not.
            applyWindow(d->layout->extentStartMs, d->layout->extentEndMs, s, e);
        });
    }
    const RecorderLayout &l = *d->layout;
    // The edges are rounded separately and the width is their difference, so the strip ends where
    // the plot's rounded edges are: 10.4 to 200.6 gives left 10 and width 191, where rounding the
    // width itself would give 190.
    const int left = int(std::lround(l.plot.left()));
    const int right = int(std::lround(l.plot.right()));
    const int h = int(kRecorderNavigatorHeight);
    const QRect box(left, height() - 4 - h, std::max(0, right - left), h);
    if (d->navigator->geometry() != box)
        d->navigator->setGeometry(box);
    const RecorderWindow extent = recorderNavigatorExtent(l);
    NavigatorPainter np;
    np.series = d->params.series;
    np.style = *d->style;
    np.extentStartMs = extent.startMs;
    np.extentEndMs = extent.endMs;
    np.viewStartMs = l.viewStartMs;
    np.viewEndMs = l.viewEndMs;
    np.coverage = d->params.panDomain ? d->params.panDomain->coverage : nullptr;
    d->navigator->setPainter(std::move(np));
    // isVisible would also be false while the chart itself is not shown; isHidden asks only
    // whether the strip was hidden or never shown.
    if (d->navigator->isHidden())
        d->navigator->show();
}

// Holds what the layers have in common. Cursor, caliper, history and breath are set by the caller
// on its own copy, so the painter kept for the base image carries none of them and their changes
// do not make it stale.
RecorderPainter RecorderChart::layerPainter() const
{
    RecorderPainter p;
    p.series = d->params.series;
    p.leftUnit = d->params.leftUnit;
    p.rightUnit = d->params.rightUnit;
    if (d->style)
        p.style = *d->style;
    p.compact = d->params.compact;
    p.isStale = d->params.isStale;
    p.layout = d->layout;
    p.coverageVersion = recorderCoverageVersion(d->layout);
    p.traces = d->traces;
    return p;
}

void RecorderChart::paintEvent(QPaintEvent *)
{
    refreshLayout();
    if (!d->params.series || !d->style)
        return;
    const QSizeF box(size());
    const qreal dpr = devicePixelRatioF();
    // Rounded up so that a fractional pixel ratio leaves no bare edge: 301 at a ratio of 1.25 is
    // 376.25, hence 377 pixels.
    const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
    if (pixels.isEmpty())
        return;

    RecorderPainter base = layerPainter();
    base.instrument = d->params.instrument;
    // The test for a missing painter has to come before shouldRepaint, which dereferences it.
    if (d->base.size() != pixels || d->base.devicePixelRatio() != dpr || !d->basePainter ||
        base.shouldRepaint(*d->basePainter)) {
        if (d->base.size() != pixels)
            d->base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that painting uses the same logical units as box.
        d->base.setDevicePixelRatio(dpr);
        // A new QImage is uninitialised and a reused one still holds the last picture, so both
        // need clearing.
        d->base.fill(Qt::transparent);
        QPainter ip(&d->base);
        base.paint(ip, box);
        ++d->basePaints;
        // From here on this painter is what the next paint is compared with; it is moved only once
        // it has painted.
        d->basePainter = std::move(base);
    }

    QPainter p(this);
    p.drawImage(QPointF(0, 0), d->base);

    // Painted at each paint event over the copied base, so the breath can change without the base
    // being rendered again.
    RecorderPainter tip = layerPainter();
    tip.breath = breath();
    tip.overlayOnly = true;
    tip.paint(p, box);

    if (d->params.interactive) {
        RecorderPainter interaction = layerPainter();
        interaction.cursorTime = d->cursor;
        interaction.pinnedTime = d->pinned;
        interaction.history = d->params.history;
        interaction.overlayOnly = true;
        // The overlay above has already drawn the tip; a second one would double its translucent
        // halo.
        interaction.drawPenTip = false;
        interaction.paint(p, box);
    }
}

void RecorderChart::resizeEvent(QResizeEvent *event)
{
    refreshLayout();
    QWidget::resizeEvent(event);
}

void RecorderChart::appearanceChanged()
{
    // The style is derived from the theme, so it is replaced before the layout is refreshed, which
    // reads the axis style from it. Without a theme it stays empty and paintEvent draws nothing.
    d->style.reset();
    if (const ThemePtr theme = themeOf(this))
        d->style = RecorderStyle::of(*theme);
    reconcileBreath();
    refreshLayout();
    Themed<QWidget>::appearanceChanged();
}

// --- window ---------------------------------------------------------------

void RecorderChart::setWindow(const std::optional<RecorderWindow> &window)
{
    if (sameRecorderWindow(window, d->window))
        return;
    d->window = window;
    d->windowChosen = true;
    refreshLayout();
    update();
}

void RecorderChart::applyWindow(double extentStart, double extentEnd, double start, double end)
{
    setWindow(recorderAppliedWindow(extentStart, extentEnd, start, end));
}

// x is in the widget's pixels. When recorderZoomWindow gives no window, the view stays as it is.
void RecorderChart::zoomAt(double x, double dy)
{
    if (!d->layout)
        return;
    if (const auto w = recorderZoomWindow(*d->layout, d->window, x, dy))
        applyWindow(d->layout->extentStartMs, d->layout->extentEndMs, w->startMs, w->endMs);
}

// Begins a pan or a pinch. The anchor is taken once, and each scaleUpdate gets that same anchor
// with the present position and the total scale, so the steps do not pile up rounding errors.
void RecorderChart::scaleStart(double x)
{
    if (!d->layout)
        return;
    d->anchor = recorderDragAnchor(*d->layout, x);
    if (d->cursor || d->pinned) {
        d->cursor.reset();
        d->pinned.reset();
        update();
    }
}

void RecorderChart::scaleUpdate(double x, double scale)
{
    if (!d->layout || !d->anchor)
        return;
    // A drag sets the window as it is: the rules for requested windows do not apply.
    if (const auto w = recorderDragWindow(*d->layout, *d->anchor, x, scale)) {
        d->window = w;
        d->windowChosen = true;
        refreshLayout();
        update();
    }
}

void RecorderChart::resetZoom()
{
    const RecorderReset r = recorderResetWindow(d->window, d->params.panDomain);
    if (r.changed)
        setWindow(r.window);
}

// --- cursor and caliper ---------------------------------------------------

void RecorderChart::moveCursor(double x)
{
    // Outside the band the cursor disappears, except with a pinned caliper: its moving end then
    // stays at the last instant, so the measured span remains readable.
    if (d->layout && recorderInCursorBand(*d->layout, x)) {
        const qint64 t = d->layout->timeAtX(x);
        // Mouse moves that map to the same instant cause no repaint.
        if (d->cursor != t) {
            d->cursor = t;
            update();
        }
    } else if (!d->pinned) {
        clearCursor();
    }
}

void RecorderChart::clearCursor()
{
    if (d->cursor) {
        d->cursor.reset();
        update();
    }
}

void RecorderChart::startCaliper(double x)
{
    if (!d->layout || !recorderInCursorBand(*d->layout, x))
        return;
    const qint64 t = d->layout->timeAtX(x);
    // Both ends start at the same instant; moveCursor then shifts only the cursor, and the span
    // opens between the two.
    d->pinned = t;
    d->cursor = t;
    update();
}

// A tap with a caliper pinned only clears it; the next tap places a cursor again.
void RecorderChart::tap(double x)
{
    if (d->pinned) {
        d->pinned.reset();
        d->cursor.reset();
        update();
    } else {
        moveCursor(x);
    }
}

// --- input ----------------------------------------------------------------

bool RecorderChart::event(QEvent *event)
{
    if (event->type() == QEvent::Hide) {
        // Out of sight (its page left, its branch in the background) the
        // chart lets its pictures go: a wide chart's is a megabyte or more, and
        // the next paint draws the same ones again.
        d->base = QImage();
        d->basePainter.reset();
        d->traces->releaseLineStrips();
    }
    if (event->type() != QEvent::NativeGesture)
        return Themed<QWidget>::event(event);
    try {
        // A pinch needs a domain to move in; without one the gesture is left to the base class.
        if (!d->params.interactive || !d->params.panDomain)
            return Themed<QWidget>::event(event);
        auto *g = static_cast<QNativeGestureEvent *>(event);
        const double x = g->position().x();
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            d->pinchScale = 1;
            d->anchor.reset();
            break;
        case Qt::ZoomNativeGesture:
            // Some platforms send no begin: the first step anchors the pinch.
            if (!d->anchor) {
                d->pinchScale = 1;
                scaleStart(x);
            }
            // Each event carries the change since the last one, so the factors multiply: two steps
            // of 0.1 give 1.1 x 1.1 = 1.21.
            d->pinchScale *= 1 + g->value();
            scaleUpdate(x, d->pinchScale);
            break;
        case Qt::EndNativeGesture:
            d->anchor.reset();
            d->pinchScale = 1;
            break;
        default:
            break;
        }
        event->accept();
    } catch (...) {
        reportWidgetFault(std::current_exception(), this, event);
    }
    return true;
}

// Returns to the state of no press, whatever stage it had reached. afterDoubleClick is left alone;
// the press and release handlers clear it themselves.
void RecorderChart::endPress()
{
    d->cancelHold();
    d->press.reset();
    d->dragging = false;
    d->held = false;
    d->anchor.reset();
}

void RecorderChart::mousePressEvent(QMouseEvent *event)
{
    if (!d->params.interactive || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    endPress();
    d->press = event->position();
    d->afterDoubleClick = false;
    // Without a domain there is nothing to pan, and a plain drag sets the caliper, so no hold is
    // needed.
    if (d->params.panDomain) {
        // A press held still starts the caliper; a drag or release first cancels it.
        const QPointer<RecorderChart> self(this);
        d->hold = d->timers->singleShot(kHoldDelay, [self] {
            if (self)
                self->holdFired();
        });
    }
}

void RecorderChart::holdFired()
{
    d->hold.reset();
    // The press may have ended or become a drag by the time the timer fires.
    if (!d->press || d->dragging || d->held)
        return;
    d->held = true;
    startCaliper(d->press->x());
}

void RecorderChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!d->params.interactive) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF pos = event->position();
    // The button state is checked as well, so a press whose release never arrived is treated as
    // hover instead of dragging on.
    if (!d->press || !(event->buttons() & Qt::LeftButton)) {
        // Hover: the cursor follows the mouse unless a caliper is pinned.
        if (!d->pinned)
            moveCursor(pos.x());
        return;
    }
    // After a hold, moves stretch the caliper and no longer turn into a pan.
    if (d->held) {
        moveCursor(pos.x());
        return;
    }
    const bool canPan = d->params.panDomain.has_value();
    if (!d->dragging) {
        const QPointF moved = pos - *d->press;
        // A pan counts movement in both directions, a caliper only along the time axis: a move of
        // 2 across and 3 down is about 3.6 px, which starts a pan but no caliper.
        const bool beyond =
            canPan ? std::hypot(moved.x(), moved.y()) > kDragSlopPx : std::abs(moved.x()) > kDragSlopPx;
        if (!beyond)
            return;
        d->dragging = true;
        d->cancelHold();
        // Both start from where the press went down, so the distance covered before the drag was
        // recognised is not lost.
        if (canPan)
            scaleStart(d->press->x());
        else
            startCaliper(d->press->x());
    }
    // A scale of 1 makes this a shift without zoom.
    if (canPan)
        scaleUpdate(pos.x(), 1);
    else
        moveCursor(pos.x());
}

void RecorderChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (!d->params.interactive || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Has to be read before endPress clears the flags it tests.
    const bool wasTap = d->press && !d->dragging && !d->held && !d->afterDoubleClick;
    endPress();
    d->afterDoubleClick = false;
    if (wasTap)
        tap(event->position().x());
}

void RecorderChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!d->params.interactive || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    endPress();
    // Qt sends press, release, double click, release. The first release has already acted as a
    // tap; this flag stops the second from setting a cursor on the view just reset.
    d->afterDoubleClick = true;
    // Recorded so that a drag can follow the second click; no hold timer is started for it.
    d->press = event->position();
    resetZoom();
}

void RecorderChart::wheelEvent(QWheelEvent *event)
{
    if (!d->params.interactive) {
        event->ignore();
        return;
    }
    event->accept();
    // Positive: the wheel turned towards the user, which zooms out.
    double dy = -event->angleDelta().y();
    // Some devices report only pixel distances. A purely horizontal turn leaves dy at 0.
    if (dy == 0)
        dy = -event->pixelDelta().y();
    zoomAt(event->position().x(), dy);
}

void RecorderChart::leaveEvent(QEvent *event)
{
    // A pinned caliper keeps both ends when the mouse leaves, so its reading stays on show.
    if (d->params.interactive && !d->pinned)
        clearCursor();
    Themed<QWidget>::leaveEvent(event);
}

} // namespace vo

#include "moc_recorder_chart.cpp"
