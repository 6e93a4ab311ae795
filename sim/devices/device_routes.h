#pragma once

#include "sim/auth/accounts.h"
#include "sim/server/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace sim {

// One registered device of a user, as the push sender would see it.
struct RegisteredDevice {
    QString deviceId;
    QString token;
    QString platform;
    bool notificationsEnabled = false;
    QString label;
    QString osVersion;
    QString appVersion;
    std::optional<qint64> mutedUntil; // epoch seconds
};

// Devices by user id, then by device id.
using DeviceBook = QHash<QString, QHash<QString, RegisteredDevice>>;

// POST /me/devices and PUT /me/devices/mute for the signed-in user.
std::shared_ptr<DeviceBook> installDeviceRoutes(HttpServer &server, Accounts &accounts);

} // namespace sim
