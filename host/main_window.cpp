/*
 * Sets up the bare main window: object name, title, smallest size and a first size fitted to the
 * screen.
 */
#include "host/main_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace host {

MainAppWindow::MainAppWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("vorantis-main-window"));
    setWindowTitle(QStringLiteral("Vorantis"));
    setMinimumSize(360, 560);
    const QRect avail = QGuiApplication::primaryScreen()
                            ? QGuiApplication::primaryScreen()->availableGeometry()
                            : QRect(0, 0, 1440, 900);
    // Without a screen the fallback area gives 1280 by 810, since 900 * 9 / 10 is below 820.
    resize(qMin(1280, avail.width() * 9 / 10), qMin(820, avail.height() * 9 / 10));
}

} // namespace host

#include "moc_main_window.cpp"
