/*
 * Keeps an equipment alarm card's buttons, accessible label, motion and glow in step with its
 * content, and paints its shell and body. Changes of content, appearance, clock state or ledger
 * lead to rebuild(), which settles the ambient grant, the breath, the layout and the glow in that
 * order, because later steps read what earlier ones set. Bodies are built per width and cached
 * until relayout() drops them. One clock subscription drives a single erupt or de-glow run,
 * another the ongoing breath; both start only while animations are on.
 */
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"

#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_body.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/ui_context.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

using equipment_alarm::partKey;

namespace {

bool equipmentAnimationsOn()
{
    return !UiContext::current().animationsDisabled();
}

} // namespace

// m_splitAckStop is built from m_splitAck, so m_splitAck has to be declared before it in the
// class: members are initialised in declaration order.
EquipmentAlarmCard::EquipmentAlarmCard(Content content, QWidget *parent)
    : SolvaneControl(parent), m_content(std::move(content)), m_glow(new AlarmGlowLayer(this)),
      m_ack(new AlarmAckButton(this)), m_splitAck(new SolvaneButton(QStringLiteral("Acknowledge"), this)),
      m_splitAckStop(new PressStop(m_splitAck)), m_openPanel(new SolvaneButton(QStringLiteral("Open panel"), this))
{
    setObjectName(equipment_alarm::kCardKey.toString());
    useHeightForWidth(this);
    setRingRadius(voElevation(this).radiusCard);
    setRingOffset(2);
    m_splitAck->setObjectName(partKey("split-acknowledge"));
    m_splitAck->setVariant(SolvaneButtonVariant::primary);
    m_splitAck->setIcon(icons::check);
    m_splitAck->setLarge(true);
    m_openPanel->setObjectName(partKey("open-panel"));
    m_openPanel->setVariant(SolvaneButtonVariant::secondary);
    m_openPanel->setIcon(icons::externalLink);
    // Switching animations on or off changes the answers of shouldBreathe() and syncAmbient(), so
    // the whole card is brought up to date.
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool) { rebuild(); });
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        if (m_handle) {
            m_handle->disconnect(this);
            m_handle.reset();
        }
        // With the flag cleared and the handle gone, syncAmbient() inside rebuild() acquires from
        // the current ledger if the card still wants a grant.
        m_wantedAmbient = false;
        rebuild();
    });
    rebuild();
}

EquipmentAlarmCard::~EquipmentAlarmCard()
{
    // Both tick callbacks capture this, so they are cancelled before any member they touch goes
    // away.
    m_choreoTicks.cancel();
    m_breathTicks.cancel();
    if (m_handle) {
        m_handle->disconnect(this);
        m_handle->release();
    }
    delete m_glow;
}

void EquipmentAlarmCard::setContent(Content content)
{
    // Compared before the move below overwrites the old state. Only the step from unacked to acked
    // fades the glow; content that arrives already acked over acked content starts nothing.
    const bool acking =
        m_content.lifecycle == AlarmLifecycle::unacked && content.lifecycle == AlarmLifecycle::acked;
    m_content = std::move(content);
    if (acking) {
        m_breathTicks.cancel();
        // The run starts before rebuild(), so syncBreath() finds deGlow set and leaves m_breath
        // where it stopped instead of resetting it to 1.
        if (equipmentAnimationsOn())
            startChoreography(AlarmChoreography::deGlow, kDeGlowDuration);
    }
    rebuild();
}

QString EquipmentAlarmCard::semanticLabel() const
{
    return m_content.layout == AlarmCardLayout::split ? equipmentAlarmLabelWithMetric(m_content)
                                                      : equipmentAlarmLabel(m_content);
}

// Gives 1 when there is no choreography and m_t while one is ticking. A run that is set but not
// ticking counts as not begun for an erupt (0) and as finished for a de-glow (1).
double EquipmentAlarmCard::choreographyProgress() const
{
    if (m_choreography == AlarmChoreography::none)
        return 1;
    return m_choreoTicks.isActive() ? m_t : (m_choreography == AlarmChoreography::erupt ? 0 : 1);
}

