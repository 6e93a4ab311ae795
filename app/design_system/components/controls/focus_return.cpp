/*
 * Picks a widget to take keyboard focus and hands the focus over once newly made widgets have
 * shown. FocusTrail::remember takes a snapshot while the widget still exists; find then tries the
 * widget and its object name, while nearest goes by its old place. FocusKeeper puts its look off
 * to the event loop and asks its two callbacks afresh on each look.
 */
#include "app/design_system/components/controls/focus_return.h"

#include "app/design_system/components/controls/reading_order.h"

#include <QWidget>

#include <algorithm>

namespace vo {

namespace {

constexpr const char *kChrome = "voChrome";
constexpr const char *kMain = "voMainPart";

bool under(const QWidget *w, const QWidget *root)
{
    return w && root && (w == root || root->isAncestorOf(w));
}

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled();
}

QRect placeInWindow(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint()), w->size());
}

} // namespace

void markAsChrome(QWidget *control)
{
    if (control)
        control->setProperty(kChrome, true);
}

void markAsMain(QWidget *part)
{
    if (part)
        part->setProperty(kMain, true);
}

QWidget *firstControl(QWidget *root)
{
    if (!root)
        return nullptr;
    // Calling this again on a marked part makes a main part nested in another win. A part without
    // stops yields null, and the next one is tried.
    for (QWidget *part : root->findChildren<QWidget *>())
        if (part->property(kMain).toBool() && part->isVisible())
            if (QWidget *first = firstControl(part))
                return first;
    const QList<QWidget *> stops = readingOrder(root);
    for (QWidget *stop : stops)
        if (!stop->property(kChrome).toBool())
            return stop;
    return stops.isEmpty() ? nullptr : stops.front();
}

bool showsLater(const QWidget *root)
{
    if (!root || !root->isVisible())
        return false;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        const QWidget *parent = w->parentWidget();
        // Qt sets ExplicitShowHide once a widget is shown or hidden by a call, so a hidden child
        // without it has just not been shown yet.
        if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isWindow() && parent &&
            parent->isVisible())
            return true;
    }
    return false;
}

void FocusTrail::remember(QWidget *widget)
{
    m_widget = widget;
    m_key = widget ? widget->objectName() : QString();
    m_place = widget ? placeInWindow(widget) : QRect();
    m_around.clear();
    // The chain is taken now, as a destroyed widget can no longer name its parents.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        m_around.push_back(w);
}

void FocusTrail::forget()
{
    remember(nullptr);
}

QWidget *FocusTrail::find(QWidget *root, const QWidget *skip) const
{
    if (canTakeFocus(m_widget) && under(m_widget, root) && !under(m_widget, skip))
        return m_widget;
    if (m_key.isEmpty() || !root)
        return nullptr;
    // Object names need not be unique, so the first match that can take the keys wins.
    for (QWidget *w : root->findChildren<QWidget *>(m_key))
        if (w != m_widget && canTakeFocus(w) && isTabStop(w) && !under(w, skip))
            return w;
    return nullptr;
}

} // namespace vo

namespace vo {

QWidget *FocusTrail::nearest(QWidget *root, const QWidget *skip) const
{
    if (!root || m_place.isNull())
        return nullptr;
    // Gaps between the places, across rather than down counting for less:
    // the stop beside it in its row before the one in the row below.
    const auto gap = [](int a0, int a1, int b0, int b1) { return std::max({0, b0 - a1, a0 - b1}); };
    // Among the stops of the innermost part around it that is still shown
    // and holds one, else of the whole root.
    QList<QWidget *> scopes;
    for (const QPointer<QWidget> &around : m_around)
        if (around && around->isVisible() && under(around, root) && around != root)
            scopes.push_back(around);
    scopes.push_back(root);
    for (QWidget *scope : scopes) {
        QWidget *best = nullptr;
        long bestScore = 0;
        for (QWidget *stop : readingOrder(scope)) {
            if (!canTakeFocus(stop) || under(stop, skip))
                continue;
            const QRect r = placeInWindow(stop);
            // Both rectangles are in window coordinates, and an overlap counts as a gap of 0. A
            // stop 60 px to the side in the same row scores 60, one straight below with a gap of
            // 40 px scores 2 * 40 = 80, so the first wins.
            const long score = 2L * gap(m_place.top(), m_place.bottom(), r.top(), r.bottom()) +
                               gap(m_place.left(), m_place.right(), r.left(), r.right());
            // Strictly less, so that of equal scores the stop earlier in reading order stays.
            if (!best || score < bestScore) {
                best = stop;
                bestScore = score;
            }
        }
        if (best)
            return best;
    }
    return nullptr;
}

FocusKeeper::FocusKeeper(QObject *owner, std::function<QWidget *()> root, std::function<QWidget *()> place)
    : m_owner(owner), m_root(std::move(root)), m_place(std::move(place))
{}

void FocusKeeper::keepSoon()
{
    // If something is still to show each time, the fourth queued call goes ahead and asks for the
    // place anyway.
    look(3);
}

void FocusKeeper::look(int turns)
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        m_owner,
        [this, turns] {
            // Cleared before the look below, which would otherwise return at once and end the
            // wait.
            m_queued = false;
            // What replaced the widget that held the keys shows on a later turn: wait for it.
            if (turns > 0 && showsLater(m_root())) {
                look(turns - 1);
                return;
            }
            QWidget *target = m_place();
            if (target && target != target->window()->focusWidget())
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

} // namespace vo
