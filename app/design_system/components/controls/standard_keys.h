#pragma once

// The desktop's standard keys for what screens already do: Back (Alt+Left,
// the mouse's back button) presses the back control a screen shows, and the
// key a control answers to is read out with it.

class QKeyEvent;
class QMouseEvent;
class QString;
class QWidget;

namespace vo {

// The control that leads back from its screen (a button or a painted control).
void markAsBack(QWidget *control);
// Presses the back control shown under `root`; false when it shows none.
bool pressBack(QWidget *root);
// Whether the key or the button is the desktop's Back.
bool isBackKey(const QKeyEvent *event);
bool isBackButton(const QMouseEvent *event);
// Whether the key is the desktop's refresh (F5, Ctrl+R).
bool isRefreshKey(const QKeyEvent *event);

// The keys that do what the control does, read out with its name ("F5").
void setAccessibleShortcut(QWidget *widget, const QString &keys);

} // namespace vo