// A missing handle does not forbid breathing: a card outside any ambient scope has no ledger to
// ask. With a handle, the ledger's answer decides. An erupt holds the breath back until its run
// ends.
bool EquipmentAlarmCard::shouldBreathe() const
{
    return m_content.lifecycle == AlarmLifecycle::unacked && effects().alarmEmphasis.glow.has_value() &&
           equipmentAnimationsOn() && m_choreography != AlarmChoreography::erupt && isVisible() &&
           (!m_handle || m_handle->mayAnimate());
}

bool EquipmentAlarmCard::isBreathing() const
{
    return shouldBreathe() && m_breathTicks.isActive();
}

// Multiplies the shell's glow by the breath, so a shell value of 0.8 at a breath of 0.5 gives 0.4.
double EquipmentAlarmCard::glowOpacity() const
{
    const AlarmCardShellLook look =
        alarmCardShellLook({themeOf(this), QSizeF(size()), m_content.lifecycle == AlarmLifecycle::acked,
                            m_choreography, choreographyProgress()});
    if (!look.glow)
        return 0;
    return look.glowOpacity * m_breath;
}

bool EquipmentAlarmCard::isWideBody() const
{
    return bodyFor(width())->wide;
}

// The block's rects start at the content's corner, so they are shifted into card coordinates. A
// key the current layout does not contain gives nullopt.
std::optional<QRectF> EquipmentAlarmCard::partRect(const QString &key) const
{
    const auto body = bodyFor(width());
    const auto r = body->block.rectOf(key);
    if (!r)
        return std::nullopt;
    return r->translated(body->contentLeft, body->contentTop);
}

// Remembers one body, for the last width asked. Callers hold a shared pointer, so a body in use
// survives a later replacement of the cache.
std::shared_ptr<const EquipmentAlarmCard::Body> EquipmentAlarmCard::bodyFor(double width) const
{
    if (m_body && m_body->width == width)
        return m_body;
    m_body = buildBody(width);
    return m_body;
}

void EquipmentAlarmCard::rebuild()
{
    const QString label = semanticLabel();
    if (label != m_label) {
        // The first label, set during construction, is stored silently; only a later change is
        // announced and signalled.
        const bool announce = !m_label.isEmpty();
        m_label = label;
        setAccessibleName(label);
        if (announce) {
            announceSpokenLabel(this);
            emit semanticLabelChanged(label);
        }
    }
    setAccessibleRole(this, m_content.onTap ? QAccessible::Button : QAccessible::StaticText);
    setOnActivate(m_content.onTap);

    const bool acked = m_content.lifecycle == AlarmLifecycle::acked;
    const bool split = m_content.layout == AlarmCardLayout::split;
    // Both acknowledge buttons get the action and the busy state; the layout decides which one
    // shows, and an acked card or one without a callback shows neither.
    const bool ackShown = !acked && bool(m_content.onAcknowledge);
    auto ack = m_content.onAcknowledge;
    const std::optional<QString> &off = m_content.actionsOff;
    m_ack->setAction(ack);
    m_ack->setBusy(m_content.acknowledgeBusy);
    m_ack->setOff(off);
    m_ack->setVisible(!split && ackShown);
    // When actions are off, the button loses its callback and its tooltip and description carry
    // the reason instead.
    m_splitAck->setOnPressed(off ? std::function<void()>() : ack);
    m_splitAck->setToolTip(plainToolTip(off.value_or(QString())));
    m_splitAck->setAccessibleDescription(off.value_or(QString()));
    m_splitAckStop->setOn(off.has_value());
    m_splitAck->setLoading(m_content.acknowledgeBusy);
    m_splitAck->setVisible(split && ackShown);
    m_openPanel->setOnPressed(m_content.onOpenPanel);
    m_openPanel->setVisible(split && bool(m_content.onOpenPanel));

    syncAmbient();
    syncBreath();
    relayout();
    syncGlow();
}

// Runs after syncBreath(), since isBreathing() needs the breath subscription to be settled. A
// split layout always records false here.
void EquipmentAlarmCard::relayout()
{
    m_breathingLaidOut = m_content.layout == AlarmCardLayout::stacked && isBreathing();
    m_body.reset();
    m_heights.clear();
    updateGeometry();
    // Parts are placed for a card on screen; a hidden one places them when shown.
    if (isVisible())
        placeParts();
    update();
}

