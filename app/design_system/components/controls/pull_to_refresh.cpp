/*
 * Turns wheel scrolling past the top of a scroll area into a refresh and draws the indicator for
 * it. An event filter on the viewport feeds wheel events to PullGesture, which moves from idle to
 * pulling to refreshing and says whether an event is used up. A pull ends at the scroll's end
 * event or after a quiet spell; an armed one, or a trigger call, leads to run, which spawns the
 * refresh task. The gesture stays in refreshing until refreshThenStop finishes it, turning away
 * further pulls and triggers.
 */
#include "app/design_system/components/controls/pull_to_refresh.h"

#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/spacing.h"
#include "lib/async/spawn.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kDiameter = 40;
constexpr double kWheelStep = 40;            // px of scrolling per wheel notch
constexpr std::chrono::milliseconds kQuiet{250}; // a wheel this long still counts as let go
constexpr double kTurnMs = 1000;             // one turn of the spinner

} // namespace

// Returns whether the event is used up, in which case the area does not scroll. A positive dy
// heads for the top.
bool PullGesture::scroll(double dy, bool atTop, bool momentum)
{
    if (m_phase == Phase::refreshing)
        return false;
    if (m_phase == Phase::idle) {
        // Only a deliberate scroll past the top starts a pull.
        if (momentum || !atTop || dy <= 0)
            return false;
        m_phase = Phase::pulling;
    }
    if (momentum)
        return true; // the fling after a pull neither pulls further nor scrolls
    m_pull = std::clamp(m_pull + dy * kResistance, 0.0, kMaxPull);
    // Pushed all the way back, the pull ends, yet this event is still used up; the next one
    // downwards scrolls the content.
    if (m_pull <= 0)
        m_phase = Phase::idle;
    return true;
}

bool PullGesture::release()
{
    if (m_phase != Phase::pulling)
        return false;
    if (armed()) {
        m_phase = Phase::refreshing;
        return true;
    }
    m_phase = Phase::idle;
    m_pull = 0;
    return false;
}

bool PullGesture::start()
{
    if (m_phase == Phase::refreshing)
        return false;
    m_phase = Phase::refreshing;
    // Puts the pull at the threshold, so that progress() reads 1 as after a full pull.
    m_pull = kThreshold;
    return true;
}

void PullGesture::finish()
{
    m_phase = Phase::idle;
    m_pull = 0;
}

double PullGesture::progress() const
{
    return std::clamp(m_pull / kThreshold, 0.0, 1.0);
}

