/*
 * Keeps one message overlay per window and reuses it for later messages. `of` finds or makes the
 * host as a direct child of the window, `show` stores the text, places and raises the widget and
 * starts a timer, and `hideMessage` clears it. An empty `m_text` means that nothing is showing,
 * and `m_generation` ties each timer to the message that started it.
 */
#include "app/design_system/components/snack_host.h"

#include "app/design_system/components/solvane_paint.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace vo {

SolvaneSnackHost *SolvaneSnackHost::of(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    QWidget *window = anchor->window();
    // Direct children only: a dialog parented to this window can have a host of its own, which a
    // recursive search might return instead.
    if (auto *host = window->findChild<SolvaneSnackHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new SolvaneSnackHost(window);
}

SolvaneSnackHost::SolvaneSnackHost(QWidget *window) : ThemedWidget(window)
{
    setObjectName(QStringLiteral("solvane-snack-host"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
    // Without an explicit hide, Qt would show this child along with a window that is first shown
    // later.
    QWidget::hide();
}

void SolvaneSnackHost::show(const QString &text, std::chrono::milliseconds duration)
{
    m_text = text;
    setAccessibleName(text);
    const quint64 generation = ++m_generation;
    place();
    raise();
    QWidget::show();
    update();
    QTimer::singleShot(duration, this, [this, generation] {
        // A timer may only close its own message. If A took generation 1 and B replaced it with 2,
        // A's timer finds 1 != 2 and leaves B up.
        if (generation == m_generation)
            hideMessage();
    });
}

void SolvaneSnackHost::hideMessage()
{
    ++m_generation;
    m_text.clear();
    QWidget::hide();
}

void SolvaneSnackHost::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const auto &sp = spacing();
    const QFontMetrics fm(typography().body.font());
    const int height = int(fm.height() + 2 * sp.md);
    const int width =
        std::min(window->width() - int(2 * sp.lg), int(fm.horizontalAdvance(m_text) + 2 * sp.lg));
    setGeometry((window->width() - width) / 2, window->height() - height - int(sp.lg), std::max(width, 0),
                height);
}

bool SolvaneSnackHost::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false below lets the window still handle its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isShowing())
        place();
    return false;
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
