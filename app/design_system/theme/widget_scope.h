#pragma once

// A value attached to one widget and found again from that widget or any of its
// descendants: the nearest attachment up the parent chain wins. This is how a
// subtree receives its theme, text scale, clock, motion budget or surface marker
// without every widget being handed them.

#include <QHash>
#include <QObject>
#include <QWidget>

namespace vo {

template <class T> class WidgetScope {
public:
    void set(QWidget *widget, T value)
    {
        if (!widget)
            return;
        if (!m_values.contains(widget)) {
            QObject::connect(widget, &QObject::destroyed, &m_guard,
                             [this, widget] { m_values.remove(widget); });
        }
        m_values.insert(widget, std::move(value));
    }

    void clear(QWidget *widget) { m_values.remove(widget); }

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

private:
    QHash<const QWidget *, T> m_values;
    QObject m_guard; // ends the destroyed() connections with the scope
};

} // namespace vo
