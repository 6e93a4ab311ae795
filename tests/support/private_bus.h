#pragma once

// A D-Bus session daemon of the test's own, for plug-ins that talk to a
// desktop service: the test registers a fake service on it and points the
// plug-in at it. address stays empty when dbus-daemon is not installed.

#include <QProcess>
#include <QString>

namespace vo::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address;

private:
    QProcess m_process;
};

} // namespace vo::test
