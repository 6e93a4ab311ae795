#include "app/design_system/components/controls/reading_order.h"

#include "app/design_system/components/controls/solvane_control.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace vo {

namespace {

constexpr const char *kTabKeptOut = "voTabKeptOut";
constexpr const char *kPane = "voScrollPane";
// A group of stops that Tab stops once in: set on the group (every stop under
// it), or on a stop (naming its group).
constexpr const char *kTabOnce = "voTabOnce";
constexpr const char *kTabOnceGroup = "voTabOnceGroup";

// Children that overlap by this much (rounding, a shadow's inset) still leave a gap between them.
constexpr int kSlack = 2;

struct Item {
    int index = 0; // the order the children were made in
    QRect rect;
    QList<QWidget *> stops; // the child itself when it is a stop, then the stops it holds
};

// Cuts `items` at the gaps along one axis that no item spans: rows when
// `across`, else columns. Each band keeps the items in the order they came.
QList<QList<Item>> bands(const QList<Item> &items, bool across)
{
    QList<const Item *> sorted;
    for (const Item &item : items)
        sorted.push_back(&item);
    const auto start = [across](const Item *i) { return across ? i->rect.top() : i->rect.left(); };
    const auto end = [across](const Item *i) {
        return across ? i->rect.top() + i->rect.height() : i->rect.left() + i->rect.width();
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Item *a, const Item *b) { return start(a) < start(b); });
    QList<QList<const Item *>> cut;
    int reach = std::numeric_limits<int>::min();
    for (const Item *item : sorted) {
        if (cut.isEmpty() || start(item) >= reach - kSlack) {
            cut.push_back({});
            reach = end(item);
        } else {
            reach = std::max(reach, end(item));
        }
        cut.back().push_back(item);
    }
    QList<QList<Item>> out;
    for (const auto &band : cut) {
        QList<Item> b;
        for (const Item *item : band)
            b.push_back(*item);
        // Within a band the items keep the order they were made in until cut again.
        std::sort(b.begin(), b.end(), [](const Item &x, const Item &y) { return x.index < y.index; });
        out.push_back(std::move(b));
    }
    return out;
}

void arrange(const QList<Item> &items, QList<QWidget *> &out)
{
    if (items.size() == 1) {
        out += items.front().stops;
        return;
    }
    for (const bool across : {true, false}) {
        const QList<QList<Item>> cut = bands(items, across);
        if (cut.size() > 1) {
            for (const QList<Item> &band : cut)
                arrange(band, out);
            return;
        }
    }
    // Neither cut separates them: the higher first, then the one further left.
    QList<Item> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item &a, const Item &b) {
        if (a.rect.top() != b.rect.top())
            return a.rect.top() < b.rect.top();
        return a.rect.left() < b.rect.left();
    });
    for (const Item &item : sorted)
        out += item.stops;
}

void collect(const QWidget *parent, const QWidget *keep, const QSet<const QWidget *> &keepPath,
             QList<QWidget *> &out)
{
    QList<Item> items;
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow())
            continue;
        if ((w->isHidden() || w->property(kTabKeptOut).toBool()) && !keepPath.contains(w))
            continue;
        Item item{int(items.size()), w->geometry(), {}};
        QList<QWidget *> inner;
        collect(w, keep, keepPath, inner);
        // A scroll pane is a stop of its own only while nothing in it is: the
        // keyboard scrolls it then; otherwise focus moving through it does, and
        // the pane (which draws no ring) would be a stop that shows nothing.
        const bool paneOfStops = qobject_cast<QAbstractScrollArea *>(w) && !inner.isEmpty();
        if (w == keep || (isTabStop(w) && !paneOfStops))
            item.stops.push_back(w);
        item.stops += inner;
        if (!item.stops.isEmpty())
            items.push_back(std::move(item));
    }
    if (!items.isEmpty())
        arrange(items, out);
}

// Scrolls the focus widget into view in every scroll area it lies in (a stop
// may have handed focus on to what it holds).
void scrollFocusIntoView(QWidget *window)
{
    QWidget *focused = window->focusWidget();
    if (!focused)
        return;
    for (QWidget *p = focused->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() &&
                                                           area->widget()->isAncestorOf(focused))
            area->ensureWidgetVisible(focused);
}

// The group a stop is one of for Tab, under `root`: the group it names, else
// the nearest widget between it and root that Tab stops once in; none.
const QObject *tabOnceGroupOf(const QWidget *stop, const QWidget *root)
{
    if (const QVariant named = stop->property(kTabOnceGroup); named.isValid())
        return named.value<QObject *>();
    for (const QWidget *w = stop; w && w != root; w = w->parentWidget())
        if (w->property(kTabOnce).toBool())
            return w;
    return nullptr;
}

bool chosen(const QWidget *stop)
{
    return stop->property("voSelected").toBool() || stop->property("voChecked").toBool();
}

