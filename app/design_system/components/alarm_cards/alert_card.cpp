/*
 * Ties an alert's data to a themed shell, a replaceable body widget and a separate glow layer, and
 * runs the three animations between them. syncMotion decides from the current state whether the
 * glow may breathe, so it is called again whenever an input to that decision changes. Entrance and
 * de-glow ticks store their progress and call motionFrame, while the breath tick repaints just the
 * glow layer. shellPaint gathers props and progress into one snapshot, from which both the card
 * and the layer are drawn. The body must exist before refresh, resizeEvent or heightForWidth runs,
 * because all three dereference it.
 */
#include "app/design_system/components/alarm_cards/alert_card.h"

#include "app/design_system/components/alarm_cards/alert_card_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/ui_context.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr auto kAlertEruptDuration = std::chrono::milliseconds(400);
constexpr auto kArrivalDuration = std::chrono::milliseconds(2000);
constexpr auto kBreathPeriod = std::chrono::milliseconds(2000); // one way
constexpr double kCardBreathLow = 0.7;

bool animationsOn()
{
    return !UiContext::current().animationsDisabled();
}

} // namespace

// The glow sits behind the card as a sibling of its own, so breathing
// repaints only this layer and never lays the card out again.
class AlertGlowLayer final : public QWidget {
public:
    explicit AlertGlowLayer(AlertCard *card) : QWidget(card->parentWidget()), m_card(card)
    {
        setObjectName(QStringLiteral("alert-card-glow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hideFromAccessibility(this);
    }

    // Matches the layer to the card's current look, position and visibility. The card has to call
    // this after each move, resize or look change, since a sibling does not travel with it.
    void follow()
    {
        const AlertShellLook look = m_card->shellLook();
        if (!look.glow || !m_card->isVisible()) {
            hide();
            return;
        }
        const double m = alertGlowMargin(look);
        const QRect want = m_card->geometry().adjusted(-int(m), -int(m), int(m), int(m));
        if (geometry() != want)
            setGeometry(want);
        stackUnder(m_card);
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AlertShellLook look = m_card->shellLook();
        QPainter p(this);
        // The card's corner in the layer's own coordinates: with a margin of 24 the layer starts
        // 24 px up and left of the card, so the origin is (24, 24).
        const QPointF origin = m_card->geometry().topLeft() - geometry().topLeft();
        paintAlertGlow(p, QRectF(origin, QSizeF(m_card->size())), look);
    }

private:
    AlertCard *m_card;
};

// ---------------------------------------------------------------- card

TextStyle AlertCard::focusTitle(const VorantisTypography &type)
{
    // A theme without a positive size falls back to 24, which gives a 20 px title.
    const double size = type.figureMedium.size > 0 ? type.figureMedium.size : 24;
    return type.figureMedium.withSize(size * 20.0 / 24.0);
}

AlertCard::AlertCard(AlertCardProps props, QWidget *parent)
    : SolvaneControl(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("alert-card"));
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cancelled entrance does not resume when animations come back, because m_entranceStarted
    // stays set; breathing can, through syncMotion.
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool enabled) {
        if (!enabled) {
            // Reduced motion ends every run at once.
            m_entrance.cancel();
            m_runningEntrance = AlertEntrance::none;
            m_entranceProgress = 1;
            m_deGlow.cancel();
        }
        syncMotion();
        motionFrame();
    });
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        // The held handle came from the previous ledger, so it is dropped first and syncMotion
        // then acquires one from the current ledger if the card still wants to breathe.
        releaseHandle();
        syncMotion();
    });
    rebuildBody();
    refresh();
}

AlertCard::~AlertCard()
{
    // The clock callbacks capture this, so they are cancelled before the members go. The glow
    // layer belongs to the card's parent and would outlive the card; if the parent has already
    // deleted it, the QPointer is null and the delete does nothing.
    m_entrance.cancel();
    m_breath.cancel();
    m_deGlow.cancel();
    releaseHandle();
    delete m_glow.data();
}

QWidget *AlertCard::glowLayer() const
{
    return m_glow.data();
}

void AlertCard::rebuildBody()
{
    // The new body has no content yet, so a caller must follow up with refresh(), as the
    // constructor and setProps do.
    discardLater(m_body);
    if (m_props.variant == AlertCardVariant::focus)
        m_body = alert_card::newFocusBody(this);
    else
        m_body = alert_card::newRowBody(this);
    m_body->show();
}

