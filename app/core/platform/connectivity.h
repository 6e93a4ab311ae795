#pragma once

// Whether the machine has a network connection. Read by the data layer (served
// from the cache when offline), the viewers, the commands card, the shell's
// freshness indicator and the field-report outbox.

#include <QList>
#include <QObject>

namespace vo {

enum class ConnectionKind { none, wifi, ethernet, mobile, vpn, bluetooth, other };

// Online when any reported kind is not `none` (a VPN alone counts).
bool isOnline(const QList<ConnectionKind> &kinds);

// The platform connectivity service.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The connection kinds at this moment.
    virtual QList<ConnectionKind> checkConnectivity() const = 0;

signals:
    // Every change the platform reports, as it comes.
    void connectivityChanged(const QList<ConnectionKind> &kinds);
};

// QNetworkInformation. Without a usable backend the machine counts as online,
// so a missing network manager never locks the client into offline mode.
class QtConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit QtConnectivity(QObject *parent = nullptr);
    QList<ConnectionKind> checkConnectivity() const override;
    bool hasBackend() const { return m_hasBackend; }

private:
    bool m_hasBackend = false;
};

// The online signal: isOnline() of a first check, then online() for every
// report of the platform (repeated values are emitted as they come).
class OnlineStatus final : public QObject {
    Q_OBJECT
public:
    explicit OnlineStatus(Connectivity &connectivity, QObject *parent = nullptr);
    bool isOnline() const { return m_online; }

signals:
    void online(bool online);

private:
    bool m_online = true;
};

} // namespace vo
