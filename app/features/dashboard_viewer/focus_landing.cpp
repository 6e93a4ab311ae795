/*
 * Wraps a tile and paints a ring over it for a fixed time. The constructor notes the start on the
 * animation clock and calls follow, which either subscribes tick to the clock or shows a steady
 * ring and starts a timer for the time left. Both ways measure from the same m_start, so switching
 * midway does not prolong the ring. Both end in finish, after which the widget is just a container
 * for its tile.
 */
#include "app/features/dashboard_viewer/focus_landing.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/effects.h"
#include "app/design_system/tokens/elevation.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace vo {

namespace {

constexpr std::chrono::milliseconds kLanding{2000};

class LandingOverlay final : public ThemedWidget {
public:
    explicit LandingOverlay(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("focus-landing-ring"));
        // The overlay lies above the tile and would otherwise take its clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        const VorantisEffects &fx = effects();
        const double radius = elevation().radiusCard;
        // Inset by 1 px so that a 2 px pen, centred on the outline, covers 0 to 2 px and is not
        // clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The selection glow, half as strong again, as a soft inner halo.
        if (const auto &glow = fx.selectionEmphasis.glow) {
            QColor halo = glow->color;
            // The clamp comes before the halving, so the halo's alpha tops out at 0.5: 0.4 gives
            // 0.3, and 0.8 gives 0.5.
            halo.setAlphaF(std::clamp(halo.alphaF() * 1.5, 0.0, 1.0) * 0.5);
            p.setPen(QPen(halo, 6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(3, 3, -3, -3), radius, radius);
        }
        const BorderSide border = fx.focusBorder;
        p.setPen(QPen(border.color, std::max(2.0, border.width)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }

private:
    double m_opacity = 1;
};

} // namespace

double focusLandingOpacity(double t)
{
    // A linear fade times two cosine periods: 1 at t = 0, 0.525 at 0.25, 0.5 at 0.5, 0.175 at 0.75
    // and 0 at 1.
    const double v = (1 - t) * (0.15 * std::cos(4 * std::numbers::pi * t) + 0.85);
    return std::clamp(v, 0.0, 1.0);
}

FocusLandingRing::FocusLandingRing(QWidget *tile, QWidget *parent)
    : ThemedWidget(parent), m_overlay(new LandingOverlay(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tile);
    // The tile joined the children after the overlay and would cover it.
    m_overlay->raise();
    m_end.setSingleShot(true);
    connect(&m_end, &QTimer::timeout, this, [this] { finish(); });
    auto &clock = UiContext::current().animationClock();
    // Has to be set before follow, whose first tick measures from it.
    m_start = clock.now();
    m_clockSwitch = clock.onEnabledChanged([this](bool enabled) { follow(enabled); });
    follow(!UiContext::current().animationsDisabled());
}

// Animated, the ring follows the clock's ticks to its end; still, it stands at
// full strength until its time is up.
void FocusLandingRing::follow(bool animated)
{
    if (m_done)
        return;
    auto &clock = UiContext::current().animationClock();
    if (animated) {
        m_end.stop();
        if (!m_ticks.isActive())
            m_ticks = clock.subscribe([this](std::chrono::milliseconds now) { tick(now); });
        // Runs after the subscription is stored, so that finish can cancel it if the time is
        // already up.
        tick(clock.now());
        return;
    }
    m_ticks.cancel();
    static_cast<LandingOverlay *>(m_overlay)->setOpacity(1);
    // Switched off after 1200 ms, the ring stands for another 800; past its end the wait is 0, not
    // negative.
    const auto left = std::max(std::chrono::milliseconds(0), kLanding - (clock.now() - m_start));
    m_end.start(left);
}

void FocusLandingRing::tick(std::chrono::milliseconds now)
{
    const double t = std::clamp(double((now - m_start).count()) / double(kLanding.count()), 0.0, 1.0);
    static_cast<LandingOverlay *>(m_overlay)->setOpacity(focusLandingOpacity(t));
    if (t >= 1)
        finish();
}

double FocusLandingRing::ringOpacity() const
{
    // A finished overlay keeps its last opacity, 1 for a still ring, hence the check.
    return m_done ? 0 : static_cast<LandingOverlay *>(m_overlay)->opacity();
}

FocusLandingRing::~FocusLandingRing() = default;

void FocusLandingRing::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The overlay is not in the layout, so it gets its size here.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void FocusLandingRing::finish()
{
    // From here on follow returns at once, so the ring cannot start again.
    m_done = true;
    m_ticks.cancel();
    m_clockSwitch.cancel();
    m_end.stop();
    m_overlay->hide();
}

} // namespace vo

#include "moc_focus_landing.cpp"