void AlertCard::setProps(AlertCardProps props)
{
    // The old props are kept because the steps below react to transitions, not to the new values
    // alone.
    const AlertCardProps old = std::exchange(m_props, std::move(props));
    if (old.variant != m_props.variant)
        rebuildBody();
    // Acknowledging a blooming card stops the breath at once and fades the glow out.
    if (old.blooms() && m_props.acknowledged()) {
        // The fade starts from full strength: a breath caught at 0.8 goes to 1 before the de-glow
        // begins.
        m_breath.cancel();
        m_breathOpacity = 1;
        m_deGlow.cancel();
        if (animationsOn()) {
            auto &clock = UiContext::current().animationClock();
            m_deGlowStart = clock.now();
            m_deGlowProgress = 0;
            m_deGlow = clock.subscribe([this](std::chrono::milliseconds now) {
                // Halfway through kDeGlowDuration the progress is 0.5, and alertShellLook turns
                // that into a glow opacity of 0.5.
                m_deGlowProgress = std::clamp(
                    double((now - m_deGlowStart).count()) / double(kDeGlowDuration.count()), 0.0, 1.0);
                // Cancelled before motionFrame, so the last frame finds neither bloom nor de-glow
                // and follow() hides the layer.
                if (m_deGlowProgress >= 1)
                    m_deGlow.cancel();
                motionFrame();
            });
        }
    }
    // A new entrance after none plays again.
    if (old.entrance == AlertEntrance::none && m_props.entrance != AlertEntrance::none) {
        // Changing from one entrance kind straight to another replays nothing. A hidden card
        // leaves the start to showEvent.
        m_entranceStarted = false;
        if (isVisible())
            maybeStartEntrance();
    }
    refresh();
}

void AlertCard::refresh()
{
    setOnActivate(m_props.onTap);
    setRingRadius(elevation().radiusCard);
    setRingOffset(2);
    setAccessibleRole(this, QAccessible::Grouping);
    static_cast<alert_card::AlertBody *>(m_body)->refresh(m_props);
    setFadeOpacity(m_body, m_props.resolved() ? 0.72 : 1);
    setSpokenLabel(this, semanticsLabel(), m_props.critical() && m_props.firing());
    syncMotion();
    // The stripe width, and with it the left inset, can change with severity or lifecycle while
    // the card's size stays the same, so the layout is run by hand. The handler ignores its event,
    // which makes null acceptable.
    resizeEvent(nullptr);
    updateGeometry();
    motionFrame();
}

void AlertCard::appearanceChanged()
{
    static_cast<alert_card::AlertBody *>(m_body)->refresh(m_props);
    syncMotion();
    SolvaneControl::appearanceChanged();
    resizeEvent(nullptr);
    syncGlowLayer();
}

// Height is left at 0 because only the stripe width is read from the look. With a 3 px stripe, a
// focus card at least 560 wide gets 23 on the left and 20 elsewhere; a row gets 19 and 16.
QMarginsF AlertCard::contentInsets(double width) const
{
    AlertShellPaint ctx;
    ctx.theme = themeOf(this) ? themeOf(this) : applicationTheme();
    ctx.size = QSizeF(width, 0);
    ctx.severity = m_props.severity;
    ctx.lifecycle = m_props.lifecycle;
    const double stripe = alertShellLook(ctx).stripeWidth;
    const double inset =
        m_props.variant == AlertCardVariant::focus && width >= alert_card::kFocusMedium ? 20 : 16;
    return QMarginsF(inset + stripe, inset, inset, inset);
}

int AlertCard::heightForWidth(int width) const
{
    const QMarginsF m = contentInsets(width);
    // A row 300 wide with a 3 px stripe leaves 300 - 19 - 16 = 265 for the body. The clamp keeps a
    // very narrow card from asking for the height at a negative width.
    const double inner = std::max(0.0, width - m.left() - m.right());
    return int(
        std::ceil(static_cast<alert_card::AlertBody *>(m_body)->heightAt(inner) + m.top() + m.bottom()));
}

QSize AlertCard::sizeHint() const
{
    const int w = m_props.variant == AlertCardVariant::focus ? 960 : 640;
    return QSize(w, heightForWidth(w));
}

QSize AlertCard::minimumSizeHint() const
{
    return QSize(0, 0);
}

void AlertCard::resizeEvent(QResizeEvent *)
{
    const QMarginsF m = contentInsets(width());
    m_body->setGeometry(QRectF(rect()).marginsRemoved(m).toAlignedRect());
    // Called explicitly because setGeometry sends no resize event when the body's size is
    // unchanged, even if its contents need a new layout.
    static_cast<alert_card::AlertBody *>(m_body)->layoutAt(m_body->width());
    syncGlowLayer();
}

void AlertCard::moveEvent(QMoveEvent *)
{
    syncGlowLayer();
}

void AlertCard::showEvent(QShowEvent *)
{
    // The entrance goes first so that syncMotion already sees it running and holds the breath
    // back.
    maybeStartEntrance();
    syncMotion();
    syncGlowLayer();
}

void AlertCard::hideEvent(QHideEvent *)
{
    // The card no longer counts as visible here, so syncMotion stops the breath and gives the
    // ambient handle back. A running entrance keeps its clock.
    syncMotion();
    syncGlowLayer();
}

bool AlertCard::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange) {
        delete m_glow.data();
        if (parentWidget())
            m_glow = new AlertGlowLayer(this);
        syncGlowLayer();
    } else if (e->type() == QEvent::LayoutRequest) {
        // The card has no layout object, so a body whose size needs change is placed again here,
        // and the card's own parent is told in turn.
        resizeEvent(nullptr);
        updateGeometry();
    }
    return SolvaneControl::event(e);
}

