#pragma once

// The keyed, animated column of live lists (alarm bands, the alerts list, the
// board). FlipResort lays out keyed rows; when the same rows come back in a new
// order, each moved row slides from where it stood to its new place. A row
// keeps its widget across re-sorts: its slot is moved, never rebuilt.
// LeavingEntry keeps a removed row on screen while it fades and collapses,
// then tells its owner to drop it.
//
// A live list moves under a pointer that is about to click: a press on a row
// that moved, resized or changed its actions moments before is dropped (with
// its release), so that a click aimed at one row's button never lands on the
// row that took its place.

#include "app/design_system/components/controls/control_animation.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QBoxLayout;

namespace vo {

struct FlipResortChild {
    QString key; // empty: the row takes no part in the animation
    QWidget *widget = nullptr;
};

class FlipResort : public QWidget {
    Q_OBJECT
public:
    // Lays out the items (each keyed row inside its slot, unkeyed rows as they
    // are) in the host, for example into zones. It runs on every setChildren;
    // the items are back in the host, shown, when it is called.
    using Builder = std::function<void(QWidget *host, const QList<QWidget *> &items)>;

    explicit FlipResort(QWidget *parent = nullptr);
    ~FlipResort() override;

    // Without a builder the rows stand in one column stretched to full width.
    void setBuilder(Builder builder);

    // The rows in their new order. The resort owns them; a row that was shown
    // before and is not among the new children is deleted. Pass the widget of
    // row(key) to keep a row.
    void setChildren(const QList<FlipResortChild> &children);

    QWidget *row(const QString &key) const;
    QStringList keys() const;

    // The slot a keyed row stands in (its layout position; displaced while it slides).
    QWidget *slotOf(const QString &key) const;
    // Where a row is drawn relative to its laid-out place right now.
    QPoint displacement(const QString &key) const;
    // The offsets of the running slide, by key (empty when nothing moves).
    QHash<QString, QPointF> activeOffsets() const { return m_activeOffsets; }
    bool isSliding() const { return !m_activeOffsets.isEmpty(); }

    // How long a row takes no press after it moved, resized or changed.
    static constexpr std::chrono::milliseconds kSettleBeforePress{500};
    // The row's actions or state changed in place (an acknowledged alarm):
    // it takes no press for a moment, as if it had moved.
    void noteChanged(const QString &key);
    // Whether a press on the row would be dropped now.
    bool settling(const QString &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Slot;
    friend class FlipPressGuard;

    std::optional<QStringList> keyOrder(const QList<FlipResortChild> &children) const;
    QHash<QString, QPointF> measure() const;
    void place(const QList<FlipResortChild> &children);
    void afterLayout(quint64 generation);
    void applyDisplacements();
    void stopSlide();
    QPoint layoutPosition(Slot *slot) const;
    void watchContainers();
    bool settling(const Slot *slot) const;

    Builder m_builder;
    QList<FlipResortChild> m_children;
    QHash<QString, Slot *> m_slots; // the stable home of each key
    QHash<QString, QPointF> m_positions;
    QHash<QString, QPointF> m_activeOffsets;
    QHash<QString, QPointF> m_before;
    ControlAnimation m_slide;
    quint64 m_generation = 0;
    bool m_displacing = false;
    // The builder's zones between the slots and the resort, with when each last moved or resized.
    struct Container {
        QPointer<QWidget> widget;
        std::chrono::milliseconds changedAt{0};
    };
    QList<Container> m_containers;
};

class LeavingEntry : public QWidget {
    Q_OBJECT
public:
    // Takes the leaving row; onDone runs once when the leave has finished,
    // never if the entry goes before that.
    LeavingEntry(QWidget *child, std::function<void()> onDone, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // 1 at the start, 0 when gone.
    double progress() const { return m_anim.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void frame();

    QPointer<QWidget> m_child;
    std::function<void()> m_onDone;
    ControlAnimation m_anim;
    bool m_started = false;
    bool m_done = false;
};

// For a resort's builder: puts the widgets into the column in this order,
// moving the layout items of those already there (with their cached sizes),
// dropping the widgets no longer wanted and leaving trailing spacers.
void syncColumnOrder(QBoxLayout *column, const QList<QWidget *> &want);

} // namespace vo
