/*
 * Keeps one message at a time on a bar near the bottom of a window. Showing a message stores its
 * action first and then goes through present, because the action's label decides the bar's size,
 * focus policy and mouse handling. A plain message is hidden by a timer, while one with an action
 * starts no timer and stays until hideMessage runs. Showing and hiding both raise m_generation, so
 * a timer callback from an earlier message cannot hide a later one. After either, the overlay
 * stack is restacked to match.
 */
#include "app/design_system/components/overlays/snack_host.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "lib/async/clock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vo {

SolvaneSnackHost *SolvaneSnackHost::of(QWidget *anchor)
{
    OverlayStack *stack = OverlayStack::of(anchor);
    return stack ? stack->snackHost() : nullptr;
}

SolvaneSnackHost::SolvaneSnackHost(OverlayStack *stack)
    : ThemedWidget(stack), m_timers(&async::systemTimers())
{
    setObjectName(QStringLiteral("solvane-snack-host"));
    setAccessibleRole(this, QAccessible::StaticText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget::hide();
}

SolvaneSnackHost::~SolvaneSnackHost()
{
    if (m_hide)
        m_hide->cancel();
}

void SolvaneSnackHost::setTimers(async::TimerSource *timers)
{
    // Null puts the system timers back. A timer already running stays with the source that started
    // it; only later messages use the new one.
    m_timers = timers ? timers : &async::systemTimers();
}

void SolvaneSnackHost::present(const QString &text)
{
    if (m_hide)
        m_hide->cancel();
    m_hide.reset();
    m_text = text;
    setAccessibleName(m_action.label.isEmpty() ? text : text + QStringLiteral(", ") + m_action.label);
    // Only a message with an action takes clicks; others let them through.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_action.label.isEmpty());
    setFocusPolicy(m_action.label.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    // Placed before the restack below, which masks the stack to this bar's geometry when the
    // message has an action and no entry is open.
    place();
    QWidget::show();
    if (auto *stack = qobject_cast<OverlayStack *>(parentWidget()))
        stack->restack();
    // A new text can leave the geometry unchanged, and then no resize would cause a repaint.
    update();
}

// With 4000 ms asked, 30 characters need 3000 ms and keep the 4000, while 90 characters need 7000
// ms and get them. 300 characters would need 21000 ms and are held to 15000. The cap bounds only
// the reading time: a longer time asked for is kept whole.
std::chrono::milliseconds SolvaneSnackHost::shownFor(const QString &text, std::chrono::milliseconds asked)
{
    // A second to notice the message, then about fifteen characters a second:
    // a short outcome keeps the time asked for, a refusal's whole reason gets
    // the time it takes to read.
    const std::chrono::milliseconds reading(1000 + qint64(text.size()) * 1000 / 15);
    return std::max(asked, std::min(reading, kLongestShown));
}

void SolvaneSnackHost::show(const QString &text, std::chrono::milliseconds duration)
{
    m_action = {};
    present(text);
    const quint64 generation = ++m_generation;
    // The QPointer covers a host deleted before the timer fires, the generation a message replaced
    // or hidden meanwhile.
    m_hide = m_timers->singleShot(shownFor(text, duration), [self = QPointer<SolvaneSnackHost>(this), generation] {
        if (self && generation == self->m_generation)
            self->hideMessage();
    });
}

// Starts no timer; the one of a plain message still showing is cancelled in present.
void SolvaneSnackHost::show(const QString &text, Action action)
{
    m_action = std::move(action);
    ++m_generation;
    present(text);
}

void SolvaneSnackHost::setPlace(const QString &place)
{
    if (place == m_place)
        return;
    m_place = place;
    // A message that stays until it is put away stays with its place; one
    // that goes by itself soon may tell what just happened on the way here.
    if (isShowing() && !m_action.label.isEmpty())
        hideMessage();
}

// The message is dropped without notice when the places differ, and its action never runs.
void SolvaneSnackHost::showIn(const QString &madeIn, const QString &text, Action action)
{
    if (madeIn == m_place)
        show(text, std::move(action));
}

void SolvaneSnackHost::showIn(const QString &madeIn, const QString &text)
{
    if (madeIn == m_place)
        show(text);
}

void SolvaneSnackHost::triggerAction()
{
    // Taken out first because hideMessage resets m_action. It runs last so that an action that
    // shows a message of its own does not have it hidden at once.
    std::function<void()> run = std::move(m_action.run);
    hideMessage();
    if (run)
        run();
}

QRectF SolvaneSnackHost::crossRect() const
{
    const double side = spacing().minTapTarget;
    return QRectF(width() - side, (height() - side) / 2, side, side);
}

// Spans the bar's full height, left of the cross. Without a label it is empty, and the text then
// runs to the right padding.
QRectF SolvaneSnackHost::actionRect() const
{
    if (m_action.label.isEmpty())
        return {};
    const auto &sp = spacing();
    const double w = textWidth(typography().labelStrong, m_action.label) + 2 * sp.md;
    return QRectF(crossRect().left() - w, 0, w, height());
}

void SolvaneSnackHost::mousePressEvent(QMouseEvent *event)
{
    if (m_action.label.isEmpty())
        return;
    if (actionRect().contains(event->position()))
        triggerAction();
    else if (crossRect().contains(event->position()))
        hideMessage();
}

void SolvaneSnackHost::keyPressEvent(QKeyEvent *event)
{
    if (m_action.label.isEmpty())
        return ThemedWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        triggerAction();
    else if (event->key() == Qt::Key_Escape)
        hideMessage();
    else
        ThemedWidget::keyPressEvent(event);
}

void SolvaneSnackHost::hideMessage()
{
    ++m_generation;
    if (m_hide)
        m_hide->cancel();
    m_hide.reset();
    // Text and action are cleared before the restack, which reads both to decide whether the stack
    // still holds something and takes clicks.
    m_text.clear();
    m_action = {};
    QWidget::hide();
    if (auto *stack = qobject_cast<OverlayStack *>(parentWidget()))
        stack->restack();
}

QStringList SolvaneSnackHost::shownLines() const
{
    return m_lines && !m_text.isEmpty() ? m_lines->lines() : QStringList();
}

QRectF SolvaneSnackHost::textRect() const
{
    const auto &sp = spacing();
    const double right = m_action.label.isEmpty() ? width() - sp.lg : actionRect().left();
    return QRectF(sp.lg, sp.md, std::max(0.0, right - sp.lg), std::max(0.0, height() - 2 * sp.md));
}

void SolvaneSnackHost::place()
{
    QWidget *stack = parentWidget();
    if (!stack)
        return;
    const auto &sp = spacing();
    const QFontMetrics fm(typography().body.font());
    // Measured as it is drawn, rounded up, so the message is never cut short.
    const double oneLine = std::ceil(std::max<double>(textWidth(typography().body, m_text), fm.horizontalAdvance(m_text)));
    double beside = 2 * sp.lg + 2; // the padding around the text
    // The action and the cross take the place of the right padding, so one sp.lg comes off again.
    // This sum must match textRect and actionRect, or the text is laid out at another width than
    // it is painted in.
    if (!m_action.label.isEmpty())
        beside += textWidth(typography().labelStrong, m_action.label) + 2 * sp.md + sp.minTapTarget - sp.lg;
    // At most the readable width, and never wider than the window: a longer
    // message wraps onto as many lines as it needs.
    const int widest = std::max(0, std::min(int(stack->width() - 2 * sp.lg), int(sp.readableMaxWidth)));
    const int width = std::min(widest, int(oneLine + beside));
    m_lines = std::make_unique<PaintedText>(PaintedText::forWidget(this, typography().body, m_text));
    m_lines->layout(std::max(1.0, width - beside + 2));
    int tall = int(std::ceil(std::max(m_lines->height(), double(fm.height())) + 2 * sp.md));
    if (!m_action.label.isEmpty())
        tall = std::max(tall, int(sp.minTapTarget));
    // In a window too short for the bar, it starts at the top edge and its height is cut to the
    // window's.
    const int top = std::max(0, stack->height() - tall - int(sp.lg));
    setGeometry((stack->width() - width) / 2, top, width, std::min(tall, stack->height()));
}

void SolvaneSnackHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &sp = spacing();
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), sp.sm, c.surfaceOverlay, c.hairline, elevation().hairlineWidth);
    if (m_lines) {
        // One line stands centred in a plain message; wrapped lines start at its left.
        const QRectF box = textRect();
        // In a box 202 wide, a single line of 150 starts 26 in from the box's left edge.
        const double x = m_action.label.isEmpty() && m_lines->lineCount() <= 1
                             ? box.left() + (box.width() - m_lines->width()) / 2
                             : box.left();
        m_lines->paint(p, QPointF(x, (height() - m_lines->height()) / 2), c.textPrimary);
    }
    if (m_action.label.isEmpty())
        return;
    const QRectF action = actionRect();
    paintTextLine(p, action, typography().labelStrong, m_action.label, c.accent, Qt::AlignCenter);
    icons::paintIcon(p, crossRect(), icons::cross, 16, c.textSecondary);
}

void showSnackBar(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    if (auto *host = SolvaneSnackHost::of(anchor))
        host->show(text, duration);
}

} // namespace vo

#include "moc_snack_host.cpp"
