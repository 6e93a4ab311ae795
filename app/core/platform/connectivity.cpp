/*
 * Turns Qt's network information into a list of connection kinds and reduces that list to online
 * or offline. QtConnectivity reads the state again on each backend signal and emits it;
 * OnlineStatus takes a first check when built and then follows those emissions.
 */
#include "app/core/platform/connectivity.h"

#include <QNetworkInformation>

namespace vo {

bool isOnline(const QList<ConnectionKind> &kinds)
{
    // An empty list is offline; {none, wifi} is online, since one usable kind is enough.
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k != ConnectionKind::none; });
}

QtConnectivity::QtConnectivity(QObject *parent) : Connectivity(parent)
{
    // A backend that is already loaded is reused. The load has to come before the connects below,
    // as instance() is null until one is loaded.
    m_hasBackend = QNetworkInformation::instance() ||
                   QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (auto *info = QNetworkInformation::instance()) {
        auto report = [this] { emit connectivityChanged(checkConnectivity()); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, report);
    }
}

QList<ConnectionKind> QtConnectivity::checkConnectivity() const
{
    auto *info = QNetworkInformation::instance();
    if (!info)
        return {ConnectionKind::other};
    // Reachability is decided first, so a disconnected machine is offline whatever medium is
    // reported. Local or site-only reach goes on to the medium and counts as online.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {ConnectionKind::none};
    case QNetworkInformation::Reachability::Unknown:
        return {ConnectionKind::other}; // the backend cannot tell: assume online
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionKind::bluetooth};
    default:
        return {ConnectionKind::other};
    }
}

OnlineStatus::OnlineStatus(Connectivity &connectivity, QObject *parent)
    : QObject(parent), m_online(vo::isOnline(connectivity.checkConnectivity()))
{
    connect(&connectivity, &Connectivity::connectivityChanged, this, [this](const QList<ConnectionKind> &kinds) {
        // Stored before the signal goes out, so a slot that calls isOnline() sees the new value.
        m_online = vo::isOnline(kinds);
        emit online(m_online);
    });
}

} // namespace vo

#include "moc_connectivity.cpp"
