#include "host/startup_mark.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace host {

namespace {

double clockSeconds(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// When the process started, in seconds of the boot-time clock; the kernel
// keeps it in clock ticks (field 22 of /proc/self/stat, after the command's
// parenthesised name).
double processStartSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Fields after the name start at field 3.
    if (fields.size() < 20)
        return 0;
    const double ticks = fields[19].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

} // namespace

void StartupMark::installIfAsked()
{
    if (qEnvironmentVariableIsEmpty("VO_STARTUP_MARK"))
        return;
    auto *mark = new StartupMark;
    mark->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(mark);
}

bool StartupMark::eventFilter(QObject *watched, QEvent *event)
{
    // The form's first field is painted with the rest of the form.
    if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("solvane-login-email")) {
        const double monotonic = clockSeconds(CLOCK_MONOTONIC);
        const double sinceStart = clockSeconds(CLOCK_BOOTTIME) - processStartSeconds();
        std::fprintf(stderr, "vorantis: sign-in form painted %.0f ms after start (monotonic %.6f)\n",
                     sinceStart * 1000, monotonic);
        std::fflush(stderr);
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
    }
    return false;
}

} // namespace host
