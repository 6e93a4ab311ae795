#pragma once

// The mouse presses of one top-level window, seen before the widget under the
// pointer takes them. A press goes to the deepest widget under the pointer, so
// a gesture that must see it first (a long press on a panel, a press dropped on
// a row still moving) watches through an application event filter. This one
// belongs to its window: the first widget of the window that needs it makes it,
// the window deletes it, and it is shown only that window's presses, moves and
// releases, so the press it follows is that window's alone.

#include <QObject>
#include <QWidget>

class QMouseEvent;

namespace vo {

class WindowPressFilter : public QObject {
public:
    ~WindowPressFilter() override;
    WindowPressFilter(const WindowPressFilter &) = delete;
    WindowPressFilter &operator=(const WindowPressFilter &) = delete;

    QWidget *window() const { return m_window; }

    // The filter of type F of the window that `widget` lies in, made on first
    // use. Ask once the widget is shown: until then it may not lie in the
    // window it will be shown in.
    template <class F> static F &of(QWidget *widget)
    {
        if (F *f = find<F>(widget))
            return *f;
        return *new F(widget->window());
    }
    // That filter, or none when nothing in the window asked for one.
    template <class F> static F *find(const QWidget *widget)
    {
        if (!widget)
            return nullptr;
        for (QObject *child : widget->window()->children())
            if (auto *f = dynamic_cast<F *>(child))
                return f;
        return nullptr;
    }

protected:
    explicit WindowPressFilter(QWidget *window);
    // A press, double click, move or release on its way to `target`, a widget
    // of this window; true stops it there.
    virtual bool mouseEvent(QWidget *target, QMouseEvent *event) = 0;

private:
    bool eventFilter(QObject *watched, QEvent *event) final;

    QWidget *m_window;
};

} // namespace vo
