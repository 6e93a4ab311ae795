#pragma once

// A value attached to one widget and found again from that widget or any of its
// descendants: the nearest attachment up the parent chain wins. This is how a
// subtree receives its theme, text scale, clock, motion budget or surface marker
// without every widget being handed them.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace vo {

template <class T> class WidgetScope {
public:
    // Listeners at the widget and below it that take their value from it hear of it.
    void set(QWidget *widget, T value)
    {
        if (!widget)
            return;
        if (!m_values.contains(widget)) {
            QObject::connect(widget, &QObject::destroyed, &m_guard,
                             [this, widget] { m_values.remove(widget); });
        }
        m_values.insert(widget, std::move(value));
        changedBelow(widget);
    }

    void clear(QWidget *widget)
    {
        if (m_values.remove(widget))
            changedBelow(widget);
    }

    // The value attached to this very widget.
    const T *at(const QWidget *widget) const
    {
        const auto it = m_values.constFind(widget);
        return it == m_values.cend() ? nullptr : &it.value();
    }

    // The value attached to the widget or its nearest ancestor.
    const T *nearest(const QWidget *widget) const
    {
        if (m_values.isEmpty())
            return nullptr;
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            if (const T *v = at(w))
                return v;
        }
        return nullptr;
    }

    bool isEmpty() const { return m_values.isEmpty(); }

    // Calls fn, for as long as the receiver lives, whenever the value attached
    // to it or to the ancestor it takes its value from is set or cleared. A
    // change is told only to the subtree it reaches, so one widget's change
    // wakes nobody elsewhere in the window, nor in another window.
    void listen(QWidget *receiver, std::function<void()> fn)
    {
        if (!receiver || !fn)
            return;
        if (!m_listeners.contains(receiver)) {
            QObject::connect(receiver, &QObject::destroyed, &m_guard,
                             [this, receiver] { m_listeners.remove(receiver); });
        }
        m_listeners[receiver].push_back(std::move(fn));
    }

private:
    // The listeners from `widget` down, stopping at subtrees that hold a value
    // of their own; called after they were all found, as a call may change the tree.
    void changedBelow(QWidget *widget)
    {
        if (m_listeners.isEmpty())
            return;
        std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> calls;
        collect(widget, widget, calls);
        for (const auto &[receiver, fn] : calls)
            if (receiver)
                fn();
    }

    void collect(QWidget *top, QWidget *w,
                 std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> &calls) const
    {
        if (w != top && m_values.contains(w))
            return;
        if (const auto it = m_listeners.constFind(w); it != m_listeners.cend())
            for (const auto &fn : it.value())
                calls.emplace_back(w, fn);
        for (QObject *child : w->children())
            if (child->isWidgetType())
                collect(top, static_cast<QWidget *>(child), calls);
    }

    QHash<const QWidget *, T> m_values;
    QHash<const QWidget *, std::vector<std::function<void()>>> m_listeners;
    QObject m_guard; // ends the destroyed() connections with the scope
};

} // namespace vo
