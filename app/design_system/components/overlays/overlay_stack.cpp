#include "app/design_system/components/overlays/overlay_stack.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vo {

namespace {

bool inside(const QWidget *w, const QWidget *ancestor)
{
    return w && (w == ancestor || ancestor->isAncestorOf(w));
}

} // namespace

// ---- stack -----------------------------------------------------------------

OverlayStack *OverlayStack::find(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return widget->window()->findChild<OverlayStack *>(QString(), Qt::FindDirectChildrenOnly);
}

OverlayStack *OverlayStack::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (auto *stack = find(widget))
        return stack;
    return new OverlayStack(widget->window());
}

OverlayStack::OverlayStack(QWidget *window) : ThemedWidget(window)
{
    setObjectName(QStringLiteral("solvane-overlay-stack"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // Layout requests of the entries' parts: see eventFilter.
    qApp->installEventFilter(this);
    QWidget::hide();
}

OverlayStack::~OverlayStack()
{
    qApp->removeEventFilter(this);
    // The entries go first, while the stack they leave is still whole; each
    // answers whoever waits on it.
    m_dying = true;
    for (auto *entry : findChildren<OverlayEntry *>(QString(), Qt::FindDirectChildrenOnly))
        delete entry;
}

QList<OverlayEntry *> OverlayStack::entries() const
{
    QList<OverlayEntry *> out;
    for (const auto &entry : m_entries)
        if (entry)
            out.push_back(entry);
    return out;
}

OverlayEntry *OverlayStack::top() const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

SolvaneSnackHost *OverlayStack::snackHost()
{
    if (!m_snack)
        m_snack = new SolvaneSnackHost(this);
    return m_snack;
}

void OverlayStack::push(OverlayEntry *entry)
{
    m_entries.push_back(entry);
    restack();
}

void OverlayStack::remove(OverlayEntry *entry)
{
    m_entries.removeAll(entry);
    m_entries.removeAll(nullptr);
    if (!m_dying)
        restack();
}

void OverlayStack::restack()
{
    for (const auto &entry : m_entries)
        if (entry)
            entry->raise();
    if (m_snack)
        m_snack->raise();
    // Only open entries take input; a closing one fades out under the pointer
    // without stopping it, and a lone snack bar lets it through, unless it
    // carries an action: then it alone takes the clicks on it.
    const bool snackAction =
        top() == nullptr && m_snack && m_snack->isShowing() && !m_snack->actionLabel().isEmpty();
    setAttribute(Qt::WA_TransparentForMouseEvents, top() == nullptr && !snackAction);
    if (snackAction)
        setMask(QRegion(m_snack->geometry()));
    else
        clearMask();
    const bool holds = !findChildren<OverlayEntry *>(QString(), Qt::FindDirectChildrenOnly).isEmpty() ||
                       (m_snack && m_snack->isShowing());
    if (holds) {
        setGeometry(parentWidget()->rect());
        QWidget::show();
        raise();
    } else {
        QWidget::hide();
    }
}

bool OverlayStack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched != this && watched->isWidgetType()) {
        // A part of an entry whose size follows its children but that lays
        // them out itself (a scroll area and its viewport, a painted row)
        // hears of their change and nobody above it would. Passed up, the
        // entry re-measures what it shows: rows that arrive after it opened
        // grow it, and no size measured on the way stays behind.
        auto *w = static_cast<QWidget *>(watched);
        if (!w->layout() && !qobject_cast<OverlayEntry *>(w) && isAncestorOf(w))
            w->updateGeometry();
        return false;
    }
    if (watched == parentWidget()) {
        if (event->type() == QEvent::KeyPress && top()) {
            // With the keys nowhere they come to the window: they belong to the entry on top.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                top()->dismissByEscape();
                return true;
            }
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                focusNextInReadingOrder(top(),
                                        key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // Whatever the window gains later still lies under its overlays.
            auto *child = static_cast<QChildEvent *>(event)->child();
            if (child != this && child->isWidgetType())
                raise();
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void OverlayStack::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    for (auto *entry : findChildren<OverlayEntry *>(QString(), Qt::FindDirectChildrenOnly))
        entry->setGeometry(rect());
    if (m_snack)
        m_snack->place();
}

void OverlayStack::childEvent(QChildEvent *event)
{
    ThemedWidget::childEvent(event);
    // An entry that faded out is gone: the stack hides once nothing is left.
    if (event->type() == QEvent::ChildRemoved && !m_dying)
        restack();
}

// ---- entry -----------------------------------------------------------------

OverlayEntry::OverlayEntry(QWidget *opener, Settings settings)
    : ThemedWidget(OverlayStack::of(opener)), m_settings(std::move(settings)),
      m_progress([this] { progressChanged(); }),
      m_keeper(
          this, [this] { return this; }, [this] { return focusTarget(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // An entry keeps the look of a subtree that has a theme of its own.
    if (const ThemePtr theme = themeOf(opener); theme && theme != themeOf(parentWidget()))
        setTheme(this, theme);
    setGeometry(parentWidget()->rect());
    QWidget::hide();
}

OverlayEntry::~OverlayEntry()
{
    // Tearing the widget down moves focus: this entry hears no more of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (auto *s = stack(); s && !m_closing)
        s->remove(this);
}

OverlayStack *OverlayEntry::stack() const
{
    return qobject_cast<OverlayStack *>(parentWidget());
}

void OverlayEntry::present()
{
    OverlayStack *s = stack();
    QWidget *window = s->parentWidget();
    m_returnFocus.remember(window->focusWidget());
    s->push(this);
    setGeometry(s->rect());
    layoutEntry();
    m_progress.jumpTo(0);
    progressChanged();
    QWidget::show();
    m_progress.animateTo(1, m_settings.enter, m_settings.curve);
    if (QWidget *target = initialFocus())
        target->setFocus(Qt::PopupFocusReason);
    connect(qApp, &QApplication::focusChanged, this, &OverlayEntry::onFocusChanged);
    // Content made while opening shows on the next turn: focus goes to it then.
    if (showsLater(this))
        m_keeper.keepSoon();
}

QWidget *OverlayEntry::initialFocus() const
{
    QWidget *first = firstControl(const_cast<OverlayEntry *>(this));
    return first ? first : const_cast<OverlayEntry *>(this);
}

bool OverlayEntry::holdsFocus() const
{
    const QWidget *focus = window() ? window()->focusWidget() : nullptr;
    return focus && inside(focus, this) && focus->isVisible() && focus->isEnabled();
}

void OverlayEntry::onFocusChanged()
{
    OverlayStack *s = stack();
    if (m_closing || !s || s->top() != this)
        return;
    QWidget *focus = window()->focusWidget();
    if (holdsFocus()) {
        if (focus != this)
            m_lastFocus.remember(focus);
        return;
    }
    // The snack bar's action lies above every entry, and another window
    // (a pop-up of a control) may take the keys for a while.
    if (focus && s->m_snack && inside(focus, s->m_snack))
        return;
    if (QWidget *now = QApplication::focusWidget(); now && now->window() != window())
        return;
    m_keeper.keepSoon();
}

QWidget *OverlayEntry::focusTarget() const
{
    OverlayStack *s = stack();
    if (m_closing || !s || s->top() != this || !isVisible())
        return nullptr;
    if (holdsFocus() && window()->focusWidget() != this)
        return nullptr;
    QWidget *target = m_lastFocus.find(const_cast<OverlayEntry *>(this));
    return target ? target : initialFocus();
}

void OverlayEntry::close()
{
    if (m_closing)
        return;
    OverlayStack *s = stack();
    const bool wasTop = s && s->top() == this;
    const QList<OverlayEntry *> before = s ? s->entries() : QList<OverlayEntry *>{};
    m_closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QWidget *focus = QApplication::focusWidget();
    if (!focus && window())
        focus = window()->focusWidget();
    const bool hadFocus = inside(focus, this);
    if (s)
        s->remove(this);
    if (wasTop) {
        // Focus goes back where it was (or to what was made in its place),
        // else into the entry now on top. Without either it is let go: the
        // window's own keeper finds it a place.
        OverlayEntry *below = s ? s->top() : nullptr;
        QWidget *back = nullptr;
        if (below)
            back = m_returnFocus.find(below);
        else if (s)
            back = m_returnFocus.find(s->parentWidget(), s);
        if (!back && below)
            back = below->initialFocus();
        if (back && (hadFocus || !focus))
            back->setFocus(Qt::PopupFocusReason);
        else if (hadFocus)
            focus->clearFocus();
    } else if (const auto at = before.indexOf(this); at >= 0 && at + 1 < before.size()) {
        // The entry above came from this one: its focus goes back to where ours would have.
        OverlayEntry *above = before[at + 1];
        if (inside(above->m_returnFocus.widget(), this))
            above->m_returnFocus = m_returnFocus;
    }
    const bool animate = ControlAnimation::animationsEnabled() && m_settings.exit.count() > 0 && isVisible();
    if (!animate) {
        deleteLater();
        return;
    }
    m_progress.setOnFinished([this] { deleteLater(); });
    m_progress.animateTo(0, m_settings.exit, m_settings.curve);
    if (!m_progress.isRunning())
        deleteLater();
}

void OverlayEntry::dismissByBarrier()
{
    if (!m_closing && m_settings.barrierDismissible)
        dismissed();
}

void OverlayEntry::dismissByEscape()
{
    if (!m_closing && m_settings.escapeDismisses)
        dismissed();
}

bool OverlayEntry::event(QEvent *event)
{
    const bool handled = ThemedWidget::event(event);
    // A child's size hint changed (content grew, a list filtered).
    if (event->type() == QEvent::LayoutRequest)
        layoutEntry();
    return handled;
}

void OverlayEntry::paintEvent(QPaintEvent *)
{
    if (!m_settings.dimmed)
        return;
    QPainter p(this);
    const QColor barrier = m_settings.barrier.value_or(colors().scrim);
    p.fillRect(rect(), withAlpha(barrier, std::clamp(progress(), 0.0, 1.0)));
}

void OverlayEntry::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    layoutEntry();
}

void OverlayEntry::mousePressEvent(QMouseEvent *event)
{
    // Presses the surface's children did not take arrive here too.
    if (!surface().contains(event->position().toPoint()))
        dismissByBarrier();
    event->accept();
}

void OverlayEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Only the entry on top answers Escape.
        if (OverlayStack *s = stack(); s && s->top())
            s->top()->dismissByEscape();
        event->accept();
        return;
    }
    // A modal with steps of its own goes back a step.
    if (isBackKey(event) && pressBack(this)) {
        event->accept();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

bool OverlayEntry::focusNextPrevChild(bool next)
{
    // What held focus is being hidden (a step giving way to the next): the
    // keys go to what replaces it, once it shows, not to the stop after it.
    if (QWidget *focus = window()->focusWidget();
        focus && focus != this && inside(focus, this) && !focus->isVisible()) {
        m_keeper.keepSoon();
        return true;
    }
    // Tab stays inside the entry, in reading order, wrapping at either end.
    focusNextInReadingOrder(this, next);
    return true;
}

} // namespace vo

#include "moc_overlay_stack.cpp"
