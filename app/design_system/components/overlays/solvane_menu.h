#pragma once

// A small anchored pop-up menu over the anchor's window: a barrier that
// dismisses it and a panel under (or over) the anchor holding what a content
// builder makes, normally a column of menu items whose taps pop the menu with
// their value. It fades in and out, at once under reduced motion. It is an
// entry of the window's overlay stack, so it opens above a dialog that holds
// its anchor.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/overlay_stack.h"

#include <QCoroTask>
#include <QPointer>

#include <any>
#include <functional>
#include <optional>

class QScrollArea;

namespace vo {

// Where the panel goes, in overlay coordinates: below the anchor unless it is
// too tall for the room below and there is more room above; shifted to stay 8
// (plus the safe inset) inside the overlay's edges.
QRectF menuPlacement(const QRectF &anchor, const QSizeF &overlay, const QMarginsF &safePadding,
                     const QSizeF &panel);

// One row of a menu: a check slot, the label (it may wrap), a tap.
class SolvaneMenuItem : public SolvaneControl {
    Q_OBJECT
public:
    // Without onTap the row is disabled.
    SolvaneMenuItem(const QString &label, bool selected, std::function<void()> onTap,
                    QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    double labelLeft() const;

    QString m_label;
    bool m_selected;
};

// The usual content: rows stacked and stretched to the panel's width.
QWidget *solvaneMenuColumn(const QList<QWidget *> &rows);

// What the menu closed with: a value popped by its content, or nothing.
struct SolvaneMenuResult {
    std::optional<std::any> value;
};

// An anchored entry of the window's overlay stack: a clear barrier that
// dismisses it, and the panel hanging from its anchor.
class SolvaneMenu : public OverlayEntry {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 180;
    // The builder gets the menu (to pop it) and returns its content.
    using ContentBuilder = std::function<QWidget *(SolvaneMenu &menu)>;

    // Opens over the anchor's window; deletes itself once it has faded out.
    static SolvaneMenu *open(QWidget *anchor, const ContentBuilder &builder);
    ~SolvaneMenu() override;

    // Closes with a value (the first pop or dismissal wins).
    void pop(std::any value);
    void dismiss();
    // Called once with the result, also when the menu is destroyed unanswered.
    void setOnClosed(std::function<void(SolvaneMenuResult)> onClosed) { m_onClosed = std::move(onClosed); }

    QWidget *panel() const { return m_panel; }
    QWidget *content() const { return m_content; }
    QList<SolvaneMenuItem *> items() const;
    double panelOpacity() const { return progress(); }

signals:
    // Emitted once; the menu then fades out and deletes itself.
    void closed(vo::SolvaneMenuResult result);

protected:
    void dismissed() override { dismiss(); }
    QRect surface() const override;
    void layoutEntry() override;
    void progressChanged() override;
    QWidget *initialFocus() const override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;

private:
    SolvaneMenu(QWidget *anchor, const ContentBuilder &builder);
    void finish(SolvaneMenuResult result);

    QPointer<QWidget> m_anchor;
    QWidget *m_panel;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    std::function<void(SolvaneMenuResult)> m_onClosed;
    bool m_done = false;
};

// Opens a menu and waits for what it closed with; none when it was
// dismissed or its window went away.
QCoro::Task<std::optional<std::any>> showSolvaneMenuValue(QWidget *anchor,
                                                          SolvaneMenu::ContentBuilder builder);

// Opens the menu and waits for the value its content pops, or none when it
// is dismissed (or its window goes away).
template <typename T>
QCoro::Task<std::optional<T>> showSolvaneMenu(QWidget *anchor, SolvaneMenu::ContentBuilder builder)
{
    const std::optional<std::any> value = co_await showSolvaneMenuValue(anchor, std::move(builder));
    if (const T *typed = value ? std::any_cast<T>(&*value) : nullptr)
        co_return *typed;
    co_return std::nullopt;
}

} // namespace vo

Q_DECLARE_METATYPE(vo::SolvaneMenuResult)