void AlertCard::maybeStartEntrance()
{
    if (m_entranceStarted || m_props.entrance == AlertEntrance::none)
        return;
    m_entranceStarted = true;
    // Under reduced motion the entrance is skipped for good.
    if (!animationsOn())
        return;
    auto &clock = UiContext::current().animationClock();
    // Kept apart from the props, so a setProps call during the run changes neither its kind nor
    // its duration.
    m_runningEntrance = m_props.entrance;
    m_entranceStart = clock.now();
    m_entranceProgress = 0;
    m_entrance = clock.subscribe([this](std::chrono::milliseconds now) {
        const auto duration =
            m_runningEntrance == AlertEntrance::erupt ? kAlertEruptDuration : kArrivalDuration;
        m_entranceProgress =
            std::clamp(double((now - m_entranceStart).count()) / double(duration.count()), 0.0, 1.0);
        if (m_entranceProgress >= 1) {
            // The order matters: syncMotion refuses to breathe while isEntering() holds, so the
            // subscription has to end before it is asked.
            m_entrance.cancel();
            m_runningEntrance = AlertEntrance::none;
            syncMotion();
        }
        motionFrame();
    });
    syncMotion();
    motionFrame();
}

void AlertCard::releaseHandle()
{
    if (!m_handle)
        return;
    // Disconnecting first keeps a mayAnimateChanged sent during the release from re-entering
    // syncMotion.
    m_handle->disconnect(this);
    m_handle->release();
    m_handle.reset();
}

void AlertCard::syncMotion()
{
    const bool glow = effects().alarmEmphasis.glow.has_value();
    const bool wants = m_props.blooms() && glow && animationsOn() && isVisible();
    if (!wants)
        releaseHandle();
    else if (!m_handle) {
        // Without a ledger in scope there is no handle, and the card breathes without asking for a
        // share.
        if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
            m_handle = ledger->acquire(AmbientPriority::alarmBreath);
            connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] {
                syncMotion();
                motionFrame();
            });
        }
    }
    // The handle is held through an entrance or de-glow as well; only the breath itself waits for
    // them and for the ledger's permission.
    const bool breathe = wants && !isEntering() && !isDeGlowing() && (!m_handle || m_handle->mayAnimate());
    if (breathe && !m_breath.isActive()) {
        auto &clock = UiContext::current().animationClock();
        m_breathStart = clock.now();
        m_breathOpacity = kCardBreathLow;
        m_breath = clock.subscribe([this](std::chrono::milliseconds now) {
            // Forward and back, eased in and out: 0.7 → 1.0 → 0.7 every 4 s.
            const double period = double(kBreathPeriod.count());
            // At 3000 ms the phase is 3000 / 2000 = 1.5, so t is 0.5 on the way back and the
            // opacity is 0.7 + 0.3 * 0.5 = 0.85.
            const double phase = std::fmod(double((now - m_breathStart).count()), 2 * period) / period;
            const double t = phase <= 1 ? phase : 2 - phase;
            m_breathOpacity =
                kCardBreathLow + (1 - kCardBreathLow) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
            if (m_glow)
                m_glow->update();
        });
    } else if (!breathe && m_breath.isActive()) {
        m_breath.cancel();
    }
    if (!m_breath.isActive())
        m_breathOpacity = 1; // a waiting card glows steadily at full strength
}

AlertShellPaint AlertCard::shellPaint() const
{
    AlertShellPaint ctx;
    ctx.theme = themeOf(this) ? themeOf(this) : applicationTheme();
    ctx.size = QSizeF(size());
    ctx.severity = m_props.severity;
    ctx.lifecycle = m_props.lifecycle;
    ctx.blooms = m_props.blooms();
    if (m_entrance.isActive()) {
        if (m_runningEntrance == AlertEntrance::erupt) {
            ctx.erupting = true;
            ctx.erupt = alertEruptFactors(m_entranceProgress);
        } else if (m_runningEntrance == AlertEntrance::arrival) {
            ctx.swell = alertArrivalSwell(m_entranceProgress);
        }
    }
    ctx.deGlowing = m_deGlow.isActive();
    ctx.deGlow = m_deGlowProgress;
    ctx.breath = m_breath.isActive() ? m_breathOpacity : 1;
    return ctx;
}

void AlertCard::syncGlowLayer()
{
    if (m_glow)
        m_glow->follow();
}

void AlertCard::motionFrame()
{
    // The layer needs its own update() below, because follow() leaves an unchanged geometry alone
    // and that causes no repaint.
    update();
    syncGlowLayer();
    if (m_glow)
        m_glow->update();
}

void AlertCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AlertShellPaint ctx = shellPaint();
    paintAlertShell(p, ctx);
    if (isActivatable() && (isHovered() || isPressed())) {
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), elevation().radiusCard,
                        withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }
    paintTopHighlight(p, QSizeF(size()), elevation().radiusCard, effects());
}

} // namespace vo

#include "moc_alert_card.cpp"
