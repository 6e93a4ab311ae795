/*
 * Draws the connection mark and makes the live dot breathe while it is on screen and motion is
 * allowed. Changes of status, visibility, ledger or the animation switch all go through
 * syncAmbient, which takes or gives back the ambient handle and then calls syncController to start
 * or stop the clock ticks. Each tick sets m_opacity and asks for a repaint once the change is
 * visible, and paintEvent reads it from there.
 */
#include "app/design_system/components/instruments/connection_indicator.h"

#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/ui_context.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace vo {

namespace {

constexpr double kIndicatorBreathLow = 0.8;
constexpr double kVisibleOpacityStep = 1.0 / 128;
constexpr double kRingWidth = 1.5;

} // namespace

QString connectionLabelFor(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::live:
        return QStringLiteral("Connection live");
    case ConnectionStatus::delayed:
        return QStringLiteral("Connection delayed");
    case ConnectionStatus::offline:
        return QStringLiteral("Connection offline");
    case ConnectionStatus::stale:
        return QStringLiteral("Connection stale");
    case ConnectionStatus::loading:
        return QStringLiteral("Loading data");
    }
    return {};
}

double connectionMarkSize(const VorantisSpacing &spacing)
{
    return 2 * spacing.xs;
}

void paintConnectionMark(QPainter &p, const ConnectionMarkPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const double d = connectionMarkSize(*ctx.theme->spacing);
    const QRectF box(0, 0, d, d);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    auto dot = [&](const QColor &color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Multiplied into the painter's own opacity, so a caller that paints the mark faded keeps
        // its fade.
        p.setOpacity(p.opacity() * ctx.opacity);
        p.drawEllipse(box);
    };
    switch (ctx.status) {
    case ConnectionStatus::live:
        dot(c.ok);
        break;
    case ConnectionStatus::delayed:
        dot(c.warning);
        break;
    case ConnectionStatus::offline:
        dot(c.alarm);
        break;
    case ConnectionStatus::stale: {
        KardelLinePainter line;
        line.amplitude = 0;
        line.cycles = 1;
        line.color = c.inactive;
        line.glow = 0;
        line.phase = 0;
        line.paint(p, box.size());
        break;
    }
    case ConnectionStatus::loading:
        p.setPen(QPen(c.textTertiary, kRingWidth));
        p.setBrush(Qt::NoBrush);
        // The pen straddles the outline, so the ring is drawn in by half its width, 0.75 on each
        // side, to stay inside the box.
        p.drawEllipse(box.adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2));
        break;
    }
    p.restore();
}

ConnectionIndicator::ConnectionIndicator(ConnectionStatus status, QWidget *parent)
    : ThemedWidget(parent), m_status(status)
{
    setObjectName(QStringLiteral("solvane-connection-indicator"));
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(connectionLabelFor(status));
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool) { syncAmbient(); });
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        // The old ledger's handle is dropped and the wanted flag cleared, so that syncAmbient sees
        // a difference and asks the new ledger.
        m_handle.reset();
        m_wantedAmbient = false;
        syncAmbient();
    });
    // A new widget is not visible yet, so no handle is taken here; showEvent does that.
    syncAmbient();
}

ConnectionIndicator::~ConnectionIndicator()
{
    // The tick callback holds a bare this, so it is cancelled first. The handle is disconnected
    // before its release, so a signal sent by the release cannot reach a widget being destroyed.
    m_ticks.cancel();
    if (m_handle) {
        m_handle->disconnect(this);
        m_handle->release();
    }
}

void ConnectionIndicator::setStatus(ConnectionStatus status)
{
    // Setting the same status again must not announce it a second time.
    if (status == m_status)
        return;
    m_status = status;
    setAccessibleName(connectionLabelFor(status));
    // Announced as it changes.
    announceSpokenLabel(this);
    syncAmbient();
    update();
}

bool ConnectionIndicator::shouldAnimate() const
{
    // No handle counts as permission: outside any ledger the dot breathes without asking.
    return m_status == ConnectionStatus::live && !UiContext::current().animationsDisabled() &&
           (!m_handle || m_handle->mayAnimate());
}

void ConnectionIndicator::syncAmbient()
{
    const bool wanted =
        m_status == ConnectionStatus::live && !UiContext::current().animationsDisabled() && isVisible();
    // The second test also looks for a ledger again when an earlier call wanted a handle and found
    // none. When nothing has changed, the handle in hand is kept.
    if (wanted != m_wantedAmbient || bool(m_handle) != wanted) {
        m_wantedAmbient = wanted;
        if (m_handle) {
            m_handle->disconnect(this);
            m_handle->release();
            m_handle.reset();
        }
        if (wanted) {
            if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
                m_handle = ledger->acquire(AmbientPriority::connectionKardel);
                // Permission can come and go while the handle is held, so a change just starts or
                // stops the ticks.
                connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] {
                    syncController();
                    update();
                });
            }
        }
    }
    syncController();
}

void ConnectionIndicator::syncController()
{
    // Breathing also needs the widget on screen: hidden, nothing ticks.
    if (!shouldAnimate() || !isVisible()) {
        // At rest the dot is fully opaque; the repaint is asked for just when it was left part way
        // through a breath.
        m_ticks.cancel();
        m_shownOpacity = 1;
        if (m_opacity != 1) {
            m_opacity = 1;
            update();
        }
        return;
    }
    // A running breath is left alone, as a new m_start would make the dot jump back to its
    // faintest.
    if (m_ticks.isActive())
        return;
    auto &clock = UiContext::current().animationClock();
    m_start = clock.now();
    m_ticks = clock.subscribe([this](std::chrono::milliseconds now) { tick(now); });
}

void ConnectionIndicator::tick(std::chrono::milliseconds now)
{
    // Forwards then backwards, one way per breath period, eased in and out.
    const qint64 period = voMotion(this).breath.count();
    // With a breath of 2000 ms, 5000 ms after the start gives phase 1000, linear 0.5, eased 0.5
    // and opacity 0.9. At phase 3000 the way back gives the same 0.9.
    const qint64 phase = (now - m_start).count() % (2 * period);
    const double linear = phase < period ? double(phase) / period : double(2 * period - phase) / period;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    m_opacity = kIndicatorBreathLow + (1 - kIndicatorBreathLow) * curve.valueForProgress(linear);
    // A frame whose dot differs from the one on screen by less than the eye
    // tells apart is not painted: about a step of two in 255 of opacity.
    if (std::abs(m_opacity - m_shownOpacity) < kVisibleOpacityStep)
        return;
    // Holds the last opacity asked for, not that of the last tick, so small changes add up until
    // they make a visible step.
    m_shownOpacity = m_opacity;
    update();
}

QSize ConnectionIndicator::sizeHint() const
{
    const int d = int(std::ceil(connectionMarkSize(spacing())));
    return {d, d};
}

void ConnectionIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double d = connectionMarkSize(spacing());
    p.translate((width() - d) / 2, (height() - d) / 2);
    paintConnectionMark(p, {themeOf(this), m_status, m_ticks.isActive() ? m_opacity : 1.0});
}

void ConnectionIndicator::showEvent(QShowEvent *)
{
    // Visibility is part of what syncAmbient weighs: showing asks for a handle, and hiding gives
    // it back.
    syncAmbient();
}

void ConnectionIndicator::hideEvent(QHideEvent *)
{
    syncAmbient();
}

} // namespace vo

#include "moc_connection_indicator.cpp"
