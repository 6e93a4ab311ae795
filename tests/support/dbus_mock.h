#pragma once

// A desktop or system service as python3-dbusmock plays it from one of its
// templates, on a private bus of its own: tests point the code under test at
// that bus, then read the service's call log and make it emit signals.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QVariantList>

namespace vo::test {

class DbusMock {
public:
    struct Call {
        QString method;
        QVariantList args;
    };

    // template_ as dbusmock names it ("notification_daemon", "logind");
    // service and path are those of the object it puts on the bus.
    DbusMock(const QString &template_, QString service, QString path);
    ~DbusMock();
    DbusMock(const DbusMock &) = delete;
    DbusMock &operator=(const DbusMock &) = delete;

    // False, with the reason in problem, when the bus or the mock could not start.
    bool ready() const { return problem.isEmpty(); }

    // Every call the service received, oldest first, and those of one method.
    QList<Call> calls();
    QList<Call> callsOf(const QString &method);

    // Makes the service emit a signal of one of its interfaces.
    void emitSignal(const QString &interface, const QString &name, const QString &signature,
                    const QVariantList &args);

    QString address; // the private bus
    QString problem;

private:
    QString m_service;
    QString m_path;
    QString m_observerName;
    QProcess m_bus;
    QProcess m_mock;
    QDBusConnection m_observer{QString()};
};

} // namespace vo::test
