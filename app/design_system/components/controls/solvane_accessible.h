#pragma once

// Accessible roles and states for painted controls. Qt gives a plain QWidget
// the role of a client area; controls state what they are (button, toggle,
// link, header) and their selected, checked and expanded states here.

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

namespace vo {

void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// Whether the widget was given a role here: its interface is this layer's,
// which reads a tip given as markup in plain words.
bool hasAccessibleRole(const QWidget *widget);
void setAccessibleSelected(QWidget *widget, bool selected);
void setAccessibleChecked(QWidget *widget, bool checked);   // also marks it checkable
void setAccessibleExpanded(QWidget *widget, bool expanded); // also marks it expandable
void setAccessibleDisabled(QWidget *widget, bool disabled);
void setAccessibleValue(QWidget *widget, const QString &value);
// Hides a child from accessibility: its parent speaks for it.
void hideFromAccessibility(QWidget *widget);
// The title the dialog or sheet holding `content` is read by, for content
// whose title is no heading (a person's or a device's name in an identity
// header). Without it a modal is read by the first heading it shows.
void setModalTitle(QWidget *content, const QString &title);

// Tells assistive technology that the widget's spoken label changed, as a live
// region would (Qt has none: a name change is announced).
void announceSpokenLabel(QWidget *widget);
// Sets the spoken label; when it changed and the widget is live, it is announced.
void setSpokenLabel(QWidget *widget, const QString &label, bool live);
// Hears every announcement (after assistive technology was told), for
// platforms without an accessibility bridge; returns the hook it replaces.
using AnnouncementHook = std::function<void(QWidget *announced)>;
AnnouncementHook setAnnouncementHook(AnnouncementHook hook);

} // namespace vo
