/*
 * Runs dbus-daemon as a child process for the object's lifetime. The constructor waits up to ten
 * seconds for the line with the address; the destructor kills the daemon and waits for its end.
 */
#include "tests/support/private_bus.h"

#include "tests/support/event_loop.h"

#include <QStandardPaths>

namespace vo::test {

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // Without forking, the daemon stays the very process that kill() reaches.
    m_process.start(daemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    processUntil([&] { return m_process.canReadLine(); }, 10000);
    address = QString::fromUtf8(m_process.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace vo::test
