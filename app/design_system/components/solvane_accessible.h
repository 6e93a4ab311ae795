#pragma once

// Accessible roles and states for painted controls. Qt gives a plain QWidget
// the role of a client area; controls state what they are (button, toggle,
// link, header) and their selected, checked and expanded states here.

#include <QAccessible>
#include <QString>

class QWidget;

namespace vo {

void setAccessibleRole(QWidget *widget, QAccessible::Role role);
void setAccessibleSelected(QWidget *widget, bool selected);
void setAccessibleChecked(QWidget *widget, bool checked);    // also marks it checkable
void setAccessibleExpanded(QWidget *widget, bool expanded);  // also marks it expandable
void setAccessibleDisabled(QWidget *widget, bool disabled);
void setAccessibleValue(QWidget *widget, const QString &value);
// Hides a child from accessibility: its parent speaks for it.
void hideFromAccessibility(QWidget *widget);

} // namespace vo
