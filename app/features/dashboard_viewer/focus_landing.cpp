#include "app/features/dashboard_viewer/focus_landing.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/effects.h"
#include "app/design_system/tokens/elevation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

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
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The selection glow, half as strong again, as a soft inner halo.
        if (const auto &glow = fx.selectionEmphasis.glow) {
            QColor halo = glow->color;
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
    const double v = (1 - t) * (0.15 * std::cos(4 * std::numbers::pi * t) + 0.85);
    return std::clamp(v, 0.0, 1.0);
}

FocusLandingRing::FocusLandingRing(QWidget *tile, QWidget *parent)
    : ThemedWidget(parent), m_overlay(new LandingOverlay(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tile);
    m_overlay->raise();
    auto *overlay = static_cast<LandingOverlay *>(m_overlay);
    if (UiContext::current().animationsDisabled()) {
        QTimer::singleShot(kLanding, this, [this] { finish(); });
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(kLanding.count()));
    connect(animation, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant &v) { overlay->setOpacity(focusLandingOpacity(v.toDouble())); });
    connect(animation, &QVariantAnimation::finished, this, [this] { finish(); });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

FocusLandingRing::~FocusLandingRing() = default;

void FocusLandingRing::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void FocusLandingRing::finish()
{
    m_done = true;
    m_overlay->hide();
}

} // namespace vo

#include "moc_focus_landing.cpp"
