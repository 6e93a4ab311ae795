#pragma once

// Accessible roles and states for painted controls. Qt gives a plain QWidget
// the role of a client area; controls state what they are (button, toggle,
// link, header) and their selected, checked and expanded states here.

#include <QAccessible>
#include <QRect>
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

// Where `box` (in the widget's coordinates) lies on the screen, in the
// screen's own pixels: a screen reader measures the screen in those, and
// the platform bridge passes on what an interface reports as it is, so
// under a scale factor a box in device-independent pixels would sit short
// of where it is drawn.
QRect accessibleScreenRect(const QWidget *widget, const QRect &box);
// A point a screen reader gives (the screen's pixels) as a global point of
// the widgets.
QPoint fromAccessibleScreenPoint(const QWidget *widget, const QPoint &screenPoint);
// Whether none of `box` (in the widget's coordinates) shows through the
// widgets around it: a row scrolled out of its list's viewport. Such a part
// is visible but not showing for assistive technology.
bool liesOutOfView(const QWidget *widget, const QRect &box);
// A widget's interface told through these two: its box on the screen (none
// while hidden), and off screen while scrolled out of view.
QRect accessibleWidgetRect(const QWidget *widget);
QAccessible::State withShowing(QAccessible::State state, const QWidget *widget);
// Makes sure this layer's interfaces answer for every widget that asks,
// plain containers among them (they report what of them shows).
void installAccessibleInterfaces();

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