// Pieces without a key are only painted. The three button keys move real widgets, and each other
// key gets a KeyedPart, reused by position in the list rather than by key.
void EquipmentAlarmCard::placeParts()
{
    const auto body = bodyFor(width());
    std::size_t used = 0;
    const QPointF origin(body->contentLeft, body->contentTop);
    for (const CardPiece &piece : body->block.pieces) {
        if (piece.key.isEmpty())
            continue;
        const QRectF r = piece.rect.translated(origin);
        if (piece.key == partKey("acknowledge"))
            m_ack->setGeometry(r.toAlignedRect());
        else if (piece.key == partKey("split-acknowledge"))
            m_splitAck->setGeometry(r.toAlignedRect());
        else if (piece.key == partKey("open-panel"))
            m_openPanel->setGeometry(r.toAlignedRect());
        else {
            // New parts are lowered beneath their siblings, so they do not cover the buttons.
            if (used == m_parts.size()) {
                m_parts.push_back(new KeyedPart(piece.key, this));
                m_parts.back()->lower();
                m_parts.back()->show();
            }
            KeyedPart *part = m_parts[used++];
            part->setObjectName(piece.key);
            part->place(r);
        }
    }
    // Drops the parts left over from a larger layout: with five held and three used, the last two
    // are deleted.
    while (m_parts.size() > used) {
        delete m_parts.back();
        m_parts.pop_back();
    }
}

// Decided once, at the first show with erupt content. The flag is set even when animations are
// off, so switching them on later does not replay an old alarm's entrance.
void EquipmentAlarmCard::considerErupt()
{
    if (m_eruptConsidered || !m_content.erupt)
        return;
    m_eruptConsidered = true;
    if (equipmentAnimationsOn())
        startChoreography(AlarmChoreography::erupt, kEruptDuration);
}

// Replaces any run in progress. Start time and progress are reset before subscribing, so the first
// tick measures from this run.
void EquipmentAlarmCard::startChoreography(AlarmChoreography kind, std::chrono::milliseconds duration)
{
    m_choreoTicks.cancel();
    auto &clock = UiContext::current().animationClock();
    m_choreography = kind;
    m_choreoDuration = duration;
    m_choreoStart = clock.now();
    m_t = 0;
    m_choreoTicks = clock.subscribe([this](std::chrono::milliseconds now) { tickChoreography(now); });
}

void EquipmentAlarmCard::tickChoreography(std::chrono::milliseconds now)
{
    // At least 1 ms, so a zero duration ends at once instead of dividing by zero. A tick 150 ms
    // into a 600 ms run gives 0.25.
    const double span = double(std::max<qint64>(1, m_choreoDuration.count()));
    m_t = std::clamp(double((now - m_choreoStart).count()) / span, 0.0, 1.0);
    if (m_t >= 1) {
        m_choreoTicks.cancel();
        // Cleared before rebuild(), so that shouldBreathe() no longer sees an erupt and the breath
        // can begin.
        m_choreography = AlarmChoreography::none;
        m_t = 1;
        rebuild();
        return;
    }
    // Only the shell and the glow change during a run.
    update();
    syncGlow();
}

void EquipmentAlarmCard::syncAmbient()
{
    const bool wanted = m_content.lifecycle == AlarmLifecycle::unacked &&
                        effects().alarmEmphasis.glow.has_value() && equipmentAnimationsOn() && isVisible();
    // Nothing to do if the wish is unchanged and a handle exists exactly when one is wanted and a
    // scope is there. A card that gains a scope later fails the second test and acquires a handle
    // then.
    if (wanted == m_wantedAmbient && bool(m_handle) == (wanted && AmbientMotionScope::maybeOf(this)))
        return;
    m_wantedAmbient = wanted;
    if (m_handle) {
        // Disconnected first, so that a change signalled during release cannot re-enter rebuild()
        // halfway through.
        m_handle->disconnect(this);
        m_handle->release();
        m_handle.reset();
    }
    if (!wanted)
        return;
    if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
        m_handle = ledger->acquire(AmbientPriority::alarmBreath);
        connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] { rebuild(); });
    }
}

