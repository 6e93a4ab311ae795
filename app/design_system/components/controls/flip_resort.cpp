#include "app/design_system/components/controls/flip_resort.h"

#include "app/design_system/components/controls/window_press_filter.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/motion.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

std::chrono::milliseconds uiNow()
{
    return UiContext::current().animationClock().now();
}

} // namespace

// The stable home of one key: it holds the row in its own layout, so the row
// keeps its widget, focus and state when the order changes. A sliding row is
// drawn displaced by moving its slot; the displacement is tracked apart from
// the position the layout gave it.
class FlipResort::Slot : public QWidget {
public:
    Slot(FlipResort *owner, QWidget *parent) : QWidget(parent), owner(owner), changedAt(uiNow())
    {
        setObjectName(QStringLiteral("solvane-flip-slot"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    QWidget *row() const { return m_row; }
    void setRow(QWidget *row)
    {
        if (m_row == row)
            return;
        changedAt = uiNow();
        if (m_row) {
            layout()->removeWidget(m_row);
            if (m_row->parentWidget() == this)
                delete m_row.data();
        }
        m_row = row;
        if (row)
            static_cast<QVBoxLayout *>(layout())->addWidget(row);
    }

    QPoint applied; // the displacement the slot is drawn with now
    FlipResort *owner;
    std::chrono::milliseconds changedAt; // last moved, resized or given another row

private:
    QPointer<QWidget> m_row;
};

// Drops a press on a row that is still settling, and the release that ends
// it: the filter of the window the resorts lie in (a press goes to the deepest
// widget under the pointer, so only an application filter sees it on its way
// to a row).
class FlipPressGuard final : public WindowPressFilter {
public:
    explicit FlipPressGuard(QWidget *window) : WindowPressFilter(window) {}

protected:
    bool mouseEvent(QWidget *target, QMouseEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (settlingUnder(target)) {
                m_dropRelease = true;
                return true;
            }
            m_dropRelease = false;
            return false;
        case QEvent::MouseButtonRelease:
            if (m_dropRelease) {
                m_dropRelease = false;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // Whether the press lands in a row (of any resort around it) that is still settling.
    static bool settlingUnder(QWidget *target)
    {
        for (QWidget *w = target; w; w = w->parentWidget()) {
            if (w->isWindow())
                break;
            if (auto *slot = dynamic_cast<FlipResort::Slot *>(w); slot && slot->owner->settling(slot))
                return true;
        }
        return false;
    }

    bool m_dropRelease = false;
};

FlipResort::FlipResort(QWidget *parent) : QWidget(parent), m_slide([this] { applyDisplacements(); }, 0)
{
    setObjectName(QStringLiteral("solvane-flip-resort"));
    m_slide.setOnFinished([this] {
        m_activeOffsets.clear();
        applyDisplacements();
    });
}

FlipResort::~FlipResort() = default;

void FlipResort::showEvent(QShowEvent *event)
{
    // Shown, it lies in the window whose presses reach its rows.
    WindowPressFilter::of<FlipPressGuard>(this);
    QWidget::showEvent(event);
}

void FlipResort::setBuilder(Builder builder)
{
    m_builder = std::move(builder);
    place(m_children);
}

QWidget *FlipResort::row(const QString &key) const
{
    const auto it = m_slots.constFind(key);
    return it == m_slots.cend() ? nullptr : (*it)->row();
}

QWidget *FlipResort::slotOf(const QString &key) const
{
    return m_slots.value(key, nullptr);
}

QStringList FlipResort::keys() const
{
    QStringList out;
    for (const auto &c : m_children)
        if (!c.key.isEmpty())
            out << c.key;
    return out;
}

QPoint FlipResort::displacement(const QString &key) const
{
    const Slot *slot = m_slots.value(key, nullptr);
    return slot ? slot->applied : QPoint();
}

std::optional<QStringList> FlipResort::keyOrder(const QList<FlipResortChild> &children) const
{
    QStringList order;
    for (const auto &c : children) {
        if (c.key.isEmpty())
            return std::nullopt;
        order << c.key;
    }
    return order;
}

void FlipResort::setChildren(const QList<FlipResortChild> &children)
{
    const auto before = keyOrder(m_children);
    const auto after = keyOrder(children);
    if (before && after && *before == *after) {
        // The same rows in the same order: a running slide goes on.
        place(children);
        return;
    }
    const bool resort = before && after && before->size() == after->size() &&
                        std::is_permutation(before->cbegin(), before->cend(), after->cbegin());
    if (!resort || !ControlAnimation::animationsEnabled() || !isVisible()) {
        stopSlide();
        place(children);
        return;
    }
    m_before = measure();
    place(children);
    const quint64 generation = ++m_generation;
    // Measured again once the new order is laid out.
    QMetaObject::invokeMethod(
        this, [this, generation] { afterLayout(generation); }, Qt::QueuedConnection);
}

void FlipResort::place(const QList<FlipResortChild> &children)
{
    QSet<QWidget *> given;
    QSet<QString> keys;
    for (const auto &c : children) {
        if (c.widget)
            given.insert(c.widget);
        if (!c.key.isEmpty())
            keys.insert(c.key);
    }

    // Rows that leave go with their slots; a widget handed on under another
    // key or without one is taken out first.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        Slot *slot = *it;
        if (QWidget *row = slot->row(); row && given.contains(row)) {
            slot->layout()->removeWidget(row);
            row->setParent(this);
        }
        slot->removeEventFilter(this);
        delete slot;
        m_positions.remove(it.key());
        it = m_slots.erase(it);
    }
    for (const auto &c : std::as_const(m_children))
        if (c.key.isEmpty() && c.widget && !given.contains(c.widget))
            c.widget->deleteLater();

    QList<QWidget *> items;
    for (const auto &c : children) {
        if (c.key.isEmpty()) {
            if (c.widget)
                items << c.widget;
            continue;
        }
        Slot *&slot = m_slots[c.key];
        if (!slot) {
            slot = new Slot(this, this);
            slot->installEventFilter(this);
        }
        if (c.widget && c.widget != slot->row())
            if (auto *home = dynamic_cast<Slot *>(c.widget->parentWidget()); home && home != slot) {
                // A widget moved from another key's slot: free it there first.
                home->layout()->removeWidget(c.widget);
            }
        slot->setRow(c.widget);
        items << slot;
    }
    m_children = children;

    if (m_builder) {
        QWidget *focus = QApplication::focusWidget();
        for (QWidget *item : std::as_const(items))
            if (item->parentWidget() != this) {
                item->setParent(this);
                item->show();
            }
        m_builder(this, items);
        if (focus && focus != QApplication::focusWidget() && isAncestorOf(focus))
            focus->setFocus(Qt::OtherFocusReason);
        watchContainers();
        return;
    }

    auto *column = qobject_cast<QVBoxLayout *>(layout());
    if (!column) {
        delete layout(); // a dropped builder's own layout: the column takes its place
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    bool same = column->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = column->itemAt(i)->widget() == items[i];
    if (same)
        return;
    while (column->count() > 0)
        delete column->takeAt(0);
    for (QWidget *item : std::as_const(items)) {
        if (item->parentWidget() != this)
            item->setParent(this);
        column->addWidget(item);
        item->show();
    }
}

QPoint FlipResort::layoutPosition(Slot *slot) const
{
    return slot->pos() - slot->applied;
}

QHash<QString, QPointF> FlipResort::measure() const
{
    auto positions = m_positions;
    if (!isVisible())
        return positions;
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it) {
        Slot *slot = *it;
        QWidget *parent = slot->parentWidget();
        if (!slot->isVisible() || !parent || (parent != this && !isAncestorOf(parent)))
            continue;
        const QPoint at = parent == this ? layoutPosition(slot) : parent->mapTo(this, layoutPosition(slot));
        positions.insert(it.key(), QPointF(at));
    }
    return positions;
}

void FlipResort::afterLayout(quint64 generation)
{
    if (generation != m_generation)
        return;
    // The new order's layout, nested containers included, before measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto after = measure();
    m_positions = after;
    QHash<QString, QPointF> offsets;
    for (const QString &key : keys()) {
        const auto b = m_before.constFind(key);
        const auto a = after.constFind(key);
        if (b == m_before.cend() || a == after.cend() || *b == *a)
            continue;
        offsets.insert(key, *b - *a);
    }
    m_before.clear();
    if (offsets.isEmpty()) {
        stopSlide();
        return;
    }
    m_activeOffsets = offsets;
    m_slide.jumpTo(0);
    applyDisplacements();
    m_slide.animateTo(1, voMotion(this).reorder, voMotion(this).curve());
}

void FlipResort::applyDisplacements()
{
    const double remaining = 1.0 - m_slide.value();
    m_displacing = true;
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it) {
        Slot *slot = *it;
        QPoint want;
        if (const auto o = m_activeOffsets.constFind(it.key()); o != m_activeOffsets.cend())
            want = QPoint(int(std::lround(o->x() * remaining)), int(std::lround(o->y() * remaining)));
        if (want == slot->applied)
            continue;
        const QPoint base = layoutPosition(slot);
        slot->applied = want;
        slot->move(base + want);
    }
    m_displacing = false;
}

void FlipResort::stopSlide()
{
    ++m_generation;
    m_before.clear();
    m_activeOffsets.clear();
    m_slide.jumpTo(0);
    applyDisplacements();
}

void FlipResort::watchContainers()
{
    // The builder's zones move and resize their rows with them.
    m_containers.removeIf([](const Container &c) { return !c.widget; });
    QSet<QWidget *> seen;
    for (const Container &c : std::as_const(m_containers))
        seen.insert(c.widget);
    for (Slot *slot : std::as_const(m_slots))
        for (QWidget *w = slot->parentWidget(); w && w != this && isAncestorOf(w); w = w->parentWidget())
            if (!seen.contains(w)) {
                seen.insert(w);
                w->installEventFilter(this);
                m_containers.append(Container{w, uiNow()});
            }
}

void FlipResort::noteChanged(const QString &key)
{
    if (Slot *slot = m_slots.value(key, nullptr))
        slot->changedAt = uiNow();
}

bool FlipResort::settling(const QString &key) const
{
    const Slot *slot = m_slots.value(key, nullptr);
    return slot && settling(slot);
}

bool FlipResort::settling(const Slot *slot) const
{
    std::chrono::milliseconds last = slot->changedAt;
    for (const Container &c : m_containers)
        if (c.widget && c.widget->isAncestorOf(slot))
            last = std::max(last, c.changedAt);
    return uiNow() - last < kSettleBeforePress;
}

bool FlipResort::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // Whatever moves a row under the pointer: a slide, a new layout, a zone.
        if (auto *s = dynamic_cast<Slot *>(watched)) {
            s->changedAt = uiNow();
        } else {
            for (Container &c : m_containers)
                if (c.widget == watched)
                    c.changedAt = uiNow();
        }
    }
    if (event->type() == QEvent::Move && !m_displacing) {
        // The layout placed the slot: that is its laid-out position now.
        if (auto *s = dynamic_cast<Slot *>(watched); s && s->parentWidget()) {
            if (!s->applied.isNull()) {
                s->applied = QPoint();
                if (isSliding())
                    applyDisplacements();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

LeavingEntry::LeavingEntry(QWidget *child, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_child(child), m_onDone(std::move(onDone)), m_anim([this] { frame(); }, 1)
{
    setObjectName(QStringLiteral("solvane-leaving-entry"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (child) {
        child->setParent(this);
        child->move(0, 0);
        child->show();
    }
    m_anim.setOnFinished([this] {
        if (m_anim.value() <= 0 && !m_done) {
            m_done = true;
            if (m_onDone)
                m_onDone();
        }
    });
}

bool LeavingEntry::event(QEvent *event)
{
    if (event->type() == QEvent::Show && !m_started)
        start();
    return QWidget::event(event);
}

void LeavingEntry::start()
{
    m_started = true;
    m_anim.animateTo(0, voMotion(this).reorder, QEasingCurve(QEasingCurve::Linear));
    if (!m_anim.isRunning()) {
        // No clock to run on (animations off): done at once, outside this call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_done) {
                    m_done = true;
                    if (m_onDone)
                        m_onDone();
                }
            },
            Qt::QueuedConnection);
    }
}

void LeavingEntry::frame()
{
    if (m_child)
        setFadeOpacity(m_child, m_anim.value());
    updateGeometry();
}

namespace {

// The height the row would have in a layout at this width.
int naturalHeight(const QWidget &child, int width)
{
    const int hint =
        child.hasHeightForWidth() && width > 0 ? child.heightForWidth(width) : child.sizeHint().height();
    return std::clamp(hint, child.minimumHeight(), child.maximumHeight());
}

} // namespace

QSize LeavingEntry::sizeHint() const
{
    if (!m_child)
        return {0, 0};
    const int height = naturalHeight(*m_child, width());
    return {m_child->sizeHint().width(), int(std::ceil(height * m_anim.value()))};
}

QSize LeavingEntry::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void LeavingEntry::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_child)
        return;
    // Anchored at the top start edge: the entry's shrinking height clips it.
    m_child->setGeometry(0, 0, width(), naturalHeight(*m_child, width()));
}

void syncColumnOrder(QBoxLayout *column, const QList<QWidget *> &want)
{
    const QSet<QWidget *> wanted(want.cbegin(), want.cend());
    for (int i = column->count() - 1; i >= 0; --i) {
        QWidget *w = column->itemAt(i)->widget();
        if (w && !wanted.contains(w))
            delete column->takeAt(i);
    }
    for (int i = 0; i < want.size(); ++i) {
        QLayoutItem *at = i < column->count() ? column->itemAt(i) : nullptr;
        if (at && at->widget() == want[i])
            continue;
        const int from = column->indexOf(want[i]);
        if (from >= 0)
            column->insertItem(i, column->takeAt(from));
        else
            column->insertWidget(i, want[i]);
        want[i]->show();
    }
}

} // namespace vo

#include "moc_flip_resort.cpp"
