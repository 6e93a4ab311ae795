#pragma once

// Tab follows the page as it is read: top to bottom, left to right within a
// row, and a column at a time where the page stands in columns. The order is
// worked out from the widgets' places each time focus moves, so content that
// is rebuilt, resorted or made late stays in order without a hand-kept chain.
//
// Within each widget, its children that hold stops are cut into bands: first
// across (rows, at gaps no child spans), then, inside a band, down (columns,
// at gaps no child spans); a child is a stop before the stops it holds. Where
// neither cut separates two children, the higher one comes first, then the
// one further left, then the one made first.

#include <QList>

class QAbstractScrollArea;
class QString;
class QWidget;

namespace vo {

// Whether Tab stops at the widget: it takes Tab focus, is enabled and hands
// focus to no proxy (visibility is the caller's, as the walk below keeps it).
// A scroll area is a stop only when named as a pane (nameScrollPane).
bool isTabStop(const QWidget *widget);

// Tab passes over what lies under `widget` (a surface over it stands for it,
// or it is on its way out), or reaches it again.
void keepTabOut(QWidget *widget, bool out = true);

// A pane whose content holds no stop of its own: Tab reaches it, so that the
// keyboard can scroll it, under `name`; without a name it takes no focus.
void nameScrollPane(QAbstractScrollArea *pane, const QString &name);

// The stops under `group` form one group of choices (a segment strip, a list
// of roles, tabs): the arrow keys move focus through them in reading order,
// Home and End to the first and the last; activating one stays the keys'
// (Space, Enter). Stops made later join the group.
void moveFocusWithArrows(QWidget *group);

// Tab stops once among the stops under `group` (a list of places to go): on
// the one that has focus, else the one marked selected, else the first; the
// arrow keys of moveFocusWithArrows walk the rest.
void tabStopsOnceIn(QWidget *group);

// The stops under `group` are one choice of several (a radio group: a scope,
// a role): Tab stops once in it, on the chosen one, and the arrow keys, Home
// and End choose as they move (they activate the stop they reach, as a click
// would). The chosen one is the stop marked selected or checked for
// assistive technology.
void chooseWithArrows(QWidget *group);

// Tab stops once among the stops marked with the same `group`, wherever they
// stand: on the one that has focus, else the one marked selected or checked,
// else the first. The arrow keys of a group around them still walk each one.
void tabStopsOnceAmong(QWidget *stop, QWidget *group);

// The stops under `root` (root itself not included) in reading order. `keep`,
// when given and under root, stands in the order even where it is no stop (a
// widget that has just been hidden or disabled while it held focus), so that
// the stops around it can be found.
QList<QWidget *> readingOrder(QWidget *root, QWidget *keep = nullptr);

// The stops Tab reaches under `root`, in reading order: every stop, but one
// of each group that Tab stops once in (`from` standing for its group).
QList<QWidget *> tabOrder(QWidget *root, QWidget *from = nullptr);

// The Tab stop after (or before) `from` under `root`, wrapping at either end;
// the first (or last) stop when `from` is none or not under root; none when
// root holds no stop.
QWidget *nextInReadingOrder(QWidget *root, QWidget *from, bool next);

// Moves focus from the focus widget to the next (or previous) stop under
// `root` and scrolls it into view in every scroll area it lies in. False when
// root holds no stop.
bool focusNextInReadingOrder(QWidget *root, bool next);

} // namespace vo