void paintRefreshIndicator(QPainter &p, const RefreshIndicatorPaint &ctx, const QSizeF &size)
{
    const VorantisColors &c = *ctx.theme->colors;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.hairline, ctx.theme->elevation->hairlineWidth));
    p.setBrush(c.surfaceOverlay);
    p.drawEllipse(disc);

    const double inset = size.width() * 0.3;
    const QRectF ring = QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
    QColor ink = c.accent;
    // The arc grows with the pull and takes its full colour once armed.
    const double progress = ctx.refreshing ? 1 : std::clamp(ctx.progress, 0.0, 1.0);
    // Half a pull gives an opacity of 0.35 + 0.45 * 0.5 = 0.575; just short of the threshold it is
    // near 0.8, so the step to 1.0 can be seen.
    ink.setAlphaF(ctx.refreshing || progress >= 1 ? 1.0 : 0.35 + 0.45 * progress);
    QPen pen(ink, ctx.strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double sweep = ctx.refreshing ? 240 : 300 * progress;
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so 90 is the top
    // and the negative sweep runs clockwise. At half a pull the arc starts at 90 - 360 * 0.25 = 0
    // and covers 150 degrees.
    const double start = 90 - 360 * (ctx.refreshing ? ctx.turn : progress * 0.5);
    if (sweep > 0)
        p.drawArc(ring, int(std::lround(start * 16)), int(std::lround(-sweep * 16)));
    p.restore();
}

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, Refresh refresh, async::TimerSource &timers)
    : ThemedWidget(area), m_area(area), m_viewport(area->viewport()), m_refresh(std::move(refresh)), m_timers(timers)
{
    setObjectName(QStringLiteral("pull-to-refresh"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Refreshing"));
    area->viewport()->installEventFilter(this);
    hide();
}

PullToRefresh::~PullToRefresh()
{
    stopQuiet();
}

void PullToRefresh::armQuiet()
{
    // Each further wheel event of a pull restarts the wait. A plain mouse wheel sends no end
    // phase, so silence is the sign of letting go.
    stopQuiet();
    QPointer<PullToRefresh> self(this);
    m_quiet = m_timers.singleShot(kQuiet, [self] {
        if (self)
            self->released();
    });
}

void PullToRefresh::stopQuiet()
{
    if (m_quiet)
        m_quiet->cancel();
    m_quiet.reset();
}

void PullToRefresh::trigger()
{
    if (!m_gesture.start())
        return;
    run();
}

void PullToRefresh::triggerQuietly()
{
    if (!m_gesture.start())
        return;
    run(false);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport) {
        if (event->type() == QEvent::Wheel)
            return wheel(static_cast<QWheelEvent *>(event));
        if (event->type() == QEvent::Resize && isVisible())
            place();
    }
    return ThemedWidget::eventFilter(watched, event);
}

bool PullToRefresh::wheel(QWheelEvent *event)
{
    if (event->modifiers() != Qt::NoModifier)
        return false;
    const QPoint pixels = event->pixelDelta();
    // angleDelta counts 120 per notch: a full notch makes 40 px, a half notch of 60 makes 20.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * kWheelStep;
    const QScrollBar *bar = m_area->verticalScrollBar();
    const bool atTop = bar->value() <= bar->minimum();
    const bool momentum = event->phase() == Qt::ScrollMomentum;
    const bool taken = m_gesture.scroll(dy, atTop, momentum);
    if (m_gesture.phase() == PullGesture::Phase::pulling) {
        place();
        show();
        raise();
        update();
        if (event->phase() == Qt::ScrollEnd)
            released();
        else
            armQuiet();
    } else if (!isRefreshing()) {
        hide();
    }
    if (taken)
        event->accept();
    return taken;
}

void PullToRefresh::released()
{
    stopQuiet();
    if (m_gesture.release()) {
        run();
        return;
    }
    // release() also returns false when a trigger call has started a refresh during the pull; the
    // indicator must then stay as it is.
    if (!isRefreshing())
        hide();
}

// The gesture must already be in its refreshing phase here, since place() and syncSpin() go by it.
void PullToRefresh::run(bool withIndicator)
{
    if (withIndicator) {
        place();
        show();
        raise();
        syncSpin();
        update();
    } else {
        hide();
    }
    emit refreshingChanged(true);
    async::spawn(refreshThenStop(m_refresh, QPointer<PullToRefresh>(this)), QStringLiteral("pull-to-refresh"));
}

// The callable and the guard are taken by value, so they live in the coroutine's frame while it is
// suspended. If the widget is destroyed meanwhile, the guard is null and the rest is skipped.
QCoro::Task<> PullToRefresh::refreshThenStop(Refresh refresh, QPointer<PullToRefresh> self)
{
    try {
        if (refresh)
            co_await refresh();
    } catch (...) {
        // What failed shows where it failed (a tile, a list); the indicator only stops.
    }
    if (!self)
        co_return;
    // The gesture is idle before the signal goes out, so a receiver may trigger a new refresh at
    // once.
    self->m_gesture.finish();
    self->m_ticks = {};
    self->hide();
    emit self->refreshingChanged(false);
}

void PullToRefresh::place()
{
    const QWidget *viewport = m_area->viewport();
    const double travel = isRefreshing() ? PullGesture::kThreshold : m_gesture.pull();
    // The disc slides in from above the viewport and rests below its top edge.
    const double top = viewport->y() + travel * 0.5 - kDiameter * 0.5;
    setGeometry(int(std::lround(viewport->x() + (viewport->width() - kDiameter) / 2)), int(std::lround(top)),
                int(kDiameter), int(kDiameter));
}

void PullToRefresh::syncSpin()
{
    auto &clock = UiContext::current().animationClock();
    if (!isRefreshing() || !clock.isEnabled()) {
        m_ticks = {};
        m_turn = 0;
        return;
    }
    m_spinStart = clock.now();
    m_ticks = clock.subscribe([this](std::chrono::milliseconds now) {
        // 1250 ms after the start gives 1.25, of which fmod leaves a turn of 0.25.
        m_turn = std::fmod(double((now - m_spinStart).count()) / kTurnMs, 1.0);
        update();
    });
}

void PullToRefresh::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    RefreshIndicatorPaint ctx;
    ctx.theme = themeOf(this);
    if (!ctx.theme)
        return;
    ctx.progress = m_gesture.progress();
    ctx.refreshing = isRefreshing();
    ctx.turn = m_turn;
    paintRefreshIndicator(p, ctx, size());
}

} // namespace vo

#include "moc_pull_to_refresh.cpp"