void EquipmentAlarmCard::syncBreath()
{
    if (!shouldBreathe()) {
        m_breathTicks.cancel();
        // A de-glow fades the glow from where the breath left it.
        if (m_choreography != AlarmChoreography::deGlow)
            m_breath = 1;
        return;
    }
    // A breath already running keeps its start time, so a rebuild does not make the glow jump back
    // to the beginning of its cycle.
    if (m_breathTicks.isActive())
        return;
    auto &clock = UiContext::current().animationClock();
    m_breathStart = clock.now();
    m_breath = alarmBreathOpacity(std::chrono::milliseconds(0), motion().breath);
    // A breath tick updates only the glow layer; the card itself is not repainted.
    m_breathTicks = clock.subscribe([this](std::chrono::milliseconds now) {
        m_breath = alarmBreathOpacity(now - m_breathStart, motion().breath);
        if (m_glow)
            m_glow->breathe(glowOpacity());
    });
}

void EquipmentAlarmCard::syncGlow()
{
    if (!m_glow)
        return;
    const double opacity = glowOpacity();
    m_glow->setGlow(opacity > 0, opacity);
}

QSize EquipmentAlarmCard::sizeHint() const
{
    // Asks for at least 360 wide, so a card not yet sized still gets a sensible height to go with
    // it.
    const int w = std::max(width(), 360);
    return {w, heightForWidth(w)};
}

QSize EquipmentAlarmCard::minimumSizeHint() const
{
    return {0, 0};
}

// Answers from the current body if the width matches, then from the remembered heights. Otherwise
// it builds a body just to measure it and leaves m_body alone, so a layout trying several widths
// does not evict the one on screen. Heights round up: 120.2 becomes 121.
int EquipmentAlarmCard::heightForWidth(int width) const
{
    if (m_body && m_body->width == width)
        return int(std::ceil(m_body->height));
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int h = int(std::ceil(buildBody(width)->height));
    constexpr std::size_t kKept = 4;
    // Four widths are kept; a fifth pushes out the one added first, however recently it was read.
    if (m_heights.size() == kKept)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, h);
    return h;
}

void EquipmentAlarmCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AlarmCardShellPaint ctx{themeOf(this), QSizeF(size()), m_content.lifecycle == AlarmLifecycle::acked,
                                  m_choreography, choreographyProgress()};
    paintAlarmCardShell(p, ctx);
    const auto body = bodyFor(width());
    const double radius = elevation().radiusCard;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(clip);
    p.setOpacity(alarmCardShellLook(ctx).contentOpacity);
    // The body is drawn once per layout and then only copied: a frame of the
    // shell's animation does not lay out or draw text again.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    if (m_bodyImage.isNull() || m_bodyImageOf != body.get() || m_bodyImage.devicePixelRatio() != dpr) {
        const QSizeF size = body->block.size;
        // Sized in device pixels: a 300 by 120 block at a ratio of 2 needs 600 by 240. The 1 by 1
        // floor keeps an empty block from giving a null image, which cannot be painted on.
        m_bodyImage =
            QImage((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_bodyImage.setDevicePixelRatio(dpr);
        m_bodyImage.fill(Qt::transparent);
        QPainter bp(&m_bodyImage);
        bp.setRenderHint(QPainter::Antialiasing);
        body->block.paint(bp);
        bp.end();
        m_bodyImageOf = body.get();
    }
    p.drawImage(QPointF(body->contentLeft, body->contentTop), m_bodyImage);
    // The ink of a tappable card under the pointer.
    if (m_content.onTap && (isHovered() || isPressed())) {
        // Undoes the content opacity set above, so the ink is equally strong on a faded card.
        p.setOpacity(1);
        p.fillPath(clip, withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }
}

// Bodies are cached by width, so a change of height alone places the parts again from the same
// body.
void EquipmentAlarmCard::resizeEvent(QResizeEvent *)
{
    if (isVisible())
        placeParts();
}

void EquipmentAlarmCard::showEvent(QShowEvent *)
{
    // Comes before rebuild(), so the first syncBreath() on screen already knows whether an erupt
    // is running.
    considerErupt();
    rebuild();
}

void EquipmentAlarmCard::hideEvent(QHideEvent *)
{
    // Off screen: give the grant back and stop ticking; the layout waits for the next show.
    syncAmbient();
    // isVisible() is already false during a hide event, so this cancels the breath and, outside a
    // de-glow, sets it back to 1.
    syncBreath();
    syncGlow();
}

void EquipmentAlarmCard::appearanceChanged()
{
    // Bodies and heights were measured under the old appearance, so none may be read once it
    // changes.
    m_body.reset();
    m_heights.clear();
    rebuild();
    SolvaneControl::appearanceChanged();
}

} // namespace vo

#include "moc_equipment_alarm_card.cpp"
