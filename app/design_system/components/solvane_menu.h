#pragma once

// A small anchored pop-up menu over the anchor's window: a barrier that
// dismisses it, a panel under (or over) the anchor, one row per item. It
// completes with the chosen item's index, or nothing when dismissed.

#include "app/design_system/components/control_animation.h"
#include "app/design_system/components/solvane_control.h"

#include <QCoroTask>

#include <optional>

class QGraphicsOpacityEffect;

namespace vo {

struct SolvaneMenuItem {
    QString label;
    bool selected = false;
    bool enabled = true; // a disabled row cannot be chosen

    bool operator==(const SolvaneMenuItem &) const = default;
};

// Where the panel goes, in overlay coordinates: below the anchor unless it is
// too tall for the room below and there is more room above; shifted to stay 8
// (plus the safe inset) inside the overlay's edges.
QRectF menuPlacement(const QRectF &anchor, const QSizeF &overlay, const QMarginsF &safePadding,
                     const QSizeF &panel);

class SolvaneMenuRow : public SolvaneControl {
    Q_OBJECT
public:
    SolvaneMenuRow(const SolvaneMenuItem &item, QWidget *parent);
    QSize sizeHint() const override;
    const SolvaneMenuItem &item() const { return m_item; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SolvaneMenuItem m_item;
};

class SolvaneMenu : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 180;

    // Opens over the anchor's window; deletes itself when closed.
    static SolvaneMenu *open(QWidget *anchor, const QList<SolvaneMenuItem> &items);

    void choose(int index);
    void dismiss();
    QWidget *panel() const { return m_panel; }
    QList<SolvaneMenuRow *> rows() const { return m_rows; }

signals:
    // Emitted once, then the menu deletes itself; -1 when dismissed.
    void finished(int index);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SolvaneMenu(QWidget *anchor, const QList<SolvaneMenuItem> &items);
    void relayout();
    void finish(int index);

    QPointer<QWidget> m_anchor;
    QWidget *m_panel;
    QList<SolvaneMenuRow *> m_rows;
    QGraphicsOpacityEffect *m_fade;
    ControlAnimation m_opacity;
    bool m_done = false;
};

// Opens the menu and waits for the choice.
QCoro::Task<std::optional<int>> showSolvaneMenu(QWidget *anchor, QList<SolvaneMenuItem> items);

} // namespace vo
