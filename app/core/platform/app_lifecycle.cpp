/*
 * Works out one lifecycle state from Qt's application state, the visibility of the windows, the
 * system's sleep signal and the start of quitting. The handlers note a flag where they have one
 * and call recompute, which derives the state afresh and passes it to setState. Quitting outranks
 * sleep, sleep outranks hidden windows, and those outrank what Qt reports.
 */
#include "app/core/platform/app_lifecycle.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace vo {

void AppLifecycle::setState(AppLifecycleState state)
{
    if (state == m_state)
        return;
    // Stored before the signal goes out, so a slot that calls state() already sees the new value.
    m_state = state;
    emit changed(state);
}

QtAppLifecycle::QtAppLifecycle(QObject *parent, const QString &sleepBus) : AppLifecycle(parent)
{
    // Without a system bus (a container, a test machine) there is no sleep to follow.
    QDBusConnection bus = sleepBus.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(sleepBus);
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this] { recompute(); });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
        // Nothing clears this flag, so the state stays detached from here on, whatever events
        // still arrive.
        m_quitting = true;
        recompute();
    });
    app->installEventFilter(this);
    recompute();
}

bool QtAppLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        if (qobject_cast<QWindow *>(watched))
            // After the window has taken its new state.
            QTimer::singleShot(0, this, [this] { recompute(); });
        break;
    default:
        break;
    }
    // The filter only watches; returning false lets the event reach its target.
    return false;
}

void QtAppLifecycle::onPrepareForSleep(bool sleeping)
{
    m_sleeping = sleeping;
    recompute();
}

// The order of the checks is the order of precedence: an active application that is told to sleep
// is paused, and after waking it returns to whatever the windows and Qt say then.
void QtAppLifecycle::recompute()
{
    if (m_quitting) {
        setState(AppLifecycleState::detached);
        return;
    }
    if (m_sleeping) {
        setState(AppLifecycleState::paused);
        return;
    }
    bool anyShown = false;
    bool anyWindow = false;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        // Tooltips and popups do not count as windows, so a minimised main window with a tooltip
        // still showing is hidden.
        if (w->type() == Qt::ToolTip || w->type() == Qt::Popup)
            continue;
        anyWindow = true;
        if (w->isVisible() && w->visibility() != QWindow::Minimized)
            anyShown = true;
    }
    // Before the first window exists the application counts as shown.
    if (anyWindow && !anyShown) {
        setState(AppLifecycleState::hidden);
        return;
    }
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationSuspended:
        setState(AppLifecycleState::paused);
        break;
    case Qt::ApplicationHidden:
        setState(AppLifecycleState::hidden);
        break;
    case Qt::ApplicationInactive:
        setState(AppLifecycleState::inactive);
        break;
    case Qt::ApplicationActive:
        setState(AppLifecycleState::resumed);
        break;
    }
}

const reactive::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider =
    reactive::Provider<std::shared_ptr<AppLifecycle>>("appLifecycleProvider", [](reactive::Ref &) {
        return std::shared_ptr<AppLifecycle>(std::make_shared<QtAppLifecycle>());
    }).keepAlive();

} // namespace vo

#include "moc_app_lifecycle.cpp"
