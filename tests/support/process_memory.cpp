/*
 * Reads the kernel's files under /proc/self and converts the figures to units of 1024 * 1024
 * bytes. A file that cannot be opened, or a missing field, gives 0.
 */
#include "tests/support/process_memory.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace vo::test {

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    // The second field counts pages: 25600 pages of 4096 bytes give 100.
    return double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives this figure in units of 1024 bytes, so 2048 becomes 2.
        if (line.startsWith("VmHWM:"))
            return double(line.mid(6).simplified().split(' ').value(0).toLongLong()) / 1024.0;
    }
    return 0;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace vo::test
