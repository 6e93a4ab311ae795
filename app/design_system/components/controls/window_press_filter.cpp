/*
 * Sits on the application object, where each event passes before its receiver gets it, and hands a
 * subclass's mouseEvent() the four mouse event types aimed at widgets of one window; the
 * subclass's answer decides whether delivery stops.
 */
#include "app/design_system/components/controls/window_press_filter.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace vo {

WindowPressFilter::WindowPressFilter(QWidget *window) : QObject(window), m_window(window)
{
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

WindowPressFilter::~WindowPressFilter()
{
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WindowPressFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    // Mouse events also reach non-widget objects such as a QWindow, for which the cast below would
    // be invalid.
    if (!watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != m_window)
        return false;
    return mouseEvent(target, static_cast<QMouseEvent *>(event));
}

} // namespace vo
