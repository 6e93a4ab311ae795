#include "app/design_system/components/overlays/snack_host.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "lib/async/clock.h"

#include <QPainter>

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
    m_timers = timers ? timers : &async::systemTimers();
}

void SolvaneSnackHost::show(const QString &text, std::chrono::milliseconds duration)
{
    if (m_hide)
        m_hide->cancel();
    m_text = text;
    setAccessibleName(text);
    const quint64 generation = ++m_generation;
    place();
    QWidget::show();
    if (auto *stack = qobject_cast<OverlayStack *>(parentWidget()))
        stack->restack();
    update();
    m_hide = m_timers->singleShot(duration, [self = QPointer<SolvaneSnackHost>(this), generation] {
        if (self && generation == self->m_generation)
            self->hideMessage();
    });
}

void SolvaneSnackHost::hideMessage()
{
    ++m_generation;
    if (m_hide)
        m_hide->cancel();
    m_hide.reset();
    m_text.clear();
    QWidget::hide();
    if (auto *stack = qobject_cast<OverlayStack *>(parentWidget()))
        stack->restack();
}

void SolvaneSnackHost::place()
{
    QWidget *stack = parentWidget();
    if (!stack)
        return;
    const auto &sp = spacing();
    const QFontMetrics fm(typography().body.font());
    const int height = int(fm.height() + 2 * sp.md);
    const int width =
        std::min(stack->width() - int(2 * sp.lg), int(fm.horizontalAdvance(m_text) + 2 * sp.lg));
    setGeometry((stack->width() - width) / 2, stack->height() - height - int(sp.lg), std::max(width, 0),
                height);
}

void SolvaneSnackHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &sp = spacing();
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), sp.sm, c.surfaceOverlay, c.hairline, 1);
    paintTextLine(p, QRectF(rect()).adjusted(sp.lg, 0, -sp.lg, 0), typography().body, m_text, c.textPrimary,
                  Qt::AlignCenter);
}

void showSnackBar(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    if (auto *host = SolvaneSnackHost::of(anchor))
        host->show(text, duration);
}

} // namespace vo

#include "moc_snack_host.cpp"
