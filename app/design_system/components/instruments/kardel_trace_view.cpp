/*
 * Shows the trace from cached images and, while motion is permitted, runs a bright band along it
 * by repainting a narrow strip per tick. Changes of visibility, sweep request, animation switch or
 * ledger go through syncAmbient, which takes or returns the motion handle and then lets syncTicker
 * start or stop the clock subscription. Ticks only advance m_t and mark the area; paintEvent does
 * the drawing.
 */
#include "app/design_system/components/instruments/kardel_trace_view.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/ui_context.h"

#include <QPainter>

#include <algorithm>

namespace vo {

KardelTraceView::KardelTraceView(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-kardel-trace"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool) {
        syncAmbient();
        update();
    });
    // With the handle gone, syncAmbient looks the ledger up again and acquires from the one it
    // finds.
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        m_handle.reset();
        syncAmbient();
    });
}

KardelTraceView::~KardelTraceView()
{
    // Ticks stop first, and the handle is disconnected before its release, so that neither can
    // call back into a view being destroyed.
    m_ticks.cancel();
    if (m_handle) {
        m_handle->disconnect(this);
        m_handle->release();
    }
}

void KardelTraceView::setTrace(const KardelTracePainter &painter, bool sweep)
{
    // Compared before m_painter is overwritten; afterwards there would be nothing to differ from.
    const bool differs = painter.shouldRepaint(m_painter);
    m_painter = painter;
    if (differs)
        update();
    if (sweep != m_sweepWanted) {
        m_sweepWanted = sweep;
        syncAmbient();
        update();
    }
}

void KardelTraceView::placeTrace(const QRectF &box)
{
    setGeometry(
        QRectF(box.left(), box.top() - kBleed, box.width(), box.height() + 2 * kBleed).toAlignedRect());
}

// Without a handle, as when no ledger is found, the sweep counts as granted.
bool KardelTraceView::granted() const
{
    return !m_handle || m_handle->mayAnimate();
}

void KardelTraceView::syncAmbient()
{
    // A handle is held only while the sweep is wanted, animations run and the
    // trace is on screen; otherwise nothing is held and nothing ticks.
    const bool wanted = m_sweepWanted && !UiContext::current().animationsDisabled() && isVisible();
    if (!wanted && m_handle) {
        m_handle->disconnect(this);
        m_handle->release();
        m_handle.reset();
    }
    if (wanted && !m_handle) {
        if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
            m_handle = ledger->acquire(AmbientPriority::heroSweep);
            // A refused grant stops only the ticker. The handle stays held, so a later grant can
            // start the sweep again.
            connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] { syncTicker(); });
        }
    }
    syncTicker();
}

void KardelTraceView::syncTicker()
{
    const bool run = m_sweepWanted && !UiContext::current().animationsDisabled() && isVisible() && granted();
    if (!run) {
        if (m_ticks.isActive()) {
            m_ticks.cancel();
            // Repaints the band's last place; with the ticks cancelled, paintEvent draws just the
            // main trace there.
            update(m_lastSweep);
            m_lastSweep = QRect();
        }
        return;
    }
    if (m_ticks.isActive())
        return;
    auto &clock = UiContext::current().animationClock();
    // Each start begins a new sweep at the left end instead of resuming the old one.
    m_sweepStart = clock.now();
    m_t = 0;
    m_ticks = clock.subscribe([this](std::chrono::milliseconds now) { tick(now); });
}

void KardelTraceView::tick(std::chrono::milliseconds now)
{
    const auto elapsed = (now - m_sweepStart).count() % kSweepPeriod.count();
    m_t = double(elapsed) / double(kSweepPeriod.count());
    const double w = width();
    const QRect next = sweepRect(std::clamp(m_t * w - KardelSweepFrame::kHalfWindow, 0.0, w),
                                 2 * KardelSweepFrame::kHalfWindow);
    // Covers the old place, to erase it, and the new one. When the sweep wraps from right to left
    // the union spans nearly the whole width for that tick.
    update(m_lastSweep.united(next));
    m_lastSweep = next;
}

// The pixel added on each side covers the strip's rounding to device pixels and its extra column.
QRect KardelTraceView::sweepRect(double left, double width) const
{
    return QRectF(left - 1, 0, width + 2, height()).toAlignedRect();
}

void KardelTraceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Takes off the bleed that placeTrace added, giving back the trace's own box.
    const QSizeF box(width(), std::max(0.0, height() - 2 * kBleed));
    const qreal dpr = devicePixelRatioF();
    p.drawImage(QPointF(0, 0), m_main.render(m_painter, box, dpr));
    if (!m_ticks.isActive())
        return;
    // Resetting what core-only drawing ignores keeps the cached core image valid when just the
    // glow, grid or opacity changes.
    KardelTracePainter core = m_painter;
    core.coreOnly = true;
    core.glow = false;
    core.trackOpacity = 1;
    core.haloOpacityScale = 1;
    core.paperGrid.reset();
    core.strokeWidth = 2.5;
    const QImage &coreImage = m_core.render(core, box, dpr);
    const double left = m_frame.render(coreImage, box.width(), m_t);
    p.drawImage(QPointF(left, 0), m_frame.strip());
}

void KardelTraceView::showEvent(QShowEvent *)
{
    syncAmbient();
}

void KardelTraceView::hideEvent(QHideEvent *)
{
    syncAmbient();
}

// Dropping both images makes the next paint draw them afresh, even from inputs that compare equal.
void KardelTraceView::appearanceChanged()
{
    m_main.clear();
    m_core.clear();
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_kardel_trace_view.cpp"
