#pragma once

// Widgets whose content must never leave the device in a picture of the
// window (a password, a one-time code, the application's own log). Whatever
// photographs the window for a report paints them over in black.

class QWidget;

namespace vo {

void markCaptureSensitive(QWidget *widget);
// True for a marked widget and everything inside one.
bool isCaptureSensitive(const QWidget *widget);

} // namespace vo
