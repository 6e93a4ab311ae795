/*
 * Runs a private bus and a dbusmock process on it, then talks to the mock over an observer
 * connection of its own. The constructor brings up the daemon, the mock and the observer in that
 * order, since each needs the bus address the daemon prints. The first step to fail puts its
 * reason in problem and ends the setup, so callers check ready() before using the log or emitting
 * signals.
 */
#include "tests/support/dbus_mock.h"

#include "tests/support/event_loop.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace vo::test {

namespace {

// dbusmock comes as a Debian package: the system's interpreter has it even
// where another python3 comes first on the PATH.
QString pythonWithDbusmock()
{
    for (const QString &python :
         {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (python.isEmpty() || !QFileInfo(python).isExecutable())
            continue;
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        // A failed import exits with a nonzero code. An interpreter still running after 10 seconds
        // is passed over too.
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return {};
}

// Qt keeps bus connections by name and hands back the existing one for a name in use, so each mock
// takes a new number: the first is dbus-mock-observer-1.
int nextObserver = 0;

} // namespace

DbusMock::DbusMock(const QString &template_, QString service, QString path)
    : m_service(std::move(service)), m_path(std::move(path)),
      m_observerName(QStringLiteral("dbus-mock-observer-%1").arg(++nextObserver))
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        problem = QStringLiteral("dbus-daemon is not installed (scripts/install-deps installs it)");
        return;
    }
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The wait also ends if the daemon exits, so the line is tested again: an early exit and a
    // timeout both count as failure.
    if (!processUntil([&] { return m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning; })
        || !m_bus.canReadLine()) {
        problem = QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
        return;
    }
    // The line still carries its newline, which is not part of the address.
    address = QString::fromUtf8(m_bus.readLine()).trimmed();

    const QString python = pythonWithDbusmock();
    if (python.isEmpty()) {
        problem = QStringLiteral("no python3 can import dbusmock: install python3-dbusmock (scripts/install-deps)");
        return;
    }
    // The private bus stands in for both: a system service's template finds it too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    m_mock.setProcessEnvironment(env);
    m_mock.setProcessChannelMode(QProcess::MergedChannels);
    m_mock.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"), template_});

    m_observer = QDBusConnection::connectToBus(address, m_observerName);
    if (!m_observer.isConnected()) {
        problem = QStringLiteral("cannot connect to the private bus at ") + address;
        return;
    }
    // The mock is usable only once its service name is on the bus. Watching the process as well
    // ends the wait at once if the template fails to load.
    if (!processUntil([&] {
            return m_mock.state() == QProcess::NotRunning || m_observer.interface()->isServiceRegistered(m_service).value();
        })
        || m_mock.state() == QProcess::NotRunning) {
        // With the channels merged, this includes what Python wrote to stderr, such as a
        // traceback.
        problem = QStringLiteral("the dbusmock %1 template did not start: ").arg(template_)
                  + QString::fromLocal8Bit(m_mock.readAll());
    }
}

DbusMock::~DbusMock()
{
    // Qt closes a named connection only when no QDBusConnection object refers to it, so the member
    // lets go first.
    m_observer = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_observerName);
    for (QProcess *p : {&m_mock, &m_bus}) {
        p->kill();
        // Returns at once for a process that an early return in the constructor left unstarted.
        p->waitForFinished(5000);
    }
}

QList<DbusMock::Call> DbusMock::calls()
{
    QList<Call> out;
    const QDBusMessage reply = m_observer.call(QDBusMessage::createMethodCall(
        m_service, m_path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")));
    // An error reply gives an empty list, just as an empty log does.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument log = reply.arguments().first().value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        Call call;
        qulonglong at = 0;
        log.beginStructure();
        // Fields must be read in the order they were sent; the leading number is read only to get
        // past it.
        log >> at >> call.method >> call.args;
        log.endStructure();
        out << call;
    }
    log.endArray();
    return out;
}

QList<DbusMock::Call> DbusMock::callsOf(const QString &method)
{
    QList<Call> out;
    for (const Call &c : calls())
        if (c.method == method)
            out << c;
    return out;
}

void DbusMock::emitSignal(const QString &interface, const QString &name, const QString &signature,
                          const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("EmitSignal"));
    QVariantList wrapped;
    for (const QVariant &a : args)
        wrapped << QVariant::fromValue(QDBusVariant(a));
    message << interface << name << signature << QVariant::fromValue(wrapped);
    // Blocks until the mock replies or the call times out. A receiver in the test still needs the
    // event loop to run before it sees the signal.
    m_observer.call(message);
}

} // namespace vo::test
