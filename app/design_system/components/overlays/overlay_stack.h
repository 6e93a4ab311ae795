#pragma once

// The layers above a top-level window's content: modal routes (dialogs,
// bottom sheets) and anchored menus, in the order they were opened, and the
// snack bar above them all. Each entry covers the window with its barrier;
// the top one holds keyboard focus at every step of what it shows, and the
// focus goes back to where it was (or to what took its place) when the entry
// closes. Results are awaited, never waited for in a nested event loop.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/focus_return.h"
#include "app/design_system/theme/themed_widget.h"

#include <QPointer>

#include <QColor>

#include <chrono>
#include <optional>

namespace vo {

class OverlayEntry;
class SolvaneSnackHost;

class OverlayStack final : public ThemedWidget {
    Q_OBJECT
public:
    // The stack of the window that holds `widget`, made on first use; none without a widget.
    static OverlayStack *of(QWidget *widget);
    // The stack of that window if it has one; never makes one.
    static OverlayStack *find(const QWidget *widget);
    ~OverlayStack() override;

    // The open entries, bottom to top; entries that are closing are left out.
    QList<OverlayEntry *> entries() const;
    OverlayEntry *top() const;
    SolvaneSnackHost *snackHost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    friend class OverlayEntry;
    friend class SolvaneSnackHost;
    explicit OverlayStack(QWidget *window);
    void push(OverlayEntry *entry);
    void remove(OverlayEntry *entry);
    // Puts the entries in order with the snack bar last, and shows the stack
    // only while it holds something.
    void restack();

    QList<QPointer<OverlayEntry>> m_entries;
    SolvaneSnackHost *m_snack = nullptr;
    bool m_dying = false;
};

// One layer of the stack. It covers the window; what lies outside its
// surface is the barrier (dimmed or clear), and a tap there dismisses the
// entry when its barrier is dismissible; Escape dismisses it unless it says not.
class OverlayEntry : public ThemedWidget {
    Q_OBJECT
public:
    struct Settings {
        bool dimmed = true; // a scrim over the window
        std::optional<QColor> barrier; // the scrim's colour when not the theme's
        bool barrierDismissible = true;
        bool escapeDismisses = true; // as every dialog of the desktop does, whatever its barrier
        std::chrono::milliseconds enter{150};
        std::chrono::milliseconds exit{150};
        QEasingCurve curve{QEasingCurve::OutCubic};
    };
    ~OverlayEntry() override;

    bool isClosing() const { return m_closing; }
    // How far it is shown, 0 to 1; fades and slides follow it.
    double progress() const { return m_progress.value(); }
    bool barrierDismissible() const { return m_settings.barrierDismissible; }
    // What a barrier tap does: closes without a value if the barrier allows it.
    void dismissByBarrier();
    // What Escape does: closes without a value unless the entry keeps it.
    void dismissByEscape();
    OverlayStack *stack() const;

protected:
    // On the stack of the opener's window; the opener's theme if it differs from the window's.
    OverlayEntry(QWidget *opener, Settings settings);

    // Shows the entry on top once its content is built and moves focus into it.
    void present();
    // Leaves the stack (focus goes back), takes no more input, fades out and
    // deletes itself. The first call wins.
    void close();

    // The barrier or Escape dismissed it.
    virtual void dismissed() = 0;
    // The part that takes taps; the rest of the entry is barrier.
    virtual QRect surface() const = 0;
    // Places the content in the entry's rectangle (after resizes and size hint changes).
    virtual void layoutEntry() {}
    virtual void progressChanged() { update(); }
    // Where focus goes when the entry opens, and when what held it inside
    // went away: the first control in reading order, past the close button
    // and the handle, by default.
    virtual QWidget *initialFocus() const;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class OverlayStack;

    // Focus left the entry on top, or what held it is going: it comes back
    // once what replaces it has shown.
    void onFocusChanged();
    bool holdsFocus() const;
    // Where the keys go when they left: what held them inside, else the first control.
    QWidget *focusTarget() const;

    Settings m_settings;
    ControlAnimation m_progress;
    FocusTrail m_returnFocus; // where focus was when the entry opened
    FocusTrail m_lastFocus;   // the last stop inside that held it
    FocusKeeper m_keeper;
    bool m_closing = false;
};

} // namespace vo