// Hears the keys the group's stops leave unanswered (they rise to it).
class ArrowKeys final : public QObject {
public:
    ArrowKeys(QWidget *group, bool choose) : QObject(group), m_group(group), m_choose(choose) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const QList<QWidget *> stops = readingOrder(m_group);
        const qsizetype at = stops.indexOf(m_group->window()->focusWidget());
        if (at < 0)
            return false;
        qsizetype to = at;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            to = std::max<qsizetype>(0, at - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            to = std::min(stops.size() - 1, at + 1);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = stops.size() - 1;
            break;
        default:
            return false;
        }
        if (to != at) {
            const QPointer<QWidget> reached = stops[to];
            reached->setFocus(to > at ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            scrollFocusIntoView(m_group->window());
            // In a radio group the choice follows the keys.
            if (auto *control = qobject_cast<SolvaneControl *>(reached.data()); m_choose && control)
                control->activate();
        }
        return true; // at either end the key stops here, not in a scroll area around the group
    }

private:
    QWidget *m_group;
    bool m_choose;
};

} // namespace

void moveFocusWithArrows(QWidget *group)
{
    if (!group || group->property("voArrowKeys").toBool())
        return;
    group->setProperty("voArrowKeys", true);
    group->installEventFilter(new ArrowKeys(group, false));
}

void chooseWithArrows(QWidget *group)
{
    if (!group || group->property("voArrowKeys").toBool())
        return;
    group->setProperty("voArrowKeys", true);
    group->setProperty(kTabOnce, true);
    group->installEventFilter(new ArrowKeys(group, true));
}

void tabStopsOnceIn(QWidget *group)
{
    if (group)
        group->setProperty(kTabOnce, true);
}

void tabStopsOnceAmong(QWidget *stop, QWidget *group)
{
    if (stop)
        stop->setProperty(kTabOnceGroup, QVariant::fromValue<QObject *>(group));
}

void keepTabOut(QWidget *widget, bool out)
{
    if (widget)
        widget->setProperty(kTabKeptOut, out);
}

void nameScrollPane(QAbstractScrollArea *pane, const QString &name)
{
    if (!pane)
        return;
    pane->setAccessibleName(name);
    pane->setProperty(kPane, !name.isEmpty());
    pane->setFocusPolicy(name.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
}

bool isTabStop(const QWidget *widget)
{
    // A scroll area that only frames what it holds is no stop: Tab goes to
    // what is inside, and the keys scroll it there. One named as a pane is.
    if (qobject_cast<const QScrollArea *>(widget) && !widget->property(kPane).toBool())
        return false;
    return widget && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
           !widget->focusProxy();
}

QList<QWidget *> readingOrder(QWidget *root, QWidget *keep)
{
    QList<QWidget *> out;
    if (!root)
        return out;
    // Places follow from layouts: a widget made or moved this turn stands
    // where its layout will put it, not where it was made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSet<const QWidget *> keepPath;
    if (keep && root->isAncestorOf(keep))
        for (const QWidget *w = keep; w && w != root; w = w->parentWidget())
            keepPath.insert(w);
    else
        keep = nullptr;
    collect(root, keep, keepPath, out);
    return out;
}

QList<QWidget *> tabOrder(QWidget *root, QWidget *from)
{
    const QList<QWidget *> all = readingOrder(root, from);
    // Each group that Tab stops once in stands where its first stop does, as
    // the stop that has focus, else its chosen one, else that first one.
    QHash<const QObject *, QWidget *> standIn;
    for (QWidget *w : all) {
        const QObject *group = tabOnceGroupOf(w, root);
        if (!group)
            continue;
        QWidget *&held = standIn[group];
        if (!held || (held != from && (w == from || (chosen(w) && !chosen(held)))))
            held = w;
    }
    QList<QWidget *> out;
    QSet<const QObject *> placed;
    for (QWidget *w : all) {
        const QObject *group = tabOnceGroupOf(w, root);
        if (!group) {
            out.push_back(w);
        } else if (!placed.contains(group)) {
            placed.insert(group);
            out.push_back(standIn.value(group));
        }
    }
    return out;
}

QWidget *nextInReadingOrder(QWidget *root, QWidget *from, bool next)
{
    const QList<QWidget *> order = tabOrder(root, from);
    const qsizetype at = from ? order.indexOf(from) : -1;
    if (at < 0) {
        if (order.isEmpty())
            return nullptr;
        return next ? order.front() : order.back();
    }
    const qsizetype n = order.size();
    QWidget *to = order[(at + (next ? 1 : n - 1)) % n];
    return to == from && !isTabStop(from) ? nullptr : to;
}

bool focusNextInReadingOrder(QWidget *root, bool next)
{
    if (!root)
        return false;
    QWidget *window = root->window();
    QWidget *from = QApplication::focusWidget();
    if (!from || from->window() != window)
        from = window->focusWidget();
    QWidget *to = nextInReadingOrder(root, from, next);
    if (!to)
        return false;
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The stop may hand focus on (a place made late gives it to what it made).
    scrollFocusIntoView(window);
    return true;
}

} // namespace vo
